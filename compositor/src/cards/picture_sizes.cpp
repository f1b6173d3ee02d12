/*
 * Answers a picture's pixel size from a map keyed by path, going back to the disk once an entry is
 * a second old. A changed last-write time then leads to a new measurement, while an equal one only
 * renews the entry. The lock covers the map alone, so disk work holds up no other thread, though
 * two threads may measure one path at once and the later store stays.
 */
#include "compositor/src/cards/picture_sizes.h"

#include <chrono>
#include <mutex>
#include <unordered_map>

#include "compositor/src/pictures/images.h"

namespace palvoro::images {
namespace {

struct SizeEntry {
  std::optional<std::filesystem::file_time_type> stamp;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::chrono::steady_clock::time_point checked;
};

struct SizeCache {
  std::mutex lock;
  std::unordered_map<std::string, SizeEntry> entries;
};

SizeCache& cache() {
  static SizeCache* c = new SizeCache;  // lives until the process ends
  return *c;
}

std::optional<std::pair<double, double>> answer(const SizeEntry& e) {
  // A zero side marks a failed reading, which is cached like any size.
  if (e.width == 0 || e.height == 0) return std::nullopt;
  return std::pair<double, double>(e.width, e.height);
}

}  // namespace

std::optional<std::pair<double, double>> cached_picture_size(const std::filesystem::path& path) {
  const auto now = std::chrono::steady_clock::now();
  const std::string key = path.string();
  std::optional<SizeEntry> old;
  {
    std::lock_guard<std::mutex> g(cache().lock);
    if (auto it = cache().entries.find(key); it != cache().entries.end()) old = it->second;
  }
  // Confirmed less than a whole second ago (or the clock reads earlier).
  if (old && std::chrono::duration_cast<std::chrono::seconds>(now - old->checked).count() <= 0) return answer(*old);

  SizeEntry next;
  std::error_code ec;
  const auto stamp = std::filesystem::last_write_time(path, ec);
  // A failed stamp is stored as none, so the picture is measured again once its time can be read.
  if (ec) {
    if (old && !old->stamp) next.width = old->width, next.height = old->height;
  } else if (old && old->stamp && *old->stamp == stamp) {
    next = *old;
  } else {
    next.stamp = stamp;
    if (auto size = picture_size(path)) next.width = size->first, next.height = size->second;
  }
  next.checked = now;
  {
    std::lock_guard<std::mutex> g(cache().lock);
    cache().entries[key] = next;
  }
  return answer(next);
}

}  // namespace palvoro::images
