// Listening for coughs in a 10-minute recording (one microphone track, mono
// 48 kHz float in 10 s chunks, as the recorder writes it): the listener that
// reads the track a stretch at a time, against the anchor that reads the
// whole sound into one buffer first and listens to that, in the same run.
// Counters: peak_mb (the process's peak resident memory above what it held
// before the case, measured after resetting the peak) and x_realtime.

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "base/testing/testing.h"
#include "compositor/src/audio/coughs.h"
#include "recording-format/src/folder.h"
#include "recording-format/src/metadata.h"
#include "recording-format/src/sound_by_kind.h"

namespace palvoro::coughs_bench {
namespace {

constexpr std::size_t kSeconds = 600;
constexpr std::size_t kChunkSeconds = 10;

// Resident memory now and at its peak, in MiB; the peak can be reset.
double status_mb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::strlen(field))) / 1024.0;
  return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A quiet hiss with a cough every 20 s.
const std::filesystem::path& recording() {
  static test::TempDir dir{"coughs-bench"};
  static const bool made = [] {
    AudioTrackInfo t;
    t.kind = AudioKind::Microphone;
    t.dir = "session-0/audio-mic";
    t.sample_rate = 48000;
    t.channels = 1;
    t.frames = kSeconds * 48000;
    std::filesystem::create_directories(dir.path() / t.dir);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1, 1);
    std::vector<float> chunk(kChunkSeconds * 48000);
    for (std::size_t k = 0; k < kSeconds / kChunkSeconds; ++k) {
      for (std::size_t i = 0; i < chunk.size(); ++i) {
        const double at = double(k * chunk.size() + i) / 48000;
        const bool cough = std::fmod(at, 20.0) >= 10.0 && std::fmod(at, 20.0) < 10.25;
        chunk[i] = (cough ? 0.3f : 0.001f) * noise(rng);
      }
      std::ofstream(dir.path() / t.dir / audio_chunk_file_name(k), std::ios::binary)
          .write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size() * 4));
    }
    Metadata m;
    Session s;
    s.index = 0;
    s.dir = "session-0";
    s.audio_tracks = {t};
    m.sessions.push_back(s);
    return bool(m.write(dir.path()));
  }();
  (void)made;
  return dir.path();
}

template <class Listen>
void run(benchmark::State& state, Listen listen) {
  const std::filesystem::path& folder = recording();
  const double lengths[] = {double(kSeconds)};
  double peak = 0, seconds = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    const double before = status_mb("VmRSS:");
    reset_peak();
    const auto t0 = std::chrono::steady_clock::now();
    found = listen(folder, lengths);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    peak = std::max(peak, status_mb("VmHWM:") - before);
  }
  state.counters["peak_mb"] = peak;
  state.counters["x_realtime"] = double(kSeconds) * double(state.iterations()) / seconds;
  state.counters["coughs"] = double(found);
}

void BM_CoughsAStretchAtATime(benchmark::State& state) {
  run(state, [](const std::filesystem::path& folder, std::span<const double> lengths) {
    auto heard = coughs::listen(folder, lengths);
    return heard ? heard->size() : 0;
  });
}
BENCHMARK(BM_CoughsAStretchAtATime)->Unit(benchmark::kMillisecond)->Iterations(2);

// The anchor: the whole sound in memory, then the same listening.
void BM_CoughsWholeSoundAnchor(benchmark::State& state) {
  run(state, [](const std::filesystem::path& folder, std::span<const double> lengths) -> std::size_t {
    auto sound = read_sound_by_kind(folder, lengths);
    if (!sound || sound->empty()) return 0;
    return coughs::detect(sound->front().samples).size();
  });
}
BENCHMARK(BM_CoughsWholeSoundAnchor)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace palvoro::coughs_bench
