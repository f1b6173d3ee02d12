// A recording's sound read by stretches, and speech windows with their
// per-user cache.

#include "compositor/src/audio/speech_cache.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/audio/analysis_cache.h"
#include "recording-format/src/folder.h"

namespace palvoro::speech {
namespace {

// Builds a small recording on disk and loads it back. The order matters: track() writes the raw
// samples and returns their description, write() stores the descriptions as metadata, and audio()
// loads the folder. The cache is redirected into the temporary folder, so each test starts with no
// stored windows.
class SpeechCache : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::TempDirTest::SetUp();
    cache_ = std::make_unique<test::ScopedEnv>("PALVORO_CACHE_DIR", (dir() / "cache").string());
  }
  // One chunk of interleaved samples made by `f(frame, channel)`.
  template <class F>
  AudioTrackInfo track(const std::string& name, AudioKind kind, std::size_t frames, std::uint32_t rate,
                       std::uint32_t channels, F f, std::uint64_t chunk = 0) {
    AudioTrackInfo t;
    t.kind = kind;
    // The folder is created relative to the test's directory, so it needs the rec/ prefix here;
    // before returning, dir becomes relative to the recording, as the metadata expects.
    t.dir = "rec/session-0/" + name;
    t.sample_rate = rate;
    t.channels = channels;
    std::filesystem::create_directories(path(t.dir));
    // Chunks are headerless 32-bit floats, so a frame takes 4 × channels bytes.
    std::string bytes(frames * channels * 4, '\0');
    for (std::size_t i = 0; i < frames; ++i) {
      for (std::uint32_t c = 0; c < channels; ++c) {
        const float v = f(i, c);
        std::memcpy(&bytes[4 * (i * channels + c)], &v, 4);
      }
    }
    test::write_text(path(t.dir) / audio_chunk_file_name(chunk), bytes);
    t.dir = "session-0/" + name;
    return t;
  }
  void write(std::vector<AudioTrackInfo> tracks, double seconds) {
    Metadata m;
    Session s;
    s.dir = "session-0";
    s.start_process_ms = 0;
    s.end_process_ms = seconds * 1000;
    s.audio_tracks = std::move(tracks);
    m.sessions.push_back(std::move(s));
    PV_ASSERT_OK(m.write(path("rec")));
  }
  RecordingAudio audio(double seconds) {
    const double lengths[] = {seconds};
    auto a = RecordingAudio::load(path("rec"), lengths);
    EXPECT_TRUE(a) << test::error_text(a);
    // A failed load is recorded as a test failure, and the empty recording lets the caller carry
    // on without dereferencing an error.
    return a ? *a : RecordingAudio{};
  }
  std::unique_ptr<test::ScopedEnv> cache_;
};

TEST_F(SpeechCache, ReadMixConvertsRatesAndAppliesLevels) {
  // A stereo 24 kHz track: left ramps, right is constant.
  auto t = track("audio-sys", AudioKind::System, 24000, 24000, 2,
                 [](std::size_t i, std::uint32_t c) { return c == 0 ? static_cast<float>(i) : -1.0f; });
  write({t}, 1.0);
  const auto a = audio(1.0);
  EXPECT_EQ(a.track_kinds(), std::vector<AudioKind>{AudioKind::System});
  auto mix = a.read_mix(0.25, 4, {});
  PV_ASSERT_OK(mix);
  // Output frame 12000 + k sits at input position 6000 + k / 2.
  EXPECT_FLOAT_EQ((*mix)[0], 6000.0f);
  // Odd output frames fall between two input frames: halfway between 6000 and 6001 gives 6000.5,
  // which shows linear interpolation.
  EXPECT_FLOAT_EQ((*mix)[2], 6000.5f);
  EXPECT_FLOAT_EQ((*mix)[3], -1.0f);
  const TrackLevel half[] = {{AudioKind::System, 0.5, false}};
  // The level scales the mix: 6000 × 0.5 = 3000. A muted track gives zeros even at a level of 1.0,
  // and the requested length is still filled.
  EXPECT_FLOAT_EQ((*a.read_mix(0.25, 1, half))[0], 3000.0f);
  const TrackLevel muted[] = {{AudioKind::System, 1.0, true}};
  EXPECT_EQ(*a.read_mix(0.25, 2, muted), std::vector<float>(4, 0.0f));
  // Past the session: silence.
  EXPECT_EQ(*a.read_mix(2.0, 2, {}), std::vector<float>(4, 0.0f));
}

