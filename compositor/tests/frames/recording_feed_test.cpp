#include "compositor/src/frames/recording_feed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <string>

#include "base/testing/testing.h"
#include "compositor/testing/export_fixture.h"

namespace palvoro {
namespace {
namespace fs = std::filesystem;
using feed::FeedSource;
using feed::RecordingFeed;
using feed::RecordingFrame;
using feed::VideoOutputMode;

constexpr std::uint32_t kWidth = 320, kHeight = 180, kFps = 30, kFrames = 90;

// One recording shared by every test of the file (3 s, 30 fps).
class Feed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir("feed");
    test::write_test_recording(folder(), kWidth, kHeight, kFps, kFrames);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path folder() { return dir_->path() / "screen"; }
  static FeedSource source(double start = 0, double speed = 1) { return FeedSource{std::nullopt, folder(), start, speed}; }

  static double mean_luma(const RecordingFrame& f) {
    const auto y = f.plane(0);
    return std::accumulate(y.begin(), y.begin() + std::size_t{f.width} * f.height, 0.0) / (f.width * f.height);
  }
  // Frame number from the picture's time, after checking the picture is the
  // one painted for that time.
  static int frame_number(const RecordingFrame& f) {
    const int n = static_cast<int>(std::lround(f.time * kFps));
    EXPECT_NEAR(mean_luma(f), test::test_frame_luma(static_cast<std::uint32_t>(n)), 4.0) << "frame " << n;
    return n;
  }

