// Import of outside video files made by ffmpeg in several containers: the
// recording folder they become, their sound placed and fitted to the
// picture, the refusals and cancellation, and adding one as a new take.

#include "compositor/src/import/video_import.h"

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "recording-format/src/folder.h"

namespace palvoro::import {
namespace {

namespace fs = std::filesystem;

// Gives back what the command prints to standard output. Standard error is only included when the
// command itself redirects it, as make() does with 2>&1.
std::string run(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // A non-zero exit status adds a line to the text, so a caller that compares the whole output
    // also notices a command that failed without printing.
    if (::pclose(p) != 0) out += "\n(failed)";
  }
  return out;
}

// Without ffmpeg the echo is skipped and the shell exits with an error, so the text is
// "\n(failed)" and the comparison is false.
bool have_ffmpeg() { return run("command -v ffmpeg >/dev/null 2>&1 && echo yes") == "yes\n"; }

// Reads a sound chunk as raw 32-bit floats in the machine's own byte order, left and right
// alternating. Frame n therefore starts at index 2 * n.
std::vector<float> read_floats(const fs::path& path) {
  const std::string bytes = test::read_text(path);
  std::vector<float> v(bytes.size() / 4);
  std::memcpy(v.data(), bytes.data(), v.size() * 4);
  return v;
}

// Adds up the chunk files from number 0 to the first one missing, so a chunk after a gap would not
// be counted.
std::uint64_t chunk_frames(const fs::path& folder) {
  std::uint64_t frames = 0;
  for (std::uint64_t i = 0; fs::exists(folder / audio_chunk_file_name(i)); ++i) {
    // A frame takes 8 bytes: two sides of one 4-byte float.
    frames += fs::file_size(folder / audio_chunk_file_name(i)) / 8;
  }
  return frames;
}

class VideoImport : public test::TempDirTest {
 protected:
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running, so the tests below can call
    // make() without checking for ffmpeg again.
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed: no test files can be made";
  }
  // Makes a file with ffmpeg from lavfi inputs and output options.
  fs::path make(const std::string& name, const std::string& args) {
    const fs::path out = path(name);
    // With -v error ffmpeg prints nothing unless something goes wrong, so empty output means the
    // file was made. The single quotes keep a path with spaces in one piece.
    const std::string err = run("ffmpeg -v error -y " + args + " '" + out.string() + "' 2>&1");
    EXPECT_EQ(err, "") << args;
    return out;
  }
  Result<std::optional<ImportedVideo>> import(const fs::path& source, const fs::path& dest,
                                              const Progress& progress = {}, CancelFlag cancel = {}) {
    return import_video(source, dest, progress, cancel);
  }
};

