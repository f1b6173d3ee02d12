// The readable media cache.

#include "editor/src/agent/readable_media.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "compositor/src/pictures/images.h"
#include "compositor/src/pictures/logos.h"

namespace palvoro::readable_media {

namespace {

// What the file looked like when it was checked: none when it could not be
// read at all.
struct Stamp {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  std::int64_t size = 0;
  bool operator==(const Stamp&) const = default;
};

struct Entry {
  std::optional<Stamp> stamp;
  bool readable = false;
};

std::optional<Stamp> stamp_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Stamp{st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size};
}

}  // namespace

bool media_is_readable(const std::optional<std::filesystem::path>& path, Check check) {
  if (!path) return false;
  static std::mutex lock;
  static std::map<std::pair<std::string, Check>, Entry> cache;
  const std::optional<Stamp> now = stamp_of(*path);
  std::lock_guard guard(lock);
  const auto key = std::pair{path->string(), check};
  if (auto it = cache.find(key); it != cache.end() && it->second.stamp == now) return it->second.readable;
  bool readable = false;
  if (now) {
    readable = check == Check::Logo ? logos::load_logo(logos::LogoFile{*path, false}, 128).has_value()
                                    : images::is_readable_picture(*path);
  }
  cache[key] = Entry{now, readable};
  return readable;
}

}  // namespace palvoro::readable_media
