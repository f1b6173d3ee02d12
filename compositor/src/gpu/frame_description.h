#pragma once
// A frame described before it is drawn. `describe_frame` asks the scene
// everything one output time needs, once: where the time falls among slides
// and holds, the pointer's settings and state, the camera's own time, the
// caption frame on show, where the overlays go, the held picture's part.
// `frame_blocks_at` then turns the description and what the compositor
// holds (texture sizes, the pointer's sprites) into the three parameter
// blocks. Both are pure, so frames are described and checked without a
// GPU; the compositor's draw brings its textures up to date from the
// description and records the passes.

#include <cstdint>
#include <optional>

#include "compositor/src/gpu/frame_build.h"
#include "compositor/src/gpu/held_picture.h"
#include "compositor/src/overlays/callout_sprites.h"
#include "compositor/src/overlays/captions.h"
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

  bool held_layer() const { return held.mode == kHeldLayerMode; }
  bool pointer_shown() const { return pointer && pointer_settings.visible; }
};

// Everything the frame of `scene` at t asks of the scene. Runs in the
// calling thread's frame memo (one of its own when there is none).
FrameDescription describe_frame(const Scene& scene, double t, const HeldParams& held = {}, bool supersample = false);

// The three blocks of a described frame, with the caption where the inputs
// place it, the held picture's fields and supersampling applied.
FrameBlocks frame_blocks_at(const FrameDescription& d, const Scene& scene, const FrameInputs& in);

// Where the overlays of the frame at t go (`slide`: a slide shows at t).
overlays::CalloutFrameInput overlay_place(const Scene& scene, double t, bool slide);

}  // namespace palvoro::compositor
