#pragma once
// What a recording is to capture (`RecorderConfig`, sent to the recorder
// helper program as one JSON line), the choices a recording keeps for its
// later takes ("capture-choices.json"), and the helper's status lines.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/error.h"
#include "base/src/json/json.h"
#include "recording-format/src/metadata.h"

namespace palvoro {

// What is captured, tagged by "type".
namespace capture_target {
struct Display {
  bool operator==(const Display&) const = default;
};
struct Window {
  std::uint32_t window_id = 0;
  bool operator==(const Window&) const = default;
};
struct Area {
  Rect rect;
  bool operator==(const Area&) const = default;
};
struct Device {
  std::string device_id;
  bool operator==(const Device&) const = default;
};
}  // namespace capture_target

using CaptureTarget =
    std::variant<capture_target::Display, capture_target::Window, capture_target::Area, capture_target::Device>;
namespace capture_target {
// Beside the alternatives, where argument lookup finds them.
PV_JSON(CaptureTarget);
}  // namespace capture_target

struct CaptureChoices;

// The complete order for one recording or take.
struct RecorderConfig {
  std::filesystem::path output_dir = "recording";
  std::optional<std::uint32_t> display_id;
  std::uint32_t fps = 60;
  VideoCodec codec = VideoCodec::H264;
  std::optional<std::uint64_t> bitrate;  // none: width x height x fps x 0.08, within 8..60 Mbit/s
  double segment_duration_secs = 1.0;
  bool record_key_characters = false;
  bool describe_clicks = true;
  bool show_cursor = false;
  bool capture_system_audio = true;
  bool capture_microphone = true;
  std::optional<std::string> microphone_device_id;
  bool capture_camera = false;
  std::optional<std::string> camera_device_id;
  bool append = false;
  std::optional<std::uint64_t> retake_of;
  std::vector<std::int32_t> exclude_process_ids;
  bool keep_excluded_normal_windows = false;
  CaptureTarget capture = capture_target::Display{};
  std::vector<std::uint32_t> exclude_window_ids;
  bool hide_desktop_icons = false;
  std::optional<std::vector<std::string>> system_audio_apps;
  std::optional<std::uint32_t> camera_max_height;

  static RecorderConfig defaults() { return RecorderConfig{}; }

  // The configuration line for the helper program: compact JSON, every key
  // present in order, absent values and non-finite numbers as null, then a
  // line feed. An output folder whose path is not UTF-8 is refused with
  // "path contains invalid UTF-8 characters": the line could only carry a
  // repaired path, which names another folder.
  Result<std::string> to_line() const;

  // Fills the choices that this configuration leaves unset from those of the
  // recording that takes are added to; set values are kept.
  void apply_choices(const std::optional<CaptureChoices>& choices);

  bool operator==(const RecorderConfig&) const = default;
};
PV_JSON(RecorderConfig);

// The part of a recording's first configuration that later takes reuse.
struct CaptureChoices {
  std::vector<std::string> system_audio_apps;
  std::optional<std::uint32_t> camera_max_height;

  // What the recorder stores for a new recording: the configuration's list
  // (empty when none) and its camera height (720 when none).
  static CaptureChoices from_config(const RecorderConfig& config);

  // "capture-choices.json" of a recording folder; none when the file is
  // missing or cannot be read. Never fails.
  static std::optional<CaptureChoices> read(const std::filesystem::path& folder);

  // Replaces "capture-choices.json" atomically.
  Status write(const std::filesystem::path& folder) const;

  bool operator==(const CaptureChoices&) const = default;
};
PV_JSON(CaptureChoices);

inline constexpr std::string_view kCaptureChoicesFile = "capture-choices.json";

// The recorder helper program's status lines, tagged by "type".
struct RecordingPrepared {
  std::string output_dir;
  DisplayInfo display;
  bool operator==(const RecordingPrepared&) const = default;
};
struct RecordingResumed {
  std::uint64_t session = 0;
  double unix_ms = 0;
  double process_ms = 0;
  std::optional<std::uint64_t> retake_of;
  bool operator==(const RecordingResumed&) const = default;
};
struct RecordingPaused {
  std::uint64_t session = 0;
  double unix_ms = 0;
  double process_ms = 0;
  bool operator==(const RecordingPaused&) const = default;
};
struct RecordingStopped {
  std::string output_dir;
  std::uint64_t sessions = 0;  // how many sessions the recording has
  bool operator==(const RecordingStopped&) const = default;
};
struct RecorderWarning {
  std::string message;
  bool operator==(const RecorderWarning&) const = default;
};
struct RecorderError {
  std::string message;
  bool operator==(const RecorderError&) const = default;
};

using RecorderMessage = std::variant<RecordingPrepared, RecordingResumed, RecordingPaused, RecordingStopped,
                                     RecorderWarning, RecorderError>;
PV_JSON(RecorderMessage);

// One line of the helper's output (without its line ending) as a message, or
// why it is not one: keys in the line's order, a repeated key refused, the tag
// anywhere among them; errors about the line's text and its tag carry the
// position, those about the message's own keys do not.
Result<RecorderMessage> read_recorder_message(std::string_view line);
// The same, none when the line is not a message.
std::optional<RecorderMessage> parse_recorder_message(std::string_view line);

// The commands the helper program takes, each sent as a line.
inline constexpr std::string_view kRecorderResume = "resume";
inline constexpr std::string_view kRecorderStop = "stop";
inline constexpr std::string_view kRecorderRetake = "retake";
inline constexpr std::string_view kRecorderNext = "next";

// Whether a recording of this frame size must use HEVC: when asked for, or
// when the longer side exceeds 4096 or the shorter exceeds 2304.
bool needs_hevc(bool hevc_requested, std::uint32_t width, std::uint32_t height);

// The camera height tier at or below a height: 2160, 1080, 720 or 480.
std::uint32_t camera_height_tier(std::uint32_t height);

}  // namespace palvoro
