#pragma once
// How the person last exported: `ExportSettings` (also the request the export
// pipeline takes) and `export-settings.json`, the `Remembered` record holding
// the last MP4 export's, the last GIF export's and the quick export's
// settings.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/src/error.h"
#include "base/src/json/json.h"

namespace palvoro::exporting {

enum class ExportFormat : std::uint8_t { Mp4, Gif };
PV_JSON(ExportFormat);

// The quality preset, from the highest to the lowest. Not the preview's
// quality of the editor preferences.
enum class Quality : std::uint8_t { Studio, Social, Web, WebLow };
PV_JSON(Quality);

// The export's codec choice: "both" writes one file of each codec from a
// single render. Not the recording's two-value codec.
enum class VideoCodec : std::uint8_t { H264, Hevc, Both };
PV_JSON(VideoCodec);

enum class RateMode : std::uint8_t { Bitrate, ConstantQuality };
PV_JSON(RateMode);

struct ExportSettings {
  ExportFormat format = ExportFormat::Mp4;
  std::uint32_t fps = 60;
  Quality quality = Quality::Social;
  VideoCodec codec = VideoCodec::H264;
  std::uint32_t height = 1080;
  bool gif_loop = true;
  // Start and end of the exported part in seconds of output time, end
  // excluded; none: the whole video. Carried as given.
  std::optional<std::pair<double, double>> range;
  bool audio = true;
  RateMode rate_mode = RateMode::Bitrate;
  bool variable_frame_rate = false;
  bool gif_optimize = true;
  std::uint8_t gif_lossy = 0;

  // Reads one record from JSON text: keys in written order, a repeated key
  // refused, unknown keys skipped, only white space after the value.
  static Result<ExportSettings> deserialize(std::string_view text);
  // Compact JSON text, every key in declaration order.
  std::string serialize() const;

  // The nearest frame rate and height the export offers for the format (a
  // tie goes to the one listed first), the height then capped by quality.
  ExportSettings normalized() const;

  bool operator==(const ExportSettings&) const = default;
};
PV_JSON(ExportSettings);

struct Remembered {
  ExportSettings mp4;
  ExportSettings gif;
  std::optional<ExportSettings> quick;  // none: quick export uses `mp4`

  // The editor's reader: `mp4` and `gif` required, `quick` optional.
  static Result<Remembered> deserialize(std::string_view text);
  // Pretty text with two-space indent, every key written (`quick` as null).
  std::string serialize() const;

  bool operator==(const Remembered&) const = default;
};
PV_JSON(Remembered);

// `export-settings.json` in the per-user data folder.
std::filesystem::path remembered_path();

// What the export sheet starts from before the file is read: default MP4
// settings, GIF settings at 15 fps, 480 pixels high and studio quality, and
// default quick-export settings.
Remembered sheet_starting_values();

// The export sheet's load: the starting values, replaced by the file's when
// it reads as a whole (`mp4` taken as MP4, `gif` as GIF whatever their
// `format` says, a null `quick` taken from `mp4`), each normalised. A file
// that is missing or does not read keeps the starting values.
Remembered load_for_sheet(const std::filesystem::path& path);

// The export sheet's save: the whole record through the atomic write; on
// failure the old file stays and the error names the file.
Status save(const std::filesystem::path& path, const Remembered& r);

}  // namespace palvoro::exporting
