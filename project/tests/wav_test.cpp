/*
 * Checks writing and reading 16-bit PCM WAV files and the sample arithmetic used after reading.
 * Small helpers assemble files byte by byte, so the reader can be given damaged or unusual input
 * and the writer's output can be compared with an independent layout. The fixture gives each test
 * its own folder. Reading walks the chunks until the first data chunk and yields floats, which can
 * then be averaged to mono, resampled and mixed into a stereo buffer.
 */
#include "project/src/wav.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace palvoro::narration {
namespace {

namespace fs = std::filesystem;

class WavTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests in one process do not share a folder, and the
    // process id separates runs.
    dir_ = fs::temp_directory_path() /
           ("palvoro-wav-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode matters on platforms that translate line endings; a changed byte would break the
  // layout comparison.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path put(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    // The temporary stream closes at the end of this statement, so the returned path refers to a
    // complete file.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  fs::path dir_;
};

// WAV numbers are stored low byte first: 0x8000 becomes 00 80.
std::string u16(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v & 0xFFFF)) + u16(static_cast<std::uint16_t>(v >> 16)); }
// The declared size is separate from the data, so a test can build a chunk that claims more than
// it holds. No pad byte is added after odd data; the caller has to append it.
std::string chunk(const std::string& id, const std::string& data, std::uint32_t declared) { return id + u32(declared) + data; }
std::string chunk(const std::string& id, const std::string& data) {
  return chunk(id, data, static_cast<std::uint32_t>(data.size()));
}
// Builds the 16-byte format body. The byte rate and frame size follow from the other values: mono
// at 8000 with 16 bits gives 16000 bytes per second and 2 bytes per frame.
std::string fmt_body(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  return u16(tag) + u16(channels) + u32(rate) + u32(rate * channels * bits / 8) +
         u16(static_cast<std::uint16_t>(channels * bits / 8)) + u16(bits);
}
// The size field counts the four letters of WAVE and the chunks, but not the eight bytes before
// them.
std::string riff(const std::string& chunks) { return "RIFF" + u32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks; }

TEST_F(WavTest, WritesTheFortyFourByteLayoutAndReadsItBack) {
  const fs::path p = dir_ / "voice.wav";
  const std::int16_t samples[] = {0, -32768, 32767};
  ASSERT_TRUE(write_wav(p, 24000, samples));
  const std::string bytes = read(p);
  // The header is 12 bytes for RIFF, 24 for the format chunk and 8 for the data header, 44
  // together; three samples add 6.
  ASSERT_EQ(bytes.size(), 50u);
  EXPECT_EQ(bytes, riff(chunk("fmt ", fmt_body(1, 1, 24000, 16)) + chunk("data", u16(0) + u16(0x8000) + u16(0x7FFF))));
  // Writing goes through this temporary name, which must be gone after success.
  EXPECT_FALSE(fs::exists(dir_ / "voice.wav.tmp"));

  auto wav = read_wav(p);
  ASSERT_TRUE(wav) << wav.error().to_string();
  EXPECT_EQ(wav->channels, 1);
  EXPECT_EQ(wav->sample_rate, 24000u);
  // Samples are divided by 32768, so the lowest value becomes exactly -1 while the highest stays
  // just below 1.
  EXPECT_EQ(wav->samples, (std::vector<float>{0.0f, -1.0f, 32767.0f / 32768.0f}));

  // The parent folder is made when missing.
  ASSERT_TRUE(write_wav(dir_ / "a" / "b" / "x.wav", 8000, {}));
  EXPECT_EQ(fs::file_size(dir_ / "a" / "b" / "x.wav"), 44u);
}

TEST_F(WavTest, WriteFailuresNameTheStep) {
  // A plain file stands where the parent folder would have to be, so creating the folder fails
  // before anything is written.
  put("blocker", "file");
  auto r = write_wav(dir_ / "blocker" / "x.wav", 8000, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().chain().front(), "creating " + (dir_ / "blocker").string());

  fs::create_directories(dir_ / "x.wav.tmp");  // the temporary name is taken by a folder
  r = write_wav(dir_ / "x.wav", 8000, {});
  ASSERT_FALSE(r);
  // The front of the chain is the outermost message, and it names the final file, not the
  // temporary one.
  EXPECT_EQ(r.error().chain().front(), "writing " + (dir_ / "x.wav").string());
  EXPECT_FALSE(fs::exists(dir_ / "x.wav"));
}

