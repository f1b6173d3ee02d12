/*
 * Runs the segment writer end to end: frames with clock times go in, a worker encodes them, and an
 * init file plus numbered media segments land in the session folder. The tests then read the boxes
 * of single segments for numbers, times and key frames, or join the files into one MP4 that is
 * probed and decoded. Each run follows the order start, push, then finish or cancel, and a worker
 * failure surfaces in later calls. Scripted encoders stand in where a test needs a slow one or one
 * that loses output. Input times count 100 ns units, while the times in the files count 90 kHz
 * ticks.
 */
#include "media/src/segment_writer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/testing/testing.h"
#include "platform/testing/test_transforms.h"
#include "media/src/pixels.h"
#include "media/tests/encode_test_support.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
namespace pm = platform::media;
using testing::be32;
using testing::be64;
using testing::find_box;

constexpr std::int64_t kStart = 50'000'000;  // an arbitrary clock reading, 100 ns
constexpr std::int64_t kSecond = 10'000'000;

class SegmentWriterTest : public ::palvoro::test::TempDirTest {
 protected:
  // Dropping is off by default so that frame counts are exact. The 64 × 48 size must match what
  // frame() makes.
  SegmentWriterSettings settings(std::uint32_t fps = 10, double seconds = 1.0) {
    SegmentWriterSettings s;
    s.folder = dir() / "session-0" / "video";
    s.bit_rate = 1'000'000;
    s.segment_seconds = seconds;
    s.width = 64;
    s.height = 48;
    s.frame_rate = fps;
    s.codec = VideoCodec::H264;
    s.drop_when_behind = false;
    return s;
  }

  // Rows are 64 × 4 = 256 bytes with no padding, and `t` selects the picture.
  static BgraFrame frame(std::uint32_t t) { return BgraFrame{testing::synthetic_bgra(64, 48, t), 64 * 4}; }

  // Sorted because a directory is listed in no fixed order. The folder must exist, or the iterator
  // throws.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir() / "session-0" / "video")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The session's init segment and media segments, joined into one file.
  fs::path joined(std::size_t segments) {
    const fs::path folder = dir() / "session-0" / "video";
    // Kept outside the video folder so that files() does not list it.
    const fs::path out = dir() / "joined.mp4";
    std::ofstream o(out, std::ios::binary);
    auto append = [&](const fs::path& p) {
      const auto bytes = testing::read_file(p);
      o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    // The init segment has to come first: it describes the track that the fragments after it refer
    // to.
    append(folder / "init.mp4");
    for (std::size_t i = 0; i < segments; ++i) append(folder / fmt::format("seg-{:05}.m4s", i));
    return out;
  }
};

struct SegmentInfo {
  std::uint32_t sequence;
  std::uint64_t base;
  std::uint64_t duration;
  std::uint32_t samples;
  bool starts_with_key;
};

// Offsets count from the start of a box: 4 bytes of size, 4 of type and 4 of version and flags put
// the first field at 12. In `trun` the sample records start at 20 and take 12 bytes each, with the
// duration first and the flags 8 bytes in, so the first sample's flags are at 28.
SegmentInfo segment_info(const fs::path& file) {
  const auto bytes = testing::read_file(file);
  auto trun = find_box(bytes, "moof/traf/trun");
  SegmentInfo s{be32(find_box(bytes, "moof/mfhd"), 12), be64(find_box(bytes, "moof/traf/tfdt"), 12), 0,
                be32(trun, 12), be32(trun, 28) == 0x02000000};
  for (std::uint32_t i = 0; i < s.samples; ++i) s.duration += be32(trun, 20 + 12 * i);
  return s;
}

TEST_F(SegmentWriterTest, WritesSegmentsThatPlayInSequence) {
  for (VideoCodec codec : {VideoCodec::H264, VideoCodec::Hevc}) {
    // Clears the other codec's files, which files() would list as well.
    fs::remove_all(dir() / "session-0");
    SegmentWriterSettings s = settings(10, 1.0);
    s.codec = codec;
    auto w = SegmentWriter::start(s, kStart);
    ASSERT_TRUE(w) << w.error().to_string();
    EXPECT_FALSE(w->encoder_description().empty());
    for (std::uint32_t i = 0; i < 35; ++i) ASSERT_TRUE(w->push_frame(frame(i), kStart + i * kSecond / 10));
    EXPECT_EQ(w->frames_sent(), 35u);
    auto n = w->finish(kStart + 35 * kSecond / 10);
    ASSERT_TRUE(n) << n.error().to_string();
    // Forced key frames at 0, 1, 2 and 3 s cut four segments.
    ASSERT_EQ(*n, 4u);
    EXPECT_EQ(files(), (std::vector<std::string>{"init.mp4", "seg-00000.m4s", "seg-00001.m4s", "seg-00002.m4s",
                                                 "seg-00003.m4s"}));
    std::uint64_t next = 0;
    for (std::uint32_t i = 0; i < 4; ++i) {
      const SegmentInfo info = segment_info(dir() / "session-0" / "video" / fmt::format("seg-{:05}.m4s", i));
      EXPECT_EQ(info.sequence, i + 1);
      // Each segment must start where the one before ended: ten samples of 9000 ticks put the
      // bases at 0, 90000, 180000 and 270000.
      EXPECT_EQ(info.base, next);
      EXPECT_TRUE(info.starts_with_key);
      EXPECT_EQ(info.samples, i < 3 ? 10u : 5u);
      next += info.duration;
    }
    EXPECT_EQ(next, 35u * 9000);  // the end time closes the last sample

    const fs::path all = joined(4);
    auto p = testing::probe(all);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.video_codec, codec == VideoCodec::Hevc ? "hevc" : "h264");
    EXPECT_EQ(p.width, 64);
    EXPECT_EQ(p.height, 48);
    EXPECT_EQ(p.video_frames, 35);
    EXPECT_GE(p.key_frames, 4);
    EXPECT_NEAR(p.video_duration, 3.5, 0.001);
    EXPECT_EQ(testing::decode_errors(all), "");
  }
}

