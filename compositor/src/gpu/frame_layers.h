#pragma once
// The layers under the overlays, each owning its textures and reporting a
// stamp that changes whenever its picture does: the recorded screen, the
// background, the camera, the captions, the pointer, the slides and the
// held picture of a join. The
// compositor folds their stamps into the frame key; a layer that forgets to
// move its stamp shows a stale frame, so each moves it where its picture
// changes and nowhere else.

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "base/src/error.h"
#include "compositor/src/gpu/background.h"
#include "compositor/src/gpu/camera_look.h"
#include "compositor/src/gpu/composite_pass.h"
#include "compositor/src/gpu/frame_build.h"
#include "compositor/src/gpu/frame_description.h"
#include "compositor/src/gpu/frame_upload.h"
#include "compositor/src/gpu/look_cache.h"
#include "compositor/src/gpu/pointer_sprites.h"
#include "compositor/src/gpu/slide_layer.h"
#include "compositor/src/gpu/warm_up.h"
#include "compositor/src/overlays/captions.h"
#include "gpu/src/gpu.h"

namespace palvoro {
struct RgbaPicture;
}

namespace palvoro::compositor {

class MipGenerator;

// The recorded screen: the screen frame and the held frame (the recording
// at a join's held time, drawn with the two swapped), each a BGRA copy or a
// frame converted on the GPU, with levels built only for frames that read
// them; and the masks over the screen, the frames' own and the held
// picture's kept apart so that neither makes the other look changed.
class ScreenLayer {
 public:
  // BGRA rows into the screen texture (a converted frame there is dropped);
  // its levels are left stale for `levels_for`.
  Status upload_bgra(const gpu::Device& device, MipGenerator& mips, const BgraFrame& frame,
                     gpu::CommandEncoder& encoder);
  // The screen texture made ready for a conversion of width × height; the
  // view the conversion writes through.
  Result<gpu::TextureView> converted_target(const gpu::Device& device, std::uint32_t width, std::uint32_t height);
  // A new picture is in the screen texture: its levels are stale, and the
  // stamp moves (not while the held frame stands in its place).
  void uploaded();
  void held_uploaded() { ++held_uploads_; }

  // The levels past the first: an upload (or a dropped draw that built
  // them) marks them stale; `levels_for` records them into `encoder` when
  // they are stale and `wanted`: only over the texels of the first level
  // `behind` (rounded out to each level) when given, where the first level
  // changed since the levels were last made from it; all of them without.
  // `through`: the last level the frame reads (the playing preview's
  // blurred pan reads one); the levels above it are left to a later frame
  // that reads them, which makes them whole.
  void levels_stale();
  Status levels_for(gpu::CommandEncoder& encoder, MipGenerator& mips, bool wanted,
                    const std::optional<TexelRect>& behind = std::nullopt,
                    std::uint32_t through = std::numeric_limits<std::uint32_t>::max());
  // How many times `levels_for` built the levels of either texture.
  std::uint64_t levels_built() const { return levels_built_; }

  // The held frame takes the screen's place, or gives it back: while
  // swapped, uploads and draws reach the held frame.
  void swap_held();
  bool held_in_place() const { return held_in_place_; }
  // The held picture's masks take the frames' place, or give it back.
  void swap_held_masks();
  // For a preview at rest: the held frame's texture is freed (not while it
  // stands in the screen's place); the next held upload makes it again.
  void release_held();
  // For a preview at rest: the screen's texture is freed too (not while the
  // held frame stands in its place); the next upload makes it again.
  void release_screen();

  // The masks over the screen for the next frames; the same list again
  // changes nothing.
  void set_masks(std::vector<MaskFrameItem> items, const MaskStyle& style, double scale);
  const std::vector<MaskFrameItem>& masks() const { return masks_.items; }
  const MaskStyle& mask_style() const { return masks_.style; }
  double mask_scale() const { return masks_.scale; }
  std::uint64_t masks_stamp() const { return masks_.stamp; }