 private:
  static inline test::TempDir* dir_ = nullptr;
};

TEST_F(Feed, WalksForwardHandingOutEachPictureOnce) {
  RecordingFeed feed({source()}, VideoOutputMode::Nv12);
  for (std::uint32_t k = 0; k < kFrames; ++k) {
    const double t = k / double(kFps);
    auto f = feed.frame_at(t);
    PV_ASSERT_OK(f);
    ASSERT_TRUE(f->has_value()) << k;
    EXPECT_EQ(frame_number(**f), static_cast<int>(k));
    EXPECT_EQ(std::string((*f)->format.data(), 4), "420v");
    EXPECT_EQ((*f)->width, kWidth);
    EXPECT_EQ((*f)->height, kHeight);
    // Asking again within the same frame gives nothing new.
    auto again = feed.frame_at(t + 0.01);
    PV_ASSERT_OK(again);
    EXPECT_FALSE(again->has_value()) << k;
  }
  // Past the end the last picture stays.
  auto after = feed.frame_at(3.5);
  PV_ASSERT_OK(after);
  EXPECT_FALSE(after->has_value());
}

TEST_F(Feed, JumpsReopenAtTheRightPicture) {
  RecordingFeed feed({source()}, VideoOutputMode::Nv12);
  struct Step {
    double t;
    int frame;
  };
  // Start mid-way, go back, jump far ahead, then past the end and back to 0.
  for (const Step s : {Step{2.5, 75}, Step{0.5, 15}, Step{0.52, 15}, Step{2.9, 87}, Step{10.0, 89}, Step{0.0, 0}}) {
    auto f = feed.frame_at(s.t);
    PV_ASSERT_OK(f);
    if (s.t == 0.52) {
      EXPECT_FALSE(f->has_value());
      continue;
    }
    ASSERT_TRUE(f->has_value()) << s.t;
    EXPECT_EQ(frame_number(**f), s.frame) << s.t;
  }
}

// A reader that steps ahead from click to click, less than three seconds at
// a time: over a key sample (the recording's second segment starts one) or
// within one group of pictures, each step gives that time's own picture and
// the pictures passed over are never handed out.
TEST_F(Feed, StepsAheadOverAndWithinKeySamplesGiveEachTimesOwnPicture) {
  RecordingFeed feed({source()}, VideoOutputMode::Nv12);
  struct Step {
    double t;
    int frame;
  };
  for (const Step s : {Step{0.1, 3}, Step{0.9, 27}, Step{2.4, 72}, Step{2.45, 73}, Step{2.9, 87}}) {
    auto f = feed.frame_at(s.t);
    PV_ASSERT_OK(f);
    ASSERT_TRUE(f->has_value()) << s.t;
    EXPECT_EQ(frame_number(**f), s.frame) << s.t;
  }
}

TEST_F(Feed, SourcesFollowOneAnother) {
  // The second source is chosen from feed time 4 and starts at 5; before its
  // start it shows its first picture.
  FeedSource second = source(5);
  second.choose_from = 4;
  RecordingFeed feed({source(), second}, VideoOutputMode::Nv12);
  struct Step {
    double t;
    int frame;
  };
  for (const Step s : {Step{1.0, 30}, Step{4.5, 0}, Step{6.0, 30}, Step{2.0, 60}}) {
    auto f = feed.frame_at(s.t);
    PV_ASSERT_OK(f);
    ASSERT_TRUE(f->has_value()) << s.t;
    EXPECT_EQ(frame_number(**f), s.frame) << s.t;
  }
}

TEST_F(Feed, FramesBetweenSpreadsThePassedPictures) {
  // Four times speed: a quarter second of feed time passes 30 pictures.
  RecordingFeed feed({source(0, 4)}, VideoOutputMode::Nv12);
  auto first = feed.frame_at(0);
  PV_ASSERT_OK(first);
  ASSERT_TRUE(first->has_value());
  auto passed = feed.frames_between(0, 0.25);
  PV_ASSERT_OK(passed);
  std::vector<int> numbers;
  for (const auto& f : *passed) numbers.push_back(frame_number(f));
  EXPECT_EQ(numbers, (std::vector<int>{1, 7, 13, 18, 24, 30}));
  // A span with a single new picture gives just that one, and an empty span
  // gives nothing.
  auto one = feed.frames_between(0.25, 0.26);
  PV_ASSERT_OK(one);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ(frame_number(one->front()), 31);
  auto none = feed.frames_between(0.26, 0.262);
  PV_ASSERT_OK(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(Feed, FramesBetweenIntoAnotherSourceGivesItsPictureOnly) {
  RecordingFeed feed({source(0, 4), source(1)}, VideoOutputMode::Nv12);
  PV_ASSERT_OK(feed.frame_at(0.5));
  auto passed = feed.frames_between(0.5, 2.0);
  PV_ASSERT_OK(passed);
  ASSERT_EQ(passed->size(), 1u);
  EXPECT_EQ(frame_number(passed->front()), 30);
}

TEST_F(Feed, BgraPictures) {
  RecordingFeed feed({source()}, VideoOutputMode::Bgra);
  auto f = feed.frame_at(1.0);
  PV_ASSERT_OK(f);
  ASSERT_TRUE(f->has_value());
  const RecordingFrame& frame = **f;
  EXPECT_EQ(std::string(frame.format.data(), 4), "BGRA");
  ASSERT_EQ(frame.data->size(), std::size_t{kWidth} * kHeight * 4);
  // Limited-range luma 76 is grey (76 - 16) × 255 / 219 ≈ 70.
  const auto& px = *frame.data;
  const std::size_t mid = (std::size_t{kHeight} / 2 * kWidth + kWidth / 2) * 4;
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[mid + c], 70, 5) << c;
  EXPECT_EQ(px[mid + 3], 255);
  EXPECT_NEAR(frame.time, 1.0, 1e-6);
}

TEST_F(Feed, ColourMatrixFromTheIndex) {
  auto built = mp4::index_recording(folder());
  PV_ASSERT_OK(built);
  struct Case {
    std::string name;
    std::optional<mp4::NclxColour> colour;
    float kr, kb;
    const char* format;
  };
  const std::vector<Case> cases = {
      {"none", std::nullopt, 0.2126f, 0.0722f, "420v"},
      {"bt709", mp4::NclxColour{1, 1, 1, false}, 0.2126f, 0.0722f, "420v"},
      {"bt601", mp4::NclxColour{6, 6, 6, false}, 0.299f, 0.114f, "420v"},
      {"bt601 full", mp4::NclxColour{5, 6, 5, true}, 0.299f, 0.114f, "420f"},
      {"bt2020", mp4::NclxColour{9, 16, 9, false}, 0.2627f, 0.0593f, "420v"},
      {"bt2020 cl", mp4::NclxColour{9, 16, 10, true}, 0.2627f, 0.0593f, "420f"},
      {"unknown", mp4::NclxColour{2, 2, 2, false}, 0.2126f, 0.0722f, "420v"},
  };
  test::for_each_case(cases, [&](const Case& c) {
    auto index = std::make_shared<mp4::RecordingIndex>(*built);
    index->colour = c.colour;
    auto d = feed::RecordingDecoder::open(index, 1.5, VideoOutputMode::Nv12);
    PV_ASSERT_OK(d);
    auto f = d->next_frame();
    PV_ASSERT_OK(f);
    ASSERT_TRUE(f->has_value());
    EXPECT_FLOAT_EQ((*f)->kr, c.kr);
    EXPECT_FLOAT_EQ((*f)->kb, c.kb);
    EXPECT_EQ(std::string((*f)->format.data(), 4), c.format);
    EXPECT_NEAR((*f)->time, 1.5, 1e-6);
  });
}

TEST_F(Feed, DecoderWalksToTheEnd) {
  auto index = mp4::index_recording(folder());
  PV_ASSERT_OK(index);
  auto d = feed::RecordingDecoder::open(std::make_shared<mp4::RecordingIndex>(*index), 2.0, VideoOutputMode::Nv12);
  PV_ASSERT_OK(d);
  EXPECT_NEAR(d->skip_until(), 2.0, 1e-6);
  EXPECT_LE(d->next_sample(), 60u);
  int expected = 60;
  for (;;) {
    auto f = d->next_frame();
    PV_ASSERT_OK(f);
    if (!f->has_value()) break;
    EXPECT_EQ(frame_number(**f), expected++);
  }
  EXPECT_EQ(expected, static_cast<int>(kFrames));
}

TEST_F(Feed, FailuresKeepTheOpenSource) {
  test::TempDir empty("feed-empty");
  RecordingFeed feed({source(), FeedSource{std::nullopt, empty.path(), 10, 1}}, VideoOutputMode::Nv12);
  auto f = feed.frame_at(1.0);
  PV_ASSERT_OK(f);
  ASSERT_TRUE(f->has_value());
  const auto failed = test::error_text(feed.frame_at(11.0));
  EXPECT_EQ(failed.rfind("reading " + (empty.path() / "init.mp4").string(), 0), 0u) << failed;
  // The first source's decoder is still there and goes on where it was.
  auto next = feed.frame_at(1.0 + 1.0 / kFps);
  PV_ASSERT_OK(next);
  ASSERT_TRUE(next->has_value());
  EXPECT_EQ(frame_number(**next), 31);
}

TEST(SpreadIndices, EvenlyOverTheCount) {
  struct Case {
    std::string name;
    std::size_t n;
    std::vector<std::size_t> want;
  };
  const std::vector<Case> cases = {
      {"none", 0, {}},           {"one", 1, {0}},
      {"two", 2, {0, 1}},        {"six", 6, {0, 1, 2, 3, 4, 5}},
      {"seven", 7, {0, 1, 2, 4, 5, 6}},  // 3.6 and 2.4 round to 4 and 2
      {"thirty", 30, {0, 6, 12, 17, 23, 29}},
  };
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(feed::spread_indices(c.n), c.want); });
}

}  // namespace
}  // namespace palvoro
