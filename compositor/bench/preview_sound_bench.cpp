// The preview's sound while playing: 10 s of a recording with a microphone
// track (voice clean-up preset) and a system track, click sounds and a
// built-in song as music, played through the sound server's default output
// (a null sink when scripts/test's sound server runs). Counters: frames of
// silence the output had to write for want of sound (starved_frames, the
// goal is 0), silent writes because the ring was busy (busy_writes), and how
// far the output's clock strayed from the wall clock (clock_drift_ms).
// Anchor in the same run: mixing the same 10 s block by block on one thread
// (mix_x_realtime), the work the "audio feed" thread has to keep ahead of.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

#include "base/testing/testing.h"
#include "compositor/src/audio/music_library.h"
#include "compositor/src/playback/audio_output.h"
#include "platform/src/audio/audio_system.h"
#include "recording-format/src/folder.h"
#include "recording-format/src/metadata.h"

namespace palvoro {
namespace {

constexpr double kSeconds = 10;

struct SoundRig {
  test::TempDir dir{"preview-sound-bench"};
  std::optional<test::ScopedEnv> appdata;
  RecordingAudio audio;
  live::AudioPlan plan;
  std::string error;
};

void write_track(const std::filesystem::path& folder, const std::string& dir, double hz, float level) {
  const auto frames = static_cast<std::size_t>(kSeconds * 48000);
  std::string bytes(frames * 4, '\0');
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 48000;
    const double talk = std::fmod(t, 3.0) < 2.0 ? 0.5 - 0.5 * std::cos(2 * std::numbers::pi * 4 * t) : 0.0;
    const auto v = static_cast<float>(level * talk * std::sin(2 * std::numbers::pi * hz * t));
    std::memcpy(&bytes[4 * i], &v, 4);
  }
  std::filesystem::create_directories(folder / dir);
  test::write_text(folder / dir / audio_chunk_file_name(0), bytes);
}

std::unique_ptr<SoundRig> make_rig() {
  auto rig = std::make_unique<SoundRig>();
  rig->appdata.emplace("APPDATA", rig->dir.path().string());
  const auto rec = rig->dir.path() / "rec";
  write_track(rec, "session-0/audio-mic", 170, 0.3f);
  write_track(rec, "session-0/audio-system", 660, 0.05f);
  Metadata m;
  Session s;
  s.dir = "session-0";
  s.end_process_ms = kSeconds * 1000;
  s.audio_tracks = {{AudioKind::Microphone, "session-0/audio-mic", 48000, 1},
                    {AudioKind::System, "session-0/audio-system", 48000, 1}};
  m.sessions.push_back(s);
  if (auto w = m.write(rec); !w) return rig->error = w.error().to_string(), std::move(rig);
  const double lengths[] = {kSeconds};
  auto audio = RecordingAudio::load(rec, lengths);
  if (!audio) return rig->error = audio.error().to_string(), std::move(rig);
  rig->audio = std::move(*audio);
  auto song = music::builtin_song("deep-work")->install();
  if (!song) return rig->error = song.error().to_string(), std::move(rig);

  live::AudioPlan& plan = rig->plan;
  plan.slices = {Slice::source(0, kSeconds * 1000)};
  plan.tracks = {{1.0, TrackPreset::Voice, AudioKind::Microphone, false},
                 {0.8, TrackPreset::None, AudioKind::System, false}};
  plan.mix.style.music.path = *song;
  plan.mix.style.clicks.enabled = true;
  auto clicks = std::make_shared<clicks::ClickPlan>();
  for (int i = 1; i < 20; ++i)
    clicks->moments.push_back({0.5 * i, 0.5, static_cast<std::uint64_t>(i), 1.0, clicks::Moment::Click,
                               clicks::MomentPhase::Press});
  plan.mix.clicks = std::move(clicks);
  plan.mix.clips = std::make_shared<const std::vector<narration::ClipSound>>();
  plan.mix.lines = std::make_shared<const std::vector<volume::OutputVolumeLine>>();
  plan.output_duration = kSeconds;
  return rig;
}

void BM_PreviewSoundPlay10s(benchmark::State& state) {
  auto enumerator = platform::audio::pulse_system()->create_enumerator();
  if (!enumerator) {
    state.SkipWithError("no sound server answers; scripts/test starts one");
    return;
  }
  auto rig = make_rig();
  if (!rig->error.empty()) {
    state.SkipWithError(rig->error.c_str());
    return;
  }
  double drift_ms = 0;
  playback::OutputStats stats;
  for (auto _ : state) {
    auto out = playback::AudioOutput::start(rig->audio, rig->plan);
    if (!out) {
      state.SkipWithError(out.error().to_string().c_str());
      return;
    }
    // The preparation (analyses, music, loudness) is done before playing, as
    // the editor does it while the person looks at the project.
    (void)(*out)->prep().wait_until_prepared(std::chrono::seconds(30));
    (*out)->start_at(0);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(kSeconds)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const auto p = (*out)->position();
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (p && wall > 0.5) drift_ms = std::max(drift_ms, std::fabs(*p - wall) * 1000);
    }
    (*out)->stop();
    stats = (*out)->stats();
  }
  state.counters["starved_frames"] = static_cast<double>(stats.starved_frames);
  state.counters["busy_writes"] = static_cast<double>(stats.busy_writes);
  state.counters["writes"] = static_cast<double>(stats.writes);
  state.counters["played_s"] = static_cast<double>(stats.played_frames) / 48000;
  state.counters["clock_drift_ms"] = drift_ms;
}
BENCHMARK(BM_PreviewSoundPlay10s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Anchor: the same mix made block by block as fast as one thread can.
void BM_PreviewSoundMixAlone(benchmark::State& state) {
  auto rig = make_rig();
  if (!rig->error.empty()) {
    state.SkipWithError(rig->error.c_str());
    return;
  }
  auto prep = live::LivePrep::start(rig->audio);
  if (!prep) {
    state.SkipWithError(prep.error().to_string().c_str());
    return;
  }
  (*prep)->submit(rig->plan);
  (void)(*prep)->wait_until_prepared(std::chrono::seconds(30));
  const auto snapshot = (*prep)->snapshot();
  const auto kinds = rig->audio.track_kinds();
  for (auto _ : state) {
    playback::BlockMixCache cache;
    for (std::uint64_t f = 0; f < static_cast<std::uint64_t>(kSeconds * 48000); f += playback::kFeedBlockFrames) {
      auto block = playback::mix_block(cache, rig->audio, kinds, rig->plan, *snapshot, f, playback::kFeedBlockFrames);
      if (!block) {
        state.SkipWithError(block.error().to_string().c_str());
        return;
      }
      benchmark::DoNotOptimize(block->data());
    }
  }
  state.counters["mix_x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PreviewSoundMixAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace palvoro