// A frame whose time is not later than the last one, or lies before the start, is skipped: the
// push succeeds, and neither the sent nor the dropped count changes.
TEST_F(SegmentWriterTest, TimesAreCheckedBeforeQueueing) {
  auto w = SegmentWriter::start(settings(), kStart);
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->push_frame(frame(0), kStart - 1));  // before the start: ignored
  ASSERT_TRUE(w->push_frame(frame(0), kStart));
  ASSERT_TRUE(w->push_frame(frame(1), kStart));      // same time: ignored
  ASSERT_TRUE(w->push_frame(frame(2), kStart - 5));  // earlier: ignored
  ASSERT_TRUE(w->push_frame(frame(3), kStart + 1000));
  EXPECT_EQ(w->frames_sent(), 2u);
  EXPECT_EQ(w->frames_dropped(), 0u);
  // An end before the last frame becomes the last frame + 1: the last sample
  // lasts one tick.
  auto n = w->finish(kStart);
  ASSERT_TRUE(n);
  ASSERT_EQ(*n, 1u);
  const auto seg = testing::read_file(dir() / "session-0" / "video" / "seg-00000.m4s");
  auto trun = find_box(seg, "moof/traf/trun");
  ASSERT_EQ(be32(trun, 12), 2u);
  EXPECT_EQ(be32(trun, 20), 9u);  // 1000 × 100 ns at 90 kHz
  // The last frame lasts 100 ns, less than a hundredth of a 90 kHz tick, yet its duration is
  // written as 1 and not 0.
  EXPECT_EQ(be32(trun, 32), 1u);
  EXPECT_EQ(w->push_frame(frame(4), kStart + kSecond).error().to_string(), "writer finished");
}

TEST_F(SegmentWriterTest, NoFramesNoFiles) {
  auto w = SegmentWriter::start(settings(), kStart);
  ASSERT_TRUE(w);
  auto n = w->finish(kStart + kSecond);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0u);
  // Not even init.mp4 is written without frames, though the folder exists.
  EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(SegmentWriterTest, LiveCaptureDropsFramesWhenBehind) {
  pm::testing::ScriptedEncoder slow;
  slow.name = u"Slow";
  slow.input_delay_ms = 40;
  // Stays in scope for both rounds, so each writer finds the slow encoder.
  pm::testing::ScopedRegistry reg({pm::testing::scripted_registration(slow)});
  for (bool drop : {true, false}) {
    fs::remove_all(dir() / "session-0");
    SegmentWriterSettings s = settings(30);
    s.drop_when_behind = drop;
    auto w = SegmentWriter::start(s, kStart);
    ASSERT_TRUE(w);
    // The loop pushes without pausing while the encoder takes 40 ms per input, so the writer falls
    // behind. A dropped frame still counts as a successful push.
    for (std::uint32_t i = 0; i < 20; ++i) ASSERT_TRUE(w->push_frame(frame(i), kStart + i * kSecond / 30));
    EXPECT_EQ(w->frames_sent() + w->frames_dropped(), 20u);
    if (drop) {
      EXPECT_GT(w->frames_dropped(), 0u);
      EXPECT_GE(w->frames_sent(), 6u);
    } else {
      EXPECT_EQ(w->frames_dropped(), 0u);
    }
    auto n = w->finish(kStart + kSecond);
    ASSERT_TRUE(n) << n.error().to_string();
    const fs::path all = joined(*n);
    auto p = testing::probe(all);
    ASSERT_TRUE(p.ok) << p.error;
    // Dropped frames leave no trace in the file; each frame sent comes out as one picture.
    EXPECT_EQ(p.video_frames, static_cast<long long>(w->frames_sent()));
    EXPECT_EQ(testing::decode_errors(all), "");
  }
}

