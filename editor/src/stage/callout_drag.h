#pragma once
// The callout tool of the stage: the cards on screen at the playhead are
// selected, dragged anywhere (snapping to the middle), double-clicked to type
// their words and given a context menu; the one selected callout also shows
// the spot it marks (moved and sized by its corners), its pointer (dragged
// out and curved) or its size handle, and a small toolbar beside it.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "compositor/src/scene/scene.h"
#include "editor/src/session/editor.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::text {
class FontSystem;
}

namespace palvoro::callout_drag {

// The size presets of callouts, smallest first.
struct SizePreset {
  const char* name;
  double value;
};
inline constexpr SizePreset kSizePresets[] = {{"S", 0.8}, {"M", 1.0}, {"L", 1.3}, {"XL", 1.7}};

// Looks that mark a spot of the recording rather than show a size handle.
bool marks_spot(CalloutLook look);
// The look's name as the toolbar shows it.
const char* look_name(CalloutLook look);

// A dragged card's new centre (0..1 of the output frame): clamped, a value
// within 0.02 of the middle made exactly 0.5.
std::array<double, 2> dragged_card_centre(std::array<double, 2> top_left, std::array<double, 2> size,
                                          std::array<double, 2> delta_px, double W, double H);
// A dragged spot's new top-left per axis, its size kept.
double moved_spot_axis(double centre, double size);
// A spot sized by one corner against its anchor: sides swap across the
// anchor, each at least 0.015.
Rect4 sized_spot(Point2 anchor, Point2 pointer);
// The bend a drag gives: the pointer's distance from the line's middle along
// its normal over the line's length, 0 near straight, clamped to −1..1.
double dragged_bend(ui_kit::Vec2 base, ui_kit::Vec2 tip, ui_kit::Vec2 pointer);
// A dragged size: the ratio of distances times the size at the start,
// clamped to 0.5..2.5 and caught by a preset within 0.04.
double dragged_size(double start_size, float start_distance, float distance);
// "S" … "XL" for a preset, else the size as a whole percentage ("115%").
std::string size_label(double size);

// The toolbar's rectangle beside a card inside the frame.
ui_kit::Rect toolbar_rect(ui_kit::Rect card, ui_kit::Rect frame);

// The swatch colour of a callout under the project's card look.
ui_kit::Color swatch_colour(const CardStyle& cards, const CalloutColor& own);

// The whole tool for one frame. `press` is where the current press began;
// `secondary_pressed` whether the secondary button went down this frame.
void show(ui_kit::Ui& ui, EditorState& editor, const Scene& scene, ui_kit::Rect frame,
          std::optional<ui_kit::Vec2> press, bool secondary_pressed, std::vector<EditorEffect>& out);


}  // namespace palvoro::callout_drag
