#pragma once
// Reading drawn frames back into main memory through a ring of buffers, so
// that drawing the next frame can overlap reading this one.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gpu/src/gpu.h"

namespace palvoro::gpu {

class ReadbackRing {
 public:
  ReadbackRing() = default;
  // `slots` buffers (at least 1) for frames of width × height texels of `format`.
  static Result<ReadbackRing> create(const Device& device, const std::string& label, std::uint32_t width,
                                     std::uint32_t height, TextureFormat format, std::uint32_t slots = 2);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint32_t padded_row() const { return padded_row_; }
  std::uint32_t row_bytes() const { return row_bytes_; }
  std::size_t frame_bytes() const { return std::size_t(row_bytes_) * height_; }
  std::size_t slots() const { return buffers_.size(); }

  // Records a copy of level 0 of `texture` (of the ring's size and texel
  // size) into the next slot and returns that slot.
  Result<std::size_t> record(CommandEncoder& encoder, const Texture& texture);
  // Waits for the slot's copy, then writes its rows top to bottom without
  // padding into `out` (frame_bytes() long; for Bgra8UnormSrgb textures each
  // pixel is blue, green, red, alpha).
  Status read(std::size_t slot, std::span<std::uint8_t> out) const;

 private:
  Device device_;
  std::vector<Buffer> buffers_;
  std::size_t next_ = 0;
  std::uint32_t width_ = 0, height_ = 0, padded_row_ = 0, row_bytes_ = 0;
  TextureFormat format_ = TextureFormat::Rgba8Unorm;
};

}  // namespace palvoro::gpu