TEST_F(SegmentWriterTest, NothingIsWrittenBeforeTheFirstKeyFrame) {
  pm::testing::ScriptedEncoder late;
  late.name = u"Late";
  late.discard_outputs = 1;  // the first key frame never comes out
  pm::testing::ScopedRegistry reg({pm::testing::scripted_registration(late)});
  auto w = SegmentWriter::start(settings(10, 1.0), kStart);
  ASSERT_TRUE(w);
  for (std::uint32_t i = 0; i < 15; ++i) {
    ASSERT_TRUE(w->push_frame(frame(i), kStart + i * kSecond / 10));
  }
  auto n = w->finish(kStart + 15 * kSecond / 10);
  ASSERT_TRUE(n) << n.error().to_string();
  // Frames 1 to 9 depend on the lost key frame, so they are left out too. Frames 10 to 14 remain,
  // five samples, and numbering still begins at 0.
  ASSERT_EQ(*n, 1u);
  // The stream starts at the key frame forced at 1 s.
  const SegmentInfo info = segment_info(dir() / "session-0" / "video" / "seg-00000.m4s");
  EXPECT_EQ(info.samples, 5u);
  EXPECT_TRUE(info.starts_with_key);
  const auto lines = late.log->lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "set force key frame=1"), 2);  // at 0 and 1 s
  const fs::path all = joined(1);
  auto p = testing::probe(all);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.video_frames, 5);
  EXPECT_EQ(testing::decode_errors(all), "");
}

TEST_F(SegmentWriterTest, CancelKeepsWhatWasWritten) {
  auto w = SegmentWriter::start(settings(10, 1.0), kStart);
  ASSERT_TRUE(w);
  for (std::uint32_t i = 0; i < 25; ++i) ASSERT_TRUE(w->push_frame(frame(i), kStart + i * kSecond / 10));
  // Segments are written as the key frame of the next one arrives: wait for
  // the two complete ones.
  for (int tries = 0; tries < 500 && files().size() < 3; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Unlike finish(), cancel() does not write the open segment, so the last five of the 25 frames
  // are lost and 20 remain.
  w->cancel();
  EXPECT_EQ(files(), (std::vector<std::string>{"init.mp4", "seg-00000.m4s", "seg-00001.m4s"}));
  const fs::path all = joined(2);
  auto p = testing::probe(all);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.video_frames, 20);
  EXPECT_EQ(testing::decode_errors(all), "");
}

TEST_F(SegmentWriterTest, AFailedSegmentWriteSkipsNoNumber) {
  SegmentWriterSettings s = settings(10, 0.1);
  // A folder takes the fifth segment's name. It is not empty, so removing it by name fails too.
  fs::create_directories(s.folder / "seg-00004.m4s" / "in-the-way");
  auto w = SegmentWriter::start(s, kStart);
  ASSERT_TRUE(w);
  // With 0.1 s segments every frame is a key frame and a segment. Once the
  // worker has failed, pushes report its failure.
  for (std::uint32_t i = 0; i < 10; ++i) {
    // Whether a push already sees the failure depends on how far the worker has got, so success is
    // accepted as well and only the text of an error is checked.
    auto pushed = w->push_frame(frame(i), kStart + i * kSecond / 10);
    if (!pushed) {
      // rfind with position 0 tests for a prefix; the system's own message follows it.
      EXPECT_EQ(pushed.error().to_string().rfind("writing seg-00004.m4s: ", 0), 0u);
    }
  }
  auto n = w->finish(kStart + kSecond);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().to_string().rfind("writing seg-00004.m4s: ", 0), 0u) << n.error().to_string();
  // Nothing after number 4 is written. That entry is the folder made above, and the segments
  // before it stay playable.
  EXPECT_EQ(files(), (std::vector<std::string>{"init.mp4", "seg-00000.m4s", "seg-00001.m4s", "seg-00002.m4s",
                                               "seg-00003.m4s", "seg-00004.m4s"}));
  EXPECT_TRUE(fs::is_directory(s.folder / "seg-00004.m4s"));
  const fs::path all = joined(4);
  auto p = testing::probe(all);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.video_frames, 4);
  EXPECT_EQ(testing::decode_errors(all), "");
}

