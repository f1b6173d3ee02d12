// The per-user cache of a recording's analyses (key, entry writing, pruning),
// the levels cache file kept in it, and the merged speech spans.

#include "compositor/src/audio/levels.h"

#include <cmath>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/audio/analysis_cache.h"
#include "recording-format/src/folder.h"

namespace palvoro::levels {
namespace {

namespace fs = std::filesystem;
using Sample = std::function<float(std::size_t frame, std::uint32_t channel)>;

class LevelCache : public test::TempDirTest {
 protected:
  void SetUp() override { cache_ = std::make_unique<test::ScopedEnv>("PALVORO_CACHE_DIR", (dir() / "cache").string()); }

  fs::path rec() const { return path("rec"); }

  // A track of one chunk file whose samples `f` makes.
  AudioTrackInfo track(const std::string& dir, AudioKind kind, std::size_t frames, std::uint32_t channels,
                       const Sample& f) {
    AudioTrackInfo t;
    t.kind = kind;
    t.dir = dir;
    t.sample_rate = 48000;
    t.channels = channels;
    t.frames = frames;
    std::string bytes(frames * channels * 4, '\0');
    for (std::size_t i = 0; i < frames; ++i) {
      for (std::uint32_t c = 0; c < channels; ++c) {
        const float v = f(i, c);
        std::memcpy(&bytes[4 * (i * channels + c)], &v, 4);
      }
    }
    test::write_text(rec() / dir / audio_chunk_file_name(0), bytes);
    return t;
  }

  // One session of `seconds` per entry, each with its tracks.
  void write(const std::vector<std::vector<AudioTrackInfo>>& sessions, double seconds) {
    Metadata m;
    m.recorder = "test";
    double at = 0;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      Session s;
      s.index = i;
      s.dir = session_dir_name(i);
      s.start_process_ms = at;
      s.end_process_ms = at + seconds * 1000;
      s.finalized = true;
      s.audio_tracks = sessions[i];
      at += seconds * 1000;
      m.sessions.push_back(s);
    }
    std::filesystem::create_directories(rec());
    PV_ASSERT_OK(m.write(rec()));
  }

  std::optional<fs::path> cache_file() const {
    const fs::path folder = dir() / "cache" / "levels";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) return e.path();
    return std::nullopt;
  }

  std::unique_ptr<test::ScopedEnv> cache_;
};

TEST_F(LevelCache, MeasuresPeaksAndRmsPerTenMillisecondsAndCachesThem) {
  // 2.5 s of microphone: a 0.5 square wave for the first second, silence,
  // then a 0.25 one; the track runs 0.5 s past its 2.5 s session.
  const auto mic = track("session-0/audio-mic", AudioKind::Microphone, 3 * 48000, 1, [](std::size_t i, auto) {
    const float a = i < 48000 ? 0.5f : i >= 96000 ? 0.25f : 0.0f;
    return i % 2 ? a : -a;
  });
  // A stereo computer track of 2.4 s: left 0.6, right 0.8 throughout.
  const auto sys = track("session-0/audio-system", AudioKind::System, 115200, 2,
                         [](std::size_t, std::uint32_t c) { return c == 0 ? 0.6f : 0.8f; });
  write({{mic, sys}}, 2.5);

  auto levels = load_or_measure(rec(), {});
  PV_ASSERT_OK(levels);
  ASSERT_EQ(levels->size(), 2u);
  const TrackLevels& m = (*levels)[0];
  EXPECT_EQ(m.kind, AudioKind::Microphone);
  ASSERT_EQ(m.peaks.size(), 250u);
  ASSERT_EQ(m.rms.size(), 250u);
  EXPECT_FLOAT_EQ(m.peaks[0], 0.5f);
  EXPECT_FLOAT_EQ(m.rms[99], 0.5f);
  EXPECT_EQ(m.peaks[150], 0.0f);
  EXPECT_FLOAT_EQ(m.rms[249], 0.25f);
  const TrackLevels& s = (*levels)[1];
  EXPECT_EQ(s.kind, AudioKind::System);
  EXPECT_FLOAT_EQ(s.peaks[10], 0.8f);
  EXPECT_NEAR(s.rms[10], std::sqrt((0.36 + 0.64) / 2), 1e-6);  // (L² + R²) / 2 per frame
  EXPECT_GT(s.rms[239], 0.0f);
  EXPECT_EQ(s.rms[240], 0.0f);  // the track ends at 2.4 s
  // The 95th percentile of the per-second maxima 0.5, 0, 0.25 is 0.5: gain 2.
  EXPECT_FLOAT_EQ(m.display_gain, 2.0f);
  EXPECT_FLOAT_EQ(s.display_gain, 1.25f);

  const auto file = cache_file();
  ASSERT_TRUE(file);
  EXPECT_EQ(fs::file_size(*file), 12u + 2 * (9 + 8 * 250));
  EXPECT_EQ(file->extension(), ".bin");
  EXPECT_EQ(file->stem().string().size(), 16u);

  // A hit reads the file: what the file says is what comes back.
  std::vector<TrackLevels> planted = {{AudioKind::Microphone, {0.1f}, {0.2f}, 3.0f}};
  test::write_text(*file, serialise(planted));
  auto hit = load_or_measure(rec(), {});
  PV_ASSERT_OK(hit);
  EXPECT_EQ(*hit, planted);

  // The scene's microphone series comes through the same cache.
  const auto rms = microphone_rms(rec(), {});
  ASSERT_TRUE(rms);
  EXPECT_EQ(*rms, std::vector<float>{0.2f});
}

