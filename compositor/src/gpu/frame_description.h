#pragma once
// A frame described before it is drawn. `describe_frame` asks the scene
// everything one output time needs, once: where the time falls among slides
// and holds, the pointer's settings and state, the camera's own time, the
// caption frame on show, where the overlays go and what they show (callout
// cards, the click label, the lens, the keyboard-shortcut plate), the masks
// over the screen, the held picture's part. `frame_blocks_at` then turns
// the description and what the compositor holds (texture sizes, the
// pointer's sprites) into the three parameter blocks. Both are pure, so
// frames are described and checked without a GPU; the compositor's draw
// brings its textures up to date from the description and records the
// passes.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "compositor/src/gpu/frame_build.h"
#include "compositor/src/gpu/held_picture.h"
#include "compositor/src/overlays/callout_sprites.h"
#include "compositor/src/overlays/captions.h"
#include "compositor/src/overlays/click_label.h"
#include "compositor/src/overlays/magnifier.h"
#include "compositor/src/overlays/masks.h"
#include "compositor/src/overlays/shortcuts.h"
#include "compositor/src/scene/scene.h"

namespace palvoro::compositor {

// The held picture's mode that makes this draw the held picture itself
// (drawn alone, without background, captions or camera).
inline constexpr std::uint32_t kHeldLayerMode = 255;

// Where an output time falls among the timeline's slides and holds, found
// once: the slide or hold slice there, and the slide shown (a slide slice
// whose slide the scene's callouts hold).
struct SlidePlace {
  std::optional<SlideAt> slice;
  const SlideItem* shown = nullptr;
  // A slide slice (a slide stands in the screen's place, its content known
  // or not).
  bool slide() const { return slice && !slice->ref.hold; }
  bool hold() const { return slice && slice->ref.hold; }
};
SlidePlace slide_place_at(const Scene& scene, double t);

// The keyboard-shortcut plate on show: its keys, theme and the size it is
// drawn at (px, before the device's texture limit), and how it moves in
// this frame.
struct ShortcutPlate {
  shortcuts::Content content;
  KeycapTheme theme = KeycapTheme::Dark;
  float size = 8;
  double scale = 1, offset = 0, opacity = 0;
};

// The scene's key presses as the shortcut overlay reads them, kept from one
// frame to the next and made again when the scene's list changes.
class KeyPressList {
 public:
  std::span<const keys::Press> of(const Scene& scene);

 private:
  std::vector<keys::Press> presses_;
  std::pair<const void*, std::size_t> from_{nullptr, 0};
};

// What describing a frame may use besides the scene: the fonts callout
// cards are measured with (none: no cards are laid out) and the key
// presses kept from earlier frames (none: read again for this frame).
struct DescribeContext {
  text::FontSystem* fonts = nullptr;
  KeyPressList* presses = nullptr;
};

struct FrameDescription {
  double t = 0;  // output time, s (0 for a time that is not finite)
  std::uint32_t width = 1, height = 1;  // the output's size
  std::uint32_t scale = 1;              // 2: supersampled, every length twice
  HeldParams held;                      // mode kHeldLayerMode: the held picture itself
  SlidePlace slide;
  CursorSettings pointer_settings;
  // The pointer at t; none while a slide shows.
  std::optional<PointerState> pointer;
  // The scene's largest zoom level: how sharp the pointer's sprite is drawn.
  double largest_zoom = 1;
  // The caption frame on show (none in the held picture).
  std::optional<CaptionFrame> caption;
  // The camera's own time, when the scene has a camera.
  std::optional<double> camera_time;
  // Where the overlays of the frame go.
  overlays::CalloutFrameInput overlay_place;

  // What shows over the frame, in drawing order: the callout cards (each by
  // its image's key and place), the click label, then the keyboard-shortcut
  // plate over everything; the lens magnifies what lies under them. None of
  // them in the held picture itself.
  overlays::CalloutFrame callouts;
  std::optional<overlays::ClickLabelView> click_label;
  std::optional<magnifier::LensUniforms> lens;
  std::optional<ShortcutPlate> shortcut;
  // The masks over the screen: the scene's at t, then the frosted backdrops
  // under glass cards. `masks_shown` is how many output px the screen is
  // shown before zoom (its width while the device is turned a quarter),
  // which the draw turns into content px against the screen it holds.
  std::vector<MaskFrameItem> masks;
  double masks_shown = 0;

  bool held_layer() const { return held.mode == kHeldLayerMode; }
  bool pointer_shown() const { return pointer && pointer_settings.visible; }
};

// Everything the frame of `scene` at t asks of the scene. Runs in the
// calling thread's frame memo (one of its own when there is none).
FrameDescription describe_frame(const Scene& scene, double t, const HeldParams& held = {}, bool supersample = false,
                                const DescribeContext& context = {});

// The three blocks of a described frame, with the caption where the inputs
// place it, the held picture's fields and supersampling applied.
FrameBlocks frame_blocks_at(const FrameDescription& d, const Scene& scene, const FrameInputs& in);

// Where the overlays of the frame at t go (`slide`: a slide shows at t).
overlays::CalloutFrameInput overlay_place(const Scene& scene, double t, bool slide);

}  // namespace palvoro::compositor
