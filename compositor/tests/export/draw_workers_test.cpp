// Frames drawn by several workers at once come out in frame order and match
// the frames one worker draws alone within 1/255 per channel (a worker's
// first frame draws its backdrop straight, as every export's first frame
// does, where later frames read the kept backdrop layer), over a project whose
// frames depend on what the source frames kept from the frame before (a
// sped-up part that blends the passed pictures, a join that holds the
// picture from before it).

#include "compositor/src/export/draw_workers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/testing/testing.h"
#include "compositor/src/export/video_export.h"
#include "compositor/testing/scene_recording.h"
#include "compositor/tests/device_fixture.h"

namespace palvoro::exporting {
namespace {

using test::kFps;
using test::kFrames;
using test::kH;
using test::kW;

// The largest difference of one channel between two frames of one size.
int most_apart(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int most = 0;
  for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
  return most;
}

class DrawWorkersTest : public test::DeviceTest {
 protected:
  void SetUp() override {
    test::DeviceTest::SetUp();
    if (!ready()) return;
    auto sc = test::write_scene_recording(dir_.path(), kW, kH, kFps, kFrames);
    ASSERT_TRUE(sc) << sc.error().to_string();
    auto rec = LoadedRecording::load(dir_.path());
    ASSERT_TRUE(rec) << rec.error().to_string();
    // Twice the speed, then a dissolve into a later part.
    Project p;
    Slice fast = Slice::source(0, 1200);
    fast.time_scale = 0.5;
    p.slices.push_back(fast);
    Slice next = Slice::source(1500, 2500);
    next.transition = Transition{Move::Fade, 400};
    p.slices.push_back(next);
    ConstructionInputs in;
    in.recording = &*rec;
    in.project = &p;
    scene_ = Scene::from_project(in, sc->style);
  }

  static DrawJob job_of(unsigned workers, std::uint64_t first, std::uint64_t count) {
    DrawJob job;
    job.width = kW;
    job.height = kH;
    job.fps = kFps;
    job.first = first;
    job.count = count;
    job.workers = workers;
    return job;
  }

  std::vector<std::vector<std::uint8_t>> draw(unsigned workers, std::uint64_t count) {
    DrawWorkers w(scene_, job_of(workers, 3, count), scene_frame);
    auto warnings = w.ready();
    EXPECT_TRUE(warnings) << warnings.error().to_string();
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::uint64_t i = 0; i < count; ++i) {
      auto f = w.next();
      EXPECT_TRUE(f) << f.error().to_string();
      if (!f) break;
      frames.push_back(std::move(*f));
    }
    return frames;
  }

  test::TempDir dir_;
  Scene scene_;
};

TEST_F(DrawWorkersTest, SeveralWorkersDrawTheFramesOneWorkerDraws) {
  if (!ready()) return;
  const std::uint64_t count = std::uint64_t(scene_.duration_s * kFps) - 3;
  const auto alone = draw(1, count);
  ASSERT_EQ(alone.size(), count);
  // Neighbouring frames differ by more than the tolerance, so the order shows.
  std::size_t changes = 0;
  for (std::size_t i = 1; i < alone.size(); ++i) changes += most_apart(alone[i], alone[i - 1]) > 1;
  EXPECT_GT(changes, count / 2);
  for (unsigned workers : {2u, 3u}) {
    SCOPED_TRACE(workers);
    const auto together = draw(workers, count);
    ASSERT_EQ(together.size(), count);
    for (std::size_t i = 0; i < count; ++i) EXPECT_LE(most_apart(together[i], alone[i]), 1) << "frame " << i;
  }
  // More workers than runs of frames: each frame still once.
  const auto few = draw(4, 8);
  ASSERT_EQ(few.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_LE(most_apart(few[i], alone[i]), 1) << "frame " << i;
}

TEST_F(DrawWorkersTest, AFailedFrameEndsTheFramesWithItsError) {
  if (!ready()) return;
  DrawWorkers w(scene_, job_of(3, 0, 40), [](compositor::Compositor& c, const Scene& s, double t) -> Result<compositor::FrameBlocks> {
    if (std::lround(t * kFps) == 14) return fail("frame 14 cannot be drawn");
    return scene_frame(c, s, t);
  });
  ASSERT_TRUE(w.ready());
  // Frame 14 lies in the third run of six frames, the third worker's first.
  for (int i = 0; i < 14; ++i) ASSERT_TRUE(w.next()) << i;
  auto failed = w.next();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "frame 14 cannot be drawn");
  EXPECT_FALSE(w.next());
  // Stopping with frames still waiting in the other workers returns.
  w.stop();
}

}  // namespace
}  // namespace palvoro::exporting
