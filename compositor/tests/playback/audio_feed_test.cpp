// The preview's sound a block at a time: the gains after the voice mix, the
// click and music levels against the normalised voice, the soft clip, and the
// feed thread's ring (lead, seeks, silence past the end).

#include "compositor/src/playback/audio_feed.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/tests/playback/tone_plan.h"

namespace palvoro::playback {
namespace {

using namespace std::chrono_literals;


float tone_at(double amplitude, std::uint64_t frame) {
  return static_cast<float>(amplitude * std::sin(2 * M_PI * 440 * static_cast<double>(frame) / 48000));
}

live::LiveMixSnapshot measured_at(double lufs) {
  live::LiveMixSnapshot s;
  s.mix.emplace();
  s.mix->lufs = lufs;
  s.mix->levels = std::make_shared<const std::vector<double>>(1000, -20.0);
  return s;
}

TEST(AudioFeed, FinalGainAndSoftClip) {
  const RecordingAudio none;
  struct Case {
    const char* what;
    double amplitude;
    double master;
    bool normalize;
    std::optional<double> voice_lufs;
    double gain;      // expected factor on the base mix
    bool clipped;     // the soft clip applies
  };
  const double nan = std::nan("");
  const std::vector<Case> cases = {
      {"plain: the base mix exactly", 0.25, 1.0, false, std::nullopt, 1.0, false},
      {"master above 2 is 2", 0.25, 2.5, false, std::nullopt, 2.0, true},
      {"negative master is silence", 0.25, -1.0, false, std::nullopt, 0.0, false},
      {"master not a number is 1", 0.25, nan, false, std::nullopt, 1.0, false},
      {"normalised from -26 to -16", 0.1, 1.0, true, -26.0, std::pow(10.0, 0.5), true},
      {"normalisation limited to +30 dB", 0.1, 1.0, true, -60.0, std::pow(10.0, 1.5), true},
      {"nothing measured yet: no gain", 0.25, 1.0, true, std::nullopt, 1.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto plan = test::tone_plan(440, c.amplitude, 1.0);
    plan.mix.style.master_volume = c.master;
    plan.mix.style.normalize = c.normalize;
    plan.mix.style.target_lufs = -16;
    const auto snapshot = c.voice_lufs ? measured_at(*c.voice_lufs) : live::LiveMixSnapshot{};
    BlockMixCache cache;
    auto block = mix_block(cache, none, {}, plan, snapshot, 1000, 2400);
    PV_ASSERT_OK(block);
    ASSERT_EQ(block->size(), 4800u);
    for (std::size_t i = 0; i < 2400; i += 37) {
      const float base = tone_at(c.amplitude, 1000 + i);
      float want = static_cast<float>(base * static_cast<float>(c.gain));
      if (c.clipped) want = soft_clip(want);
      if (c.gain == 1.0 && !c.clipped) {
        ASSERT_EQ((*block)[2 * i], base) << i;  // untouched, bit for bit
      } else {
        ASSERT_NEAR((*block)[2 * i], want, 1e-5) << i;
      }
      ASSERT_LE(std::fabs((*block)[2 * i + 1]), 1.0f);
    }
  }
}

TEST(AudioFeed, SoftClipAndLevels) {
  EXPECT_EQ(soft_clip(0.5f), 0.5f);
  EXPECT_EQ(soft_clip(-0.9f), -0.9f);
  EXPECT_NEAR(soft_clip(1.5f), 0.9f + 0.1f * std::tanh(6.0f), 1e-6);
  EXPECT_NEAR(soft_clip(-1.5f), -soft_clip(1.5f), 1e-7);
  EXPECT_LE(soft_clip(1e9f), 1.0f);

  AudioStyle style;
  style.normalize = true;
  style.target_lufs = -16;
  EXPECT_DOUBLE_EQ(normalisation_gain_db(style, measured_at(-26)), 10.0);
  EXPECT_DOUBLE_EQ(normalisation_gain_db(style, measured_at(-60)), 30.0);
  EXPECT_DOUBLE_EQ(normalisation_gain_db(style, measured_at(20)), -30.0);
  EXPECT_DOUBLE_EQ(normalisation_gain_db(style, live::LiveMixSnapshot{}), 0.0);
  style.normalize = false;
  EXPECT_DOUBLE_EQ(normalisation_gain_db(style, measured_at(-26)), 0.0);

  // Music at volume 0.1 against a voice at -20 LUFS, the music at -14.
  MusicSettings music;
  music.volume = 0.1;
  auto snap = measured_at(-20);
  snap.music.emplace();
  snap.music->loudness = -14;
  EXPECT_NEAR(music_level(music, style, snap), std::pow(10.0, -1.3), 1e-6);
  // Without a measured voice the target stands in; without the music's
  // loudness the music plays as it is.
  auto unmeasured = snap;
  unmeasured.mix.reset();
  EXPECT_NEAR(music_level(music, style, unmeasured), std::pow(10.0, (-16 - 20 + 14) / 20.0), 1e-6);
  snap.music->loudness.reset();
  EXPECT_EQ(music_level(music, style, snap), 1.0f);
}

TEST(AudioFeed, ClicksKeepTheirLevelUnderTheNormalisationGain) {
  const RecordingAudio none;
  auto plan = test::tone_plan(440, 0.0, 1.0);
  auto moments = std::make_shared<clicks::ClickPlan>();
  moments->moments.push_back({0.01, 0.5, 0, 1.0, clicks::Moment::Click, clicks::MomentPhase::Press});
  plan.mix.clicks = moments;
  plan.mix.style.clicks.enabled = true;
  plan.mix.style.clicks.volume = 0.5;
  plan.mix.style.clicks.duck = false;
  plan.mix.style.target_lufs = -16;
  BlockMixCache a, b;
  auto plain = mix_block(a, none, {}, plan, live::LiveMixSnapshot{}, 0, 2400);
  plan.mix.style.normalize = true;
  auto lifted = mix_block(b, none, {}, plan, measured_at(-26), 0, 2400);
  PV_ASSERT_OK(plain);
  PV_ASSERT_OK(lifted);
  float peak = 0;
  for (std::size_t i = 0; i < plain->size(); ++i) {
    peak = std::max(peak, std::fabs((*plain)[i]));
    ASSERT_NEAR((*plain)[i], (*lifted)[i], 1e-5) << i;
  }
  EXPECT_GT(peak, 0.01f);  // the click is there
}

// Runs the feed thread over a plan until the test ends.
class FeedThread : public ::testing::Test {
 protected:
  void start(live::AudioPlan plan, SnapshotSource snapshot = {}) {
    feed_.end = plan.output_duration;
    feed_.plan = std::make_shared<const live::AudioPlan>(std::move(plan));
    thread_ = std::thread([this, snapshot] { audio_feed_thread(audio_, feed_, ring_, snapshot); });
  }
  void TearDown() override {
    {
      std::lock_guard lock(feed_.lock);
      feed_.quit = true;
    }
    feed_.wake.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  // What the owner does to play from frame f.
  void play_from(std::uint64_t f) {
    {
      std::lock_guard lock(ring_.lock);
      ring_.samples.clear();
      ring_.next_frame = f;
    }
    {
      std::lock_guard lock(feed_.lock);
      feed_.position = f;
      feed_.active = true;
    }
    feed_.wake.notify_all();
  }
  // The ring's content once the feed has filled its lead.
  std::vector<float> filled() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(ring_.lock);
        if (ring_.samples.size() >= kRingLeadSamples) return {ring_.samples.begin(), ring_.samples.end()};
      }
      std::this_thread::sleep_for(2ms);
    }
    return {};
  }

