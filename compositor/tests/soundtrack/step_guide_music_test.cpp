/*
 * Checks how a scene's music settings become an optional track of interleaved stereo samples, and
 * how a scene's frame rate and motion blur are adjusted for video. Each music_track call gets a
 * scene and a callback that supplies the voice mix; the callbacks here count, fail or return known
 * samples, which shows when the mix is asked for and what it changes. The song is a sine tone
 * written to disk by the fixture. A track comes back as an optional inside a Result, so "no music"
 * and "failed" stay separate outcomes.
 */
#include "compositor/src/soundtrack/step_guide_music.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/testing/testing.h"
#include "compositor/src/audio/loudness.h"
#include "project/src/wav.h"
#include "compositor/tests/soundtrack/click_scene.h"

namespace palvoro::step_guide {
namespace {

class StepGuideMusic : public test::TempDirTest {
 protected:
  // The file name is fixed, so a second call in one test overwrites the first song. A failed write
  // is reported with EXPECT because gtest's ASSERT macros need a function that returns void.
  std::filesystem::path song(double seconds) {
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(seconds * 48000));
    for (std::size_t i = 0; i < pcm.size(); ++i)
      pcm[i] = static_cast<std::int16_t>(0.5 * 32767 * std::sin(2 * std::numbers::pi * 330 * i / 48000.0));
    const auto p = path("song.wav");
    EXPECT_TRUE(narration::write_wav(p, 48000, pcm));
    return p;
  }
};

TEST_F(StepGuideMusic, MusicOffGivesNothingAndMakesNoVoiceMix) {
  Scene base = audio_test::click_scene(2);
  // Normalisation is off so that music which does play would need the voice mix; otherwise a count
  // of zero would prove nothing.
  base.style.audio.normalize = false;
  int mixes = 0;
  const VoiceMix counting = [&](const Scene&) -> Result<std::vector<float>> {
    ++mixes;
    return std::vector<float>{};
  };
  struct Case {
    const char* name;
    void (*change)(MusicSettings&);
  };
  const Case cases[] = {
      {"no file", [](MusicSettings& m) { m.path.reset(); }},
      {"empty path", [](MusicSettings& m) { m.path = std::filesystem::path{}; }},
      {"muted", [](MusicSettings& m) { m.muted = true; }},
      {"volume 0", [](MusicSettings& m) { m.volume = 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s = base;
    // Every case starts from a playable song and then has one setting changed, so that setting
    // alone must account for the missing track.
    s.style.audio.music.path = song(1);
    c.change(s.style.audio.music);
    auto r = music_track(s, counting);
    PV_ASSERT_OK(r);
    EXPECT_FALSE(r->has_value());
  }
  EXPECT_EQ(mixes, 0);
}

TEST_F(StepGuideMusic, TrackRunsFiveMinutesPastTheVideo) {
  Scene s = audio_test::click_scene(2);
  s.style.audio.music.path = song(3);
  // With normalisation on the reference is the target: no voice mix is made.
  auto r = music_track(s, [](const Scene&) -> Result<std::vector<float>> { return fail("not wanted"); });
  PV_ASSERT_OK(r);
  ASSERT_TRUE(r->has_value());
  // Two samples per frame: 2 seconds give 96000 frames, kExtraFrames is added, and the sum is
  // doubled. The 3 second song must not shorten the track.
  EXPECT_EQ((*r)->size(), 2 * (2 * 48000 + kExtraFrames));
  const float peak = *std::max_element((*r)->begin(), (*r)->end());
  EXPECT_GT(peak, 0.01f);
}

TEST_F(StepGuideMusic, WithoutNormalisationTheVoiceMixSetsTheLevelAndMasterVolumeIsLimited) {
  Scene s = audio_test::click_scene(1);
  s.style.audio.normalize = false;
  s.style.audio.music.path = song(2);
  s.style.audio.music.volume = 1.0;
  bool music_muted_in_mix = false;
  auto loud = [&](const Scene& voice) -> Result<std::vector<float>> {
    music_muted_in_mix = voice.style.audio.music.muted;
    std::vector<float> v(2 * 48000 * 3);
    // The integer division i / 2 gives both samples of a frame the same value, so left and right
    // carry one tone over 3 seconds.
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = 0.9f * static_cast<float>(std::sin(0.05 * (i / 2)));
    return v;
  };
  auto quiet = [](const Scene&) -> Result<std::vector<float>> { return std::vector<float>{}; };
  auto a = music_track(s, loud);
  auto b = music_track(s, quiet);
  PV_ASSERT_OK(a);
  PV_ASSERT_OK(b);
  EXPECT_TRUE(music_muted_in_mix);
  // A loud voice mix raises the music above the level of the target.
  auto la = audio::measure_loudness((*a)->data(), (*a)->size());
  auto lb = audio::measure_loudness((*b)->data(), (*b)->size());
  PV_ASSERT_OK(la);
  PV_ASSERT_OK(lb);
  EXPECT_GT(la->lufs, lb->lufs + 3);

  s.style.audio.master_volume = 2.0;
  auto doubled = music_track(s, loud);
  PV_ASSERT_OK(doubled);
  const float peak = *std::max_element((*doubled)->begin(), (*doubled)->end());
  // A doubled master volume must still stay under the 0.999 ceiling; the 1e-6 allows for float
  // rounding.
  EXPECT_LE(peak, 0.999f + 1e-6f);

  auto failing = music_track(s, [](const Scene&) -> Result<std::vector<float>> { return fail("mix broke"); });
  ASSERT_FALSE(failing);
  // The callback's error must arrive word for word, with nothing added around it.
  EXPECT_EQ(failing.error().to_string(), "mix broke");
}

TEST(StepGuideScenes, FrameRateAndBlur) {
  Scene s = audio_test::click_scene(1);
  // Rates are held to 24 to 60: 15 rises to 24, 30 stays, 120 drops to 60. The first element names
  // std::pair because the bare braces after it cannot be deduced.
  for (auto [fps, expected] : {std::pair{15u, 24u}, {30u, 30u}, {120u, 60u}}) {
    s.style.fps = fps;
    const Scene v = scene_for_video(s);
    EXPECT_EQ(v.style.fps, expected);
    EXPECT_FALSE(v.style.motion_blur.enabled);
  }
}

}  // namespace
}  // namespace palvoro::step_guide
