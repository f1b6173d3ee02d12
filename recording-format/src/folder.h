#pragma once
// The recording folder: names of its entries, resolving the paths that
// "metadata.json" stores, and the readers of its line files, orientation log,
// cursors file and audio tracks.
//
// Line files are read leniently: a line that does not read as a record is
// dropped by itself, and a record appended right after a cut-off line is
// still found.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"
#include "recording-format/src/capture_geometry.h"
#include "recording-format/src/click_elements.h"
#include "recording-format/src/cursors.h"
#include "recording-format/src/input_events.h"
#include "recording-format/src/metadata.h"

namespace palvoro {

// "session-" + index.
std::string session_dir_name(std::uint64_t index);

// Clears what killed writers left in a recording folder: the temporaries of
// its metadata, capture choices and cursors files, and of the pictures in its
// cursor images folder (`fsutil::sweep_stale_temps`). Called whenever a
// recording is opened; a writer still at work keeps its temporaries. Returns
// how many entries went.
std::size_t sweep_recording_temps(const std::filesystem::path& folder);
// "chunk-" + index padded to 5 digits + ".pcm".
std::string audio_chunk_file_name(std::uint64_t index);
// "seg-" + index padded to 5 digits + ".m4s".
std::string video_segment_file_name(std::uint64_t index);

inline constexpr std::string_view kInitSegmentFile = "init.mp4";
inline constexpr std::string_view kFormatFile = "format.json";
inline constexpr std::string_view kCameraFolder = "camera";

// A path stored in "metadata.json" joined to the recording folder. Only a
// relative path that stays inside the folder is accepted: not empty, no root
// or drive, no ".." step (either slash separates steps), and with the
// symbolic links on it resolved it must still lie inside the folder (a link
// that leads nowhere is refused too). `key` names the entry in the error.
Result<std::filesystem::path> recording_path(const std::filesystem::path& folder, std::string_view relative,
                                             std::string_view key);

Result<std::filesystem::path> session_path(const std::filesystem::path& folder, const Session& session);
Result<std::filesystem::path> camera_path(const std::filesystem::path& folder, const CameraTrackInfo& camera);


// One line as a record of type T, or none (see above). T is one of
// InputEvent, ClickElement, CaptureGeometry, OrientationChange.
template <class T>
std::optional<T> parse_ndjson_line(std::string_view line);

// Every record of an NDJSON file in file order. A missing file or folder
// gives an empty list; another failure (not UTF-8 included) "reading <path>".
template <class T>
Result<std::vector<T>> read_ndjson(const std::filesystem::path& path);

Result<std::vector<InputEvent>> read_input_events(const std::filesystem::path& folder);
// Empty also when the file's attributes cannot be read.
Result<std::vector<ClickElement>> read_click_elements(const std::filesystem::path& folder);
// Valid records only, by session, each session's list in processMs order.
Result<GeometryLog> read_capture_geometry(const std::filesystem::path& folder);
// The external device's log in processMs order; empty without a device.
Result<std::vector<OrientationChange>> read_orientation_changes(const std::filesystem::path& folder,
                                                                const Metadata& metadata);
// None when the metadata names no cursors file or the file is missing;
// "reading <path>" or "parsing <path>" otherwise.
Result<std::optional<CursorsInfo>> read_cursors_info(const std::filesystem::path& folder, const Metadata& metadata);

// The message shown when saving a file failed: "<name> is open in another
// app. Close it there, then try again." for a file held by another program,
// else "Couldn’t save <name>: <error>".
std::string save_error_message(const std::filesystem::path& path, const Error& error);

}  // namespace palvoro
