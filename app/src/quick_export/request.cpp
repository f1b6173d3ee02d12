#include "app/src/quick_export/request.h"

#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "base/src/dirs.h"
#include "base/src/fsutil.h"
#include "base/src/json/record.h"
#include "base/src/unicode.h"
#include "project/src/document.h"
#include "recording-format/src/metadata.h"

namespace palvoro::quick_export {

namespace fs = std::filesystem;
using exporting::ExportSettings;

namespace {

// Only these two keys are read; "gif" and anything else is skipped.
struct Stored {
  ExportSettings mp4;
  std::optional<ExportSettings> quick;
};
constexpr auto kStored = json::record<Stored>("Remembered",                    //
                                              json::req("mp4", &Stored::mp4),  //
                                              json::def("quick", &Stored::quick));
Status json_read(json::In in, Stored& out) { return json::read_with(kStored, in, out); }

}  // namespace

fs::path settings_path() { return app_data_dir() / "export-settings.json"; }

ExportSettings request_from_settings(const fs::path& path) {
  ExportSettings request;
  if (auto text = fsutil::read_file(path, fsutil::own_file(fsutil::kSmallFileLimit))) {
    if (auto stored = json::from_text<Stored>(*text)) {
      const bool quick_is_mp4 = stored->quick && stored->quick->format == exporting::ExportFormat::Mp4;
      request = quick_is_mp4 ? *stored->quick : stored->mp4;
    }
  }
  // A quick export writes one MP4 of the whole recording.
  request.format = exporting::ExportFormat::Mp4;
  request.range.reset();
  if (request.codec == exporting::VideoCodec::Both) request.codec = exporting::VideoCodec::H264;
  return request.normalized();
}

std::string request_summary(const ExportSettings& r) {
  const std::string height = r.height >= 2160 ? std::string("4K") : fmt::format("{}p", r.height);
  const char* codec = r.codec == exporting::VideoCodec::H264   ? "H.264"
                      : r.codec == exporting::VideoCodec::Hevc ? "HEVC"
                                                               : "H.264 + HEVC";
  const char* quality = r.quality == exporting::Quality::Studio   ? "Studio"
                        : r.quality == exporting::Quality::Social ? "Social media"
                        : r.quality == exporting::Quality::Web    ? "Web"
                                                                  : "Web (low)";
  return fmt::format("MP4 \u00b7 {} \u00b7 {} fps \u00b7 {} \u00b7 {}", height, r.fps, codec, quality);
}

std::string length_text(std::uint64_t seconds) {
  if (seconds < 3600) return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
  return fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

std::string project_name(const fs::path& project_folder) {
  fs::path p = project_folder;
  // A trailing separator names the same folder.
  while (!p.empty() && !p.has_filename() && p.has_relative_path()) p = p.parent_path();
  std::string stem = unicode::to_utf8_lossy(p.filename().stem().string());
  return stem.empty() ? std::string("Recording") : stem;
}

fs::path recording_folder(const fs::path& project_folder) {
  if (auto project = Project::load(project_folder)) return project->recording;
  fs::path beside = project_folder;
  return beside.replace_extension();
}

std::uint64_t recording_seconds(const fs::path& recording_folder) {
  auto meta = Metadata::read(recording_folder);
  if (!meta) return 0;
  double ms = 0;
  for (const Session& s : meta->sessions) ms += s.duration_ms();
  const double seconds = ms / 1000;
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  // Whole seconds: 59.9 s reads 0:59.
  return seconds >= 1e15 ? std::uint64_t(1e15) : static_cast<std::uint64_t>(seconds);
}

}  // namespace palvoro::quick_export
