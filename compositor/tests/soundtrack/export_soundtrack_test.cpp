// The export's soundtrack: its length for a stretch, when there is none, the
// master volume with its limiter, normalisation and an unusable music file.

#include "compositor/src/soundtrack/export_soundtrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/testing/testing.h"
#include "compositor/src/scene/recording.h"
#include "compositor/src/scene/scene.h"
#include "compositor/tests/soundtrack/click_scene.h"
#include "project/src/wav.h"

namespace palvoro::exporting {
namespace {

class ExportSoundtrack : public test::TempDirTest {
 protected:
  // A scene of `seconds` of output with no recording and no effects.
  static Scene silent_scene(double seconds) {
    Scene sc = audio_test::click_scene(seconds);
    sc.style.audio.normalize = false;
    sc.style.audio.music.path.reset();
    sc.style.audio.clicks.enabled = false;
    return sc;
  }
  // A narration clip at a constant level from `start_s` for `seconds`.
  AudioClip level_clip(const char* name, double start_s, double seconds, std::int16_t level) {
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(seconds * 48000), level);
    EXPECT_TRUE(narration::write_wav(path(name), 48000, pcm));
    AudioClip c;
    c.file = path(name);
    c.output_start_ms = start_s * 1000;
    c.length_ms = seconds * 1000;
    return c;
  }
  static float peak(std::span<const float> v) {
    float p = 0;
    for (float x : v) p = std::max(p, std::fabs(x));
    return p;
  }
};

TEST_F(ExportSoundtrack, NothingToHearGivesNoSoundtrack) {
  Scene sc = silent_scene(3);
  auto a = prepare_audio(sc, std::nullopt);
  ASSERT_TRUE(a) << a.error().to_string();
  EXPECT_FALSE(a->has_value());

  // A clip with times that are not numbers is left out like no clip at all.
  AudioClip bad = level_clip("bad.wav", 0, 1, 1000);
  bad.length_ms = std::nan("");
  sc.audio_clips.push_back(bad);
  a = prepare_audio(sc, std::nullopt);
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->has_value());
}

TEST_F(ExportSoundtrack, StretchLengthAndPlacement) {
  Scene sc = silent_scene(14);
  sc.audio_clips.push_back(level_clip("a.wav", 1, 2, 8192));  // 0.25 from 1 s to 3 s

  auto whole = prepare_audio(sc, std::nullopt);
  ASSERT_TRUE(whole && whole->has_value());
  const auto& w = (*whole)->samples;
  ASSERT_EQ(w.size(), 2u * 14 * 48000);
  EXPECT_FLOAT_EQ(w[0], 0.0f);
  EXPECT_FLOAT_EQ(w[2 * 48000 * 2], 0.25f);
  EXPECT_FLOAT_EQ(w[2 * 48000 * 2 + 1], 0.25f);
  EXPECT_FALSE((*whole)->loudness);

  // Past the sound: exact length, all silence.
  auto late = prepare_audio(sc, std::pair{10.0, 12.0});
  ASSERT_TRUE(late && late->has_value());
  EXPECT_EQ((*late)->samples.size(), 2u * 96000);
  EXPECT_EQ(peak((*late)->samples), 0.0f);

  // A stretch's first value is the stretch start of the whole mix; ends
  // past the edit are cut to it.
  auto mid = prepare_audio(sc, std::pair{2.5, 40.0});
  ASSERT_TRUE(mid && mid->has_value());
  EXPECT_EQ((*mid)->samples.size(), 2u * 48000 * 23 / 2);
  EXPECT_FLOAT_EQ((*mid)->samples[0], 0.25f);
  EXPECT_FLOAT_EQ((*mid)->samples[2 * 24000], 0.0f);
}

TEST_F(ExportSoundtrack, MasterVolumeScalesAndLimits) {
  Scene sc = silent_scene(4);
  sc.audio_clips.push_back(level_clip("quiet.wav", 0, 1, 6554));  // 0.2
  sc.audio_clips.push_back(level_clip("loud.wav", 2, 1, 26214));  // 0.8
  sc.style.audio.master_volume = 1.5;
  auto a = prepare_audio(sc, std::nullopt);
  ASSERT_TRUE(a && a->has_value());
  const auto& s = (*a)->samples;
  EXPECT_NEAR(s[2 * 24000], 0.3f, 1e-4);
  EXPECT_LE(peak(s), 0.999f + 1e-6f);
  EXPECT_GT(peak(s), 0.95f);
  EXPECT_FALSE((*a)->loudness);
}