  bool has_frame() const { return bool(screen_.texture.base.texture); }
  const gpu::MipTexture& texture() const { return screen_.texture; }
  const gpu::MipTexture& held_texture() const { return held_.texture; }
  std::uint64_t held_uploads() const { return held_uploads_; }
  // What the screen texture shows: every upload to either slot and the
  // texture itself (for the masks' layers drawn from it).
  std::uint64_t picture_stamp() const;
  std::uint64_t stamp() const;

 private:
  struct Slot {
    gpu::MipTexture texture;
    // A converted frame (Rgba8Unorm read through sRGB views) rather than a
    // BGRA copy, and the view a conversion writes through.
    bool converted = false;
    gpu::TextureView write;
  };
  Slot screen_, held_;
  bool held_in_place_ = false;
  // The screen or held textures (by identity) whose levels are stale: the
  // two swap places while the held picture is drawn.
  std::vector<const void*> stale_levels_;
  // ... and those whose levels were last made only up to a level: the ones
  // above it are not known.
  std::vector<std::pair<const void*, std::uint32_t>> levels_made_through_;
  std::uint64_t uploads_ = 0, held_uploads_ = 0;
  std::uint64_t levels_built_ = 0;
  struct Masks {
    std::vector<MaskFrameItem> items;
    MaskStyle style;
    double scale = 1;
    std::uint64_t stamp = 0;
  } masks_, held_masks_;
};

// The person's camera: the camera frame (a BGRA copy or converted on the
// GPU), the person matte, the picture behind a cut-out person, and the
// camera step's picture ("camera look") shown in the frame's place when
// the step has work to do.
class CameraLayer {
 public:
  static Result<CameraLayer> create(const gpu::Device& device);

  // A BGRA camera frame of width × height (at least width × height × 4
  // bytes).
  Status upload_bgra(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> bytes);
  // The frame texture made ready for a conversion of width × height; the
  // view the conversion writes through. Counts as an upload.
  Result<gpu::TextureView> converted_target(std::uint32_t width, std::uint32_t height);
  // The frame just uploaded into the converted target, converted as far as
  // the frames read it (`cover`); the camera step converts it whole first.
  void convert_later(PartialConversion conversion) { conversion_ = std::move(conversion); }
  // Records the conversion of the texels of `need` (all without it) of the
  // camera frame still partly converted.
  Status cover(gpu::CommandEncoder& encoder, const std::optional<TexelRect>& need);
  // The texels of the camera frame converted so far.
  TexelRect texels_converted() const;
  bool converting() const { return conversion_.has_value(); }
  // The person matte of the camera picture: one coverage byte per pixel,
  // rows tightly packed (exactly width × height bytes). Counts as an
  // upload; the texture is made again only when the size changes.
  Status upload_matte(std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint32_t height);
  // The matte no longer belongs to the camera picture.
  void clear_matte();
  // The picture behind a cut-out person, scaled down to fit the device.
  Status set_background(const RgbaPicture& picture);

  // The camera step for the frame uploaded last, recorded into `encoder`
  // when its settings, look or frame changed; settings that change nothing
  // show the plain frame.
  Status prepare(gpu::CommandEncoder& encoder, const camera_fx::Fx& fx, const std::optional<LutRef>& look,
                 float look_strength);
  // The camera step of the described frame: its settings from the scene's
  // camera style, the face and the light at the camera time and the matte.
  Status update(gpu::CommandEncoder& encoder, const Scene& scene, const FrameDescription& d);
  // The camera frame's size and matte into `in` (none before a frame).
  void place(FrameInputs& in) const;

  const gpu::GpuTexture& frame() const { return camera_; }
  const gpu::GpuTexture& matte() const { return matte_; }
  const gpu::GpuTexture& background() const { return background_; }
  // The camera step's picture, else the camera frame.
  const gpu::TextureView& shown() const { return shown_ ? shown_ : camera_.view; }
  bool has_matte() const { return has_matte_; }
  bool has_background() const { return has_background_; }
  const CameraLookPass& look() const { return look_; }
  std::uint64_t uploads() const { return uploads_; }
  std::uint64_t matte_uploads() const { return matte_uploads_; }
  std::uint64_t stamp() const;

