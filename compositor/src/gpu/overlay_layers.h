#pragma once
// The layers drawn over a composed frame, each owning what it draws and
// reporting a stamp that changes whenever its picture does: the frame's
// overlays (callout cards, the click label and the lens), the
// keyboard-shortcut plate. The compositor folds their stamps into the frame
// key.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/src/error.h"
#include "compositor/src/gpu/frame_description.h"
#include "compositor/src/gpu/warm_up.h"
#include "compositor/src/overlays/keycaps.h"
#include "compositor/src/overlays/magnifier.h"
#include "compositor/src/overlays/sprites.h"
#include "gpu/src/gpu.h"

namespace palvoro::compositor {

// A sprite drawn over the finished output (the keyboard-shortcut plate).
struct OutputSprite {
  gpu::TextureView texture;
  overlays::SpriteUniforms place{};
};

// The overlays of the frame: sprites in drawing order (their images in the
// card cache) and the magnifier lens.
class OverlayLayer {
 public:
  // A frame's sprites and lens; the stamp moves only when they differ from
  // the last ones.
  void set(std::vector<overlays::SpriteItem> sprites, std::optional<magnifier::LensUniforms> lens);
  const std::vector<overlays::SpriteItem>& sprites() const { return sprites_; }
  const std::optional<magnifier::LensUniforms>& lens() const { return lens_; }
  std::uint64_t stamp() const { return stamp_; }

 private:
  std::vector<overlays::SpriteItem> sprites_;
  std::optional<magnifier::LensUniforms> lens_;
  std::uint64_t stamp_ = 0;
};

// The keyboard-shortcut plate: its picture drawn on the processor and
// uploaded only when its keys, theme or size change, and where it goes in
// the frame.
class ShortcutLayer {
 public:
  // The plate of the described frame (none when no keys show). Too large
  // for the device it is drawn smaller, a few times at most.
  Status update(const gpu::Device& device, WarmUpSlot<OverlayTextRenderer>& fonts, const Scene& scene,
                const FrameDescription& d);
  const std::optional<OutputSprite>& sprite() const { return shown_; }
  std::uint64_t stamp() const { return stamp_; }

 private:
  struct Key {
    shortcuts::Content content;
    KeycapTheme theme = KeycapTheme::Dark;
    float size = 0;
    bool operator==(const Key&) const = default;
  };
  std::optional<Key> key_;
  KeycapImage image_;  // its pixels are dropped after the upload
  gpu::GpuTexture texture_;
  std::optional<OutputSprite> shown_;
  std::uint64_t stamp_ = 0;
};

}  // namespace palvoro::compositor
