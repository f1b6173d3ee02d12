#include "base/src/dirs.h"

#include <cstdlib>
#include <mutex>
#include <set>

#include "base/src/fsutil.h"

namespace palvoro {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> env_path(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return fs::path(v);
}

// An XDG variable counts only when it holds an absolute path; the XDG base
// directory rules say to ignore relative ones.
std::optional<fs::path> xdg_path(const char* name) {
  auto p = env_path(name);
  if (p && p->is_absolute()) return p;
  return std::nullopt;
}

// `USERPROFILE`, else `HOME`, else the current folder.
fs::path home_or_current() { return home_dir().value_or(fs::path(".")); }

}  // namespace

// On Linux the Windows variables win whenever one that a helper reads is set,
// so that tests and mixed set-ups get the Windows layout exactly. When none is
// set, the XDG base directories apply: $XDG_DATA_HOME or ~/.local/share for
// data, $XDG_CACHE_HOME or ~/.cache for the cache, $XDG_VIDEOS_DIR or ~/Videos
// for videos. With no home known either, the Windows layout under the current
// folder remains.
bool windows_layout(const char* base_var) {
#ifdef _WIN32
  (void)base_var;
  return true;
#else
  return std::getenv(base_var) != nullptr || std::getenv("USERPROFILE") != nullptr;
#endif
}

std::optional<fs::path> home_dir() {
  if (auto p = env_path("USERPROFILE")) return p;
  return env_path("HOME");
}

fs::path app_data_dir() {
  if (!windows_layout("APPDATA")) {
    if (auto xdg = xdg_path("XDG_DATA_HOME")) return *xdg / kProductFolder;
    if (auto home = env_path("HOME")) return *home / ".local" / "share" / kProductFolder;
  }
  fs::path base;
  if (auto v = env_path("APPDATA")) {
    base = *v;
  } else {
    base = home_or_current() / "AppData" / "Roaming";
  }
  return base / kProductFolder;
}

Result<fs::path> open_app_data_dir() {
  const fs::path folder = app_data_dir();
  if (auto made = fsutil::open_private_dir(folder); !made) {
    return fail(std::move(made.error()).context("creating " + folder.string()));
  }
  // Once per folder and process: a writer of ours that runs now cannot have
  // been killed, and a later sweep would find only its live temporaries.
  static std::mutex lock;
  static std::set<fs::path> swept;
  std::lock_guard guard(lock);
  if (swept.insert(folder).second) fsutil::sweep_stale_temps(folder);
  return folder;
}

fs::path cache_dir() {
  fs::path base;
  if (!windows_layout("LOCALAPPDATA")) {
    if (auto xdg = xdg_path("XDG_CACHE_HOME")) return *xdg / kProductFolder / "Cache";
    if (auto home = env_path("HOME")) return *home / ".cache" / kProductFolder / "Cache";
  }
  if (auto v = env_path("LOCALAPPDATA")) {
    base = *v;
  } else {
    base = home_or_current() / "AppData" / "Local";
  }
  return base / kProductFolder / "Cache";
}

Result<fs::path> open_cache_dir() {
  const fs::path folder = cache_dir();
  // Both the program's folder and the cache inside it are ours.
  for (const fs::path& own : {folder.parent_path(), folder}) {
    if (auto made = fsutil::open_private_dir(own); !made) {
      return fail(std::move(made.error()).context("creating " + own.string()));
    }
  }
  return folder;
}

fs::path videos_dir() {
  if (!windows_layout("USERPROFILE")) {
    if (auto xdg = xdg_path("XDG_VIDEOS_DIR")) return *xdg / kProductFolder;
  }
  return home_or_current() / "Videos" / kProductFolder;
}

}  // namespace palvoro