TEST_F(LevelCache, DamagedOrStaleFilesAreMeasuredAgain) {
  const auto mic = track("session-0/audio-mic", AudioKind::Microphone, 48000, 1, [](auto, auto) { return 0.5f; });
  write({{mic}}, 1.0);
  auto first = load_or_measure(rec(), {});
  PV_ASSERT_OK(first);
  const auto file = cache_file();
  ASSERT_TRUE(file);
  const std::string good = test::read_text(*file);

  for (const std::string& damaged : {std::string("HBRSLVL"), std::string("XXXXXXXX") + good.substr(8),
                                     good.substr(0, good.size() - 3)}) {
    test::write_text(*file, damaged);
    auto again = load_or_measure(rec(), {});
    PV_ASSERT_OK(again);
    EXPECT_EQ(*again, *first);
    EXPECT_EQ(test::read_text(*file), good);  // rewritten
  }

  // Rewriting the chunk gives the recording another key: the old file is
  // never read again.
  test::write_text(*file, serialise(std::vector<TrackLevels>{}));
  track("session-0/audio-mic", AudioKind::Microphone, 48000, 1, [](auto, auto) { return 0.25f; });
  fs::last_write_time(rec() / mic.dir / audio_chunk_file_name(0),
                      fs::file_time_type::clock::now() + std::chrono::seconds(5));
  auto fresh = load_or_measure(rec(), {});
  PV_ASSERT_OK(fresh);
  ASSERT_EQ(fresh->size(), 1u);
  EXPECT_FLOAT_EQ((*fresh)[0].peaks[0], 0.25f);
}

TEST_F(LevelCache, ParseRejectsForeignAndCutFiles) {
  const std::string two = serialise(std::vector<TrackLevels>{{AudioKind::Microphone, {1, 2}, {3, 4}, 1.0f}});
  std::string bad_kind = two;
  bad_kind[12] = 3;
  std::string more_records = two;
  more_records[8] = 2;
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;
  };
  const Case cases[] = {
      {"short", "HBRSLVL1", "not a levels cache"},
      {"magic", "HBRSLVL2" + two.substr(8), "not a levels cache"},
      {"kind", bad_kind, "bad track kind"},
      {"count past the records", more_records, "bad track kind"},
      {"cut in the rms", two.substr(0, two.size() - 1), "truncated"},
      {"cut in the header", two.substr(0, 16), "truncated"},
      {"empty", serialise(std::vector<TrackLevels>{}), "ok"},
      {"bytes after", two + "junk", "ok"},
  };
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(test::ok_or_error(parse(c.bytes)), c.want); });
  auto back = parse(two);
  PV_ASSERT_OK(back);
  EXPECT_EQ((*back)[0].rms, (std::vector<float>{3, 4}));
}

