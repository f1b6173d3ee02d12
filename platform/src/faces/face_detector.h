#pragma once
// Finding faces in a grey picture. The system's detector is created once per
// run and then asked about one picture at a time; it belongs to the thread
// that uses it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "base/src/error.h"

namespace palvoro::platform::faces {

// A face's box in pixels of the picture it was found in.
struct FaceBox {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const FaceBox&) const = default;
};

class FaceDetector {
 public:
  virtual ~FaceDetector() = default;
  // The faces in an 8-bit grey picture of `width` × `height` bytes, rows
  // without gaps, in the detector's own order.
  virtual Result<std::vector<FaceBox>> detect(std::span<const std::uint8_t> grey, std::uint32_t width,
                                              std::uint32_t height) = 0;
};

// The frontal-face model the system detector loads when none is named.
std::filesystem::path default_face_model();

// Creates the system's face detector from a model file. The error says why
// none can be had (a missing or unreadable model, for instance).
Result<std::unique_ptr<FaceDetector>> create_face_detector(const std::filesystem::path& model = default_face_model());

}  // namespace palvoro::platform::faces
