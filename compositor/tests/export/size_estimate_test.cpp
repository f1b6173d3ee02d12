// How much the framed picture moves over a stretch, and the size estimate
// built on it, over a small recorded project with and without a zoom.

#include "compositor/src/export/size_estimate.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/testing/scene_recording.h"

namespace palvoro::exporting {
namespace {

class SizeEstimateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto sc = test::write_scene_recording(dir_.path(), 320, 180, 30, 90);  // 3 s
    ASSERT_TRUE(sc) << sc.error().to_string();
    auto rec = LoadedRecording::load(dir_.path());
    ASSERT_TRUE(rec) << rec.error().to_string();
    recording_ = std::move(*rec);
    style_ = sc->style;
  }
  // The recording as one part, zoomed in over 1-2 s when asked.
  Scene scene(bool zoomed) {
    Project p;
    p.slices.push_back(Slice::source(0, 3000));
    if (zoomed) {
      ZoomItem z;
      z.id = 1;
      z.source_start_ms = 1000;
      z.source_end_ms = 2000;
      z.level = 2;
      p.zooms.push_back(z);
    }
    ConstructionInputs in;
    in.recording = &recording_;
    in.project = &p;
    return Scene::from_project(in, style_);
  }

  test::TempDir dir_;
  LoadedRecording recording_;
  Style style_;
};

TEST_F(SizeEstimateTest, OnlyAMovingPictureCountsAsMotion) {
  const Scene still = scene(false), zoomed = scene(true);
  EXPECT_EQ(motion_share(still, 0, 3), (std::pair<double, std::uint64_t>(0, 0)));
  EXPECT_EQ(motion_share(zoomed, 2, 2), (std::pair<double, std::uint64_t>(0, 0)));
  EXPECT_EQ(motion_share(zoomed, 5, 9), (std::pair<double, std::uint64_t>(0, 0)));
  // Before the zoom the picture stands; while it zooms in and out it moves.
  EXPECT_EQ(motion_share(zoomed, 0, 0.5).second, 0u);
  const auto [share, count] = motion_share(zoomed, 0, 3);
  EXPECT_GT(count, 3u);
  EXPECT_GT(share, 0.1);
  EXPECT_LT(share, 1.0);
}

TEST_F(SizeEstimateTest, EstimatesFollowMotionLengthAndSound) {
  const Scene still = scene(false), zoomed = scene(true);
  ExportSettings mp4;
  mp4.fps = 30;
  mp4 = mp4.normalized();
  const SizeEstimate a = estimate_size(mp4, still, true);
  EXPECT_DOUBLE_EQ(a.seconds, 3);
  EXPECT_DOUBLE_EQ(a.uncertainty, 0.15);
  EXPECT_EQ(a.audio, std::uint64_t(still.style.audio.bitrate * 3 / 8));
  EXPECT_GT(a.total, a.video + a.audio);
  EXPECT_EQ(estimate_size(mp4, still, false).audio, 0u);
  // A range, "both" files, and a moving picture under constant quality.
  ExportSettings part = mp4;
  part.range = std::pair(1.0, 10.0);
  EXPECT_DOUBLE_EQ(estimate_size(part, still, true).seconds, 2);
  ExportSettings both = mp4;
  both.codec = VideoCodec::Both;
  EXPECT_EQ(estimate_size(both, still, true).audio, 2 * a.audio);
  ExportSettings cq = mp4;
  cq.rate_mode = RateMode::ConstantQuality;
  EXPECT_GT(estimate_size(cq, zoomed, false).video, estimate_size(cq, still, false).video);
  EXPECT_DOUBLE_EQ(estimate_size(cq, still, false).uncertainty, 0.4);

  // GIF: the optimiser's share grows with the motion; without it every
  // frame is whole.
  ExportSettings gif;
  gif.format = ExportFormat::Gif;
  gif.fps = 15;
  gif.height = 480;
  gif = gif.normalized();
  const SizeEstimate g_still = estimate_size(gif, still, true), g_zoom = estimate_size(gif, zoomed, true);
  EXPECT_EQ(g_still.audio, 0u);
  EXPECT_LT(g_still.video, g_zoom.video);
  gif.gif_optimize = false;
  const SizeEstimate whole = estimate_size(gif, still, true);
  EXPECT_DOUBLE_EQ(whole.uncertainty, 0.35);  // 852 x 480 (even sides), 45 frames
  EXPECT_EQ(whole.video, std::uint64_t(852.0 * 480 * 45 * 0.21));
}

}  // namespace
}  // namespace palvoro::exporting
