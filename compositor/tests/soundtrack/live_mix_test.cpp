// The live mix: blocks of the voice mix through the slices with clean-up
// chains, and the preparation worker's snapshots.

#include "compositor/src/soundtrack/live_mix.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/soundtrack/mix_layers.h"
#include "recording-format/src/folder.h"

namespace palvoro::live {
namespace {

class LiveMix : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::TempDirTest::SetUp();
    cache_ = std::make_unique<test::ScopedEnv>("PALVORO_CACHE_DIR", (dir() / "cache").string());
  }
  // A 2-second recording with a microphone track (a tone, or silence).
  RecordingAudio recording(float amplitude) {
    AudioTrackInfo t;
    t.kind = AudioKind::Microphone;
    t.dir = "session-0/audio-mic";
    t.sample_rate = 48000;
    t.channels = 1;
    std::filesystem::create_directories(path("rec") / t.dir);
    std::string bytes(2 * 48000 * 4, '\0');
    for (std::size_t i = 0; i < 2 * 48000; ++i) {
      const float v = amplitude * static_cast<float>(std::sin(i * 0.05));
      std::memcpy(&bytes[4 * i], &v, 4);
    }
    test::write_text(path("rec") / t.dir / audio_chunk_file_name(0), bytes);
    Metadata m;
    Session s;
    s.dir = "session-0";
    s.end_process_ms = 2000;
    s.audio_tracks = {t};
    m.sessions.push_back(s);
    EXPECT_TRUE(m.write(path("rec")));
    const double lengths[] = {2.0};
    return *RecordingAudio::load(path("rec"), lengths);
  }
  std::unique_ptr<test::ScopedEnv> cache_;
};

TEST_F(LiveMix, PlainPathAndChainsAcrossBlocks) {
  const auto audio = recording(0.3f);
  const auto kinds = audio.track_kinds();
  const std::vector<Slice> slices{Slice::source(0, 2000)};
  LiveMixSnapshot snapshot;

  // No preset and no volume line: the plain mix of the recording.
  std::vector<TrackMix> plain{{0.5, TrackPreset::None, AudioKind::Microphone, false}};
  LiveMixState state;
  auto block = render_block(state, audio, kinds, slices, plain, {}, {}, snapshot, 100, 4);
  PV_ASSERT_OK(block);
  EXPECT_FLOAT_EQ((*block)[0], 0.5f * 0.3f * static_cast<float>(std::sin(100 * 0.05)));
  EXPECT_TRUE(state.chains.empty());

  // A noise-removing chain gives the same sound in two blocks as in one.
  for (const auto preset : {TrackPreset::Voice, TrackPreset::NoiseReduction}) {
    std::vector<TrackMix> cleaned{{1.0, preset, AudioKind::Microphone, false}};
    LiveMixState one, two;
    auto whole = render_block(one, audio, kinds, slices, cleaned, {}, {}, snapshot, 0, 4800);
    auto a = render_block(two, audio, kinds, slices, cleaned, {}, {}, snapshot, 0, 2400);
    EXPECT_EQ(two.chains.size(), 1u);
    auto b = render_block(two, audio, kinds, slices, cleaned, {}, {}, snapshot, 2400, 2400);
    PV_ASSERT_OK(whole);
    PV_ASSERT_OK(b);
    for (std::size_t i = 0; i < 4800; ++i) {
      ASSERT_NEAR((*whole)[2 * 2400 + i], (*b)[i], 1e-6) << static_cast<int>(preset) << " " << i;
    }
    // A jump backwards by one frame rebuilds the chain: the block sounds as
    // from a fresh start there.
    LiveMixState fresh;
    auto jumped = render_block(two, audio, kinds, slices, cleaned, {}, {}, snapshot, 4799, 10);
    auto anew = render_block(fresh, audio, kinds, slices, cleaned, {}, {}, snapshot, 4799, 10);
    PV_ASSERT_OK(jumped);
    EXPECT_EQ(*jumped, *anew);
  }
}

