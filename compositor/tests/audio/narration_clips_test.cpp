// Narration and voiceover clips: placement, speed change, the two caches and
// mixing under the tracks' volume lines.

#include "compositor/src/audio/narration_clips.h"

#include <cmath>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/tests/audio/signals.h"
#include "project/src/timeline.h"
#include "project/src/wav.h"

namespace palvoro::narration {
namespace {

class NarrationClips : public test::TempDirTest {
 protected:
  // A mono 48 kHz file whose sample i is ramp(i), so positions can be read back.
  std::filesystem::path ramp_file(const std::string& name, std::size_t samples) {
    std::vector<std::int16_t> pcm(samples);
    // The modulo keeps values within 16 bits. The ramp restarts every 30000 samples (0.625 s), so
    // a value identifies a position only within one such stretch.
    for (std::size_t i = 0; i < samples; ++i) pcm[i] = static_cast<std::int16_t>(i % 30000);
    const auto p = path(name);
    EXPECT_TRUE(write_wav(p, 48000, pcm));
    return p;
  }
  static float ramp(std::size_t i) { return static_cast<float>(i % 30000) / 32768.0f; }
};

TEST_F(NarrationClips, ClipBeforeTheStartIsClipped) {
  // Starting at -500 ms loses the first 500 × 48 = 24000 frames: the clip starts at output 0,
  // reads from offset 24000, and 96000 - 24000 = 72000 frames remain.
  AudioClip clip{ramp_file("a.wav", 3 * 48000), -500, 2000, 1.0, 0, 0.5f, VolumeTrack::Narration};
  auto s = load_clip(clip, 48000);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->start, 0);
  EXPECT_EQ(s->offset, 24000u);
  EXPECT_EQ(s->length, 72000u);
  std::vector<float> out(2 * 100, 0.0f);
  // The block begins at output frame 1000, so its first sample is file sample 24000 + 1000 = 25000
  // times the clip's gain of 0.5, and the mono value goes to both sides.
  mix_block(std::span(&*s, 1), {}, out, 1000);
  EXPECT_FLOAT_EQ(out[0], ramp(25000) * 0.5f);
  EXPECT_FLOAT_EQ(out[1], out[0]);
}

TEST_F(NarrationClips, SpeedChangedStretchesAreSharedAndForgotten) {
  const auto file = ramp_file("take.wav", 4 * 48000);
  AudioClip a{file, 1000, 1000, 1.5, 0, 1.0f, VolumeTrack::Voiceover};
  // Only the output position differs, and that must not take part in what identifies the stretched
  // sound.
  AudioClip b = a;
  b.output_start_ms = 5000;
  auto sa = load_clip(a, 48000), sb = load_clip(b, 48000);
  ASSERT_TRUE(sa && sb);
  // Compares the pointers, not the sample values: both clips have to hold the same buffer.
  EXPECT_EQ(sa->samples, sb->samples);  // one speed change for both pieces
  EXPECT_EQ(sa->offset, 0u);
  EXPECT_EQ(sa->length, 48000u);
  EXPECT_NEAR(static_cast<double>(sa->samples->size()), 72000 / 1.5, 2);  // 1.5 × 1 s of file in 1 s

  // A new file at the same path is decoded again after forget_files.
  std::vector<std::int16_t> quiet(48000, 100);
  ASSERT_TRUE(write_wav(file, 48000, quiet));
  const std::vector<std::filesystem::path> paths{file};
  forget_files(paths);
  // Sample 10 tells the two files apart: the old ramp holds 10 there and the new file 100. At
  // speed 1.0 the samples are read without stretching.
  AudioClip plain{file, 0, 500, 1.0, 0, 1.0f, VolumeTrack::Voiceover};
  auto fresh = load_clip(plain, 48000);
  ASSERT_TRUE(fresh);
  EXPECT_FLOAT_EQ((*fresh->samples)[10], 100.0f / 32768.0f);
  sweep_cache();
}

TEST_F(NarrationClips, MissingFileIsSilent) {
  // A file that can't be read gives an empty result rather than an error, so the caller simply has
  // nothing to mix.
  AudioClip clip{path("gone.wav"), 0, 1000, 1.0, 0, 1.0f, VolumeTrack::Narration};
  EXPECT_FALSE(load_clip(clip, 48000));
}

TEST_F(NarrationClips, VolumeLineShapesOnlyItsTrack) {
  const auto file = ramp_file("v.wav", 48000);
  auto narration = load_clip({file, 0, 1000, 1.0, 0, 1.0f, VolumeTrack::Narration}, 48000);
  auto voiceover = load_clip({file, 0, 1000, 1.0, 0, 1.0f, VolumeTrack::Voiceover}, 48000);
  ASSERT_TRUE(narration && voiceover);
  const std::vector<Slice> slices{Slice::source(0, 1000)};
  // A single point of 0.0 at time 0 holds the voiceover at silence for the whole slice.
  const std::vector<VolumeLine> project{{VolumeTrack::Voiceover, {{0, 0.0}}}};
  const auto lines = volume::output_lines(project, slices, {});
  std::vector<float> both(2 * 480, 0.0f), alone(2 * 480, 0.0f);
  const std::vector<ClipSound> sounds{*narration, *voiceover};
  mix_block(sounds, lines, both, 0);
  mix_block(std::span(&*narration, 1), {}, alone, 0);
  // Exact equality checks both directions: a voiceover that leaked through would add to the sum,
  // and a line applied to the wrong track would lower the narration.
  EXPECT_EQ(both, alone);
}

}  // namespace
}  // namespace palvoro::narration