TEST_F(ExportSoundtrack, NormalisationReportsTheResult) {
  Scene sc = silent_scene(6);
  sc.style.audio.normalize = true;
  sc.style.audio.target_lufs = -16;
  sc.style.audio.true_peak_db = -1;
  // A 440 Hz tone rather than a constant, so loudness can be measured.
  std::vector<std::int16_t> pcm(5 * 48000);
  for (std::size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<std::int16_t>(3000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 48000));
  ASSERT_TRUE(narration::write_wav(path("tone.wav"), 48000, pcm));
  AudioClip c;
  c.file = path("tone.wav");
  c.length_ms = 5000;
  sc.audio_clips.push_back(c);

  auto a = prepare_audio(sc, std::nullopt);
  ASSERT_TRUE(a && a->has_value()) << (a ? "" : a.error().to_string());
  ASSERT_TRUE((*a)->loudness);
  const auto& r = *(*a)->loudness;
  EXPECT_LT(r.before_lufs, -20);
  EXPECT_NEAR(r.after_lufs, -16, 1.0);
  EXPECT_GT(r.gain_db, 3);
  EXPECT_LE(r.true_peak_db, -0.9);
}

TEST_F(ExportSoundtrack, VolumeLinesOfTheProjectShapeTheSound) {
  // Built from a project, the scene carries its volume lines.
  LoadedRecording rec;
  rec.duration_s = 6;
  Project p;
  p.slices = {Slice::source(0, 6000)};
  // The narration at half from 2 s to 4 s (recording time = output time here).
  p.volume_lines = {{VolumeTrack::Narration, {{0, 1}, {1990, 1}, {2000, 0.5}, {4000, 0.5}, {4010, 1}}}};
  ConstructionInputs in;
  in.recording = &rec;
  in.project = &p;
  Scene sc = Scene::from_project(in, Style{});
  EXPECT_EQ(sc.volume_lines, p.volume_lines);
  sc.style.audio.normalize = false;
  sc.style.audio.music.path.reset();
  sc.style.audio.clicks.enabled = false;
  sc.audio_clips.push_back(level_clip("a.wav", 0, 6, 8192));  // 0.25 throughout

  auto whole = prepare_audio(sc, std::nullopt);
  ASSERT_TRUE(whole && whole->has_value());
  const auto& w = (*whole)->samples;
  auto at = [&](double s) { return w[2 * static_cast<std::size_t>(s * 48000)]; };
  EXPECT_NEAR(at(1), 0.25f, 1e-4);
  EXPECT_NEAR(at(2.5), 0.125f, 1e-4);
  EXPECT_NEAR(at(3.9), 0.125f, 1e-4);
  EXPECT_NEAR(at(5), 0.25f, 1e-4);

  // A stretch reads the line at its own place on the timeline.
  auto part = prepare_audio(sc, std::pair{3.0, 5.0});
  ASSERT_TRUE(part && part->has_value());
  EXPECT_NEAR((*part)->samples[0], 0.125f, 1e-4);
  EXPECT_NEAR((*part)->samples[2 * 48000 * 3 / 2], 0.25f, 1e-4);

  // Another track's line leaves the narration alone.
  sc.volume_lines = {{VolumeTrack::Microphone, {{0, 0.5}}}};
  auto other = prepare_audio(sc, std::nullopt);
  ASSERT_TRUE(other && other->has_value());
  EXPECT_NEAR((*other)->samples[2 * 48000 * 3], 0.25f, 1e-4);
}

TEST_F(ExportSoundtrack, UnreadableMusicIsANoteNotAnError) {
  Scene sc = silent_scene(2);
  sc.audio_clips.push_back(level_clip("a.wav", 0, 1, 8192));
  sc.style.audio.music.path = path("missing.m4a");
  sc.style.audio.music.muted = false;
  sc.style.audio.music.volume = 0.5;
  auto a = prepare_audio(sc, std::nullopt);
  ASSERT_TRUE(a && a->has_value()) << (a ? "" : a.error().to_string());
  ASSERT_EQ((*a)->notes.size(), 1u);
  EXPECT_TRUE((*a)->notes[0].starts_with("background music skipped: ")) << (*a)->notes[0];
  EXPECT_FLOAT_EQ((*a)->samples[0], 0.25f);
}

}  // namespace
}  // namespace palvoro::exporting
