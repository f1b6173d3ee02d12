#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/testing/testing.h"
#include "compositor/src/gpu/small_ops.h"

namespace palvoro::compositor {
namespace {

TEST(SmallOps, ZoomViewKeepsTheOutputsAspectInsideTheCrop) {
  // 16:9 content in a square output: the middle 9/16 of the width.
  auto v = frame::zoom_view(1920, 1080, 1000, 1000, 1, {0.5, 0.5});
  EXPECT_NEAR(v.width, 9.0 / 16, 1e-12);
  EXPECT_NEAR(v.height, 1, 1e-12);
  EXPECT_NEAR(v.x, (1 - 9.0 / 16) / 2, 1e-12);
  // A focus at the left edge keeps the view at the edge.
  EXPECT_NEAR(frame::zoom_view(1920, 1080, 1000, 1000, 1, {0, 0.5}).x, 0, 1e-12);
  // Zoom 2 within a crop of the right half, focus far right.
  Rect01 crop{0.5, 0, 0.5, 1};
  auto z = frame::zoom_view(1920, 1080, crop, 960, 1080, 2, {1, 0.5});
  EXPECT_NEAR(z.width, 0.25, 1e-12);
  EXPECT_NEAR(z.height, 0.5, 1e-12);
  EXPECT_NEAR(z.x + z.width, 1, 1e-12);
  EXPECT_NEAR(z.y, 0.25, 1e-12);
}

TEST(SmallOps, PointerSizeWarnings) {
  CursorSettings s;
  s.size = 32;
  s.vector_cursors = VectorCursors::Never;
  std::vector<cursor::RecordedCursor> images = {{1.0, 32, 32, false}};
  EXPECT_TRUE(cursor::size_warnings(s, images, 1920, 1080, 1).empty());  // c = 1.67
  s.size = 20;
  auto w = cursor::size_warnings(s, images, 1920, 1080, 1);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].kind, cursor::SizeWarning::TooSmall);
  EXPECT_NEAR(w[0].value, 1.04, 0.01);
  // A 1x recorded pointer drawn at zoom 2 and size 48: enlarged 3 times.
  s.size = 48;
  images = {{1.0, 64, 64, true}};
  w = cursor::size_warnings(s, images, 1920, 1080, 2);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].kind, cursor::SizeWarning::Upscaled);
  EXPECT_DOUBLE_EQ(w[0].value, 3);
  EXPECT_EQ(w[1].kind, cursor::SizeWarning::LargeRecording);
  EXPECT_DOUBLE_EQ(w[1].value, 64 / 40.0);
  // With a vector shape drawn in its place, the enlargement does not matter.
  s.vector_cursors = VectorCursors::Always;
  EXPECT_EQ(cursor::size_warnings(s, images, 1920, 1080, 2).size(), 1u);
  s.visible = false;
  EXPECT_TRUE(cursor::size_warnings(s, images, 1920, 1080, 2).empty());
}

}  // namespace
}  // namespace palvoro::compositor
