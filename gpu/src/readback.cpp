/*
 * Sizes a set of buffers once, adds a copy of each frame into the next buffer to the caller's
 * encoder, and later fetches that slot's rows. The caller submits the encoder between `record` and
 * `read`, since nothing here does. Which slots were read is not tracked, so a frame must be read
 * before its slot's turn comes round again.
 */
#include "gpu/src/readback.h"

#include <fmt/format.h>

#include <algorithm>

namespace palvoro::gpu {

Result<ReadbackRing> ReadbackRing::create(const Device& device, const std::string& label, std::uint32_t width,
                                          std::uint32_t height, TextureFormat format, std::uint32_t slots) {
  if (width == 0 || height == 0) return fail(fmt::format("{}: an empty {} × {} frame", label, width, height));
  ReadbackRing r;
  r.device_ = device;
  r.width_ = width;
  r.height_ = height;
  r.format_ = format;
  r.row_bytes_ = width * bytes_per_texel(format);
  // 70 texels of 4 bytes are 280 bytes of pixels but take 512 in the buffer.
  r.padded_row_ = padded_row_bytes(width, bytes_per_texel(format));
  // With no buffer at all, the modulo in `record` would divide by zero.
  for (std::uint32_t i = 0; i < std::max(slots, 1u); ++i) {
    PV_TRY_ASSIGN(Buffer b, device.create_buffer(label, std::uint64_t(r.padded_row_) * height,
                                                 buffer_usage::kMapRead | buffer_usage::kCopyDst));
    r.buffers_.push_back(std::move(b));
  }
  return r;
}

Result<std::size_t> ReadbackRing::record(CommandEncoder& encoder, const Texture& texture) {
  if (!texture || texture.width() != width_ || texture.height() != height_ ||
      bytes_per_texel(texture.format()) != bytes_per_texel(format_)) {
    return fail(fmt::format("reading back a {} × {} frame through a ring for {} × {}", texture ? texture.width() : 0,
                            texture ? texture.height() : 0, width_, height_));
  }
  std::size_t slot = next_;
  // With 2 slots, the third call gets slot 0 again and its copy replaces the first frame.
  next_ = (next_ + 1) % buffers_.size();
  TextureCopy src;
  src.texture = texture;
  BufferCopy dst;
  dst.buffer = buffers_[slot];
  dst.bytes_per_row = padded_row_;
  dst.rows_per_image = height_;
  encoder.copy_texture_to_buffer(src, dst, width_, height_);
  return slot;
}

Status ReadbackRing::read(std::size_t slot, std::span<std::uint8_t> out) const {
  if (slot >= buffers_.size()) return fail(fmt::format("no readback slot {}", slot));
  if (out.size() != frame_bytes()) return fail(fmt::format("a frame of {} bytes read into {}", frame_bytes(), out.size()));
  return device_.read_rows(buffers_[slot], padded_row_, row_bytes_, height_, out);
}

}  // namespace palvoro::gpu
