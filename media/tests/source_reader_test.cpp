// Reading outside files: probing, pictures (size, colour, rotation) and
// sound, on files that `ffmpeg` makes for each test; the track-header
// rotation on hand-made boxes; and damaged or hostile files, which must give
// errors, never crashes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/testing/testing.h"
#include "media/src/source_reader.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

// The command runs through the shell, so a missing program gives a non-zero status like any other
// failure.
bool have_ffmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

// Base for the tests that need generated media. The tests on hand-made boxes do not use it, so
// they run without ffmpeg too.
class SourceFiles : public test::TempDirTest {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running at all.
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed; it makes the test files";
  }

  // Runs ffmpeg with `args`, writing `name` in the test folder.
  fs::path make(const std::string& name, const std::string& args) {
    const fs::path out = dir() / name;
    // `args` is pasted in as it stands, so a path inside it needs its own quotes; only the output
    // path is quoted here.
    const std::string cmd = "ffmpeg -v error -y " + args + " '" + out.string() + "'";
    // A failed command marks the test as failed but does not stop it, so the returned path may not
    // exist.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return out;
  }

};

// next_frame has three outcomes: an error, a success holding a picture, and a success holding
// nothing, which is the end. Both others than a picture stop the loop, and the error also fails
// the test. The guard bounds a reader that would go on for ever.
std::vector<DecodedPicture> read_all(VideoReader& r) {
  std::vector<DecodedPicture> out;
  for (int guard = 0; guard < 10000; ++guard) {
    auto p = r.next_frame();
    // The message is built only when the check fails, so error() is not called on a good result.
    EXPECT_TRUE(p) << p.error().to_string();
    if (!p || !*p) break;
    out.push_back(std::move(**p));
  }
  return out;
}

// The BGRA pixel at (x, y).
std::array<int, 4> pixel(const DecodedPicture& p, uint32_t x, uint32_t y) {
  // Rows are packed without padding: (40, 30) in a picture 96 wide is byte (30 × 96 + 40) × 4 =
  // 11680. Widening `y` first keeps the product in size_t. The point must lie inside the picture,
  // as nothing checks it here.
  const uint8_t* q = p.bgra.data() + (size_t{y} * p.width + x) * 4;
  return {q[0], q[1], q[2], q[3]};
}

