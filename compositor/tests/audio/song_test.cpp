/*
 * Decodes small files written on the spot and checks that any accepted input comes out as
 * interleaved stereo floats at 48 kHz. The failure cases look at the message as well, since it
 * names the file and the step that failed. Damaged input may give a shorter song or an error, but
 * never more sound than the file held.
 */
#include "compositor/src/audio/song.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "project/src/wav.h"

namespace palvoro::music {
namespace {

class SongDecoding : public test::TempDirTest {};

TEST_F(SongDecoding, MonoWavBecomesStereo48k) {
  std::vector<std::int16_t> pcm(48000);
  // Steps from -10000 to 9900 and repeats every 200 samples, so a shifted or dropped sample shows
  // up as a mismatch.
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>((i % 200) * 100 - 10000);
  PV_ASSERT_OK(narration::write_wav(path("same.wav"), 48000, pcm));
  auto same = decode_song(path("same.wav"));
  PV_ASSERT_OK(same);
  ASSERT_EQ(same->size(), 2 * pcm.size());
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    // Exact comparison works because a 48 kHz file needs no resampling and dividing by 32768 is
    // exact in a float.
    ASSERT_EQ((*same)[2 * i], static_cast<float>(pcm[i]) / 32768.0f) << i;
    ASSERT_EQ((*same)[2 * i + 1], (*same)[2 * i]) << i;
  }

  std::vector<std::int16_t> cd(44100, 1000);
  PV_ASSERT_OK(narration::write_wav(path("cd.wav"), 44100, cd));
  auto converted = decode_song(path("cd.wav"));
  PV_ASSERT_OK(converted);
  EXPECT_EQ(converted->size(), 2u * 48000);
  // Frame 24000 is the middle of the second, far from the edges, so a constant input must keep its
  // level there.
  EXPECT_NEAR((*converted)[2 * 24000], 1000.0f / 32768.0f, 1e-5);
}

TEST_F(SongDecoding, Errors) {
  const auto missing = path("gone.mp3");
  EXPECT_EQ(test::error_text(decode_song(missing)), "music file " + missing.string() + " not found");
  test::write_text(path("text.mp3"), "this is not a song at all, only words\n");
  const std::string text_error = test::error_text(decode_song(path("text.mp3")));
  // Only the prefix is fixed; the rest of the message comes from the decoder.
  EXPECT_EQ(text_error.rfind("opening " + path("text.mp3").string() + ": ", 0), 0u) << text_error;
  test::write_text(path("empty.wav"), "");
  EXPECT_FALSE(decode_song(path("empty.wav")));
  std::filesystem::create_directories(path("folder.mp3"));
  EXPECT_FALSE(decode_song(path("folder.mp3")));
}

TEST_F(SongDecoding, DamagedFileEndsTheSongOrFailsCleanly) {
  std::vector<std::int16_t> pcm(48000, 3000);
  PV_ASSERT_OK(narration::write_wav(path("song.wav"), 48000, pcm));
  std::string bytes = test::read_text(path("song.wav"));
  // The header still announces the full data length, so the decoder runs out of bytes partway.
  bytes.resize(bytes.size() / 2);  // cut in the middle of the data
  test::write_text(path("cut.wav"), bytes);
  auto cut = decode_song(path("cut.wav"));
  if (cut) {
    EXPECT_LE(cut->size(), 2u * 48000);
  } else {
    EXPECT_FALSE(cut.error().to_string().empty());
  }
  // An absurd rate in the header.
  bytes = test::read_text(path("song.wav"));
  const std::uint32_t absurd = 3;
  // Bytes 24 to 27 of this WAV header hold the sample rate as a little-endian 32-bit number; the
  // rest of the file stays valid.
  std::memcpy(&bytes[24], &absurd, 4);
  test::write_text(path("slow.wav"), bytes);
  EXPECT_EQ(test::error_text(decode_song(path("slow.wav"))),
            "decoding " + path("slow.wav").string() + ": a sample rate of 3 Hz is out of range");
}

}  // namespace
}  // namespace palvoro::music
