/*
 * Finds the presenter videos rendered for narration clips, places them on the output timeline and
 * reports the stretches they leave open. A video's folder is built from the project folder, the
 * look and the clip's audio key, so a clip whose voice, model or text changes no longer matches
 * its old video. Lookup yields a clip only when its presenter.json can be read and accepted. The
 * pending functions keep a small JSON file with a video id beside a target path, to be written,
 * read back and removed by that same path.
 */
#include "project/src/presenter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "base/src/fsutil.h"
#include "base/src/json/record.h"
#include "base/src/unicode.h"
#include "project/src/document.h"

namespace palvoro {
namespace fs = std::filesystem;

constexpr auto kClipMeta = json::record<ClipMeta>("ClipMeta",                                   //
                                                  json::req("lookId", &ClipMeta::look_id),      //
                                                  json::req("durationMs", &ClipMeta::duration_ms),
                                                  json::req("width", &ClipMeta::width),         //
                                                  json::req("height", &ClipMeta::height),       //
                                                  json::def("nativeShape", &ClipMeta::native_shape),
                                                  json::def("engine", &ClipMeta::engine));
PV_JSON_IMPL(ClipMeta, kClipMeta)

constexpr auto kPending = json::record<Pending>("Pending", json::req("videoId", &Pending::video_id));
PV_JSON_IMPL(Pending, kPending)

namespace {

// Turns a look into a single folder name: ASCII letters, digits and hyphens stay, and another code
// point becomes one underscore, so slashes and dots cannot add path levels. "My look/2" becomes
// "My_look_2". The result is at most 80 characters, and an empty look gives "look".
std::string safe_look(std::string_view look) {
  std::string out;
  std::size_t count = 0;
  // The loop header does not move `pos`; it relies on next_code_point to advance it, while `count`
  // counts code points, not bytes.
  for (std::size_t pos = 0; pos < look.size() && count < 80; ++count) {
    const char32_t c = unicode::next_code_point(look, pos);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    out.push_back(keep ? static_cast<char>(c) : '_');
  }
  return out.empty() ? "look" : out;
}

}  // namespace

namespace narration {

fs::path presenter_dir(const fs::path& project_folder, std::string_view look, std::string_view key) {
  return project_folder / "presenter" / safe_look(look) / std::string(key);
}

std::optional<ClipMeta> read_presenter_json(const fs::path& clip_folder) {
  auto text = fsutil::read_file(clip_folder / "presenter.json", fsutil::own_file(fsutil::kSmallFileLimit));
  if (!text) return std::nullopt;
  auto meta = json::from_text<ClipMeta>(*text);
  // Metadata whose native_shape is not set is treated like a missing file, so presenter_clip finds
  // no video there.
  if (!meta || !meta->native_shape) return std::nullopt;
  return std::move(*meta);
}

Status write_presenter_json(const fs::path& clip_folder, const ClipMeta& meta) {
  if (auto st = fsutil::write_json(clip_folder / "presenter.json", meta); !st) {
    return fail(std::move(st.error()).context("writing " + clip_folder.string()));
  }
  return ok();
}

// Stale audio ends the search before the disk is touched, since its key would lead to a video of
// the old speech.
std::optional<PresenterClip> presenter_clip(const NarrationClip& clip, const fs::path& project_folder,
                                            std::string_view look) {
  const NarrationAudio* audio = clip.current_audio();
  if (!audio) return std::nullopt;
  fs::path folder = presenter_dir(project_folder, look, audio->key);
  auto meta = read_presenter_json(folder);
  if (!meta) return std::nullopt;
  return PresenterClip{std::move(folder), std::move(*meta)};
}

// Folders in search order, the recording folder first. The project folder is skipped when it is
// the same path, so that it is not searched twice; paths are compared as written, without asking
// the file system.
std::vector<fs::path> presenter_folders(const fs::path& recording_folder, const std::optional<fs::path>& project_folder) {
  std::vector<fs::path> folders;
  if (!recording_folder.empty()) folders.push_back(recording_folder);
  if (project_folder && !project_folder->empty() && *project_folder != recording_folder) folders.push_back(*project_folder);
  return folders;
}

// The first folder with an acceptable video wins; later ones are not read.
std::optional<PresenterClip> presenter_clip(const NarrationClip& clip, std::span<const fs::path> folders,
                                            std::string_view look) {
  for (const fs::path& folder : folders)
    if (auto found = presenter_clip(clip, folder, look)) return found;
  return std::nullopt;
}

std::vector<std::pair<PresenterClip, double>> presenter_clips(std::span<const NarrationClip> clips,
                                                              std::span<const Slice> slices,
                                                              const fs::path& project_folder, std::string_view look) {
  // The span points at the caller's path, which outlives this call.
  return presenter_clips(clips, slices, std::span<const fs::path>(&project_folder, 1), look);
}

std::vector<std::pair<PresenterClip, double>> presenter_clips(std::span<const NarrationClip> clips,
                                                              std::span<const Slice> slices,
                                                              std::span<const fs::path> folders, std::string_view look) {
  std::vector<std::pair<PresenterClip, double>> out;
  for (const auto& clip : clips) {
    auto start = clip.output_start_ms(slices);
    // Clips without a place on the timeline are dropped before their files are looked up.
    if (!start) continue;
    auto video = presenter_clip(clip, folders, look);
    if (!video) continue;
    out.emplace_back(std::move(*video), *start);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return timeline::total_less(a.second, b.second); });
  return out;
}

// Sorts the videos by start and sweeps over them, with `covered` as the furthest end so far.
// Videos at 1000 to 3000 and 3050 to 5000, with a total of 6000 and a minimum gap of 100, give 0
// to 1000 and 5000 to 6000; the 50 ms gap between them is ignored.
std::vector<TimeRange> uncovered_spans(std::span<const std::pair<PresenterClip, double>> placed, double total_ms,
                                       double min_gap_ms) {
  std::vector<TimeRange> intervals;
  intervals.reserve(placed.size());
  for (const auto& [clip, start] : placed) intervals.push_back({start, start + clip.meta.duration_ms});
  std::stable_sort(intervals.begin(), intervals.end(),
                   [](const TimeRange& a, const TimeRange& b) { return timeline::total_less(a.start, b.start); });
  std::vector<TimeRange> spans;
  double covered = 0;
  for (const auto& [s, e] : intervals) {
    // The stretch before the first video is reported however short it is, as is the one after the
    // last; the minimum applies to gaps in between.
    if (s - covered >= min_gap_ms || (covered == 0 && s > 0)) spans.push_back({covered, s});
    // Only moves forward, so a short video inside a longer one does not reopen time already
    // covered.
    if (e > covered) covered = e;
  }
  if (total_ms > covered) spans.push_back({covered, total_ms});
  // Removes empty spans, which a minimum gap of 0 produces between adjoining videos, and spans
  // with a NaN bound.
  std::erase_if(spans, [](const TimeRange& r) { return !(r.end > r.start); });
  return spans;
}

}  // namespace narration