  RecordingAudio audio_;
  FeedState feed_;
  SampleRing ring_;
  std::thread thread_;
};

TEST_F(FeedThread, KeepsAQuarterSecondAheadAndFollowsSeeks) {
  start(test::tone_plan(440, 0.5, 2.0));
  play_from(0);
  auto ring = filled();
  // Whole blocks: the lead is reached and then stops growing.
  ASSERT_EQ(ring.size(), kRingLeadSamples);
  for (std::size_t i = 0; i < ring.size() / 2; i += 101) ASSERT_NEAR(ring[2 * i], tone_at(0.5, i), 1e-6) << i;
  std::this_thread::sleep_for(30ms);
  {
    std::lock_guard lock(ring_.lock);
    EXPECT_EQ(ring_.samples.size(), kRingLeadSamples);
  }

  // A seek: the sound starts at the new frame.
  play_from(48000);
  ring = filled();
  ASSERT_FALSE(ring.empty());
  for (std::size_t i = 0; i < ring.size() / 2; i += 101) ASSERT_NEAR(ring[2 * i], tone_at(0.5, 48000 + i), 1e-6) << i;
  {
    std::lock_guard lock(feed_.lock);
    EXPECT_EQ(feed_.position, 48000u + kRingLeadSamples / 2);
  }

  // Past the end of the timeline: silence, still in time.
  play_from(3 * 48000);
  ring = filled();
  ASSERT_FALSE(ring.empty());
  for (float v : ring) ASSERT_EQ(v, 0.0f);

  // Stopped: nothing more is mixed.
  {
    std::lock_guard lock(feed_.lock);
    feed_.active = false;
  }
  {
    std::lock_guard lock(ring_.lock);
    ring_.samples.clear();
  }
  std::this_thread::sleep_for(30ms);
  std::lock_guard lock(ring_.lock);
  EXPECT_TRUE(ring_.samples.empty());
}

TEST_F(FeedThread, ABlockOvertakenByASeekIsDropped) {
  // The first block's mixing is held up until the test has moved the play
  // position: that block must not reach the ring.
  std::mutex lock;
  std::condition_variable moved;
  bool seeked = false;
  int calls = 0;
  start(test::tone_plan(440, 0.5, 4.0), [&]() -> live::SnapshotPtr {
    std::unique_lock g(lock);
    if (calls++ == 0) moved.wait(g, [&] { return seeked; });
    return std::make_shared<const live::LiveMixSnapshot>();
  });
  play_from(0);
  while ([&] {
    std::lock_guard g(lock);
    return calls == 0;
  }()) {
    std::this_thread::sleep_for(1ms);
  }
  play_from(96000);
  {
    std::lock_guard g(lock);
    seeked = true;
  }
  moved.notify_all();
  const auto ring = filled();
  ASSERT_FALSE(ring.empty());
  for (std::size_t i = 0; i < ring.size() / 2; i += 53) ASSERT_NEAR(ring[2 * i], tone_at(0.5, 96000 + i), 1e-6) << i;
}

}  // namespace
}  // namespace palvoro::playback
