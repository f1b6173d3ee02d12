#pragma once
// The layers under the overlays, each owning its textures and reporting a
// stamp that changes whenever its picture does: the background, the
// captions, the pointer, the slides and the held picture of a join. The
// compositor folds their stamps into the frame key; a layer that forgets to
// move its stamp shows a stale frame, so each moves it where its picture
// changes and nowhere else.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "base/src/error.h"
#include "compositor/src/gpu/background.h"
#include "compositor/src/gpu/frame_build.h"
#include "compositor/src/gpu/frame_description.h"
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
  // The sprite a shape change runs from; the one shown when none.
  const gpu::TextureView& previous() const { return previous_ ? previous_ : shown_; }
  std::uint64_t stamp() const { return stamp_; }

 private:
  PointerSprites sprites_;
  WarmUpSlot<std::vector<ThemeShapes>> shapes_;
  std::optional<std::filesystem::path> pictures_from_;
  gpu::TextureView shown_, previous_;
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
