// The preview's audio plan taken from a scene: the click plan only when
// clicks are on, and the microphone silenced over camera takes.

#include <gtest/gtest.h>

#include <cmath>

#include "compositor/src/soundtrack/live_mix.h"
#include "compositor/tests/soundtrack/click_scene.h"

namespace palvoro::live {
namespace {

// A 20 s scene at time scale 1 with one press, its release 100 ms later and one microphone track.
// The press has to be there: without it an empty click plan would say nothing about the clicks
// switch.
Scene scene_with_press() {
  Scene sc = audio_test::click_scene(20);
  sc.pointer.presses.push_back({1.0, 500, 300});
  sc.pointer.releases.push_back(1.1);
  sc.track_settings = {{AudioKind::Microphone, 0.8, false, TrackPreset::Voice}};
  return sc;
}

TEST(AudioPlan, CopiesTheSceneAndPlansClicksOnlyWhenOn) {
  Scene sc = scene_with_press();
  sc.style.audio.clicks.volume = 0.9;
  sc.style.audio.clicks.enabled = false;
  AudioPlan off = AudioPlan::from_scene(sc, {});
  // The click plan pointer is set even when clicks are off; it then points at a plan without
  // moments. The assert stops the test before the next line would dereference null.
  ASSERT_TRUE(off.mix.clicks);
  EXPECT_TRUE(off.mix.clicks->moments.empty());
  EXPECT_EQ(off.slices.size(), 1u);
  ASSERT_EQ(off.tracks.size(), 1u);
  // TrackMix holds the four values of track_settings in a different order, so compare field by
  // field when changing either list.
  EXPECT_EQ(off.tracks[0], (TrackMix{0.8, TrackPreset::Voice, AudioKind::Microphone, false}));
  EXPECT_DOUBLE_EQ(off.output_duration, 20.0);
  EXPECT_TRUE(off.mix.clips && off.mix.clips->empty());
  EXPECT_TRUE(off.mix.lines && off.mix.lines->empty());

  sc.style.audio.clicks.enabled = true;
  AudioPlan on = AudioPlan::from_scene(sc, {});
  EXPECT_FALSE(on.mix.clicks->moments.empty());
  EXPECT_EQ(on.mix.style.clicks.volume, 0.9);
}

TEST(AudioPlan, ClipThatCannotBeDecodedKeepsItsPlace) {
  Scene sc = scene_with_press();
  AudioClip clip;
  clip.file = "/nonexistent/take.wav";
  clip.length_ms = 1000;
  sc.audio_clips = {clip};
  const AudioPlan plan = AudioPlan::from_scene(sc, {});
  // The failed clip stays in the list with null samples instead of being dropped, so code walking
  // the clips has to check samples before using them.
  ASSERT_EQ(plan.mix.clips->size(), 1u);
  EXPECT_FALSE((*plan.mix.clips)[0].samples);
}

// The microphone line's gain at source ms, read through the placed line of a
// one-slice scene (output ms = source ms).
float mic_gain(const AudioPlan& plan, double ms) {
  // A track without a volume line plays at unity gain, hence the fallback of 1.0.
  const auto* line = volume::line_for_track(*plan.mix.lines, VolumeTrack::Microphone);
  return line ? line->line.gain_at_ms(ms) : 1.0f;
}

TEST(AudioPlan, MicrophoneFallsSilentOverCameraTakes) {
  struct Case {
    const char* what;
    std::vector<TimeRange> takes;
    std::vector<VolumeLine> lines;
    std::vector<std::pair<double, float>> gains;  // ms, expected gain
  };
  // The ramps lie outside the take and last 60 ms. For a take from 10000 to 12000 the gain is 1 at
  // 9940, 0.5 at 9970 and 0 at 10000, then back to 0.5 at 12030 and 1 at 12060. A gap of 30 ms is
  // too short for a ramp down and a ramp up, so such takes join into one silence.
  const std::vector<Case> cases = {
      {"no takes: lines unchanged",
       {},
       {{VolumeTrack::Microphone, {{0, 0.5}, {20000, 0.5}}}},
       {{0, 0.5f}, {10000, 0.5f}}},
      {"one take, no line",
       {{10000, 12000}},
       {},
       {{9000, 1.0f}, {9940, 1.0f}, {9970, 0.5f}, {10000, 0.0f}, {11000, 0.0f}, {12000, 0.0f}, {12030, 0.5f},
        {12060, 1.0f}, {15000, 1.0f}}},
      {"two takes 30 ms apart stay silent between them",
       {{10000, 12000}, {12030, 13000}},
       {},
       {{12000, 0.0f}, {12015, 0.0f}, {12030, 0.0f}, {13060, 1.0f}}},
      {"a point inside the take is removed",
       {{10000, 12000}},
       {{VolumeTrack::Microphone, {{0, 1.0}, {11000, 2.0}, {20000, 1.0}}}},
       {{11000, 0.0f}, {10500, 0.0f}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case builds its own scene, so takes from one row can't carry over into the next.
    Scene sc = scene_with_press();
    sc.voice_take_ranges = c.takes;
    const AudioPlan plan = AudioPlan::from_scene(sc, c.lines);
    for (const auto& [ms, g] : c.gains) EXPECT_NEAR(mic_gain(plan, ms), g, 0.02) << ms;
  }
}

TEST(AudioPlan, TakesTheScenesOwnVolumeLinesUnlessGivenOthers) {
  Scene sc = scene_with_press();
  sc.volume_lines = {{VolumeTrack::Microphone, {{0, 0.5}, {20000, 0.5}}}};
  EXPECT_NEAR(mic_gain(AudioPlan::from_scene(sc), 5000), 0.5f, 1e-6);
  // The single point at 0 ms also sets the gain at 5000 ms. Reading 1.5 rather than 0.5 shows that
  // given lines replace the scene's own.
  const std::vector<VolumeLine> given = {{VolumeTrack::Microphone, {{0, 1.5}}}};
  EXPECT_NEAR(mic_gain(AudioPlan::from_scene(sc, given), 5000), 1.5f, 1e-6);
  // Points that are not numbers never give a gain that is not one.
  const double nan = std::nan("");
  // The three points cover a NaN time, a NaN gain and an infinite time. The loop below also reads
  // at 1000 ms, exactly where the NaN gain sits.
  sc.volume_lines = {{VolumeTrack::Microphone, {{nan, 0.5}, {1000, nan}, {HUGE_VAL, 2}}}};
  const AudioPlan bad = AudioPlan::from_scene(sc);
  for (double ms : {0.0, 1000.0, 5000.0}) EXPECT_TRUE(std::isfinite(mic_gain(bad, ms))) << ms;
}

}  // namespace
}  // namespace palvoro::live
