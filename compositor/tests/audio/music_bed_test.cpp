// The music bed: playlist layout and crossfades, loops, fades, levelling
// against a reference and the ducking gains.

#include "compositor/src/audio/music_bed.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/audio/loudness.h"
#include "compositor/src/style/audio.h"
#include "compositor/tests/audio/signals.h"
#include "project/src/wav.h"

namespace palvoro::music {
namespace {

// A song whose frame i holds (i + 1, -(i + 1)) so that frames can be told apart.
SongPtr counting_song(std::size_t frames) {
  std::vector<float> s(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    s[2 * i] = static_cast<float>(i + 1);
    s[2 * i + 1] = -static_cast<float>(i + 1);
  }
  return Song::make(std::move(s));
}

SongPtr constant_song(std::size_t frames, float value) {
  return Song::make(std::vector<float>(2 * frames, value));
}

TEST(MusicBed, PlaylistLayoutOverlapsByAtMostAThird) {
  const std::vector<std::uint64_t> two{60 * 48000, 90 * 48000};
  auto layout = playlist_layout(two, ms_to_frames(1500));
  EXPECT_EQ(layout.overlaps, (std::vector<std::uint64_t>{0, 72000}));
  EXPECT_EQ(layout.starts, (std::vector<std::uint64_t>{0, 2808000}));
  EXPECT_EQ(layout.total, 7128000u);

  const std::vector<std::uint64_t> short_one{300, 90, 3000};
  layout = playlist_layout(short_one, 1000);
  EXPECT_EQ(layout.overlaps, (std::vector<std::uint64_t>{0, 30, 30}));
  EXPECT_EQ(layout.total, 300u + 60 + 2970);
  EXPECT_EQ(playlist_layout({}, 10).total, 0u);
  EXPECT_EQ(loop_period(0, 10), 1u);
}

TEST(MusicBed, CrossfadeSoundsBothSongsAtEqualPower) {
  auto list = Playlist::make({constant_song(300, 0.5f), constant_song(300, 0.5f)}, 90);
  ASSERT_EQ(list->starts[1], 210u);
  // Halfway through the 90-frame overlap both songs sound at cos/sin of π/4.
  const auto [l, r] = list->frame(210 + 45);
  EXPECT_NEAR(l, 0.5f * 2 * std::cos(std::numbers::pi / 4), 1e-5);
  EXPECT_NEAR(r, l, 1e-7);
  EXPECT_EQ(list->frame(600).first, 0.0f);
}

TEST(MusicBed, LoopedFrameCrossfadesTheTailIntoTheStart) {
  auto list = Playlist::make({counting_song(100)}, 0);
  EXPECT_EQ(loop_period(100, 60), 67u);
  // Frame 70: r = 3 inside the 33-frame crossfade: frame 3 rises, frame 70 falls.
  const float theta = static_cast<float>(3.0 / 33.0) * std::numbers::pi_v<float> / 2;
  const auto [l, r] = list->looped_frame(70, 60);
  EXPECT_NEAR(l, 4.0f * std::sin(theta) + 71.0f * std::cos(theta), 1e-4);
  EXPECT_NEAR(r, -l, 1e-4);
  EXPECT_EQ(list->looped_frame(50, 60).first, 51.0f);
  EXPECT_EQ(list->looped_frame(67 + 40, 60).first, 41.0f);
}

TEST(MusicBed, SecondSongIsRaisedByAtMostTwelveDecibels) {
  auto loud = Song::make(audio_test::stereo_sine(440, 0.5, 3 * 48000));
  auto quiet = Song::make(audio_test::stereo_sine(440, 0.05, 3 * 48000));  // 20 dB lower
  auto list = Playlist::make({loud, quiet}, 0);
  EXPECT_FLOAT_EQ(list->entries[0].gain, 1.0f);
  EXPECT_NEAR(list->entries[1].gain, std::pow(10.0, 12.0 / 20.0), 1e-4);
  ASSERT_TRUE(quiet->loudness());
  EXPECT_NEAR(*loud->loudness() - *quiet->loudness(), 20.0, 0.01);
}

MusicBed bed_of(SongPtr song, bool repeat, std::uint64_t fade_in, std::uint64_t fade_out) {
  MusicBed bed;
  bed.playlist = Playlist::make({std::move(song)}, 0);
  bed.repeat = repeat;
  bed.fade_in = fade_in;
  bed.fade_out = fade_out;
  return bed;
}

TEST(MusicBed, MixIntoFadesTheRangeAndEndsWithTheMusic) {
  // 1000 frames of music, a range of 2000 without repeat: the music's own end
  // fades over min(fade out, a quarter of the music) and nothing follows.
  auto bed = bed_of(constant_song(1000, 1.0f), false, 100, 400);
  std::vector<float> out(2 * 2000, 0.0f);
  bed.mix_into(out.data(), out.size(), 0, 0, 2000, nullptr);
  EXPECT_EQ(out[0], 0.0f);                                   // fade in starts at 0
  EXPECT_NEAR(out[2 * 50], std::sin(0.5 * std::numbers::pi / 2), 1e-6);
  EXPECT_EQ(out[2 * 500], 1.0f);
  EXPECT_NEAR(out[2 * 874], std::sin(125.0 / 250.0 * std::numbers::pi / 2), 1e-6);  // q = 125, fe = 250
  EXPECT_EQ(out[2 * 999], 0.0f);
  for (std::size_t i = 1000; i < 2000; ++i) ASSERT_EQ(out[2 * i], 0.0f) << i;

  // A range of three frames gets no fades at all; frames outside it nothing.
  std::vector<float> tiny(2 * 10, 0.0f);
  bed_of(constant_song(1000, 1.0f), false, 100, 400).mix_into(tiny.data(), tiny.size(), 500, 503, 506, nullptr);
  EXPECT_EQ(tiny[2 * 2], 0.0f);
  EXPECT_EQ(tiny[2 * 3], 1.0f);
  EXPECT_EQ(tiny[2 * 5], 1.0f);
  EXPECT_EQ(tiny[2 * 6], 0.0f);
}

TEST(MusicBed, MixIntoReadsTheMusicAtTheOutputFrame) {
  // A buffer that starts at output frame 96000 hears what plays there, times
  // the provider's gain for that frame.
  auto bed = bed_of(counting_song(200000), false, 0, 0);
  std::vector<float> out(2 * 4, 0.0f);
  GainProvider half = [](std::uint64_t f) { return f == 96001 ? 0.5f : 1.0f; };
  bed.mix_into(out.data(), out.size(), 96000, 0, 200000, &half);
  EXPECT_EQ(out[0], 96001.0f);
  EXPECT_EQ(out[2], 96002.0f * 0.5f);
  EXPECT_EQ(out[3], -96002.0f * 0.5f);
}

class MusicBedFiles : public test::TempDirTest {
 protected:
  std::filesystem::path tone(const std::string& name, double seconds, double amplitude) {
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(seconds * 48000));
    for (std::size_t i = 0; i < pcm.size(); ++i) {
      pcm[i] = static_cast<std::int16_t>(amplitude * 32767 * std::sin(2 * std::numbers::pi * 330 * i / 48000.0));
    }
    const auto p = path(name);
    EXPECT_TRUE(narration::write_wav(p, 48000, pcm));
    return p;
  }
};

TEST_F(MusicBedFiles, PrepareLevelsTheMusicAgainstTheReference) {
  MusicSettings s;
  s.path = tone("song.wav", 4, 0.5);
  s.volume = 0.25;
  s.fade_in_ms = 0;
  s.fade_out_ms = 0;
  s.repeat = true;
  auto bed = MusicBed::prepare(s, 10 * 48000, -16.0);
  PV_ASSERT_OK(bed);
  std::vector<float> out(2 * 10 * 48000, 0.0f);
  bed->mix_into(out.data(), out.size(), 0, 0, 10 * 48000, nullptr);
  auto m = audio::measure_loudness(out.data(), out.size());
  PV_ASSERT_OK(m);
  EXPECT_NEAR(m->lufs, -16.0 + 20 * std::log10(0.25), 0.5);
}

TEST_F(MusicBedFiles, PrepareErrors) {
  MusicSettings none;
  none.path = std::filesystem::path{};
  EXPECT_EQ(test::error_text(MusicBed::prepare(none, 48000, -16)), "no music file");

  // A missing queued song is left out; the main song still plays.
  MusicSettings one_missing;
  one_missing.path = tone("main.wav", 2, 0.3);
  one_missing.queue.push_back({path("gone.wav")});
  auto bed = MusicBed::prepare(one_missing, 48000, -16);
  PV_ASSERT_OK(bed);
  EXPECT_EQ(bed->playlist->entries.size(), 1u);

  MusicSettings only_missing;
  only_missing.path = path("gone.wav");
  EXPECT_EQ(test::error_text(MusicBed::prepare(only_missing, 48000, -16)),
            "music file " + path("gone.wav").string() + " not found");
}

TEST(MusicBed, DuckGains) {
  EXPECT_TRUE(duck_gains({}, -10).empty());

  // Every level equal and above -52 dB: all active, the gain falls with the
  // 80 ms constant toward -10 dB.
  const std::vector<double> loud(200, -20.0);
  auto g = duck_gains(loud, -10);
  EXPECT_NEAR(g[0], std::pow(10.0, -10 * (1 - 0.8824969025845955) / 20), 1e-12);
  EXPECT_NEAR(g.back(), std::pow(10.0, -0.5), 1e-3);

  const std::vector<double> quiet(200, -60.0);
  for (double v : duck_gains(quiet, -10)) ASSERT_EQ(v, 1.0);

  // One loud step among silence ducks from 150 ms before it to 300 ms after.
  std::vector<double> one(200, -120.0);
  one[100] = -10.0;
  g = duck_gains(one, -10);
  EXPECT_EQ(g[84], 1.0);
  EXPECT_LT(g[85], 1.0);
  EXPECT_LT(g[130], g[129]);
  EXPECT_GT(g[131], g[130]);  // released from here on
}

}  // namespace
}  // namespace palvoro::music