namespace pending {

// The suffix is added to the whole file name, extension included: "a.mp4" gives
// "a.mp4.pending.json", so targets that differ only in extension keep separate files.
fs::path path(const fs::path& target) {
  std::string name = unicode::to_utf8_lossy(target.filename().string());
  name += ".pending.json";
  return target.parent_path() / name;
}

std::optional<Pending> read(const fs::path& target) {
  auto text = fsutil::read_file(path(target), fsutil::own_file(fsutil::kSmallFileLimit));
  if (!text) return std::nullopt;
  auto p = json::from_text<Pending>(*text);
  if (!p) return std::nullopt;
  return std::move(*p);
}

Status write(const fs::path& target, const Pending& pending) {
  const fs::path sidecar = path(target);
  // A bare file name has no parent, and there is no folder to create.
  if (!sidecar.parent_path().empty()) {
    std::error_code ec;
    fsutil::create_private_dirs(sidecar.parent_path(), ec);
    if (ec) return fail(Error::from_code(ec));
  }
  return fsutil::write_atomic(sidecar, json::to_compact(pending));
}

// Removes the sidecar and leaves the target alone. A sidecar that is already gone is reported as
// an error too, so a caller that doesn't mind has to ignore that result.
Status remove(const fs::path& target) {
  const fs::path sidecar = path(target);
  if (::unlink(sidecar.c_str()) != 0) return fail(Error::system(errno).context("removing " + sidecar.string()));
  return ok();
}

}  // namespace pending
}  // namespace palvoro
