#pragma once
// The person's matte of a camera picture: how much of each pixel is the
// person (255) rather than the room behind them (0), from a segmentation or
// matting network read from an ONNX file. A matter belongs to the thread
// that uses it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/src/error.h"

namespace palvoro::platform::matte {

// How a network wants its picture and gives its answer.
struct NetworkShape {
  // The picture it is fed, scaled to this size (aspect not kept).
  std::uint32_t input_width = 512;
  std::uint32_t input_height = 512;
  // Each RGB sample becomes (sample − mean) × scale.
  float mean = 127.5f;
  float scale = 1.0f / 127.5f;
  // The first output is a person probability in 0..1 (else logits, passed
  // through a sigmoid).
  bool probabilities = true;
};

// A camera picture: 8-bit 4:2:0 with the luma plane then the interleaved
// chroma plane (both `stride` bytes a row), or 4 bytes a pixel (B, G, R, A).
struct CameraPicture {
  enum class Layout { Nv12, Bgra };
  Layout layout = Layout::Nv12;
  std::span<const std::uint8_t> bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t stride = 0;
  bool full_range = false;
};

// One matte, a byte a pixel, rows without gaps.
struct MattePixels {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class PersonMatter {
 public:
  virtual ~PersonMatter() = default;
  // The matte of `picture` at `width` × `height` (the network's answer scaled).
  virtual Result<MattePixels> matte(const CameraPicture& picture, std::uint32_t width, std::uint32_t height) = 0;

  // Which network this is, as the camera analysis records it with the
  // mattes it made (empty when its maker does not say).
  std::string network;
};

// Loads the network of an ONNX file. Errors name the file and say why it
// can't be used (missing, not a network OpenCV reads, an input size it
// refuses).
Result<std::unique_ptr<PersonMatter>> create_person_matter(const std::filesystem::path& model,
                                                           const NetworkShape& shape);

}  // namespace palvoro::platform::matte
