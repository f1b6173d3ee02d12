#pragma once
// A recording folder read into the form scene construction needs: the
// sessions laid end to end on one source timeline (seconds), the input
// events as pointer lists, the UI element under each click and the
// per-session screen geometry. Loading never changes the folder.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/src/error.h"
#include "compositor/src/scene/orientation.h"
#include "compositor/src/scene/pointer_track.h"
#include "recording-format/src/cursors.h"
#include "recording-format/src/metadata.h"

namespace palvoro {

namespace webcam {
class CameraAnalysis;
}

struct SessionSpan {
  std::filesystem::path folder;  // empty when the session's folder name is not a plain relative name
  double start = 0;              // source seconds
  double length = 0;
  double speed = 1;
  bool pointer_in_pictures = false;  // the pictures hold the pointer: none is drawn over them
};

struct SessionRange {
  std::uint64_t session = 0;  // the session's index, as the orientation log names it
  double start_ms = 0;
  double end_ms = 0;
  std::optional<std::uint64_t> retake_of = std::nullopt;  // the session this one records again
};

struct SessionGeometry {
  bool has_content_rect = false;
  Rect content_rect;  // fractions of the session's picture
  double width = 0;   // the session's picture size
  double height = 0;
};

struct NormalizedClick {
  double x = 0;  // 0..1 of the input size
  double y = 0;
  double t = 0;  // source seconds
};

struct CameraSource {
  std::filesystem::path folder;
  double start = 0;   // where file time 0 falls on the camera track's timeline, seconds
  double length = 0;  // seconds
  double width = 0;
  double height = 0;
  double speed = 1;   // file seconds per track second
  // Where this source begins showing on the camera track's timeline: source
  // seconds, or 1,000,000 + output seconds for a take laid on a slide.
  double from = 0;
  // The faces and mattes found in the camera video so far, shared with
  // every other holder of the same video (see `camera_analysis::shared`).
  std::shared_ptr<webcam::CameraAnalysis> analysis;
};

// A key press for the keys-on-screen overlay.
struct KeyPress {
  std::optional<std::string> characters;
  double time_ms = 0;  // source ms
  std::int64_t key_code = 0;
  std::vector<std::string> modifiers;
};

struct LoadOptions {
  // The length of one video segment file, which counts the length of a
  // session that never ended: the recording configuration's
  // `segmentDurationSecs`.
  double segment_duration_secs = 1.0;
};

struct LoadedRecording {
  std::filesystem::path folder;
  std::vector<SessionSpan> sessions;
  std::vector<SessionRange> session_ranges;
  double duration_s = 0;
  double video_width = 0;
  double video_height = 0;
  double input_width = 0;
  double input_height = 0;
  std::vector<SessionGeometry> session_geometry;  // empty when every session looks like the first
  PointerTrack pointer;                            // source seconds
  std::vector<NormalizedClick> clicks;
  std::vector<double> secure_presses;  // source seconds of presses on a password field
  std::vector<KeyPress> keys;
  std::vector<DeviceTurn> orientation;  // empty without an external device
  std::optional<DeviceKind> device_kind;
  std::filesystem::path cursor_folder;
  std::map<std::string, CursorInfo, std::less<>> cursor_images;
  std::vector<std::optional<CameraSource>> cameras;  // one per session

  // The microphone's level track (one value per 10 ms of source time),
  // measured by the first caller that asks and shared by every copy of this
  // recording; none without a microphone or when its sound cannot be read.
  std::shared_ptr<const std::vector<float>> levels() const;

  // Errors: the metadata reader's; "<folder> has no recorded sessions";
  // a session folder that cannot be listed; "loading input events";
  // the geometry reader's; "loading device orientation"; the cursors file's.
  static Result<LoadedRecording> load(const std::filesystem::path& folder, const LoadOptions& options = {});

  // Each camera entry with its shared analysis, in session order.
  std::vector<std::pair<CameraSource, std::shared_ptr<webcam::CameraAnalysis>>> camera_pairs() const;

  struct LevelSlot {
    std::once_flag once;
    std::shared_ptr<const std::vector<float>> track;
  };
  std::shared_ptr<LevelSlot> level_slot = std::make_shared<LevelSlot>();
};

}  // namespace palvoro