TEST_F(LevelCache, NoTracksNoMetadataAndReadErrors) {
  write({{}}, 1.0);
  auto empty = load_or_measure(rec(), {});
  PV_ASSERT_OK(empty);
  EXPECT_TRUE(empty->empty());
  ASSERT_TRUE(cache_file());
  EXPECT_EQ(fs::file_size(*cache_file()), 12u);
  EXPECT_FALSE(microphone_rms(rec(), {}));

  // A chunk that cannot be read fails the measurement and caches nothing.
  fs::remove_all(dir() / "cache");
  auto mic = track("session-0/audio-mic", AudioKind::Microphone, 10, 1, [](auto, auto) { return 0.0f; });
  write({{mic}}, 1.0);
  fs::remove(rec() / mic.dir / audio_chunk_file_name(0));
  fs::create_directories(rec() / mic.dir / audio_chunk_file_name(0));
  const auto err = test::error_text(load_or_measure(rec(), {}));
  EXPECT_NE(err.find("reading "), std::string::npos) << err;
  EXPECT_FALSE(cache_file());

  // Without metadata there is no key and no recording to measure.
  EXPECT_FALSE(load_or_measure(path("nothing"), {}));
}

TEST_F(LevelCache, KeyFollowsTheChosenTracksFiles) {
  const auto mic = track("session-0/audio-mic", AudioKind::Microphone, 100, 1, [](auto, auto) { return 0.1f; });
  const auto sys = track("session-0/audio-system", AudioKind::System, 100, 1, [](auto, auto) { return 0.1f; });
  write({{mic, sys}}, 1.0);
  const AudioKind kinds[] = {AudioKind::Microphone};
  const auto key = [&] { return analysis_cache::key(rec(), kinds, "levels-v1"); };
  const auto k0 = key();
  ASSERT_TRUE(k0);
  EXPECT_NE(analysis_cache::key(rec(), kinds, "speech-v2"), k0);

  const auto later = fs::file_time_type::clock::now() + std::chrono::seconds(10);
  fs::last_write_time(rec() / sys.dir / audio_chunk_file_name(0), later);
  EXPECT_EQ(key(), k0);  // a kind not asked for
  fs::last_write_time(rec() / mic.dir / audio_chunk_file_name(0), later);
  const auto k1 = key();
  EXPECT_NE(k1, k0);
  test::write_text(rec() / mic.dir / audio_chunk_file_name(1), "1234");
  EXPECT_NE(key(), k1);  // one chunk more
  fs::remove(rec() / "metadata.json");
  EXPECT_FALSE(key());
}

TEST_F(LevelCache, CacheFolderFromTheEnvironment) {
  test::ScopedEnv local("LOCALAPPDATA", path("local").string());
  EXPECT_EQ(analysis_cache::folder("levels"), dir() / "cache" / "levels");
  {
    test::ScopedEnv no_root("PALVORO_CACHE_DIR", std::nullopt);
    test::ScopedEnv home("HOME", path("home").string());
    EXPECT_EQ(analysis_cache::folder("levels"), path("local") / "Palvoro" / "Cache" / "levels");
    test::ScopedEnv no_home("HOME", std::nullopt);
    test::ScopedEnv no_profile("USERPROFILE", std::nullopt);
    EXPECT_FALSE(analysis_cache::folder("levels"));  // no home: no cache at all
  }
}

TEST_F(LevelCache, PruningByAgeTemporaryFilesAndSize) {
  const fs::path folder = path("p");
  const auto now = fs::file_time_type::clock::now();
  struct F {
    const char* name;
    std::size_t size;
    int age_hours;
    bool stays;
  };
  const F files[] = {
      {"old.bin", 10, 24 * 61, false},       // past 60 days, even far below the budget
      {"k.tmp-123", 10, 25, false},          // a write left behind over a day ago
      {"k.tmp-456", 10, 23, true},           // maybe still being written
      {"tmp-789", 10, 25, true},             // no extension: an ordinary file
      {"a.bin", 600, 30, false},             // the oldest of the rest goes for size
      {"b.bin", 600, 1, true},
  };
  for (const F& f : files) {
    test::write_text(folder / f.name, std::string(f.size, 'x'));
    fs::last_write_time(folder / f.name, now - std::chrono::hours(f.age_hours));
  }
  EXPECT_EQ(analysis_cache::prune(folder, 700, std::chrono::hours(24 * 60)), 620u);
  for (const F& f : files) EXPECT_EQ(fs::exists(folder / f.name), f.stays) << f.name;
  EXPECT_EQ(analysis_cache::prune(path("missing"), 0, std::chrono::hours(1)), 0u);
}

}  // namespace
}  // namespace palvoro::levels