TEST_F(SourceFiles, ProbeTellsWhatAFileHolds) {
  const auto av = make("av.mp4",
                       "-f lavfi -i testsrc=s=320x240:r=25:d=2 -f lavfi -i sine=f=440:d=2 "
                       "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
  const auto two = make("two.mkv",
                        "-f lavfi -i testsrc=s=160x120:r=30:d=1 -f lavfi -i sine=d=1 -f lavfi -i sine=f=880:d=1 "
                        "-map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -c:a aac");
  const auto silent = make("silent.mp4", "-f lavfi -i testsrc=s=64x48:r=10:d=1 -c:v libx264 -preset ultrafast");
  struct Case {
    fs::path path;
    uint32_t w, h;
    double fps, duration;
    // Stream numbers within the file, not a count: the picture is stream 0, so sound starts at 1.
    std::vector<uint32_t> audio;
  };
  const Case cases[] = {
      {av, 320, 240, 25, 2, {1}},
      {two, 160, 120, 30, 1, {1, 2}},
      {silent, 64, 48, 10, 1, {}},
  };
  for (const auto& c : cases) {
    auto info = reader::probe(c.path);
    ASSERT_TRUE(info) << info.error().to_string();
    EXPECT_EQ(info->width, c.w) << c.path;
    EXPECT_EQ(info->height, c.h);
    EXPECT_NEAR(info->frame_rate, c.fps, 0.01);
    EXPECT_NEAR(info->duration, c.duration, 0.1);
    EXPECT_EQ(info->rotation, 0u);
    EXPECT_EQ(info->audio_streams, c.audio);
  }
}

TEST_F(SourceFiles, FilesThatCannotBeReadSaySo) {
  const auto sound = make("sound.m4a", "-f lavfi -i sine=d=0.5 -c:a aac");
  const auto junk = dir() / "junk.mp4";
  std::ofstream(junk) << "this is not a video file at all";
  const auto missing = dir() / "missing.mp4";
  struct Case {
    fs::path path;
    std::string starts;
  };
  // The sound file opens and fails only for want of a picture, so its wording differs from the two
  // that cannot be opened. Each text stops where the library's own message begins.
  const Case cases[] = {
      {missing, missing.string() + " can't be read: opening the file failed: "},
      {junk, junk.string() + " can't be read: opening the file failed: "},
      {sound, sound.string() + " has no video track: reading the video track failed: "},
  };
  for (const auto& c : cases) {
    auto info = reader::probe(c.path);
    ASSERT_FALSE(info) << c.path;
    EXPECT_EQ(info.error().to_string().rfind(c.starts, 0), 0u) << info.error().to_string();
    auto video = VideoReader::open(c.path);
    ASSERT_FALSE(video);
    // Both ways in must report the same text, so a caller may probe first or open directly.
    EXPECT_EQ(video.error().to_string(), info.error().to_string());
  }
}

TEST_F(SourceFiles, PicturesComeInOrderWithTheirTimes) {
  const auto path = make("red.mp4", "-f lavfi -i color=c=red:s=96x64:r=25:d=1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
  auto r = VideoReader::open(path);
  ASSERT_TRUE(r) << r.error().to_string();
  const auto pictures = read_all(*r);
  ASSERT_EQ(pictures.size(), 25u);
  for (size_t i = 0; i < pictures.size(); ++i) {
    // 25 pictures a second are 0.04 s apart, which puts the last one, index 24, at 0.96 s.
    EXPECT_NEAR(pictures[i].time, i * 0.04, 1e-3);
    ASSERT_EQ(pictures[i].width, 96u);
    ASSERT_EQ(pictures[i].height, 64u);
    ASSERT_EQ(pictures[i].bgra.size(), 96u * 64 * 4);
  }
  const auto px = pixel(pictures[0], 40, 30);
  // Exact values cannot be expected after the trip through YUV and lossy coding, hence the
  // margins.
  EXPECT_LE(px[0], 8);   // blue
  EXPECT_LE(px[1], 8);   // green
  EXPECT_GE(px[2], 245); // red
  EXPECT_EQ(px[3], 255);
  // The end stays the end.
  auto after = r->next_frame();
  ASSERT_TRUE(after);
  EXPECT_FALSE(*after);
}

TEST_F(SourceFiles, RotatedVideoIsTurnedUpright) {
  // Left half red, right half blue, stored 64 × 32.
  const auto plain = make("plain.mp4",
                          "-f lavfi -i color=c=red:s=32x32:d=0.2 -f lavfi -i color=c=blue:s=32x32:d=0.2 "
                          "-filter_complex hstack -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
  // `w` and `h` are the size after turning, so the quarter turns swap 64 × 32 into 32 × 64.
  struct Case {
    const char* tag;
    uint32_t rotation;
    uint32_t w, h;
    bool red_first;  // red at the top left of the upright picture, else blue
  };
  // The tag is the muxer's own word; the stored matrix is what counts.
  const Case cases[] = {
      {"270", 90, 32, 64, true},    // clockwise: the left column becomes the top row
      {"180", 180, 64, 32, false},  // half a turn: red on the right
      {"90", 270, 32, 64, false},   // counter-clockwise: the left column becomes the bottom row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    // The stream is copied, not encoded again: the stored pictures stay the same and only the
    // rotation in the header differs.
    const auto path = make(std::string("rot") + c.tag + ".mp4",
                           "-i '" + plain.string() + "' -c copy -metadata:s:v:0 rotate=" + c.tag);
    // The angle is checked in the box parser, in the probe and in the decoded pixels, so a sign
    // mistake in one of them shows up.
    EXPECT_EQ(reader::mp4_rotation(path), c.rotation);
    auto info = reader::probe(path);
    ASSERT_TRUE(info) << info.error().to_string();
    EXPECT_EQ(info->rotation, c.rotation);
    EXPECT_EQ(info->width, c.w);
    EXPECT_EQ(info->height, c.h);
    auto r = VideoReader::open(path);
    ASSERT_TRUE(r) << r.error().to_string();
    auto p = r->next_frame();
    ASSERT_TRUE(p && *p);
    const auto& pic = **p;
    ASSERT_EQ(pic.width, c.w);
    ASSERT_EQ(pic.height, c.h);
    // Opposite corners are enough to tell the turns apart: a turn by 90 puts red on top, one by
    // 270 puts it at the bottom. The points lie two pixels in from the corners, away from the
    // picture's edge.
    const auto top_left = pixel(pic, 2, 2);
    const auto bottom_right = pixel(pic, pic.width - 3, pic.height - 3);
    // Pixels are in BGRA order, so index 2 is red and index 0 is blue.
    auto red = [](const std::array<int, 4>& px) { return px[2] > 200 && px[0] < 60; };
    auto blue = [](const std::array<int, 4>& px) { return px[0] > 200 && px[2] < 60; };
    if (c.red_first) {
      EXPECT_TRUE(red(top_left) && blue(bottom_right));
    } else {
      EXPECT_TRUE(blue(top_left) && red(bottom_right));
    }
  }
}

TEST_F(SourceFiles, ColourMatrixAndRangeFollowTheStream) {
  struct Case {
    const char* name;
    std::string args;
    // The weight of red in luma, which tells the matrices apart: 0.2126 is BT.709 and 0.299 is
    // BT.601.
    float kr;
    bool full;
    uint32_t w, h;
  };
  // Without a tag the size decides: 1280 × 720 gets BT.709 and 640 × 480 gets BT.601. The tagged
  // file is 640 × 480 as well but gets BT.709, so a tag outranks the size.
  const std::vector<Case> cases = {
      {"hd.mp4", "-f lavfi -i color=c=gray:s=1280x720:d=0.04 -c:v libx264 -preset ultrafast -pix_fmt yuv420p", 0.2126f, false, 1280, 720},
      {"sd.mp4", "-f lavfi -i color=c=gray:s=640x480:d=0.04 -c:v libx264 -preset ultrafast -pix_fmt yuv420p", 0.299f, false, 640, 480},
      {"tagged.mp4",
       "-f lavfi -i color=c=gray:s=640x480:d=0.04 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -colorspace bt709 "
       "-color_primaries bt709 -color_trc bt709",
       0.2126f, false, 640, 480},
      {"full.mp4", "-f lavfi -i color=c=gray:s=160x120:d=0.04 -c:v libx264 -preset ultrafast -pix_fmt yuvj420p", 0.299f, true, 160, 120},
      // An odd picture: shown at the even size below it.
      {"odd.mp4", "-f lavfi -i color=c=gray:s=161x121:d=0.04 -c:v libx264 -preset ultrafast -pix_fmt yuv444p", 0.299f, false, 160, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = VideoReader::open(make(c.name, c.args));
    ASSERT_TRUE(r) << r.error().to_string();
    auto p = r->next_frame();
    // An empty success has no error to print, so the message tells the end apart from a failure.
    ASSERT_TRUE(p && *p) << (p ? "end" : p.error().to_string());
    EXPECT_FLOAT_EQ(r->kr(), c.kr);
    EXPECT_EQ(r->full_range(), c.full);
    EXPECT_EQ((*p)->width, c.w);
    EXPECT_EQ((*p)->height, c.h);
    // The bottom right corner would show a conversion that stops short of the last row or column.
    const auto px = pixel(**p, c.w - 1, c.h - 1);
    EXPECT_NEAR(px[1], 128, 8);  // mid grey up to the last pixel
  }
}

TEST_F(SourceFiles, SoundComesConvertedToTheAskedFormat) {
  const auto path = make("tone.mp4",
                         "-f lavfi -i color=c=black:s=64x48:d=1 -f lavfi -i sine=f=1000:sample_rate=44100:d=1 "
                         "-ac 1 -c:v libx264 -preset ultrafast -c:a aac -shortest");
  auto info = reader::probe(path);
  ASSERT_TRUE(info);
  ASSERT_EQ(info->audio_streams.size(), 1u);
  struct Case {
    uint32_t ask_rate, ask_channels, rate, channels;
  };
  // A format that is refused does not fail the open: the sound then comes as 44100 Hz mono.
  // Callers have to ask the reader for its rate and channels and not assume the ones they wanted.
  const Case cases[] = {
      {48000, 2, 48000, 2},  // converted
      {4000, 2, 44100, 1},   // refused: the stream's own rate and channels
  };
  for (const auto& c : cases) {
    auto a = AudioReader::open(path, info->audio_streams[0], c.ask_rate, c.ask_channels);
    ASSERT_TRUE(a) << a.error().to_string();
    EXPECT_EQ(a->sample_rate(), c.rate);
    EXPECT_EQ(a->channels(), c.channels);
    size_t samples = 0;
    // Starts below zero so that a first chunk at time 0 passes; after that, chunk times may repeat
    // but not go back.
    double last = -1;
    double peak = 0;
    for (;;) {
      auto chunk = a->next_chunk();
      ASSERT_TRUE(chunk) << chunk.error().to_string();
      if (!*chunk) break;
      EXPECT_GE((*chunk)->time, last);
      last = (*chunk)->time;
      samples += (*chunk)->samples.size();
      for (float v : (*chunk)->samples) peak = std::max(peak, std::fabs(static_cast<double>(v)));
    }
    // The count covers the values of all channels, so one second of 48000 Hz stereo is 96000
    // values and must be divided by both numbers.
    EXPECT_NEAR(static_cast<double>(samples) / c.channels / c.rate, 1.0, 0.05);
    // Silence of the right length would pass the check above.
    EXPECT_GT(peak, 0.05);
  }
  // A stream number that is not there.
  EXPECT_FALSE(AudioReader::open(path, 7, 48000, 2));
}

// ---------------------------------------------------------------------------
// Track-header rotation on hand-made boxes

std::vector<uint8_t> box(const std::string& type, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out;
  // The size counts the 8 bytes of size and type as well, so a 24-byte payload makes a box of 32.
  // It is written with the highest byte first.
  const uint32_t size = static_cast<uint32_t>(payload.size() + 8);
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Overwrites four bytes in place, highest first, and does not grow the vector, so `at` + 4 must
// not pass its end. The tests use it to falsify the size of a finished box.
void put32(std::vector<uint8_t>& v, size_t at, int32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(x) >> (24 - 8 * i));
}
// Only the first two matrix entries are filled, the cosine and sine as 16.16 fixed point: 90
// degrees gives 0 and 65536, 180 gives -65536 and 0. In version 1 the matrix starts 12 bytes
// later, because three time fields take 8 bytes instead of 4.
std::vector<uint8_t> tkhd(double degrees, uint8_t version = 0) {
  std::vector<uint8_t> p(version == 1 ? 92 : 80, 0);
  p[0] = version;
  const size_t at = version == 1 ? 52 : 40;
  put32(p, at, static_cast<int32_t>(std::lround(std::cos(degrees * M_PI / 180) * 65536)));
  put32(p, at + 4, static_cast<int32_t>(std::lround(std::sin(degrees * M_PI / 180) * 65536)));
  return box("tkhd", p);
}
// The handler type follows the version word and one reserved word, hence offset 8. It must be four
// characters.
std::vector<uint8_t> hdlr(const std::string& handler) {
  std::vector<uint8_t> p(24, 0);
  std::copy(handler.begin(), handler.end(), p.begin() + 8);
  return box("hdlr", p);
}
// The track header precedes the handler, so a parser meets the matrix before it knows whether the
// track is video.
std::vector<uint8_t> trak(const std::string& handler, std::vector<uint8_t> header) {
  return box("trak", cat({header, box("mdia", hdlr(handler))}));
}

TEST(TrackHeaderRotation, ReadsTheVideoTracksMatrix) {
  const auto ftyp = box("ftyp", {'i', 's', 'o', 'm', 0, 0, 0, 1});
  std::vector<uint8_t> big_moov = box("moov", {});
  // Claims 256 MiB and one byte while holding nothing but its header.
  put32(big_moov, 0, 0x10000001);
  // A size of 1 means the real size is in the 64-bit field after the type: here 20, a 16-byte
  // header and four bytes of data.
  std::vector<uint8_t> large_mdat = {0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0, 0, 0, 0, 0, 20, 1, 2, 3, 4};
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::optional<uint32_t> rotation;
  };
  // Angles go down to the quarter turn below them, not to the nearest: 91 gives 90, but 89 gives
  // 0. No value means that no matrix could be read, which is not the same as 0, an unturned
  // picture. The short header ends at byte 44, after the cosine at 40 but before the sine.
  const std::vector<Case> cases = {
      {"90", cat({ftyp, box("moov", trak("vide", tkhd(90)))}), 90},
      {"180", cat({ftyp, box("moov", trak("vide", tkhd(180)))}), 180},
      {"270 (minus 90)", cat({ftyp, box("moov", trak("vide", tkhd(-90)))}), 270},
      {"a tilted camera: 91 is 90", cat({ftyp, box("moov", trak("vide", tkhd(91)))}), 90},
      {"89 is 0", cat({ftyp, box("moov", trak("vide", tkhd(89)))}), 0},
      {"version 1 header", cat({ftyp, box("moov", trak("vide", tkhd(90, 1)))}), 90},
      {"the sound track comes first", cat({box("moov", cat({trak("soun", tkhd(180)), trak("vide", tkhd(90))}))}), 90},
      {"after a 64-bit box", cat({large_mdat, box("moov", trak("vide", tkhd(180)))}), 180},
      {"no video track", cat({box("moov", trak("soun", tkhd(90)))}), std::nullopt},
      {"no tkhd", cat({box("moov", box("trak", box("mdia", hdlr("vide"))))}), std::nullopt},
      {"a short tkhd", cat({box("moov", trak("vide", box("tkhd", std::vector<uint8_t>(44, 0))))}), std::nullopt},
      {"a moov over 256 MiB", cat({ftyp, big_moov}), std::nullopt},
      {"a moov longer than the file", [&] {
         auto m = box("moov", trak("vide", tkhd(90)));
         put32(m, 0, static_cast<int32_t>(m.size() + 100));
         return cat({ftyp, m});
       }(),
       std::nullopt},
      {"a box smaller than its header", cat({std::vector<uint8_t>{0, 0, 0, 4, 'f', 'r', 'e', 'e'},
                                              box("moov", trak("vide", tkhd(90)))}),
       std::nullopt},
      {"a child larger than its parent", [&] {
         auto t = trak("vide", tkhd(90));
         put32(t, 0, 5000);
         return box("moov", t);
       }(),
       std::nullopt},
      {"empty", {}, std::nullopt},
  };
  const test::TempDir dir("palvoro-tkhd");
  const auto path = dir / "tkhd.mp4";
  for (const auto& c : cases) {
    {
      // The block closes the stream, so the whole file is written before it is read. Truncating
      // removes what a longer case left behind.
      std::ofstream f(path, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(c.file.data()), static_cast<std::streamsize>(c.file.size()));
    }
    EXPECT_EQ(reader::mp4_rotation(path), c.rotation) << c.what;
  }
  fs::remove(path);
  EXPECT_EQ(reader::mp4_rotation(path), std::nullopt);
}


// A small MP4 whose sample tables claim `count` samples: the demuxer sized
// its index by that claim and filled it, 1.9 GB for a 700-byte file.
std::vector<uint8_t> be(uint64_t v, int bytes) {
  std::vector<uint8_t> out;
  // Highest byte first: be(30, 4) gives 0, 0, 0, 30.
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}
// Adds the word that holds the version in its top byte and the flags below; the small values used
// here all mean version 0.
std::vector<uint8_t> full_box(const std::string& type, uint32_t flags, const std::vector<uint8_t>& payload) {
  return box(type, cat({be(flags, 4), payload}));
}
// The defaults agree with each other: two samples of one byte in one chunk, with one time entry
// covering both. Each bad case changes the claims and leaves the data as it is, so the claim
// exceeds what is there.
struct Tables {
  uint32_t sample_size = 1, sizes = 2, times = 2, per_chunk = 2, time_entries = 1;
};
// `after` is placed between the movie box and the media data, which is where the cases put a
// fragment.
std::vector<uint8_t> claiming_mp4(const Tables& t, const std::vector<uint8_t>& after = {}) {
  const auto avcc = box("avcC", {1, 0x42, 0xc0, 0x1e, 0xff, 0xe1, 0, 4, 0x67, 0x42, 0xc0, 0x1e, 1, 0, 4, 0x68, 0xce,
                                 0x3c, 0x80});
  // The fixed part of a video sample entry takes 78 bytes; the decoder configuration follows it as
  // a child box.
  std::vector<uint8_t> entry(78, 0);
  entry[7] = 1;                               // data reference index
  // Two 16-bit fields are written in one go, the width in the upper half and the height in the
  // lower.
  put32(entry, 24, (64 << 16) | 64);          // width, height
  put32(entry, 28, 0x480000);
  put32(entry, 32, 0x480000);
  entry[41] = 1;                              // frame count
  entry[75] = 24;                             // depth
  entry[76] = 0xff, entry[77] = 0xff;         // pre-defined -1
  // One time entry is written whatever `time_entries` claims, and no list of sizes follows `stsz`
  // even when `sample_size` is 0, which means that there should be one.
  const auto stbl = box("stbl", cat({full_box("stsd", 0, cat({be(1, 4), box("avc1", cat({entry, avcc}))})),
                                     full_box("stts", 0, cat({be(t.time_entries, 4), be(t.times, 4), be(1, 4)})),
                                     full_box("stsc", 0, cat({be(1, 4), be(1, 4), be(t.per_chunk, 4), be(1, 4)})),
                                     full_box("stsz", 0, cat({be(t.sample_size, 4), be(t.sizes, 4)})),
                                     full_box("stco", 0, cat({be(1, 4), be(0, 4)}))}));
  const auto minf = box("minf", cat({full_box("vmhd", 1, std::vector<uint8_t>(8, 0)),
                                     box("dinf", full_box("dref", 0, cat({be(1, 4), full_box("url ", 1, {})}))),
                                     stbl}));
  const auto mdia = box("mdia", cat({full_box("mdhd", 0, cat({be(0, 8), be(30, 4), be(t.times, 4), be(0x55c40000, 4)})),
                                     full_box("hdlr", 0, cat({be(0, 4), {'v', 'i', 'd', 'e'}, be(0, 12), {'v', 0}})),
                                     minf}));
  // The identity matrix: 0x10000 is 1.0 in 16.16 fixed point, and the last entry is 1.0 in 2.30.
  std::vector<uint8_t> matrix = cat({be(0x10000, 4), be(0, 12), be(0x10000, 4), be(0, 12), be(0x40000000, 4)});
  const auto tkhd = full_box("tkhd", 3, cat({be(0, 8), be(1, 4), be(0, 4), be(t.times, 4), be(0, 16), matrix,
                                             be(64 << 16, 4), be(64 << 16, 4)}));
  const auto mvhd = full_box("mvhd", 0, cat({be(0, 8), be(30, 4), be(t.times, 4), be(0x10000, 4), be(0x100, 2),
                                             be(0, 10), matrix, be(0, 24), be(2, 4)}));
  return cat({box("ftyp", {'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm'}),
              box("moov", cat({mvhd, box("trak", cat({tkhd, mdia}))})), after, box("mdat", std::vector<uint8_t>(64, 0))});
}

TEST(HostileFiles, TablesClaimingMoreThanTheFileHoldsAreRefusedUpFront) {
  // Writes the sample count and no sample fields. With flags 0 the samples need none; 0x100
  // promises a 4-byte duration each, so 1000 samples would need 4000 bytes that are not there.
  const auto run = [](uint32_t count, uint32_t flags) {
    return box("moof", box("traf", full_box("trun", flags, be(count, 4))));
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::string table;  // the table named in the refusal; empty: not refused for its claims
  };
  // The first case claims 80 million bytes of samples in a file with 64 bytes of media. The second
  // needs a size list of 320 million bytes, and the third over four billion time entries of 8
  // bytes, where one is present. The last two cases guard against refusing honest tables.
  const std::vector<Case> cases = {
      {"80 million samples of one byte", claiming_mp4({.sample_size = 1, .sizes = 80'000'000}), "stsz"},
      {"sample sizes that are not there", claiming_mp4({.sample_size = 0, .sizes = 80'000'000}), "stsz"},
      {"time entries that are not there", claiming_mp4({.time_entries = 0xFFFFFFFFu}), "stts"},
      {"a fragment's run without its samples", claiming_mp4({}, run(0xFFFFFFFFu, 0)), "trun"},
      {"a fragment's run short of its fields", claiming_mp4({}, run(1000, 0x100)), "trun"},
      {"sane tables", claiming_mp4({}), ""},
      {"a sane fragment", claiming_mp4({}, run(2, 0)), ""},
  };
  const test::TempDir dir("palvoro-tables");
  const auto path = dir / "claims.mp4";
  for (const auto& c : cases) {
    {
      std::ofstream f(path, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(c.file.data()), static_cast<std::streamsize>(c.file.size()));
    }
    const std::string probed = test::ok_or_error(reader::probe(path));
    auto video = VideoReader::open(path);
    const std::string opened = video ? "ok" : video.error().to_string();
    // The sane files hold no real pictures, so they may still fail for another reason; what
    // matters is that the tables are not blamed.
    if (c.table.empty()) {
      EXPECT_EQ(probed.find("table claims"), std::string::npos) << c.what << ": " << probed;
      continue;
    }
    const std::string want = path.string() + " can't be read: its '" + c.table + "' table claims ";
    // Both entry points must refuse with the same text, naming the table at fault.
    EXPECT_EQ(probed.substr(0, want.size()), want) << c.what << ": " << probed;
    EXPECT_EQ(opened.substr(0, want.size()), want) << c.what << ": " << opened;
  }
  // A file that cannot be opened at all must not be reported as one with bad tables.
  EXPECT_EQ(test::error_text(reader::probe(path.string() + "-missing")).find("table claims"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Damaged and hostile files

// Opens, probes and reads everything there is; true when nothing crashed.
void read_whatever_there_is(const fs::path& path) {
  (void)reader::mp4_rotation(path);
  auto info = reader::probe(path);
  if (auto v = VideoReader::open(path)) {
    // The cap ends the loop even if damage makes the reader go on without an end.
    for (int i = 0; i < 200; ++i) {
      auto p = v->next_frame();
      if (!p || !*p) break;
      // Errors are accepted throughout, but a picture that does come out must have a buffer
      // matching its stated size. A failure here leaves only this function, not the calling test.
      ASSERT_EQ((*p)->bgra.size(), size_t{(*p)->width} * (*p)->height * 4);
    }
  }
  if (info) {
    // The streams to open come from the probe, so sound is tried only when that succeeded.
    for (uint32_t s : info->audio_streams) {
      if (auto a = AudioReader::open(path, s, 48000, 2)) {
        for (int i = 0; i < 200; ++i) {
          auto c = a->next_chunk();
          if (!c || !*c) break;
        }
      }
    }
  }
}

TEST_F(SourceFiles, DamagedFilesGiveErrorsNotCrashes) {
  const auto good = make("good.mp4",
                         "-f lavfi -i testsrc=s=128x96:r=25:d=1 -f lavfi -i sine=d=1 -c:v libx264 -preset ultrafast -g 10 -c:a aac "
                         "-shortest -movflags +frag_keyframe+empty_moov");
  std::ifstream in(good, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The cases cut and overwrite at fixed distances, which need a file longer than they reach.
  ASSERT_GT(bytes.size(), 2000u);
  struct Case {
    const char* what;
    // Takes the bytes by value, so each case damages a fresh copy of the good file.
    std::function<std::vector<uint8_t>(std::vector<uint8_t>)> damage;
  };
  // The flips start at byte 0, so they hit the size of the first box as well as the data further
  // on. The zeros cover the stretch from a third of the file to its half.
  const std::vector<Case> cases = {
      {"cut after the header", [](auto b) { b.resize(40); return b; }},
      {"cut in the middle", [](auto b) { b.resize(b.size() / 2); return b; }},
      {"cut before the end", [](auto b) { b.resize(b.size() - 100); return b; }},
      {"a box claiming more than the file", [](auto b) { put32(b, 0, 0x7FFFFFF0); return b; }},
      {"every 97th byte flipped", [](auto b) { for (size_t i = 0; i < b.size(); i += 97) b[i] ^= 0xFF; return b; }},
      {"zeros in the middle", [](auto b) { std::fill(b.begin() + b.size() / 3, b.begin() + b.size() / 2, 0); return b; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = dir() / "damaged.mp4";
    const auto damaged = c.damage(bytes);
    {
      std::ofstream f(path, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
    }
    read_whatever_there_is(path);
  }
}

// The reverse of put32; four bytes must be present from `at` on.
uint32_t get32(const std::vector<uint8_t>& v, size_t at) {
  return (uint32_t{v[at]} << 24) | (uint32_t{v[at + 1]} << 16) | (uint32_t{v[at + 2]} << 8) | uint32_t{v[at + 3]};
}

// Where the box of `type` that comes first after `from` starts, or the size.
size_t find_box(const std::vector<uint8_t>& v, const std::string& type, size_t from = 0) {
  // Looks for the four letters anywhere and does not follow the box structure, so media data could
  // match by chance; searching a file with its movie box first, from a known place, keeps the hit
  // in the headers. The size field precedes the type, hence the 4 taken off.
  for (size_t i = from + 4; i + 4 <= v.size(); ++i) {
    if (std::equal(type.begin(), type.end(), v.begin() + static_cast<std::ptrdiff_t>(i))) return i - 4;
  }
  return v.size();
}

TEST_F(SourceFiles, FilesCutShortEndWithAnErrorNotAnEarlyEnd) {
  // 60 pictures and 2 s of sound, with the movie box first, and the same as
  // fragments.
  const std::string av =
      "-f lavfi -i testsrc=s=128x96:r=30:d=2 -f lavfi -i sine=d=2 -c:v libx264 -preset ultrafast -g 10 "
      "-c:a aac -shortest ";
  std::ifstream in1(make("whole.mp4", av + "-movflags +faststart"), std::ios::binary);
  const std::vector<uint8_t> whole((std::istreambuf_iterator<char>(in1)), std::istreambuf_iterator<char>());
  std::ifstream in2(make("frag.mp4", av + "-movflags +frag_keyframe+empty_moov"), std::ios::binary);
  const std::vector<uint8_t> frag((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>());
  const size_t moov = find_box(whole, "moov");
  ASSERT_LT(moov, whole.size());
  const size_t moov_end = moov + get32(whole, moov);
  // The handler type marks the sound track, and its sample tables come after it. If either search
  // fails the result is the file size, which the next check catches.
  const size_t sound_tables = find_box(whole, "stbl", find_box(whole, "soun"));
  ASSERT_LT(sound_tables, moov_end);
  const size_t sound_tables_end = sound_tables + get32(whole, sound_tables);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool cut;
    double duration;  // what the file's header says, 0 when it says nothing
  };
  auto first = [](const std::vector<uint8_t>& v, size_t n) { return std::vector<uint8_t>(v.begin(), v.begin() + n); };
  // The cut inside the sound tables leaves the picture's tables whole but no media data at all;
  // the others lose only media. The fragmented file gives no duration in its header, so 0 turns
  // that check off.
  const Case cases[] = {
      {"whole", whole, false, 2.0},
      {"whole, fragmented", frag, false, 0},
      {"cut in the middle of the media data", first(whole, moov_end + (whole.size() - moov_end) / 2), true, 2.0},
      {"cut inside the sound track's sample tables", first(whole, sound_tables_end - 10), true, 2.0},
      {"cut 100 bytes after the movie box", first(whole, moov_end + 100), true, 2.0},
      {"fragmented, cut in the middle", first(frag, frag.size() / 2), true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = dir() / "cut.mp4";
    {
      std::ofstream f(path, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    }
    // Such a file still opens and says how long it should be.
    auto info = reader::probe(path);
    ASSERT_TRUE(info) << info.error().to_string();
    if (c.duration > 0) {
      EXPECT_NEAR(info->duration, c.duration, 0.1);
    }
    ASSERT_EQ(info->audio_streams.size(), 1u);
    // A cut file must name the time at which it breaks off, which follows this text.
    const std::string expected = path.string() + " ends early at ";

    auto v = VideoReader::open(path);
    ASSERT_TRUE(v) << v.error().to_string();
    size_t pictures = 0;
    std::string video_error;
    // An error and a plain end are kept apart: only an error fills the string, so a cut file that
    // just seemed to end would leave it empty and fail below.
    for (int guard = 0; guard < 1000; ++guard) {
      auto p = v->next_frame();
      if (!p) {
        video_error = p.error().to_string();
        break;
      }
      if (!*p) break;
      ++pictures;
    }
    auto a = AudioReader::open(path, info->audio_streams[0], 48000, 2);
    ASSERT_TRUE(a) << a.error().to_string();
    double sound = 0;
    std::string audio_error;
    for (int guard = 0; guard < 10000; ++guard) {
      auto chunk = a->next_chunk();
      if (!chunk) {
        audio_error = chunk.error().to_string();
        break;
      }
      if (!*chunk) break;
      // Two channels at 48000 Hz make 96000 values a second.
      sound += static_cast<double>((*chunk)->samples.size()) / 2 / 48000;
    }
    if (!c.cut) {
      EXPECT_EQ(video_error, "");
      EXPECT_EQ(audio_error, "");
      EXPECT_EQ(pictures, 60u);
      EXPECT_NEAR(sound, 2.0, 0.05);
      continue;
    }
    EXPECT_LT(pictures, 60u);
    EXPECT_EQ(video_error.rfind(expected, 0), 0u) << video_error;
    EXPECT_EQ(audio_error.rfind(expected, 0), 0u) << audio_error;
    // The break is where the pictures stop, and the end stays an error.
    if (!video_error.empty()) {
      // stod reads the number straight after the prefix and ignores the rest. The check around it
      // keeps substr from starting beyond an empty string, which would throw.
      const double at = std::stod(video_error.substr(expected.size()));
      // At 30 pictures a second, 24 pictures read would put the break near 0.8 s.
      EXPECT_NEAR(at, pictures / 30.0, 0.1) << video_error;
    }
  }
}

TEST_F(SourceFiles, AbsurdPictureSizesAreRefusedNotAllocated) {
  // A raw stream whose header claims 16000 × 16000 pictures.
  const auto path = dir() / "huge.y4m";
  {
    std::ofstream f(path, std::ios::binary);
    f << "YUV4MPEG2 W16000 H16000 F25:1 Ip A1:1 C420jpeg\nFRAME\n";
    // One such picture needs 384 million bytes in this format; 4096 are supplied.
    f << std::string(4096, '\x80');
  }
  auto info = reader::probe(path);
  // The probe may succeed or fail, but if it succeeds it has to report the claimed width. Opening
  // for reading must be refused either way.
  if (info) {
    EXPECT_EQ(info->width, 16000u);
  }
  auto v = VideoReader::open(path);
  ASSERT_FALSE(v);
  EXPECT_NE(v.error().to_string().find("larger than this system decodes"), std::string::npos)
      << v.error().to_string();
}

}  // namespace
}  // namespace palvoro