// The checks run in a fixed order, so each file is broken in one place. Files under 12 bytes or
// with wrong letters are not WAV files. Three leftover bytes are too few for a chunk header and
// simply end the walk. A format chunk that declares 14 bytes is too small to count as a format, so
// data after it comes "before format", while one that declares 16 but holds 10 is cut short. Tag
// 0xFFFE is refused even with 16-bit samples.
TEST_F(WavTest, ReadErrorsHaveTheExactTexts) {
  const std::string fmt16 = chunk("fmt ", fmt_body(1, 1, 8000, 16));
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;  // after the path
  } cases[] = {
      {"short.wav", "RIFF1234WAV", " is not a WAV file"},
      {"wrong.wav", "RIFX" + u32(4) + "WAVE", " is not a WAV file"},
      {"avi.wav", "RIFF" + u32(4) + "AVI ", " is not a WAV file"},
      {"twelve.wav", "RIFF" + u32(0) + "WAVE", ": no audio data"},
      {"nodata.wav", riff(fmt16), ": no audio data"},
      {"cutheader.wav", riff(fmt16) + "dat", ": no audio data"},
      {"before.wav", riff(chunk("data", u16(1))), ": data before format"},
      {"small-fmt.wav", riff(chunk("fmt ", std::string(14, '\0')) + chunk("data", u16(1))), ": data before format"},
      {"8bit.wav", riff(chunk("fmt ", fmt_body(1, 1, 8000, 8)) + chunk("data", "ab")),
       ": only 16-bit PCM WAV is supported"},
      {"24bit.wav", riff(chunk("fmt ", fmt_body(1, 1, 8000, 24)) + chunk("data", "abc")),
       ": only 16-bit PCM WAV is supported"},
      {"float.wav", riff(chunk("fmt ", fmt_body(3, 1, 8000, 32)) + chunk("data", "abcd")),
       ": only 16-bit PCM WAV is supported"},
      {"ext.wav", riff(chunk("fmt ", fmt_body(0xFFFE, 1, 8000, 16)) + chunk("data", "ab")),
       ": only 16-bit PCM WAV is supported"},
      {"nochan.wav", riff(chunk("fmt ", fmt_body(1, 0, 8000, 16)) + chunk("data", "ab")),
       ": only 16-bit PCM WAV is supported"},
      {"cutfmt.wav", riff(chunk("fmt ", fmt_body(1, 1, 8000, 16).substr(0, 10), 16)),
       ": the format chunk is cut short"},
  };
  for (const auto& c : cases) {
    const fs::path p = put(c.name, c.bytes);
    auto r = read_wav(p);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().to_string(), p.string() + c.message) << c.name;
  }
  auto missing = read_wav(dir_ / "none.wav");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().chain().front(), "reading " + (dir_ / "none.wav").string());
  // The error kind must survive the added context, so a caller can still tell a missing file from
  // a damaged one.
  EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
}

// 16384 / 32768 = 0.5 marks the sample that should be found. Without skipping the pad byte after
// the three-byte chunk, the walk would be one byte off and miss the data. In the last case 0xC000
// is -16384 as a signed value, hence -0.5, and the first format, which alone would be refused, is
// replaced by the second.
TEST_F(WavTest, ChunkWalkAndShortData) {
  const std::string fmt = chunk("fmt ", fmt_body(1, 1, 8000, 16));
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<float> samples;
  } cases[] = {
      // An odd-sized chunk is skipped with its pad byte.
      {"list.wav", riff(fmt + chunk("LIST", "abc") + '\0' + chunk("data", u16(16384))), {0.5f}},
      // More declared than present: what is there; a trailing odd byte is dropped.
      {"long.wav", riff(fmt + chunk("data", u16(16384) + "x", 100)), {0.5f}},
      // The data header ends exactly at the end of the file.
      {"empty.wav", riff(fmt) + "data" + u32(10), {}},
      // A later format chunk wins; chunks after the first data are not read.
      {"refmt.wav", riff(chunk("fmt ", fmt_body(3, 1, 8000, 32)) + fmt + chunk("data", u16(0xC000)) + chunk("data", u16(1))),
       {-0.5f}},
  };
  for (const auto& c : cases) {
    auto r = read_wav(put(c.name, c.bytes));
    ASSERT_TRUE(r) << c.name << ": " << r.error().to_string();
    EXPECT_EQ(r->samples, c.samples) << c.name;
  }
}