TEST_F(SpeechCache, WindowsAreMeasuredOnceThenRead) {
  // Half a second of noise bursts every other half second, then silence.
  auto noise = [](std::size_t i, std::uint32_t) {
    // On from 0 to 0.5 s and from 1.0 to 1.5 s; the limit of 96000 frames keeps the last second
    // silent.
    const bool on = (i / 24000) % 2 == 0 && i < 48000 * 2;
    // The fractional part of a scaled sine acts as noise but depends only on i, so repeated
    // measurements see identical samples.
    const double r = std::sin(static_cast<double>(i) * 12.9898) * 43758.5453;
    return on ? static_cast<float>(0.3 * (r - std::floor(r) - 0.5)) : 0.0f;
  };
  auto mic = track("audio-mic", AudioKind::Microphone, 48000 * 3, 48000, 1, noise);
  write({mic}, 3.0);
  const auto a = audio(3.0);
  auto first = track_windows(a, AudioKind::Microphone);
  PV_ASSERT_OK(first);
  ASSERT_EQ(first->size(), 5u);
  EXPECT_DOUBLE_EQ(first->back().end, 3.0);

  // The same result as measuring the mix directly.
  Meter meter;
  // The microphone is the only track, so the unlevelled full mix holds the same samples that
  // track_windows measures.
  meter.feed_48k_stereo(*a.read_mix(0, 3 * 48000, {}));
  EXPECT_EQ(*first, meter.windows());

  const AudioKind kinds[] = {AudioKind::Microphone};
  // The version tag must be the one track_windows uses; with another tag the key, and so the file
  // name built from its 16 hex digits, would not be found.
  const auto key = analysis_cache::key(path("rec"), kinds, "speech-v2");
  ASSERT_TRUE(key);
  const auto file = dir() / "cache" / "speech" / (fmt::format("{:016x}", *key) + ".json");
  ASSERT_TRUE(std::filesystem::exists(file));

  // A cached record is read back as it stands (an extra key is fine).
  test::write_text(file, R"({"windows":[{"start":0,"end":1,"confidence":0.5,"noise":0,"extra":1}]})");
  // The planted record has one window where measuring gives five, so a count of one proves that
  // the file was read and nothing measured.
  auto cached = track_windows(a, AudioKind::Microphone);
  PV_ASSERT_OK(cached);
  ASSERT_EQ(cached->size(), 1u);
  EXPECT_EQ((*cached)[0].confidence, 0.5);

  // Text after the record is a miss: measured again and overwritten.
  test::write_text(file, R"({"windows":[]} x)");
  EXPECT_EQ(*track_windows(a, AudioKind::Microphone), *first);
  // The damaged file is replaced by exactly the serialized form of the fresh result.
  EXPECT_EQ(test::read_text(file), windows_json(*first));

  // A new chunk gives a new key.
  track("audio-mic", AudioKind::Microphone, 100, 48000, 1, noise, 1);
  EXPECT_NE(analysis_cache::key(path("rec"), kinds, "speech-v2"), key);

  // A kind the recording lacks hears silence.
  auto none = track_windows(a, AudioKind::ExternalDevice);
  PV_ASSERT_OK(none);
  // The windows still exist for a missing kind, but with zero confidence, so detect() finds no
  // interval in them.
  for (const auto& w : *none) EXPECT_EQ(w.confidence, 0.0);
  auto intervals = detect(a, AudioKind::ExternalDevice);
  PV_ASSERT_OK(intervals);
  EXPECT_TRUE(intervals->empty());
}

TEST_F(SpeechCache, UnreadableTrackFailsAndNothingIsStored) {
  AudioTrackInfo t;
  t.kind = AudioKind::Microphone;
  t.dir = "session-0/audio-mic";
  t.sample_rate = 48000;
  t.channels = 1;
  // A directory stands where the first chunk file should be: the name exists, so loading succeeds,
  // and the failure comes only when the samples are read.
  std::filesystem::create_directories(path("rec/session-0/audio-mic") / audio_chunk_file_name(0));
  write({t}, 1.0);
  const auto a = audio(1.0);
  const auto err = test::error_text(track_windows(a, AudioKind::Microphone));
  EXPECT_NE(err.find("reading "), std::string::npos) << err;
  // A failed measurement must not be cached, or later calls would take it for a real result.
  EXPECT_FALSE(std::filesystem::exists(dir() / "cache" / "speech"));
}

TEST_F(SpeechCache, PruneRemovesOldAndOversizedFiles) {
  const auto folder = dir() / "p";
  std::filesystem::create_directories(folder);
  const auto now = std::filesystem::file_time_type::clock::now();
  struct F {
    const char* name;
    std::size_t size;
    int age_hours;
  };
  for (const F f : {F{"old.json", 10, 24 * 61}, F{"k.tmp-1", 10, 25}, F{"a.json", 600, 5}, F{"b.json", 600, 1}}) {
    test::write_text(folder / f.name, std::string(f.size, 'x'));
    // Set after writing, because writing the file would move its time back to now.
    std::filesystem::last_write_time(folder / f.name, now - std::chrono::hours(f.age_hours));
  }
  // Age comes first: old.json is 61 days old against a limit of 60, and the temporary file goes at
  // 25 hours, far below that limit. The remaining 1200 bytes exceed 1000, so a.json goes too,
  // leaving 600. Freed: 10 + 10 + 600 = 620.
  EXPECT_EQ(analysis_cache::prune(folder, 1000, std::chrono::hours(24 * 60)), 620u);
  EXPECT_FALSE(std::filesystem::exists(folder / "old.json"));
  EXPECT_FALSE(std::filesystem::exists(folder / "k.tmp-1"));
  EXPECT_FALSE(std::filesystem::exists(folder / "a.json"));  // the oldest goes first
  EXPECT_TRUE(std::filesystem::exists(folder / "b.json"));
}

}  // namespace
}  // namespace palvoro::speech
