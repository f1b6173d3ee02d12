#pragma once
// Cached results of the slow analyses: light and facial landmarks of a camera
// recording, detected faces, and the speech windows of a sound track. The
// files are read straight from their text (keys in written order, a repeated
// key refused, positions in messages) and written compactly.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/json/json.h"

namespace palvoro::analysis {

// One light measurement of a camera frame; every missing key reads as zero.
struct LightSample {
  double time = 0;  // seconds from the start of the camera recording
  std::array<float, 3> skin{};
  std::array<float, 3> skin_ycc{};
  float skin_spread = 0;
  float skin_share = 0;
  std::array<float, 3> room{};
  float room_share = 0;
  float room_log = 0;
  float mean = 0;
  float bright = 0;
  float noise = 0;

  bool operator==(const LightSample&) const = default;
};
PV_JSON(LightSample);

// Facial landmarks at one time; every missing key reads as zero.
struct FacePoints {
  double time = 0;
  std::array<float, 2> left_eye{};
  std::array<float, 2> right_eye{};
  float eye_size = 0;
  std::array<float, 2> mouth{};
  std::array<float, 2> mouth_size{};

  bool operator==(const FacePoints&) const = default;
};
PV_JSON(FacePoints);

// One block of light analysis. Only a file of `kVersion` is used.
struct LightFile {
  static constexpr std::uint32_t kVersion = 1;

  std::uint32_t version = 0;
  std::vector<LightSample> light;
  std::vector<FacePoints> points;

  bool operator==(const LightFile&) const = default;
};
PV_JSON(LightFile);

// The light file of block `block` (30 s each): "light-0007.json".
std::string light_file_name(std::uint32_t block);

// A detected face (the earlier analysis layout, only read). All keys required.
struct Face {
  double time = 0;
  std::array<double, 2> center{};
  std::array<double, 2> size{};
  float confidence = 0;

  bool operator==(const Face&) const = default;
};
PV_JSON(Face);

// Reads `faces.json`: one array of faces and nothing after it but white space.
Result<std::vector<Face>> faces_from_text(std::string_view text);

// One window of detected speech, in seconds from the start of the track.
struct Window {
  double start = 0;
  double end = 0;
  double confidence = 0;
  double noise = 0;

  bool operator==(const Window&) const = default;
};
PV_JSON(Window);

// The whole speech-detection result of one track.
struct Cached {
  std::vector<Window> windows;

  bool operator==(const Cached&) const = default;
};
PV_JSON(Cached);

}  // namespace palvoro::analysis
