#pragma once
// The sound of chosen applications: the "app-sound-capture" thread of a take.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include "recorder/src/sound_thread.h"

namespace palvoro {

struct ProcessEntry {
  std::uint32_t pid = 0;
  std::uint32_t parent = 0;
  std::string name;  // the executable's file name, lower case
};
std::vector<ProcessEntry> list_processes();

// The processes to capture: those named in `apps` (letters compared without
// case) and not excluded, whose parent is not one of them, by ascending id.
std::vector<std::uint32_t> app_sound_roots(const std::vector<ProcessEntry>& processes,
                                           const std::vector<std::string>& apps,
                                           const std::vector<std::int32_t>& excluded);

// Sums the applications' packets at their times; blocks are handed on with
// a 150 ms delay so that late packets still land in place.
struct AppSoundMixer {
  std::optional<std::int64_t> origin;  // media clock of the first packet
  std::vector<float> buffer;           // stereo, from frame `flushed`
  std::uint64_t flushed = 0;

  void add(std::int64_t time, std::span<const float> samples);
  // The block ready at `now` (samples clamped to ±1) with its time.
  std::optional<std::pair<std::vector<float>, std::int64_t>> flush(std::int64_t now);
};

// Captures the sound of the running processes named in `apps` (executable
// names, letters compared without case) with their process trees, mixed
// into the take's computer-sound track (`system_track`); returns when
// `stop` is set.
void app_sound_thread(const AudioSink& system_track, const std::vector<std::string>& apps,
                      const std::vector<std::int32_t>& excluded, const std::atomic<bool>& stop,
                      AudioWarnings& warnings);

}  // namespace palvoro
