#include "editor/src/common/song_lengths.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "base/src/thread.h"
#include "compositor/src/audio/music_bed.h"

namespace palvoro::pieces {

namespace {

struct LengthEntry {
  std::filesystem::file_time_type modified;
  std::optional<std::uint64_t> frames;
};

struct LengthCache {
  std::mutex mutex;
  std::map<std::filesystem::path, LengthEntry> entries;
  std::vector<Thread> jobs;
};

LengthCache& cache() {
  static auto* c = new LengthCache();  // lives for the whole process
  return *c;
}

std::optional<std::filesystem::file_time_type> modified_time(const std::filesystem::path& p) {
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(p, ec);
  if (ec) return std::nullopt;
  return t;
}

}  // namespace

std::optional<std::uint64_t> cached_song_length(const std::filesystem::path& path, const std::function<void()>& measured) {
  const auto modified = modified_time(path).value_or(std::filesystem::file_time_type{});
  LengthCache& c = cache();
  std::lock_guard lock(c.mutex);
  if (auto it = c.entries.find(path); it != c.entries.end() && it->second.modified == modified) return it->second.frames;
  c.entries[path] = {modified, std::nullopt};
  auto job = Thread::spawn("music-length", [path, measured] {
    auto song = music::load_song(path);
    std::optional<std::uint64_t> frames;
    if (song) frames = (*song)->frames();
    {
      LengthCache& lc = cache();
      std::lock_guard inner(lc.mutex);
      lc.entries[path] = {modified_time(path).value_or(std::filesystem::file_time_type{}), frames};
    }
    if (measured) measured();
  });
  if (!job) std::fprintf(stderr, "compositor: couldn't measure a song's length\n");
  else c.jobs.push_back(std::move(*job));
  return std::nullopt;
}

void wait_for_measurements() {
  std::vector<Thread> jobs;
  {
    std::lock_guard lock(cache().mutex);
    jobs.swap(cache().jobs);
  }
  for (Thread& t : jobs) t.join();
}

}  // namespace palvoro::pieces
