/*
 * Answers how long a song is from a process-wide cache keyed by path, and starts a background
 * decode when no entry matches the file's present modification time. Callers and jobs share the
 * map under one mutex: the caller stores an entry with no length, the job replaces it when the
 * decode ends, and a later call returns the number.
 */
#include "editor/src/common/song_lengths.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>

#include "base/src/window_jobs.h"
#include "compositor/src/audio/music_bed.h"
#include "base/src/log.h"

namespace palvoro::pieces {

namespace {

struct LengthEntry {
  std::filesystem::file_time_type modified;
  std::optional<std::uint64_t> frames;
};

struct LengthCache {
  std::mutex mutex;
  std::map<std::filesystem::path, LengthEntry> entries;
  // Each measurement is joined behind the window as it ends.
  WindowJobs jobs;
};

LengthCache& cache() {
  // Never destroyed, so a decode still running at quit can lock the mutex and store its entry.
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
  // Stored before the decode starts, so that calls made meanwhile match this entry and return none
  // instead of starting a second decode.
  c.entries[path] = {modified, std::nullopt};
  // One decode of the song, which cannot be cut short: the quit leaves it
  // at its bound.
  const bool started = c.jobs.run("music-length", AtQuit::Abandon, [path, measured](const CancelFlag&) {
    auto song = music::load_song(path);
    std::optional<std::uint64_t> frames;
    // A song that fails to load is stored without a length, and is not tried again until its file
    // time changes.
    if (song) frames = (*song)->frames();
    {
      LengthCache& lc = cache();
      std::lock_guard inner(lc.mutex);
      lc.entries[path] = {modified_time(path).value_or(std::filesystem::file_time_type{}), frames};
    }
    // Runs after the inner lock is released, so the callback may itself ask for a length without
    // deadlocking.
    if (measured) measured();
  });
  if (!started) log::line("compositor", "couldn't measure a song's length");
  return std::nullopt;
}

void wait_for_measurements() {
  (void)cache().jobs.settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(2));
}

}  // namespace palvoro::pieces
