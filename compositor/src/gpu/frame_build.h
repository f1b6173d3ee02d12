#pragma once
// The composite pass's three parameter blocks for one output time of a
// scene: where the screen, the background, the pointer and its clicks are,
// how much motion blur each gets, and the visual settings. Pure functions of
// the scene, the time and what the compositor holds; they run inside the
// frame memo of the draw that asks.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "compositor/src/gpu/frame_params.h"
#include "compositor/src/gpu/pointer_sprites.h"
#include "compositor/src/scene/scene.h"

namespace palvoro::compositor {

struct FrameBlocks {
  Uniforms u;
  Visuals v;
  CursorFx fx;
  // The slide shown in the screen's place, when one shows: the draw takes
  // it as the screen texture (no screen frame needed), and its stamp
  // (changes whenever the slide's picture does).
  gpu::TextureView slide;
  std::uint64_t slide_stamp = 0;
  // The screen drawn from its picture reduced to this size (0 × 0: from
  // the screen texture), the target's: `u` reads it texel for pixel, as
  // the frame's own pixels. `reduced_from` maps an output pixel's centre to
  // the first-level texel coordinate it shows (x, y scale, then offset, then
  // the least and greatest coordinate the screen shows); `reduced_area` is
  // where the frame may read it (left, top, right, bottom).
  std::uint32_t reduced_width = 0, reduced_height = 0;
  std::array<float, 8> reduced_from{};
  std::array<std::uint32_t, 4> reduced_area{};
};

// What the compositor holds that the blocks describe.
struct FrameInputs {
  double screen_width = 0, screen_height = 0;  // the screen texture's level 0
  double screen_levels = 1;
  double background_width = 0, background_height = 0;
  double background_levels = 1;
  std::uint32_t samples = 1;  // the draw's motion-blur sample count
  // The camera frame for this time (0 × 0: none) and whether a person matte
  // came with it.
  double camera_width = 0, camera_height = 0;
  bool camera_matte = false;
  // The pointer's sprite now and the one a shape change runs from.
  const PointerSprite* sprite = nullptr;
  const PointerSprite* previous_sprite = nullptr;
  // Where the caption's picture goes (left, top, width, height) and how
  // opaque it is (0: no caption).
  Vec4 caption_rect{};
  float caption_opacity = 0;
};

// A style colour (sRGB) in linear light, alpha kept.
Vec4 linear_color(const Color& c);

// The three blocks of the frame at t (described on the spot), without a
// held picture.
FrameBlocks frame_blocks_at(const Scene& scene, double t, const FrameInputs& in);

// The blocks of a frame drawn k times larger (supersampling): every length
// in output pixels scaled, texture sizes and shares kept.
void scale_frame(FrameBlocks& f, float k);

// A playing preview's pan or zoom too small to see: the blocks `f` keep the
// place and size of the screen in `shown` (the frame shown before) when
// they differ from them only by where the screen, the background's
// parallax and a plain pointer lie and by what follows the zoom's level
// (the screen's size, the background's scale and blur, the pointer's
// size), and no point of the screen, its shadow or the background that
// shows moves by `reach` output pixels or more at either end of the
// shutter (a screen that changes size upright). The pointer moves with the
// screen it stands on, so it still points at the same texel. False (and
// `f` as it was) otherwise.
bool hold_small_pan(const FrameBlocks& shown, FrameBlocks& f, float reach);

// A playing preview's pan whose zoom still creeps (a zoom's arrival
// settling): the blocks `f` take the size of the screen shown at the
// shutter's near end in `shown` for both ends, with its zoom, background
// scale and blur and pointer size, the screen keeping its own place and
// the pointer its point of the recording, when they differ from `shown`
// only by those and the places, and no point of the screen, its shadow or
// the background that shows then lies `reach` output pixels or more from
// where `f` put it at either end of the shutter. The frame is then a pan
// that `snap_pan` and `snap_blurred_pan` can move by whole pixels. False
// (and `f` as it was) otherwise, or when the size already is the one shown.
bool hold_creeping_size(const FrameBlocks& shown, FrameBlocks& f, float reach);

// A playing preview's sharp pan (one sample) that moved further: the blocks
// `f` put the screen where `shown` put it moved by whole pixels (none
// included), the nearest
// to where it is, when they differ from `shown` only as above (the screen
// then lies within half a pixel of its place, the shutter's far end within
// a pixel of its own);
// the pointer moves with it, the background's parallax stays its own.
// Moved so, the screen's picture is the one shown moved by those pixels
// (`CompositePass::shift_pans`). False (and `f` as it was) otherwise.
bool snap_pan(const FrameBlocks& shown, FrameBlocks& f);

// A playing preview's blurred pan (the screen keeping its size over the
// shutter): the blocks `f` put the screen where `shown` put it moved by
// whole pixels, the nearest to where it is (within half a pixel), when they
// differ from `shown` only by the screen's place and a plain pointer. The
// shutter keeps the travel `shown` gave it while this frame's own lies
// within `reach` pixels of it on both axes, so that the blurred picture is
// the one shown moved by those pixels; else it takes its own, put ahead of
// itself by less than `reach` the way it drifted from the one shown (it
// then serves the frames that follow for longer). A travel longer than
// `reach` / `share` reaches `share` of its own length instead. The pointer
// moves with the screen. False (and `f` as it was) otherwise.
bool snap_blurred_pan(const FrameBlocks& shown, FrameBlocks& f, float reach, float share = 0);
// The screen's place at both ends of the shutter rounded to 1/1024 of a
// pixel (within half of that of its own), the pointer moved with it: a
// place from which a move by whole pixels stays exact in float, where from
// an arbitrary one it rounds as the place crosses a power of two (128, 256,
// ...) and `snap_pan` and `snap_blurred_pan` refuse it.
void put_on_pan_grid(FrameBlocks& f);

// The visual-settings block (`slide`: a slide shows at t, no device).
Visuals visuals_for_frame(const Scene& scene, double t, const std::optional<CameraMotion>& camera);
Visuals visuals_for_frame(const Scene& scene, double t, const std::optional<CameraMotion>& camera, bool slide);

// Where a caption box of bw × bh goes in a frame of w × h, clear of the
// camera's rectangle when the style asks: its left and top in pixels.
std::pair<float, float> place_caption(const CaptionStyle& style, float w, float h, float bw, float bh,
                                      const std::optional<CameraRect>& camera);

}  // namespace palvoro::compositor