// Follows one import from the returned summary to the metadata and then to the files on disk,
// which must all agree. The sound streams differ in rate and channel count, so conversion, choice
// of streams and fitting are all exercised.
TEST_F(VideoImport, MatroskaWithThreeSoundStreamsOfOddSize) {
  // 321 x 241 at 30 fps for 1 s; a mono stream at 44.1 kHz, a 6-channel one
  // and a third stereo stream that is left out.
  const auto source = make("three.mkv",
                           "-f lavfi -i testsrc=size=321x241:rate=30:duration=1 "
                           "-f lavfi -i aevalsrc=0.3:s=44100:d=1 "
                           "-f lavfi -i 'aevalsrc=0.5|-0.25|0.1|0.1|0.1|0.1:s=48000:d=1' "
                           "-f lavfi -i 'aevalsrc=0.1|0.1:s=48000:d=1' "
                           "-map 0 -map 1 -map 2 -map 3 -c:v ffv1 -pix_fmt yuv444p -c:a pcm_s16le");
  std::vector<std::pair<double, double>> seen;
  auto done = import(source, path("rec"), [&](double a, double b) { seen.emplace_back(a, b); });
  PV_ASSERT_OK(done);
  ASSERT_TRUE(*done);
  const ImportedVideo& v = **done;
  // 321 x 241 loses its odd column and row, which leaves even sides.
  EXPECT_EQ(v.width, 320u);
  EXPECT_EQ(v.height, 240u);
  EXPECT_EQ(v.fps, 30u);
  EXPECT_FALSE(v.hevc);
  EXPECT_EQ(v.frames, 30u);
  EXPECT_NEAR(v.duration_secs, 1.0, 0.002);  // the container keeps times in ms
  EXPECT_EQ(v.audio_tracks, 2u);
  ASSERT_FALSE(seen.empty());
  // The last report must have its two numbers equal, which a progress bar needs to end full.
  EXPECT_EQ(seen.back().first, seen.back().second);

  auto meta = Metadata::read(path("rec"));
  PV_ASSERT_OK(meta);
  EXPECT_EQ(meta->recorder, "compositor import 0.3.3");
  EXPECT_EQ(meta->fps, 30u);
  EXPECT_EQ(meta->codec, VideoCodec::H264);
  ASSERT_EQ(meta->sessions.size(), 1u);
  const Session& s = meta->sessions[0];
  EXPECT_EQ(s.dir, "session-0");
  EXPECT_TRUE(s.finalized);
  EXPECT_EQ(s.video_width, 320u);
  EXPECT_EQ(s.frame_count, 30u);
  EXPECT_GE(s.segment_count, 1u);
  // The session's length is checked against the measured length, not against 1000 ms, because the
  // container's rounding may move it a little.
  EXPECT_NEAR(s.duration_ms(), v.duration_secs * 1000, 1e-6);
  EXPECT_TRUE(fs::exists(path("rec/session-0") / kInitSegmentFile));
  EXPECT_TRUE(fs::exists(path("rec/session-0") / video_segment_file_name(0)));
  ASSERT_EQ(s.audio_tracks.size(), 2u);
  EXPECT_EQ(s.audio_tracks[0].dir, "session-0/audio-mic");
  EXPECT_EQ(s.audio_tracks[1].dir, "session-0/audio-system");
  EXPECT_EQ(s.audio_tracks[1].kind, AudioKind::System);
  // One second gives about 48000 frames. It is worked out from the reported length, so a length of
  // 1.001 s would ask for 48048.
  const auto fitted = static_cast<std::uint64_t>(std::llround(v.duration_secs * 48000));
  for (const auto& t : s.audio_tracks) {
    EXPECT_EQ(t.sample_rate, 48000u);
    EXPECT_EQ(t.channels, 2u);
    EXPECT_EQ(t.frames, fitted);  // fitted to the picture's length
    // The frame count in the metadata must match what the chunk files really hold.
    EXPECT_EQ(chunk_frames(path("rec") / t.dir), fitted);
  }
  // The mono stream (brought from 44.1 to 48 kHz) sounds the same on both
  // sides, steady in the middle.
  const auto mic = read_floats(path("rec/session-0/audio-mic") / audio_chunk_file_name(0));
  // 48000 frames of two sides make 96000 floats, all in the first chunk.
  ASSERT_EQ(mic.size(), 96000u);
  // Index 2 * 24000 is the left side half a second in, well away from both ends, where the rate
  // conversion may not have settled.
  EXPECT_GT(mic[2 * 24000], 0.1f);
  EXPECT_EQ(mic[2 * 24000], mic[2 * 24000 + 1]);
  EXPECT_NEAR(mic[2 * 24000], mic[2 * 30000], 1e-4);
  // The third sound stream must not turn up as a track of its own.
  EXPECT_FALSE(fs::exists(path("rec/session-0/audio-device")));
}

