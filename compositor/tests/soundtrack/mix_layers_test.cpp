// The music and click layers of an export's soundtrack, the level envelope
// and gain curves, and the output volume lines.

#include "compositor/src/soundtrack/mix_layers.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/audio/loudness.h"
#include "compositor/tests/soundtrack/click_scene.h"
#include "compositor/tests/audio/signals.h"
#include "project/src/timeline.h"
#include "project/src/wav.h"

namespace palvoro::audio {
namespace {

using audio_test::click_scene;

// Levels come one per 480 frames, so 1000 frames give three. Each averages the squares of up to
// 960 frames from its own start and is cut at the end of the buffer.
TEST(MixLayers, LevelEnvelopeAndGainCurves) {
  std::vector<float> buf(2 * 1000, 0.0f);
  for (std::size_t i = 960; i < 1000; ++i) buf[2 * i] = buf[2 * i + 1] = 0.5f;
  const auto levels = level_envelope(buf.data(), buf.size(), 1000);
  ASSERT_EQ(levels.size(), 3u);
  EXPECT_NEAR(levels[2], 10 * std::log10(0.25), 1e-9);  // only frames 960..999
  // This window runs from frame 480 to 999: 40 frames of 0.5 squared spread over 520 give about
  // -17.2 dB. Dividing by a full 960 would read too low near the end.
  EXPECT_NEAR(levels[1], 10 * std::log10(0.25 * 40 / 520), 1e-9);
  // The first window ends at frame 959, just before the sound, so it shows the -120 dB floor that
  // stands in for the logarithm of zero.
  EXPECT_NEAR(levels[0], -120.0, 1e-9);

  const std::vector<double> curve{1.0, 0.5};
  // Curve values also lie 480 frames apart with straight lines between them: offset 240 is halfway
  // from 1.0 to 0.5. Past the last value the curve holds it.
  const std::pair<std::uint64_t, float> cases[] = {{0, 1.0f}, {240, 0.75f}, {480, 0.5f}, {10000, 0.5f}};
  for (const auto& [offset, gain] : cases) EXPECT_FLOAT_EQ(gain_curve_at(curve, offset), gain) << offset;
  // An empty curve means no change in gain, not silence.
  EXPECT_EQ(gain_curve_at({}, 5), 1.0f);

  // The slide's source range is empty, so its length comes from the 500 ms in its SlideRef: 2000
  // ms + 500 ms at 48 frames per ms is 120000.
  Slice slide = Slice::source(0, 0);
  slide.slide = SlideRef{7, 500.0, false};
  EXPECT_EQ(timeline_frames(std::vector<Slice>{Slice::source(1000, 3000), slide}), 120000u);
}

class MixLayersTest : public test::TempDirTest {
 protected:
  // Writes a 220 Hz tone peaking near 0.61 of full scale. The file name is fixed, so a second call
  // in the same test replaces the first song.
  std::filesystem::path song(double seconds) {
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(seconds * 48000));
    for (std::size_t i = 0; i < pcm.size(); ++i) {
      pcm[i] = static_cast<std::int16_t>(20000 * std::sin(2 * std::numbers::pi * 220 * i / 48000.0));
    }
    const auto p = path("song.wav");
    EXPECT_TRUE(narration::write_wav(p, 48000, pcm));
    return p;
  }
};

TEST_F(MixLayersTest, NothingOnLeavesTheBufferAlone) {
  Scene sc = click_scene(2);
  sc.pointer.presses.push_back({0.5, 10, 10});
  sc.style.audio.clicks.enabled = false;
  sc.style.audio.music.path = song(1);
  // The song exists and can be read; zero volume alone must keep the music layer off.
  sc.style.audio.music.volume = 0;
  auto buf = audio_test::stereo_sine(300, 1.2, 2 * 48000);  // over full scale: a limiter would show
  const auto before = buf;
  auto r = add_music_and_clicks(sc, buf.data(), buf.size(), 0);
  PV_ASSERT_OK(r);
  EXPECT_FALSE(r->changed);
  EXPECT_TRUE(r->warnings.empty());
  EXPECT_EQ(buf, before);
}

TEST_F(MixLayersTest, ClicksLandAtTheirTimelinePlaceInARangedBuffer) {
  Scene sc = click_scene(4);
  sc.pointer.presses.push_back({2.5, 10, 10});
  sc.style.audio.clicks.enabled = true;
  sc.style.audio.normalize = false;
  // Sizes count floats, two per frame, while the last argument of add_music_and_clicks counts
  // frames: 96000 starts the ranged buffer at 2 s.
  std::vector<float> whole(2 * 4 * 48000, 0.0f), ranged(2 * 2 * 48000, 0.0f);
  PV_ASSERT_OK(add_music_and_clicks(sc, whole.data(), whole.size(), 0));
  auto r = add_music_and_clicks(sc, ranged.data(), ranged.size(), 96000);
  PV_ASSERT_OK(r);
  EXPECT_TRUE(r->changed);
  EXPECT_EQ(ranged, std::vector<float>(whole.begin() + 2 * 96000, whole.end()));
  // The press at 2.5 s falls 0.5 s, or 24000 frames, into the ranged buffer. This check keeps two
  // silent buffers from passing as equal.
  EXPECT_GT(audio_test::peak_abs(std::span(ranged).subspan(2 * 24000, 2 * 2160)), 0.1f);
}

TEST_F(MixLayersTest, FinalGuardKeepsPeaksUnderTheCeiling) {
  for (const bool normalize : {false, true}) {
    Scene sc = click_scene(6);
    sc.style.audio.normalize = normalize;
    sc.style.audio.music.path = song(3);
    // Doubled, the song alone would peak near 1.22 before ducking, so the sum with the 0.9 voice
    // needs the guard.
    sc.style.audio.music.volume = 2.0;
    sc.style.audio.music.ducking = true;
    sc.style.audio.target_lufs = -6;  // loud music on top of a loud voice
    auto buf = audio_test::stereo_sine(440, 0.9, 6 * 48000);
    auto r = add_music_and_clicks(sc, buf.data(), buf.size(), 0);
    PV_ASSERT_OK(r);
    EXPECT_TRUE(r->changed);
    // With normalisation the ceiling is the style's true peak, which has to be measured; without
    // it the limit applies to plain sample values.
    if (normalize) {
      auto m = measure_loudness(buf.data(), buf.size());
      PV_ASSERT_OK(m);
      EXPECT_LE(m->true_peak_db, sc.style.audio.true_peak_db + 1e-6);
    } else {
      EXPECT_LE(audio_test::peak_abs(buf), 0.999f + 1e-6f);
    }
  }
}

TEST_F(MixLayersTest, MissingSongBecomesAWarning) {
  Scene sc = click_scene(1);
  sc.style.audio.music.path = path("gone.m4a");
  std::vector<float> buf(2 * 48000, 0.0f);
  auto r = add_music_and_clicks(sc, buf.data(), buf.size(), 0);
  PV_ASSERT_OK(r);
  EXPECT_FALSE(r->changed);
  ASSERT_EQ(r->warnings.size(), 1u);
  EXPECT_EQ(r->warnings[0], "background music skipped: music file " + path("gone.m4a").string() + " not found");
}

TEST_F(MixLayersTest, MusicPreparedAheadSoundsTheSame) {
  Scene sc = click_scene(4);
  sc.style.audio.normalize = true;
  sc.style.audio.music.path = song(3);
  auto voice = audio_test::stereo_sine(300, 0.2, 4 * 48000);
  // The mix is written in place, so each path needs its own copy of the voice.
  auto inline_made = voice;
  PV_ASSERT_OK(add_music_and_clicks(sc, inline_made.data(), inline_made.size(), 0));
  auto early = EarlyMusic::start(sc);
  PV_ASSERT_OK(add_music_and_clicks(sc, voice.data(), voice.size(), 0, {}, &early));
  EXPECT_EQ(voice, inline_made);

  // A song that cannot be read gives the same warning either way; without
  // normalisation nothing is started ahead (the music follows the voice).
  sc.style.audio.music.path = path("gone.m4a");
  // Starting does not report the unreadable song; the warning appears once the mix takes the
  // prepared music.
  auto failed = EarlyMusic::start(sc);
  std::vector<float> buf(2 * 48000, 0.0f);
  auto r = add_music_and_clicks(sc, buf.data(), buf.size(), 0, {}, &failed);
  PV_ASSERT_OK(r);
  ASSERT_EQ(r->warnings.size(), 1u);
  EXPECT_EQ(r->warnings[0], "background music skipped: music file " + path("gone.m4a").string() + " not found");
  sc.style.audio.normalize = false;
  EXPECT_FALSE(EarlyMusic::start(sc).take());
}

TEST(OutputVolumeLines, CameraTakesSilenceTheMicrophone) {
  const std::vector<Slice> slices{Slice::source(0, 20000)};
  const std::vector<std::pair<double, double>> takes{{10000, 12000}};
  // Even with no project lines, a take creates a microphone line. The single slice starts at 0 at
  // normal speed, so recording and output times are equal here.
  auto lines = volume::output_lines({}, slices, takes);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].track, VolumeTrack::Microphone);
  // This refers into lines, so it must not be used once lines is assigned again below.
  const auto& l = lines[0].line;
  EXPECT_FLOAT_EQ(l.gain_at_ms(9940), 1.0f);
  EXPECT_FLOAT_EQ(l.gain_at_ms(10000), 0.0f);
  EXPECT_FLOAT_EQ(l.gain_at_ms(11000), 0.0f);
  EXPECT_FLOAT_EQ(l.gain_at_ms(12060), 1.0f);

  // A point inside the take is removed; other tracks' lines pass unchanged.
  const std::vector<VolumeLine> project{{VolumeTrack::Microphone, {{11000, 1.5}}}, {VolumeTrack::Music, {{0, 0.5}}}};
  lines = volume::output_lines(project, slices, takes);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FLOAT_EQ(lines[0].line.gain_at_ms(11000), 0.0f);
  // The removed point was the line's only one, yet its level of 1.5 still holds outside the take.
  EXPECT_FLOAT_EQ(lines[0].line.gain_at_ms(15000), 1.5f);
  ASSERT_NE(volume::line_for_track(lines, VolumeTrack::Music), nullptr);
  EXPECT_FLOAT_EQ(volume::line_for_track(lines, VolumeTrack::Music)->line.gain_at_frame(1000), 0.5f);
  EXPECT_EQ(volume::line_for_track(lines, VolumeTrack::Voiceover), nullptr);
  EXPECT_TRUE(volume::output_lines({}, slices, {}).empty());
}

}  // namespace
}  // namespace palvoro::audio
