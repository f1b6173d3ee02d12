#pragma once
// The records of a recording folder's "metadata.json": the recording, its
// sessions, their audio and camera tracks and displays, an external device and
// the lines of its orientation log.
//
// Every time is milliseconds as a double on one of two clocks: Unix ms (wall
// clock, informative) and process ms (the recording clock, 0 at the folder's
// processStartUnixMs and shared by every session, event and log of the folder).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"
#include "base/src/json/json.h"

namespace palvoro {

// The screen video's codec.
enum class VideoCodec : std::uint8_t { H264, Hevc };
PV_JSON(VideoCodec);

// x, y, width, height. Desktop coordinates in a display's bounds and in a
// capture's bounds; fractions of the video frame in a content rectangle.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};
PV_JSON(Rect);

struct DisplayInfo {
  std::uint32_t display_id = 0;
  Rect bounds;                // logical origin and logical size
  double scale_factor = 1.0;  // physical pixels per desktop unit
  double refresh_rate = 60.0;
  std::uint32_t pixel_width = 1;
  std::uint32_t pixel_height = 1;
  bool operator==(const DisplayInfo&) const = default;
};
PV_JSON(DisplayInfo);

// In sort order of a session's tracks.
enum class AudioKind : std::uint8_t { Microphone, System, ExternalDevice };
PV_JSON(AudioKind);

// The track folder's name inside its session folder: "audio-mic",
// "audio-system" or "audio-device".
std::string_view audio_folder_name(AudioKind kind);

struct AudioTrackInfo {
  AudioKind kind = AudioKind::Microphone;
  std::string dir;  // relative to the recording folder: session dir + "/" + folder name
  std::uint32_t sample_rate = 0;
  std::uint32_t channels = 0;
  double start_offset_ms = 0;     // session time of the first captured sample
  std::uint64_t frames = 0;       // frames in the chunk files, inserted silence included
  std::uint64_t filled_frames = 0;  // of which silence inserted by the recorder
  bool operator==(const AudioTrackInfo&) const = default;
};
PV_JSON(AudioTrackInfo);

struct CameraTrackInfo {
  std::string dir;  // session dir + "/camera"
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t frame_count = 0;
  std::uint64_t segment_count = 0;
  double start_offset_ms = 0;
  bool operator==(const CameraTrackInfo&) const = default;
};
PV_JSON(CameraTrackInfo);

// One continuous stretch of screen capture with its own folder.
struct Session {
  std::uint64_t index = 0;
  std::string dir;  // "session-" + index
  double start_unix_ms = 0;
  double start_process_ms = 0;
  std::optional<double> end_unix_ms;     // none while recording
  std::optional<double> end_process_ms;  // none while recording
  DisplayInfo display;
  std::uint32_t video_width = 0;
  std::uint32_t video_height = 0;
  std::uint64_t frame_count = 0;
  std::uint64_t segment_count = 0;
  bool finalized = false;
  std::vector<AudioTrackInfo> audio_tracks;
  std::optional<std::uint64_t> retake_of;
  std::optional<CameraTrackInfo> camera;
  std::optional<Rect> capture_bounds;  // absent: the whole display
  std::optional<Rect> content_rect;    // absent: the whole frame
  bool recovered = false;
  bool placeholder = false;
  // The pointer is drawn into the session's pictures (the desktop sent it
  // so, or the recorder drew it): players draw no pointer of their own over
  // them.
  bool pointer_in_pictures = false;
  // Frame times at which the desktop sent no new picture (it sends them only
  // as the screen changes), so the last one stood instead of being encoded
  // again: frames held, not lost.
  std::uint64_t held_frames = 0;

  // endProcessMs - startProcessMs, 0 when negative, not a number or unfinished.
  double duration_ms() const;

  bool operator==(const Session&) const = default;
};
PV_JSON(Session);

enum class DeviceKind : std::uint8_t { IPhone, IPad, Other };
PV_JSON(DeviceKind);

struct ExternalDeviceInfo {
  std::string name;
  std::string model_id;
  DeviceKind kind = DeviceKind::Other;
  std::string orientation_file;  // relative to the recording folder
  std::optional<std::string> device_id;
  bool operator==(const ExternalDeviceInfo&) const = default;
};
PV_JSON(ExternalDeviceInfo);

enum class Orientation : std::uint8_t { Portrait, Landscape };
PV_JSON(Orientation);

enum class RotationAnimation : std::uint8_t { Instant, Clockwise, CounterClockwise };
PV_JSON(RotationAnimation);

// Signed quarter turns: 0, +1, -1.
int quarter_turns(RotationAnimation animation);

// One line of an external device's orientation log.
struct OrientationChange {
  double process_ms = 0;
  double unix_ms = 0;
  std::uint64_t session = 0;
  Orientation orientation = Orientation::Portrait;
  std::uint32_t rotation = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<RotationAnimation> animation;  // none: the turn is not animated
  bool operator==(const OrientationChange&) const = default;
};
PV_JSON(OrientationChange);

// The whole of "metadata.json".
struct Metadata {
  std::uint32_t version = 1;
  std::string recorder;  // "recorder 0.3.3", "compositor import 0.3.3"
  double process_start_unix_ms = 0;
  std::uint32_t fps = 60;
  VideoCodec codec = VideoCodec::H264;
  std::vector<Session> sessions;
  std::optional<std::string> cursor_images_folder;  // readers use "cursors" when absent
  std::optional<std::string> cursors_info_file;     // absent: no cursor images
  std::optional<std::string> markers_file;
  std::optional<ExternalDeviceInfo> external_device;

  // Reads "metadata.json" of a recording folder. Errors: "reading <path>" or
  // "parsing <path>" over the cause.
  static Result<Metadata> read(const std::filesystem::path& folder);

  // Replaces "metadata.json" atomically. A number that is not finite in a key
  // that must hold a number is written as the nearest finite value (NaN as 0)
  // so that the file always reads back; an unfinished end time stays null.
  Status write(const std::filesystem::path& folder) const;

  // The distinct kinds of all tracks in sort order; a system track counts as
  // the external device's sound when the recording has an external device.
  std::vector<AudioKind> audio_kinds() const;

  // The kind that a reader gives a track of this recording.
  AudioKind effective_kind(const AudioTrackInfo& track) const;

  // The cursor images folder, "cursors" when none is named.
  std::string_view cursor_folder() const;

  bool operator==(const Metadata&) const = default;
};
PV_JSON(Metadata);

inline constexpr std::string_view kMetadataFile = "metadata.json";
inline constexpr std::string_view kDefaultCursorFolder = "cursors";
inline constexpr std::string_view kDefaultCursorsFile = "cursors.json";
inline constexpr std::string_view kDefaultMarkersFile = "markers.json";

}  // namespace palvoro
