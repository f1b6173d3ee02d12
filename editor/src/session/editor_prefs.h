#pragma once
// The editor's own preferences, `editor-preferences.json` in the per-user
// data folder, apart from the application's settings.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/error.h"
#include "base/src/json/json.h"

namespace palvoro::editor {

// The preview's resolution. Not the export's quality preset.
enum class Quality : std::uint8_t { Full, Half, Quarter };
PV_JSON(Quality);
// "Full quality", "Half resolution", "Quarter resolution".
std::string_view label(Quality q);

enum class PreviewSize : std::uint8_t { Fit, Large, Medium };
PV_JSON(PreviewSize);

enum class EnergyMode : std::uint8_t { Automatic, HighPerformance, EnergySaver };
PV_JSON(EnergyMode);

enum class PresentWith : std::uint8_t { Camera, Voice };
PV_JSON(PresentWith);

// The editor window's last position and size. A maximised window keeps
// the bounds it had before it was maximised, to go back to them when it is
// restored.
struct WindowBounds {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool maximized = false;  // written only when set
  bool operator==(const WindowBounds&) const = default;
};
PV_JSON(WindowBounds);

struct EditorPrefs {
  bool autosave = true;
  double default_zoom_level = 2.0;
  Quality preview_quality = Quality::Full;
  PreviewSize preview_size = PreviewSize::Fit;
  EnergyMode energy_mode = EnergyMode::Automatic;
  bool cache_in_project = false;
  bool quicklook_preview = true;
  bool shortcuts_lane = true;
  bool timeline_all_tracks = false;
  std::optional<WindowBounds> window;
  PresentWith present_with = PresentWith::Camera;

  // Reads the file's text: keys in written order, a repeated key refused,
  // only white space after the value, positions in messages.
  static Result<EditorPrefs> deserialize(std::string_view text);
  // Pretty text, all eleven keys (`window` as null when unset).
  std::string serialize() const;

  bool operator==(const EditorPrefs&) const = default;
};
PV_JSON(EditorPrefs);

std::filesystem::path prefs_path();

// The preferences from the file; a file that is missing, cannot be read or
// fails to read as a whole gives the default record (no partial result).
// The zoom level is repaired: not finite becomes 2, then kept in 1..8.
// Values handed to the file's writer and not yet written are read instead.
EditorPrefs load_prefs(const std::filesystem::path& path);
// Waits until every write handed over so far has ended.
void wait_for_prefs_writes();

// Writes the preferences through the atomic write, creating the folder.
Status save_prefs(const std::filesystem::path& path, const EditorPrefs& prefs);

// What the editor holds: the current values (edited in place by the
// settings sheet and the window tracking, so the handle is itself an
// `EditorPrefs`), the file they belong to and the values last read from or
// written to it. Saving compares the two.
struct EditorPrefsHandle : EditorPrefs {
  std::optional<std::filesystem::path> path;  // none: no home folder, never written
  EditorPrefs written;

  EditorPrefsHandle() = default;
  // Both copies hold `values`.
  EditorPrefsHandle(std::optional<std::filesystem::path> file, const EditorPrefs& values)
      : EditorPrefs(values), path(std::move(file)), written(values) {}

  EditorPrefs& current() { return *this; }
  const EditorPrefs& current() const { return *this; }
  EditorPrefsHandle& operator=(const EditorPrefs& values) {
    current() = values;
    return *this;
  }

  // The per-user file, or none without `USERPROFILE` and `HOME`.
  static std::optional<std::filesystem::path> file_path();
  // The handle of the per-user file; defaults when it is missing or damaged.
  static EditorPrefsHandle load();
  // The handle of this file (tests and a program with its own data folder).
  static EditorPrefsHandle load_from(std::optional<std::filesystem::path> path);

  // The current values differ from the last written ones.
  bool differs() const { return current() != written; }
  // Writes the file when the values changed; a failure keeps the written
  // copy, so the next save tries again. Without a path only the copy moves.
  // A write handed over before ends first, so it never lands over this one.
  Status save_if_changed();
  // The same for the window, which must not wait for the disk: the file is
  // written on a thread of its own (the newest values win), which calls
  // `wake` when it failed.
  void save_if_changed_later(std::function<void()> wake = {});
  // Why the last write handed over failed, once; the next save then writes
  // the values again.
  std::optional<Error> take_later_failure();

 private:
  struct LaterWrite;
  std::shared_ptr<LaterWrite> later_;
  bool write_again_ = false;
};

// Whether thumbnails go into each project's cache folder: mirrors
// `cacheInProject` for the workers that place caches.
std::atomic<bool>& cache_in_project_flag();

}  // namespace palvoro::editor
