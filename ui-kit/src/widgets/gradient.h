// The gradient value the gradient editor edits: colour stops in creation
// order and an angle; the colour it yields along its length; the cached
// one-texel-high strip the editor previews it through; and the editor.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ui-kit/src/host/host.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::ui_kit {

struct ColorStop {
  float position = 0;  // 0 start .. 1 end
  Color color;         // premultiplied
  friend bool operator==(const ColorStop&, const ColorStop&) = default;
};

struct Gradient {
  std::vector<ColorStop> stops;  // in creation order, not sorted
  float angle = 135;             // degrees clockwise from straight up
};

namespace gradient {

// Two stops, #7C6CFF at 0 and #FF7AB6 at 1, at 135°.
Gradient default_gradient();
Gradient two_stops(Color from, Color to, float angle);
// Sorted by position (IEEE total order), stable.
std::vector<ColorStop> sorted_stops(const std::vector<ColorStop>& stops);
// The colour at t, interpolated in straight (unpremultiplied) 8-bit channels.
Color sample(const std::vector<ColorStop>& stops, float t);
// The content key of the strip: SipHash-1-3 over the stops (not the angle).
std::uint64_t stops_hash(const std::vector<ColorStop>& stops);
// The width × 1 strip under `id`, rebuilt only when `hash` changes; texel i
// is texel(i). Returns the id the texture is kept under.
Id strip_texture(Host& host, Id id, std::uint64_t hash, std::size_t width, const std::function<Color(std::size_t)>& texel);

// The rows under the editor's bar: the selected stop's colour, position and
// removal; the angle's dial, box, reverse and rotate. The angle row marks
// `bar` changed when the dial moved.
void stop_row(Gradient& g, std::size_t& selected, Ui& ui);
void angle_row(Gradient& g, const Palette& palette, Response& bar, Ui& ui);
// The dial's angle in degrees for a pointer offset from its centre (0 up,
// 90 right), snapped to 15° steps when asked.
float dial_angle(Vec2 offset, bool snap);

}  // namespace gradient

// Edits the gradient in place: a preview strip with a handle per stop, then
// the stop and angle rows. Marked changed in every frame the value changed.
Response gradient_editor_ui(Gradient& g, Ui& ui);
inline Response gradient_editor(Ui& ui, Gradient& g) { return gradient_editor_ui(g, ui); }

}  // namespace palvoro::ui_kit
