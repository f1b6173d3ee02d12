/*
 * Reads and writes the editor's preferences as JSON and gives each file one background writer. A
 * deferred save first parks its values in the writer's `unwritten`, then starts the job, and a
 * load looks there before it reads the disk. A direct save flushes that job before it writes, so
 * older values can't land last. A failed deferred write travels back through the shared
 * `LaterWrite` to `take_later_failure`, which makes the next save write even when nothing has
 * changed.
 */
#include "editor/src/session/editor_prefs.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "base/src/dirs.h"
#include "base/src/fsutil.h"
#include "base/src/json/record.h"
#include "base/src/latest_job.h"

namespace palvoro::editor {

// No enumerator is named here, so the words pair with them by position: they must stay in the
// order the enum declares, here Full, Half, Quarter.
constexpr auto kQuality = json::enumeration<Quality>("Quality", {"full", "half", "quarter"});
PV_JSON_IMPL(Quality, kQuality)

std::string_view label(Quality q) {
  switch (q) {
    case Quality::Full:
      return "Full quality";
    case Quality::Half:
      return "Half resolution";
    case Quality::Quarter:
      return "Quarter resolution";
  }
  // Reached only by a value outside the three enumerators, such as one made by a cast.
  return "Full quality";
}

constexpr auto kPreviewSize = json::enumeration<PreviewSize>("PreviewSize", {"fit", "large", "medium"});
PV_JSON_IMPL(PreviewSize, kPreviewSize)

constexpr auto kEnergyMode =
    json::enumeration<EnergyMode>("EnergyMode", {"automatic", "highPerformance", "energySaver"});
PV_JSON_IMPL(EnergyMode, kEnergyMode)

constexpr auto kPresentWith = json::enumeration<PresentWith>("PresentWith", {"camera", "voice"});
PV_JSON_IMPL(PresentWith, kPresentWith)

constexpr auto kWindowBounds = json::record<WindowBounds>("WindowBounds",                           //
                                                          json::req("x", &WindowBounds::x),          //
                                                          json::req("y", &WindowBounds::y),          //
                                                          json::req("width", &WindowBounds::width),  //
                                                          json::req("height", &WindowBounds::height),  //
                                                          json::def("maximized", &WindowBounds::maximized)
                                                              .skip_if(json::is_false));
PV_JSON_IMPL(WindowBounds, kWindowBounds)

constexpr auto kEditorPrefs =
    json::record<EditorPrefs>("EditorPrefs",                                                  //
                              json::def("autosave", &EditorPrefs::autosave),                  //
                              json::def("defaultZoomLevel", &EditorPrefs::default_zoom_level),  //
                              json::def("previewQuality", &EditorPrefs::preview_quality),     //
                              json::def("previewSize", &EditorPrefs::preview_size),           //
                              json::def("energyMode", &EditorPrefs::energy_mode),             //
                              json::def("cacheInProject", &EditorPrefs::cache_in_project),    //
                              json::def("quicklookPreview", &EditorPrefs::quicklook_preview),  //
                              json::def("shortcutsLane", &EditorPrefs::shortcuts_lane),       //
                              json::def("timelineAllTracks", &EditorPrefs::timeline_all_tracks),  //
                              json::def("window", &EditorPrefs::window),                      //
                              json::def("presentWith", &EditorPrefs::present_with));
PV_JSON_IMPL(EditorPrefs, kEditorPrefs)

Result<EditorPrefs> EditorPrefs::deserialize(std::string_view text) { return json::from_text<EditorPrefs>(text); }
std::string EditorPrefs::serialize() const { return json::to_pretty(*this); }

std::filesystem::path prefs_path() { return app_data_dir() / "editor-preferences.json"; }

namespace {

// One writer for each preferences file, for the life of the process: the
// newest values handed to it are what lands, and what is read meanwhile.
struct FileWriter {
  // Guards `unwritten`, which the saving thread, loaders and the write job all touch.
  std::mutex mutex;
  std::optional<EditorPrefs> unwritten;  // handed over, not on disk yet
  LatestJob<void, UnderWay::Finishes> work;
};

// Guards the map of writers, not what a writer holds; that has its own mutex.
std::mutex& writers_mutex() {
  static std::mutex mutex;
  return mutex;
}
// Entries are added and not erased, so a reference from `writer_of` can be kept by a running job
// after the map's lock is gone.
std::map<std::filesystem::path, std::unique_ptr<FileWriter>>& writers() {
  static std::map<std::filesystem::path, std::unique_ptr<FileWriter>> all;
  return all;
}

// The key is normalised as text, so `a/./p.json` and `a/p.json` share one writer. Links are not
// followed, and a relative path stays apart from its absolute form.
FileWriter& writer_of(const std::filesystem::path& path) {
  std::lock_guard lock(writers_mutex());
  auto& w = writers()[path.lexically_normal()];
  if (!w) w = std::make_unique<FileWriter>();
  return *w;
}

// The finite test has to come before the clamp, because NaN passes through `std::clamp` unchanged
// and would then make the values differ from their own copy for good. Infinity becomes 2 rather
// than 8; 0.25 becomes 1 and 20 becomes 8.
EditorPrefs repaired(EditorPrefs prefs) {
  double& zoom = prefs.default_zoom_level;
  if (!std::isfinite(zoom)) zoom = 2.0;
  zoom = std::clamp(zoom, 1.0, 8.0);
  return prefs;
}

}  // namespace

EditorPrefs load_prefs(const std::filesystem::path& path) {
  {
    FileWriter& w = writer_of(path);
    std::lock_guard lock(w.mutex);
    // The job clears `unwritten` after its write has ended, so a loader that finds it empty reads
    // the file as that write left it. The lock is dropped before the disk is read.
    if (w.unwritten) return repaired(*w.unwritten);
  }
  auto text = fsutil::read_file(path, fsutil::own_file(fsutil::kSmallFileLimit));
  if (!text) return EditorPrefs{};
  auto prefs = EditorPrefs::deserialize(*text);
  if (!prefs) return EditorPrefs{};
  return repaired(std::move(*prefs));
}

void wait_for_prefs_writes() {
  std::vector<FileWriter*> all;
  {
    std::lock_guard lock(writers_mutex());
    for (auto& [path, w] : writers()) all.push_back(w.get());
  }
  // Flushed without the map's lock, so other threads can still look up writers during a slow
  // write.
  for (FileWriter* w : all) w->work.flush();
}

Status save_prefs(const std::filesystem::path& path, const EditorPrefs& prefs) {
  if (auto made = fsutil::create_private_dirs(path.parent_path()); !made) {
    return fail(std::move(made.error()).context("creating " + path.parent_path().string()));
  }
  return fsutil::write_atomic(path, prefs.serialize());
}

std::optional<std::filesystem::path> EditorPrefsHandle::file_path() {
  // Without a home folder the handle gets no path and its values live in memory only.
  if (!home_dir()) return std::nullopt;
  return prefs_path();
}

EditorPrefsHandle EditorPrefsHandle::load() { return load_from(file_path()); }

EditorPrefsHandle EditorPrefsHandle::load_from(std::optional<std::filesystem::path> path) {
  EditorPrefs values = path ? load_prefs(*path) : EditorPrefs{};
  // Relaxed order is enough, as the flag is a lone value and no other data is published through
  // it.
  cache_in_project_flag().store(values.cache_in_project, std::memory_order_relaxed);
  return EditorPrefsHandle(std::move(path), values);
}

// Shared by the handle and its jobs, so a job that outlives the handle still has a place to put
// its error.
struct EditorPrefsHandle::LaterWrite {
  std::mutex mutex;
  std::optional<Error> failure;
};

Status EditorPrefsHandle::save_if_changed() {
  // Values handed to the writer before never land over these.
  if (path) writer_of(*path).work.flush();
  if (!differs() && !write_again_) return {};
  if (path) {
    // Leaving here keeps both `written` and `write_again_` as they were, which is what makes the
    // next call try again.
    if (auto st = save_prefs(*path, current()); !st) return st;
  }
  written = current();
  write_again_ = false;
  return {};
}

// `written` moves when the values are handed over, not when they land, so repeated calls with the
// same values start one job. A failure is made good later through `write_again_`.
void EditorPrefsHandle::save_if_changed_later(std::function<void()> wake) {
  if (!differs() && !write_again_) return;
  written = current();
  write_again_ = false;
  if (!path) return;
  if (!later_) later_ = std::make_shared<LaterWrite>();
  FileWriter& w = writer_of(*path);
  {
    std::lock_guard lock(w.mutex);
    // Set before the job starts; set afterwards, a quick job could end first and leave the values
    // parked with nothing to clear them.
    w.unwritten = current();
  }
  // The job takes its own copy of the plain values, since the handle may be edited or destroyed
  // while it runs.
  const auto write = [&w, file = *path, values = EditorPrefs(current()), later = later_,
                      wake = std::move(wake)](const CancelFlag&) {
    Status st = save_prefs(file, values);
    {
      std::lock_guard lock(w.mutex);
      // Cleared only if nothing newer came in. If zoom 3 is being written when zoom 4 is handed
      // over, the end of the first write leaves 4 in place for loaders.
      if (w.unwritten == values) w.unwritten.reset();
    }
    if (!st) {
      {
        std::lock_guard lock(later->mutex);
        later->failure = std::move(st.error());
      }
      // Called on the job's thread after the error is stored and the lock released, so `wake` may
      // lead straight to `take_later_failure`.
      if (wake) wake();
    }
  };
  // The person's preferences: the quit waits for the write.
  (void)w.work.start("editor-prefs", AtQuit::Finish, {}, write);
}

std::optional<Error> EditorPrefsHandle::take_later_failure() {
  if (!later_) return std::nullopt;
  std::lock_guard lock(later_->mutex);
  auto failed = std::exchange(later_->failure, std::nullopt);
  // `written` already equals the current values after a handover, so without this mark the next
  // save would see no change and skip the write.
  if (failed) write_again_ = true;
  return failed;
}

std::atomic<bool>& cache_in_project_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace palvoro::editor
