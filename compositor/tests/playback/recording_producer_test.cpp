#include "compositor/src/playback/recording_producer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <set>

#include "base/testing/testing.h"
#include "compositor/testing/export_fixture.h"
#include "recording-format/src/folder.h"

namespace palvoro::playback {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint32_t kWidth = 320, kHeight = 180, kFps = 30, kFrames = 75;

// One real recording (2.5 s at 30 fps in one-second segments) for the file.
class RecordedPlayback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir("playback-rec");
    test::write_test_recording(folder(), kWidth, kHeight, kFps, kFrames);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path folder() { return dir_->path() / "screen"; }
  static SharedIndex index() {
    auto i = mp4::index_recording(folder());
    EXPECT_TRUE(i) << i.error().to_string();
    return std::make_shared<const mp4::RecordingIndex>(std::move(*i));
  }
  // The frame number a picture was painted for, checked against its time.
  static int frame_number(const DecodedFrame& f) {
    const int n = static_cast<int>(std::lround(f.time * kFps));
    const std::size_t luma = std::size_t{f.width} * f.height;
    EXPECT_GE(f.data->size(), luma * 3 / 2);
    const double mean = std::accumulate(f.data->begin(), f.data->begin() + luma, 0.0) / luma;
    EXPECT_NEAR(mean, test::test_frame_luma(static_cast<std::uint32_t>(n)), 4.0) << "frame " << n;
    return n;
  }
  static inline test::TempDir* dir_ = nullptr;
};

TEST_F(RecordedPlayback, DecoderShowsThePictureOfEachAskedTime) {
  VideoSource s;
  s.folder = folder();
  auto d = start_recording_decoder({s}, feed::VideoOutputMode::Nv12, 64ull << 20, 10);
  PV_ASSERT_OK(d);
  // Forward, a jump back into an earlier group of pictures, the last frame.
  for (double t : {0.0, 0.52, 1.7, 0.2, 1.05, 2.49}) {
    (*d)->request(t, false);
    auto f = (*d)->wait_frame(t, 5s);
    PV_ASSERT_OK(f);
    ASSERT_TRUE(*f) << t;
    EXPECT_EQ(frame_number(**f), static_cast<int>(std::floor(t * kFps + 1e-6))) << t;
    EXPECT_EQ((*f)->format, picture_format("420v"));
    EXPECT_EQ((*f)->width, kWidth);
    EXPECT_EQ((*f)->height, kHeight);
    EXPECT_EQ((*d)->frame_at(t, false).kind, LookupKind::Exact);
  }
}

TEST_F(RecordedPlayback, BgraModeConvertsOnTheProcessor) {
  VideoSource s;
  s.folder = folder();
  auto d = start_recording_decoder({s}, feed::VideoOutputMode::Bgra, 64ull << 20, 10);
  PV_ASSERT_OK(d);
  (*d)->request(1.0, false);
  auto f = (*d)->wait_frame(1.0, 5s);
  PV_ASSERT_OK(f);
  ASSERT_TRUE(*f);
  EXPECT_EQ((*f)->format, picture_format("BGRA"));
  ASSERT_EQ((*f)->data->size(), std::size_t{kWidth} * kHeight * 4);
  // A flat grey of limited-range luma 16 + 2 * 30 comes out near (76 - 16) * 255 / 219.
  const int g = (**f).data->at(4 * (kWidth * 90 + 160) + 1);
  EXPECT_NEAR(g, (test::test_frame_luma(30) - 16) * 255.0 / 219.0, 4);
}

TEST_F(RecordedPlayback, ProducerGoesOnFromWhereItStoppedAndRestartsAtTheKeySample) {
  const SharedIndex idx = index();
  ASSERT_EQ(idx->samples.size(), kFrames);
  RecordingProducer p({idx}, feed::VideoOutputMode::Nv12);
  auto step = [&](std::size_t sample, DecodeKind kind, bool playing, std::size_t end) {
    auto got = p.decode(DecodeStep{{0, sample}, end, kind, playing});
    EXPECT_TRUE(got) << got.error().to_string();
    std::set<std::size_t> samples;
    for (auto& [key, frame] : *got) {
      EXPECT_EQ(key.source, 0u);
      EXPECT_EQ(frame_number(*frame), static_cast<int>(key.sample));
      samples.insert(key.sample);
    }
    return samples;
  };

  // Playing from the start: each step goes on with the same decoder.
  EXPECT_EQ(step(0, DecodeKind::Current, true, 6), (std::set<std::size_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(step(6, DecodeKind::Current, true, 12).size(), 6u);
  EXPECT_EQ(p.decoders_opened(), 1u);
  EXPECT_EQ(p.samples_fed(), 12u);

  // The held picture far ahead goes to the second decoder, which starts at
  // the key sample before it and copies out only the target.
  const std::size_t key = idx->key_at_or_before(50).value_or(0);
  ASSERT_GT(key, 12u);
  EXPECT_EQ(step(50, DecodeKind::Held, false, 51), (std::set<std::size_t>{50}));
  EXPECT_EQ(p.decoders_opened(), 2u);
  EXPECT_EQ(p.samples_fed(), 12u + (51 - key));

  // The playhead goes on where it stopped, not from its key sample.
  EXPECT_EQ(step(12, DecodeKind::Current, true, 18).size(), 6u);
  EXPECT_EQ(p.samples_fed(), 12u + (51 - key) + 6);
  EXPECT_EQ(p.decoders_opened(), 2u);

  // Paused on a frame behind the playhead: the decoder is reused from its
  // key sample; only the eight frames before the target are copied out.
  const std::set<std::size_t> back = step(14, DecodeKind::Current, false, 15);
  EXPECT_EQ(*back.rbegin(), 14u);
  EXPECT_GE(*back.begin(), 6u);
  EXPECT_EQ(p.decoders_opened(), 2u);
}

TEST_F(RecordedPlayback, AMissingSegmentIsReportedUntilAnotherTimeIsAsked) {
  test::TempDir dir("playback-broken");
  const fs::path broken = dir.path() / "screen";
  fs::create_directories(broken);
  for (const auto& e : fs::directory_iterator(folder())) fs::copy(e.path(), broken / e.path().filename());
  VideoSource s;
  s.folder = broken;
  auto d = start_recording_decoder({s}, feed::VideoOutputMode::Nv12, 64ull << 20, 10);
  PV_ASSERT_OK(d);
  fs::remove(broken / video_segment_file_name(1));

  (*d)->request(1.2, false);
  auto f = (*d)->wait_frame(1.2, 5s);
  ASSERT_FALSE(f);
  EXPECT_NE(f.error().to_string().find("opening "), std::string::npos) << f.error().to_string();
  EXPECT_EQ((*d)->frame_at(1.2, false).kind, LookupKind::Failed);

  // Elsewhere in the recording still plays.
  (*d)->request(0.3, false);
  auto ok = (*d)->wait_frame(0.3, 5s);
  PV_ASSERT_OK(ok);
  ASSERT_TRUE(*ok);
  EXPECT_EQ(frame_number(**ok), 9);
}

TEST(StartRecordingDecoder, AnUnreadableSessionFailsAtStart) {
  test::TempDir dir("playback-none");
  VideoSource s;
  s.folder = dir.path() / "missing";
  EXPECT_FALSE(start_recording_decoder({s}, feed::VideoOutputMode::Nv12, 1 << 20, 10));
}

}  // namespace
}  // namespace palvoro::playback