 private:
  gpu::Device device_;
  gpu::GpuTexture camera_, matte_, background_;
  bool converted_ = false;
  gpu::TextureView write_;
  std::optional<PartialConversion> conversion_;  // while part of the frame is left
  LookCache looks_;
  CameraLookPass look_;
  gpu::TextureView shown_;  // the camera step's picture, when it has one
  std::uint64_t looks_shown_ = 0;
  // Whether "matte" holds the matte of the camera picture.
  bool has_matte_ = false;
  bool has_background_ = false;
  // Frames and mattes uploaded (a matte counts in both), mattes alone.
  std::uint64_t uploads_ = 0, matte_uploads_ = 0;
};

// The background behind the screen: drawn with its mips into "background"
// only when the background, the size or its picture changed.
class BackgroundLayer {
 public:
  static Result<BackgroundLayer> create(const gpu::Device& device);

  // Whether the texture holds `background` for frames of width × height.
  bool holds(const Background& background, std::uint32_t width, std::uint32_t height) const;
  // Draws it there with its mips, recorded into `encoder`.
  Status draw(gpu::CommandEncoder& encoder, MipGenerator& mips, const Background& background, std::uint32_t width,
              std::uint32_t height);
  // The picture of an image background (straight-alpha sRGB RGBA), scaled
  // down to fit the device when larger; the next update draws again.
  Status set_image(const RgbaPicture& picture);
  // For a preview at rest: the drawn background is freed (the next frame
  // draws it again); the image it is made from stays.
  void release_at_rest();
  // A small picture of a background: 8-bit RGBA, sRGB with an ordered dither.
  Result<std::vector<std::uint8_t>> render_preview(const Background& background, std::uint32_t width,
                                                   std::uint32_t height);

  const gpu::MipTexture& texture() const { return texture_; }
  std::uint64_t stamp() const { return stamp_; }

 private:
  gpu::Device device_;
  BackgroundRenderer renderer_;
  gpu::MipTexture texture_;
  gpu::GpuTexture image_;
  gpu::GpuTexture placeholder_;  // bound in the picture's place without one
  BackgroundPicture picture_;
  // A new image moves this, so the key below no longer matches.
  std::uint64_t image_stamp_ = 0;
  struct Key {
    Background background;
    std::uint32_t width = 0, height = 0;
    std::uint64_t image_stamp = 0;
  };
  std::optional<Key> key_;
  std::uint64_t stamp_ = 0;
};

// The caption of the frame: its picture drawn on the processor and uploaded
// only when what it shows changed, and where it goes.
class CaptionLayer {
 public:
  static Result<CaptionLayer> create(const gpu::Device& device);

  // A caption bitmap (straight-alpha RGBA rows of width × 4 bytes); the
  // texture is made again only when the size changes.
  Status upload(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);
  // The caption of the described frame drawn when it changed, and placed
  // into `in` (nothing without a caption).
  Status update(const Scene& scene, const FrameDescription& d, FrameInputs& in);

  WarmUpSlot<CaptionRenderer>& renderer_slot() { return renderer_; }
  const WarmUpSlot<CaptionRenderer>& renderer_slot() const { return renderer_; }
  const gpu::GpuTexture& texture() const { return texture_; }
  std::uint64_t stamp() const { return stamp_; }

 private:
  // What the picture in the texture was drawn from.
  struct Key {
    std::size_t block = 0, current = 0;
    // The cue's own words: a corrected word in the same cue at the same
    // moment draws the picture again.
    CaptionCue cue;
    std::vector<std::pair<int, int>> reveal;  // opacity in 1/255, rise in 1/8 px
    bool whole_line_sound = false;
    std::uint32_t width = 0, height = 0;
    CaptionStyle style;
    bool operator==(const Key&) const = default;
  };
  gpu::Device device_;
  gpu::GpuTexture texture_;
  std::optional<Key> key_;
  std::uint32_t place_height_ = 0;
  WarmUpSlot<CaptionRenderer> renderer_;
  std::uint64_t stamp_ = 0;
};

// The pointer: the built-in shapes and the recording's pointer pictures,
// the sprite shown and the one a shape change runs from.
class PointerLayer {
 public:
  static Result<PointerLayer> create(const gpu::Device& device);