TEST_F(VideoImport, WebmAndMovIntoAnEmptyFolder) {
  const auto webm = make("clip.webm",
                         "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i sine=f=440:r=48000:d=1 "
                         "-c:v libvpx -deadline realtime -c:a libopus");
  // A destination that exists is accepted as long as it is empty.
  fs::create_directories(path("empty"));
  auto a = import(webm, path("empty"));
  PV_ASSERT_OK(a);
  ASSERT_TRUE(*a);
  EXPECT_EQ((*a)->fps, 25u);
  EXPECT_EQ((*a)->width, 160u);
  EXPECT_EQ((*a)->audio_tracks, 1u);
  auto meta = Metadata::read(path("empty"));
  PV_ASSERT_OK(meta);
  // The sound length is compared with the picture's measured length, since the encoded streams
  // need not last exactly one second.
  EXPECT_EQ(meta->sessions[0].audio_tracks[0].frames,
            static_cast<std::uint64_t>(std::llround((*a)->duration_secs * 48000)));

  // 29.97 fps encodes at 30; no sound gives no tracks.
  const auto mov = make("clip.mov",
                        "-f lavfi -i testsrc=size=320x240:rate=30000/1001:duration=1 -c:v libx264 -preset ultrafast "
                        "-pix_fmt yuv420p");
  auto b = import(mov, path("mov"));
  PV_ASSERT_OK(b);
  ASSERT_TRUE(*b);
  EXPECT_EQ((*b)->fps, 30u);
  EXPECT_EQ((*b)->audio_tracks, 0u);
  EXPECT_FALSE(fs::exists(path("mov/session-0/audio-mic")));
}

// Every refusal must name its reason and leave the disk as it was: no new folder, and no change to
// one that was there before.
TEST_F(VideoImport, RefusalsAndFailuresLeaveNothing) {
  test::write_text(path("notes.txt"), "this is not a video");
  const auto wav = make("tone.wav", "-f lavfi -i sine=f=440:r=48000:d=0.2");
  test::write_text(path("full/x"), "x");
  fs::create_directories(path("kept"));
  struct Case {
    const char* name;
    fs::path source;
    fs::path dest;
    std::string want;  // a part of the error
  };
  // The sound-only file is also used for the full destination, where the error must be about the
  // folder. The destination is therefore refused before the lack of a picture is reported.
  const Case cases[] = {
      {"a text file", path("notes.txt"), path("a"), path("notes.txt").string()},
      {"sound only", wav, path("b"), "has no video track"},
      {"a folder", dir(), path("c"), dir().string() + " is not a file"},
      {"missing", path("nope.mp4"), path("d"), " is not a file"},
      {"full destination", wav, path("full"), path("full").string() + " already exists and is not empty"},
      {"an empty folder that was there", wav, path("kept"), "has no video track"},
  };
  test::for_each_case(cases, [&](const Case& c) {
    const auto err = test::error_text(import(c.source, c.dest));
    EXPECT_NE(err.find(c.want), std::string::npos) << err;
    // These two folders are made before the import, so they are looked at separately after the
    // loop.
    if (c.dest != path("full") && c.dest != path("kept")) {
      EXPECT_FALSE(fs::exists(c.dest));
    }
  });
  EXPECT_TRUE(fs::exists(path("full/x")));
  // A folder that was there stays, as empty as it was.
  EXPECT_TRUE(fs::is_directory(path("kept")));
  EXPECT_TRUE(fs::is_empty(path("kept")));
}

TEST_F(VideoImport, CancellingDuringThePictureLeavesNoFolder) {
  const auto mov = make("c.mov", "-f lavfi -i testsrc=size=160x120:rate=30:duration=1 -c:v libx264 -preset ultrafast "
                                 "-pix_fmt yuv420p");
  CancelFlag cancel;
  // The cancel comes from inside the first progress report, when the import is already under way.
  // The flag is handed over by value, so the import's copy has to see a cancel made through this
  // one.
  auto r = import(mov, path("rec"), [&](double, double) { cancel.cancel(); }, cancel);
  PV_ASSERT_OK(r);
  // Cancelling is no error: the result is good but holds no video.
  EXPECT_FALSE(*r);
  EXPECT_FALSE(fs::exists(path("rec")));
}