TEST(LiveDucking, CurvesAreRemembered) {
  DuckingMemo memo;
  auto levels = std::make_shared<const std::vector<double>>(std::vector<double>(100, -20.0));
  auto c1 = ducking_curve(memo, 0, -10, 0, levels);
  EXPECT_EQ(ducking_curve(memo, 0, -10, 0, levels), c1);
  EXPECT_NE(ducking_curve(memo, 0, -10, 3, levels), c1);
  EXPECT_EQ(c1->size(), 100u);
  const std::vector<double> one{0.5};
  EXPECT_FLOAT_EQ(audio::gain_curve_at(one, 12345), 0.5f);
}

LiveMixRequest request_for(TrackPreset preset, bool normalize) {
  LiveMixRequest r;
  r.slices = {Slice::source(0, 2000)};
  r.tracks = {{1.0, preset, AudioKind::Microphone, false}};
  r.mix.style.normalize = normalize;
  r.mix.clicks = std::make_shared<const clicks::ClickPlan>();
  r.mix.clips = std::make_shared<const std::vector<narration::ClipSound>>();
  r.mix.lines = std::make_shared<const std::vector<volume::OutputVolumeLine>>();
  return r;
}

TEST_F(LiveMix, WorkerPublishesWhatTheRequestNeeds) {
  auto prep = LivePrep::start(recording(0.3f));
  PV_ASSERT_OK(prep);
  (*prep)->settle = std::chrono::milliseconds(1);
  auto request = request_for(TrackPreset::Podcast, true);
  EXPECT_FALSE(is_prepared(*(*prep)->snapshot(), request));
  (*prep)->submit(request);
  ASSERT_TRUE((*prep)->wait_until_prepared(std::chrono::seconds(20)));
  const auto snap = (*prep)->snapshot();
  ASSERT_EQ(snap->analyses.size(), 1u);
  EXPECT_TRUE(snap->analyses[0].result);
  ASSERT_EQ(snap->speech.size(), 1u);
  ASSERT_TRUE(snap->mix);
  EXPECT_TRUE(snap->mix->lufs);
  EXPECT_EQ(snap->mix->levels->size(), 200u);

  // The same request again costs nothing; a new music volume needs nothing new.
  auto same = request;
  same.mix.style.music.volume = 0.7;
  (*prep)->submit(same);
  ASSERT_TRUE((*prep)->wait_until_prepared(std::chrono::seconds(5)));
  EXPECT_EQ((*prep)->snapshot(), snap);
}

TEST_F(LiveMix, RequestsDoNotQueueUp) {
  auto prep = LivePrep::start(recording(0.3f));
  PV_ASSERT_OK(prep);
  (*prep)->settle = std::chrono::seconds(5);
  // Three submissions in quick succession: the generation rises by three and
  // only the last request is waited for.
  auto a = request_for(TrackPreset::Voice, true);
  auto b = request_for(TrackPreset::Podcast, true);
  auto c = request_for(TrackPreset::None, false);
  (*prep)->submit(a);
  (*prep)->submit(b);
  (*prep)->submit(c);
  EXPECT_TRUE((*prep)->is_current(3));
  EXPECT_FALSE((*prep)->is_current(2));
  // The last one needs nothing prepared: it is ready at once, although the
  // first two would need analyses.
  EXPECT_TRUE((*prep)->wait_until_prepared(std::chrono::milliseconds(100)));
  EXPECT_TRUE((*prep)->snapshot()->analyses.empty());
}

TEST_F(LiveMix, SilentTrackCountsAsAnalysedAndIsNotPreparedForever) {
  auto prep = LivePrep::start(recording(0.0f));
  PV_ASSERT_OK(prep);
  (*prep)->settle = std::chrono::milliseconds(1);
  (*prep)->submit(request_for(TrackPreset::Voice, false));
  ASSERT_TRUE((*prep)->wait_until_prepared(std::chrono::seconds(10)));
  const auto snap = (*prep)->snapshot();
  ASSERT_EQ(snap->analyses.size(), 1u);
  EXPECT_FALSE(snap->analyses[0].result);
  EXPECT_FALSE(snap->mix);  // normalisation off, no music, no ducking clicks
  // Nothing more is published for it.
  EXPECT_TRUE((*prep)->wait_until_prepared(std::chrono::milliseconds(50)));
  EXPECT_EQ((*prep)->snapshot(), snap);
}

}  // namespace
}  // namespace palvoro::live