  PointerSprites& sprites() { return sprites_; }
  const PointerSprites& sprites() const { return sprites_; }
  // The built-in shapes of the scene's themes, drawn ahead; each theme's
  // entry is dropped once uploaded.
  WarmUpSlot<std::vector<ThemeShapes>>& shapes_slot() { return shapes_; }
  const WarmUpSlot<std::vector<ThemeShapes>>& shapes_slot() const { return shapes_; }

  // Makes the sprite of `key` the one shown (the theme's shapes are made
  // first when needed) and returns it, for its size, hotspot and mask flag.
  // The same sprite again changes nothing.
  Result<const PointerSprite*> use(CursorTheme theme, const PointerKey& key);
  // The recording's pointer pictures (the scene's cursor images): each one
  // decoded, filed under its name with its hotspot and scale, and matched to
  // the built-in shape it resembles. A picture that cannot be read ends the
  // loading with an error naming it; those before it stay filed.
  Status load_pictures(const Scene& scene);
  // The sprites of the described frame into `in`: the recording's pictures
  // read once per recording, the shape now and the one before a change.
  Status update(const Scene& scene, const FrameDescription& d, FrameInputs& in);

  const gpu::TextureView& shown() const { return shown_; }
  // The uv box of the shown sprite's texels that show.
  const std::array<float, 4>& shown_content() const { return shown_content_; }
  // The sprite a shape change runs from; the one shown when none.
  const gpu::TextureView& previous() const { return previous_ ? previous_ : shown_; }
  std::uint64_t stamp() const { return stamp_; }

 private:
  PointerSprites sprites_;
  WarmUpSlot<std::vector<ThemeShapes>> shapes_;
  std::optional<std::filesystem::path> pictures_from_;
  gpu::TextureView shown_, previous_;
  std::array<float, 4> shown_content_{0, 0, 1, 1};
  std::uint64_t stamp_ = 0;
};

// The slide layers: the main frames' and the held picture's, apart so that
// drawing a join does not throw the main frames' slide away.
class SlideLayers {
 public:
  SlideLayerCache& main() { return main_; }
  const SlideLayerCache& main() const { return main_; }
  // The slide layer shown at t (none without a slide); `held`: through the
  // held picture's own cache.
  Result<std::optional<SlideLayer>> layer_at(const SlideDrawing& d, const Scene& scene, double t, bool held);
  // Changes whenever a slide layer's picture does (`held_only`: the held
  // picture's own layer).
  std::uint64_t stamp(bool held_only = false) const;
  std::uint64_t renders() const { return main_.renders() + held_.renders(); }
  std::uint64_t composes() const { return main_.composes() + held_.composes(); }

 private:
  SlideLayerCache main_, held_;
};

// The held picture of a join: the frame at the held time drawn in layer
// mode into "held picture", again only when its key changes.
class HeldLayer {
 public:
  // The texture sized w × h (made again, and its key forgotten, when the
  // size changes).
  Status ensure_size(const gpu::Device& device, std::uint32_t w, std::uint32_t h);
  bool holds(std::uint64_t key) const { return key_ == key; }
  // The picture for `key` was drawn.
  void drew(std::uint64_t key) {
    key_ = key;
    ++stamp_;
  }

  const gpu::GpuTexture& texture() const { return texture_; }
  // How many pictures were drawn: the layer's stamp.
  std::uint64_t stamp() const { return stamp_; }

 private:
  gpu::GpuTexture texture_;
  std::optional<std::uint64_t> key_;
  std::uint64_t stamp_ = 0;
};

}  // namespace palvoro::compositor