TEST_F(SegmentWriterTest, BadFramesFailTheWriter) {
  struct Case {
    SegmentFrame frame;
    const char* error;
  };
  // The first stride is 252 bytes where a row needs 256, the second buffer holds 47 of 48 rows,
  // and the third is one byte short of 64 × 48 × 3 / 2 = 4608.
  std::vector<Case> cases;
  cases.push_back({BgraFrame{testing::synthetic_bgra(64, 48, 0), 64 * 4 - 4}, "frame smaller than the video"});
  cases.push_back({BgraFrame{std::vector<std::uint8_t>(64 * 4 * 47), 64 * 4}, "frame smaller than the video"});
  cases.push_back({Nv12Frame{std::vector<std::uint8_t>(64 * 48 * 3 / 2 - 1)}, "short NV12 frame"});
  for (auto& c : cases) {
    fs::remove_all(dir() / "session-0");
    auto w = SegmentWriter::start(settings(), kStart);
    ASSERT_TRUE(w);
    // The push itself succeeds; the bad size is reported only through failure() and the calls
    // after it.
    ASSERT_TRUE(w->push_frame(std::move(c.frame), kStart));
    // The worker keeps the first failure; later pushes return it.
    Status later = ok();
    // Polls for up to 500 × 5 ms = 2.5 s and stops at the first failure.
    for (int tries = 0; tries < 500 && later; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      later = w->failure();
    }
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error().to_string(), c.error);
    EXPECT_EQ(w->push_frame(frame(1), kStart + kSecond).error().to_string(), c.error);
    auto n = w->finish(kStart + kSecond);
    ASSERT_FALSE(n);
    EXPECT_EQ(n.error().to_string(), c.error);
  }
}

TEST_F(SegmentWriterTest, Nv12FramesGoStraightToTheEncoder) {
  auto w = SegmentWriter::start(settings(), kStart);
  ASSERT_TRUE(w);
  for (std::uint32_t i = 0; i < 5; ++i) {
    const auto bgra = testing::synthetic_bgra(64, 48, i);
    std::vector<std::uint8_t> nv12(64 * 48 * 3 / 2);
    // The 64 × 48 = 3072 luma bytes come first. The interleaved chroma follows in the other 1536,
    // also 64 bytes to a row, since 32 pairs take two bytes each.
    ASSERT_TRUE(yuv::bgra_to_nv12(bgra, 256, 64, 48, std::span(nv12).first(3072), 64, std::span(nv12).subspan(3072), 64));
    ASSERT_TRUE(w->push_frame(Nv12Frame{std::move(nv12)}, kStart + i * kSecond / 10));
  }
  auto n = w->finish(kStart + kSecond / 2);
  ASSERT_TRUE(n);
  const fs::path all = joined(*n);
  auto p = testing::probe(all);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.video_frames, 5);
  EXPECT_EQ(testing::decode_errors(all), "");
}

TEST_F(SegmentWriterTest, StartFailures) {
  SegmentWriterSettings blocked = settings();
  fs::create_directories(dir() / "session-0");
  testing::write_file(blocked.folder, "a file where the folder should be");
  auto r = SegmentWriter::start(blocked, kStart);
  ASSERT_FALSE(r);
  // The front of the chain is the outermost step; the system's reason is left unchecked.
  EXPECT_EQ(r.error().chain().front(), "creating " + blocked.folder.string());

  SegmentWriterSettings odd = settings();
  // A folder of its own, because the path used above is now a file and would fail first.
  odd.folder = dir() / "odd";
  odd.width = 63;
  auto e = SegmentWriter::start(odd, kStart);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().to_string(), "the encoder needs an even size of at least 16\u00D716 (got 63\u00D748)");
}

}  // namespace
}  // namespace palvoro
