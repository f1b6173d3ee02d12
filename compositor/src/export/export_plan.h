#pragma once
// What an export works out before drawing a frame: the output picture size,
// the files it writes with their encoder rate settings, the bit-rate
// estimate, and the answer every export gives.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "compositor/src/export/export_settings.h"
#include "media/src/encoder.h"

namespace palvoro::exporting {

// The shared cancel flag of every long job.
using palvoro::CancelFlag;

// Called once per produced frame on the exporting thread: (done, total).
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Where an export's time went, in milliseconds per frame on the frame
// loop's thread: pictures decoded and uploaded, the frame described,
// drawn and read back, and waiting for the writers to take the frame
// (their conversion and encoding run on threads of their own).
struct ExportStageTimes {
  double decode_ms = 0;
  double describe_ms = 0;
  double draw_ms = 0;     // recording and submitting the frame's passes
  double readback_ms = 0;  // waiting for a drawn frame and copying it out
  double deliver_ms = 0;  // handing frames to the writers, conversion included
  double convert_ms = 0;  // of which the NV12 conversion
  double encode_ms = 0;   // encoding, on the writers' own threads
  double seconds = 0;  // the whole frame loop, finishing included
  unsigned workers = 1;  // frames drawn at once
};

struct ExportSummary {
  std::vector<std::string> notes;
  std::vector<std::filesystem::path> files;
  std::uint64_t frames = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t repeated = 0;
  ExportStageTimes stages;
};
struct ExportCancelled {};
using ExportOutcome = std::variant<ExportSummary, ExportCancelled, Error>;

// One planned file of a video export.
struct VideoOutput {
  std::filesystem::path path;
  RateControl rate;
  std::uint64_t bitrate = 0;  // fallback when constant quality cannot be used
  palvoro::VideoCodec codec = palvoro::VideoCodec::H264;
};

struct OutputSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const OutputSize&) const = default;
};

// The output picture for a requested shorter side `height` and the scene's
// output size: the aspect kept, the longer side within 3840 and the shorter
// within 2160, never enlarged, both sides even and at least 2.
OutputSize output_size(std::uint32_t height, std::uint32_t scene_width, std::uint32_t scene_height);

// One (codec, path) for "h264" or "hevc"; for "both" the H.264 file and the
// HEVC file beside `path`, named "<stem>-h264.<ext>" and "<stem>-hevc.<ext>".
std::vector<std::pair<palvoro::VideoCodec, std::filesystem::path>> plan_outputs(const std::filesystem::path& path,
                                                                                VideoCodec codec);

// w × h × fps × quality share × codec share, within 250 kb/s .. 200 Mb/s.
std::uint64_t planned_bitrate(std::uint32_t width, std::uint32_t height, std::uint32_t fps, Quality quality,
                              palvoro::VideoCodec codec);

// The outputs of a video export with their rate settings; `settings` are
// normalised and `size` fitted.
std::vector<VideoOutput> plan_video_outputs(const std::filesystem::path& path, const ExportSettings& settings,
                                            OutputSize size);

}  // namespace palvoro::exporting