TEST_F(WavTest, MonoAtRateAveragesFramesAndResamples) {
  // Stereo at 48000 read as mono at 24000: pairs averaged, half the frames.
  std::string data;
  // Frame f holds f * 1000 and f * 3000, so its average is f * 2000 and each expected value shows
  // which frame it came from.
  for (int f = 0; f < 5; ++f) data += u16(static_cast<std::uint16_t>(f * 1000)) + u16(static_cast<std::uint16_t>(f * 3000));
  const fs::path p = put("stereo.wav", riff(chunk("fmt ", fmt_body(1, 2, 48000, 16)) + chunk("data", data)));
  auto mono = read_wav_mono(p, 24000);
  ASSERT_TRUE(mono);
  ASSERT_EQ(mono->size(), 3u);  // 5 frames / 2 = 2.5, rounded away from zero
  EXPECT_FLOAT_EQ((*mono)[0], 0.0f);
  EXPECT_FLOAT_EQ((*mono)[1], 4000.0f / 32768.0f);  // frame 2: (2000 + 6000) / 2
  EXPECT_FLOAT_EQ((*mono)[2], 8000.0f / 32768.0f);  // frame 4
  auto same = read_wav_mono(p, 48000);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->size(), 5u);

  // Trailing samples that do not fill a frame are dropped.
  const float three[] = {1, 2, 3};
  // The first two samples form a frame with the average 1.5; the third has no partner.
  EXPECT_EQ(mono_at_rate(three, 2, 8000, 8000), (std::vector<float>{1.5f}));
  // Rates of 0 in a file give no signal instead of an endless one.
  EXPECT_TRUE(mono_at_rate(three, 1, 0, 48000).empty());
}

// The second argument is the step through the source per output sample. With 0.5 the positions are
// 0, 0.5, 1, 1.5, 2 and 2.5, and the last lies past the end, so it repeats 20. An empty source
// gives silence of the requested length.
TEST(WavSignal, ResampleLinearInterpolatesAndHoldsTheLastSample) {
  const float src[] = {0, 10, 20};
  EXPECT_EQ(resample_linear(src, 0.5, 6), (std::vector<float>{0, 5, 10, 15, 20, 20}));
  EXPECT_EQ(resample_linear(src, 2, 3), (std::vector<float>{0, 20, 20}));
  EXPECT_EQ(resample_linear({}, 1, 2), (std::vector<float>{0, 0}));
}

// The buffer is stereo and the signal mono, so each signal sample is added to both channels.
// Frames 10 and 11 overlap, which are signal samples 3 and 4: 1 + 3 * 0.5 = 2.5 and 1 + 4 * 0.5 =
// 3. The signal's first two samples lie before the buffer and are skipped.
TEST(WavSignal, MixIntoAddsOnlyTheOverlap) {
  std::vector<float> buffer(8, 1.0f);  // frames 10..13
  const float signal[] = {1, 2, 3, 4};  // frames 8..11
  mix_into(buffer, 10, signal, 8, 0.5f);
  EXPECT_EQ(buffer, (std::vector<float>{2.5f, 2.5f, 3, 3, 1, 1, 1, 1}));
  mix_into(buffer, 10, signal, 100, 1.0f);  // no overlap
  EXPECT_EQ(buffer[6], 1.0f);
}

}  // namespace
}  // namespace palvoro::narration