// Drives one track directly, without a video file, so that exact frame counts can be checked.
// Times are in seconds and positions in frames at 48000 a second.
TEST_F(VideoImport, SoundPlacedByItsTimesAndFittedToThePicture) {
  const auto folder = path("t");
  fs::create_directories(folder);
  // 100 frames of two sides, all at 0.5, so sound can be told from the silence put in around it.
  const std::vector<float> block(2 * 100, 0.5f);
  ImportAudioTrack late("session-0/audio-mic", folder, AudioKind::Microphone);
  PV_ASSERT_OK(late.push(block, 0.5));  // silence before the first sound
  // 0.5 s is 24000 frames of silence, and the block's 100 frames follow: 24100. Only the silence
  // counts as filled.
  EXPECT_EQ(late.position, 24100u);
  EXPECT_EQ(late.filled, 24000u);
  EXPECT_EQ(late.start_offset_ms, 500.0);
  PV_ASSERT_OK(late.push(block, 24050.0 / 48000));  // overlaps by 50 frames: they go
  // The block starts at frame 24050 while 24100 are already written. Its first 50 frames are
  // dropped and the other 50 bring the position to 24150.
  EXPECT_EQ(late.position, 24150u);
  PV_ASSERT_OK(late.push(block, 24149.0 / 48000));  // one frame of overlap is kept
  // An overlap of one frame may be mere rounding of the time, so the block goes in whole: 24150 +
  // 100 = 24250.
  EXPECT_EQ(late.position, 24250u);

  ImportAudioTrack early("x", path("early"), AudioKind::Microphone);
  fs::create_directories(path("early"));
  const std::vector<float> long_block(2 * 1000, 0.25f);
  PV_ASSERT_OK(early.push(long_block, -0.01));  // the first 480 frames fall before 0
  // -0.01 s is 480 frames before the start, so 520 of the 1000 remain.
  EXPECT_EQ(early.position, 520u);
  EXPECT_EQ(early.start_offset_ms, 0.0);
  // A time that is not a number is passed over without an error, and the position stays put.
  PV_ASSERT_OK(early.push(long_block, std::nan("")));
  EXPECT_EQ(early.position, 520u);

  // Padded across a chunk boundary, then cut back inside the first chunk.
  PV_ASSERT_OK(late.chunks.flush());
  PV_ASSERT_OK(late.fit_to(100000));
  EXPECT_EQ(late.position, 100000u);
  // The padding counts as filled too: 24000 + 75750 = 99750 frames.
  EXPECT_EQ(late.filled, 24000u + 100000 - 24250);
  EXPECT_EQ(chunk_frames(folder), 100000u);
  // A full chunk is 384000 bytes, or 48000 frames. 100000 frames therefore take two full chunks
  // and a third of 4000.
  EXPECT_EQ(fs::file_size(folder / audio_chunk_file_name(0)), 384000u);
  // Frame 24200 lies within the sound written earlier, so this shows that padding was added behind
  // it and not over it.
  EXPECT_EQ(read_floats(folder / audio_chunk_file_name(0))[2 * 24200], 0.5f);
  PV_ASSERT_OK(late.fit_to(30000));
  EXPECT_EQ(chunk_frames(folder), 30000u);
  // 30000 frames fit into the first chunk, so the later chunk files must be deleted, not just
  // emptied.
  EXPECT_FALSE(fs::exists(folder / audio_chunk_file_name(1)));
}

TEST(ImportStereo, MonoDoubledExtraChannelsDropped) {
  const std::vector<float> mono = {0.1f, 0.2f};
  EXPECT_EQ(to_stereo(mono, 1), (std::vector<float>{0.1f, 0.1f, 0.2f, 0.2f}));
  const std::vector<float> six = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // Each frame of six keeps its first two values: 1, 2 from the first frame and 7, 8 from the
  // second. Nothing is mixed in from the other four.
  EXPECT_EQ(to_stereo(six, 6), (std::vector<float>{1, 2, 7, 8}));
  EXPECT_EQ(to_stereo(six, 2), six);
}

