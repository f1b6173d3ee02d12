#pragma once
// Presenter clips: videos of an avatar speaking a narration clip's audio,
// kept under "presenter" in the project folder, and where they play.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/error.h"
#include "base/src/json/json.h"
#include "project/src/narration.h"
#include "project/src/timeline.h"

namespace palvoro {

// "presenter.json": a finished presenter video.
struct ClipMeta {
  std::string look_id;
  double duration_ms = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool native_shape = false;  // made in the look's own shape; older videos lack it
  std::optional<std::string> engine;
  bool operator==(const ClipMeta&) const = default;
};
PV_JSON(ClipMeta);

// The sidecar of a clip folder whose video is still being made.
struct Pending {
  std::string video_id;  // the job at the video service
  bool operator==(const Pending&) const = default;
};
PV_JSON(Pending);

struct PresenterClip {
  std::filesystem::path folder;
  ClipMeta meta;
  bool operator==(const PresenterClip&) const = default;
};

namespace narration {

// projectFolder/"presenter"/<look made file-safe>/key. The look keeps its
// first 80 characters, with everything but ASCII letters, digits and "-"
// turned into "_"; an empty look is "look".
std::filesystem::path presenter_dir(const std::filesystem::path& project_folder, std::string_view look,
                                    std::string_view key);

// The clip folder's "presenter.json"; none when it is missing, unreadable,
// malformed or was made before the shape flag existed.
std::optional<ClipMeta> read_presenter_json(const std::filesystem::path& clip_folder);
Status write_presenter_json(const std::filesystem::path& clip_folder, const ClipMeta& meta);

// The finished presenter video of a clip's current audio in this look.
std::optional<PresenterClip> presenter_clip(const NarrationClip& clip, const std::filesystem::path& project_folder,
                                            std::string_view look);
// Where a project's presenter videos are: the recording folder, where they
// are made, then the project folder, where earlier versions made them (when
// it is another folder).
std::vector<std::filesystem::path> presenter_folders(const std::filesystem::path& recording_folder,
                                                     const std::optional<std::filesystem::path>& project_folder);
// The video in the first of `folders` that has one.
std::optional<PresenterClip> presenter_clip(const NarrationClip& clip, std::span<const std::filesystem::path> folders,
                                            std::string_view look);

// The clips that have both an output start and a presenter video, sorted by
// output start.
std::vector<std::pair<PresenterClip, double>> presenter_clips(std::span<const NarrationClip> clips,
                                                              std::span<const Slice> slices,
                                                              const std::filesystem::path& project_folder,
                                                              std::string_view look);
// The same, each clip's video looked for in `folders` in turn.
std::vector<std::pair<PresenterClip, double>> presenter_clips(std::span<const NarrationClip> clips,
                                                              std::span<const Slice> slices,
                                                              std::span<const std::filesystem::path> folders,
                                                              std::string_view look);

// The output stretches no presenter video covers: always the leading and
// trailing ones, and gaps between videos of at least `min_gap_ms`.
std::vector<TimeRange> uncovered_spans(std::span<const std::pair<PresenterClip, double>> placed, double total_ms,
                                       double min_gap_ms);

}  // namespace narration

namespace pending {

// "<last component>.pending.json" beside the given path.
std::filesystem::path path(const std::filesystem::path& target);
std::optional<Pending> read(const std::filesystem::path& target);
Status write(const std::filesystem::path& target, const Pending& pending);
Status remove(const std::filesystem::path& target);

}  // namespace pending
}  // namespace palvoro
