// Which camera source shows at a camera time and which person matte goes
// with its picture, read from analysis files written by the test.

#include "compositor/src/gpu/camera_matte.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "base/testing/testing.h"
#include "compositor/src/camera/camera_analysis.h"

namespace palvoro::compositor {
namespace {

CameraSource source(double from, double start, double speed = 1) {
  CameraSource s;
  s.from = from;
  s.start = start;
  s.speed = speed;
  s.length = 60;
  return s;
}

TEST(CameraSourceAt, TheLastSourceThatHasBegunShows) {
  const std::vector<CameraSource> sources = {source(0, 0), source(10, 10), source(1'000'005, 1'000'005)};
  struct Case {
    double c;
    std::size_t want;
  };
  for (const Case& k : {Case{-3, 0}, Case{0, 0}, Case{9.9999, 0}, Case{10 - 1e-10, 1}, Case{10, 1}, Case{500, 1},
                        Case{1'000'004.9, 1}, Case{1'000'005, 2}, Case{2e6, 2}}) {
    const auto i = camera_source_at(sources, k.c);
    ASSERT_TRUE(i) << k.c;
    EXPECT_EQ(*i, k.want) << k.c;
  }
  EXPECT_FALSE(camera_source_at({}, 3));
}

TEST(CameraSourceAt, FileTimeFollowsTheSourcesStartAndSpeed) {
  EXPECT_DOUBLE_EQ(camera_file_time(source(10, 10, 2), 13), 6);
  EXPECT_DOUBLE_EQ(camera_file_time(source(10, 10, 2), 9), 0);
  EXPECT_DOUBLE_EQ(camera_file_time(source(0, 0), std::nan("")), 0);
}

TEST(WholeMicroseconds, RoundsTowardZeroAndSaturates) {
  constexpr auto top = std::numeric_limits<std::int64_t>::max(), bottom = std::numeric_limits<std::int64_t>::min();
  struct Case {
    double s;
    std::int64_t want;
  };
  for (const Case& k : {Case{0.5, 500000}, Case{1.0000019, 1000001}, Case{-0.0000019, -1}, Case{1e300, top},
                        Case{-1e300, bottom}, Case{std::numeric_limits<double>::infinity(), top},
                        Case{std::nan(""), 0}}) {
    EXPECT_EQ(whole_microseconds(k.s), k.want) << k.s;
  }
}

webcam::Matte matte(double time, std::uint32_t w, std::uint32_t h, std::uint8_t value) {
  webcam::Matte m;
  m.time = time;
  m.width = w;
  m.height = h;
  m.pixels.assign(std::size_t(w) * h, value);
  return m;
}

// Two camera videos: the first with mattes at 0, 0.5 and 1 s of its own
// time, the second (from 10 s, running twice as fast) with one at 0.25 s,
// and a third without any analysis.
class CameraMatteAt : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"a", "b"}) {
      std::filesystem::create_directories(webcam::analysis_block_path(dir_.path() / d, 0).parent_path());
    }
    const std::vector<webcam::Matte> first = {matte(0, 4, 3, 10), matte(0.5, 4, 3, 20), matte(1, 4, 3, 30)};
    ASSERT_TRUE(webcam::write_block_file(webcam::analysis_block_path(dir_.path() / "a", 0), {}, first));
    const std::vector<webcam::Matte> second = {matte(0.25, 2, 2, 40)};
    ASSERT_TRUE(webcam::write_block_file(webcam::analysis_block_path(dir_.path() / "b", 0), {}, second));
    scene_.camera = CameraTrack{};
    CameraSource a = source(0, 0), b = source(10, 10, 2), c = source(20, 20);
    a.analysis = webcam::CameraAnalysis::open(dir_.path() / "a", 10);
    b.analysis = webcam::CameraAnalysis::open(dir_.path() / "b", 10);
    scene_.camera->sources = {a, b, c};
  }

  test::TempDir dir_{"camera-matte"};
  Scene scene_;
};

TEST_F(CameraMatteAt, TheMatteAtOrBeforeTheFileTimeOfTheSourceOnShow) {
  struct Case {
    double c;
    std::size_t source;
    std::int64_t us;
    std::uint8_t value;
  };
  for (const Case& k : {Case{0, 0, 0, 10}, Case{0.4999, 0, 0, 10}, Case{0.7, 0, 500000, 20}, Case{9, 0, 1000000, 30},
                        Case{10.2, 1, 250000, 40}}) {
    const auto m = camera_matte_at(scene_, k.c);
    ASSERT_TRUE(m) << k.c;
    EXPECT_EQ(m->key, (CameraMatteKey{k.source, k.us})) << k.c;
    ASSERT_TRUE(m->matte);
    EXPECT_EQ(m->matte->pixels.at(0), k.value) << k.c;
  }
  // Before the second video's first matte, and in the third video, which
  // has no analysis: none.
  EXPECT_FALSE(camera_matte_at(scene_, 10.05));
  EXPECT_FALSE(camera_matte_at(scene_, 25));
  // A scene without a camera has no matte.
  EXPECT_FALSE(camera_matte_at(Scene{}, 1));
}

}  // namespace
}  // namespace palvoro::compositor
