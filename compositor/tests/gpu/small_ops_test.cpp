#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/testing/testing.h"
#include "compositor/src/gpu/small_ops.h"

namespace palvoro::compositor {
namespace {

TEST(SmallOps, ContentPointInsideTheInsetBand) {
  Inset inset;
  inset.size = 20;
  inset.origin = {1, 0};
  // A 1080-line output: the band is 20 pixels; the content moves 20 right
  // and loses 40 on each axis.
  auto p = frame::content_point(inset, 1920, 1080, {500, 300}, {400, 200}, 1, {0, 0});
  EXPECT_DOUBLE_EQ(p[0], 520 - 180);
  EXPECT_DOUBLE_EQ(p[1], 300 - 80);
  p = frame::content_point(inset, 1920, 1080, {500, 300}, {400, 200}, 1, {1, 1});
  EXPECT_DOUBLE_EQ(p[0], 520 + 180);
  inset.size = 0;
  p = frame::content_point(inset, 1920, 1080, {500, 300}, {400, 200}, 2, {0.5, 0.25});
  EXPECT_DOUBLE_EQ(p[0], 500);
  EXPECT_DOUBLE_EQ(p[1], 250);
}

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

TEST(SmallOps, SampleYuvPixel) {
  // 4 × 2 video range: black, white, then a colour in the right half.
  std::vector<std::uint8_t> luma = {16, 16, 235, 235, 16, 16, 235, 235};
  std::vector<std::uint8_t> chroma = {128, 128, 128, 128};
  frame::Yuv420View f{luma, 4, chroma, 4, 4, 2, false, false, 0.2126f, 0.0722f};
  EXPECT_EQ(frame::sample_yuv(f, 0, 0), (std::array<float, 3>{0, 0, 0}));
  auto white = frame::sample_yuv(f, 3, 1);
  for (float c : white) EXPECT_NEAR(c, 1, 1e-6);
  // Positions outside the frame are clamped to it.
  EXPECT_EQ(frame::sample_yuv(f, 99, -5), frame::sample_yuv(f, 3, 0));
  // Full range, red chroma.
  chroma = {128, 255, 128, 128};
  f.full_range = true;
  auto red = frame::sample_yuv(f, 0, 0);
  EXPECT_NEAR(red[0], 16 / 255.0f + 2 * (1 - 0.2126f) * 127 / 255.0f, 1e-5);
  // 16-bit samples are read by their high byte; planes too short read 0.
  std::vector<std::uint8_t> words = {0x00, 0xff, 0x00, 0xff};
  frame::Yuv420View w{words, 4, {}, 0, 2, 1, true, true, 0.2126f, 0.0722f};
  auto grey = frame::sample_yuv(w, 1, 0);
  EXPECT_NEAR(grey[1], 1, 1e-5);
}

}  // namespace
}  // namespace palvoro::compositor