TEST(ImportTarget, SizeRateCodecAndBitRate) {
  struct Case {
    const char* name;
    std::uint32_t w, h;
    double fps;
    ImportTarget want;
  };
  // The rows at 1921 x 1081, 5000 x 2000 and 4096 x 2304 work out at 0.15 bits per pixel: 1920 x
  // 1080 x 30 x 0.15 = 9,331,200. Small pictures are raised to 4,000,000, and 8K, which would
  // reach 298,598,400, is held at 120,000,000. Frame rates are kept between 1 and 240, and a side
  // is never less than 2.
  const Case cases[] = {
      {"odd size", 1921, 1081, 30, {1920, 1080, 30, VideoCodec::H264, 9'331'200}},
      {"29.97 fps", 320, 240, 29.97, {320, 240, 30, VideoCodec::H264, 4'000'000}},
      {"slow", 640, 480, 0.4, {640, 480, 1, VideoCodec::H264, 4'000'000}},
      {"fast", 640, 480, 300, {640, 480, 240, VideoCodec::H264, 4'000'000}},
      {"wide", 5000, 2000, 30, {5000, 2000, 30, VideoCodec::Hevc, 45'000'000}},
      {"4K limit", 4096, 2304, 60, {4096, 2304, 60, VideoCodec::H264, 84'934'656}},
      {"8K", 7680, 4320, 60, {7680, 4320, 60, VideoCodec::Hevc, 120'000'000}},
      {"one pixel", 1, 1, 30, {2, 2, 30, VideoCodec::H264, 4'000'000}},
  };
  test::for_each_case(cases, [](const Case& c) {
    const auto t = import_target(c.w, c.h, c.fps);
    EXPECT_EQ(t.width, c.want.width);
    EXPECT_EQ(t.height, c.want.height);
    EXPECT_EQ(t.fps, c.want.fps);
    EXPECT_EQ(t.codec, c.want.codec);
    EXPECT_EQ(t.bit_rate, c.want.bit_rate);
  });
}

TEST_F(VideoImport, AddedAsATakeBeforeEveryOtherSession) {
  // A recording with sessions 0 and 1 and a stray session-2 folder.
  Metadata m;
  m.recorder = "recorder 0.3.3";
  for (std::uint64_t i = 0; i < 2; ++i) {
    Session s;
    s.index = i;
    s.dir = session_dir_name(i);
    // The sessions run from 500 to 2500 ms and from 3500 to 5500 ms.
    s.start_process_ms = 500.0 + 3000.0 * i;
    s.end_process_ms = s.start_process_ms + 2000;
    m.sessions.push_back(s);
  }
  // This folder is not in the metadata, but its number is taken all the same.
  fs::create_directories(path("rec/session-2"));
  PV_ASSERT_OK(m.write(path("rec")));
  const auto webm = make("take.webm",
                         "-f lavfi -i testsrc=size=160x120:rate=10:duration=1 -f lavfi -i sine=r=48000:d=1 "
                         "-c:v libvpx -deadline realtime -c:a libopus");
  auto added = add_video_as_take(webm, path("rec"), {}, {});
  PV_ASSERT_OK(added);
  ASSERT_TRUE(*added);
  // The new take gets number 3, since using 2 would mix its files with the stray folder's.
  EXPECT_EQ(**added, 3u);
  auto meta = Metadata::read(path("rec"));
  PV_ASSERT_OK(meta);
  ASSERT_EQ(meta->sessions.size(), 3u);
  const Session& take = meta->sessions[2];
  EXPECT_EQ(take.dir, "session-3");
  // The take lasts 1000 ms and ends 1000 ms before time 0, so it runs from -2000 to -1000. It is
  // last in the list but earliest in time.
  EXPECT_NEAR(take.start_process_ms, 0 - 1000.0 - 1000.0, 1e-6);
  EXPECT_NEAR(*take.end_process_ms, -1000.0, 1e-6);
  ASSERT_EQ(take.audio_tracks.size(), 1u);
  EXPECT_EQ(take.audio_tracks[0].dir, "session-3/audio-mic");
  EXPECT_TRUE(fs::exists(path("rec/session-3") / kInitSegmentFile));
  for (const auto& e : fs::directory_iterator(path("rec"))) {
    // rfind with position 0 matches only at the start of the name, so this checks that no
    // temporary folder is left behind.
    EXPECT_NE(e.path().filename().string().rfind(".adding-", 0), 0u) << e.path();
  }

  // A staging folder with two takes is refused and removed.
  fs::create_directories(path("rec/.staging"));
  PV_ASSERT_OK(m.write(path("rec/.staging")));
  // The metadata written here lists two sessions, and only a staging folder with exactly one can
  // become a take.
  EXPECT_EQ(test::error_text(append_session(path("rec/.staging"), path("rec"))), "the imported video has 2 takes");
  EXPECT_FALSE(fs::exists(path("rec/.staging")));
}

}  // namespace
}  // namespace palvoro::import
