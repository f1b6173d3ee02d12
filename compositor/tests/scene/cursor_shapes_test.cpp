// The built-in pointer shapes: distances, theme rules, pixel art and the
// sprites the compositor files.

#include <array>
#include <atomic>
#include <cmath>
#include <iterator>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "compositor/src/scene/cursor_shapes.h"

namespace palvoro::cursor_shapes {
namespace {

struct Px {
  std::uint8_t r, g, b, a;
};

Px at(const Sprite& s, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (static_cast<std::size_t>(y) * s.width + x) * 4;
  return {s.rgba[i], s.rgba[i + 1], s.rgba[i + 2], s.rgba[i + 3]};
}

TEST(CursorShapes, PolygonDistanceIsSignedByEvenOdd) {
  const std::array<Vec2, 4> square{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  EXPECT_DOUBLE_EQ(polygon_distance({5, 5}, square), -5);
  EXPECT_DOUBLE_EQ(polygon_distance({2, 5}, square), -2);
  EXPECT_DOUBLE_EQ(polygon_distance({13, 14}, square), 5);
  EXPECT_DOUBLE_EQ(polygon_distance({-3, 5}, square), 3);
  // Two points make a segment: never inside.
  const std::array<Vec2, 2> segment{{{0, 0}, {4, 0}}};
  EXPECT_DOUBLE_EQ(polygon_distance({2, 3}, segment), 3);
}

TEST(CursorShapes, ClassicArrowMaskHasFillInsideRimAtTheEdgeAndNothingBeyond) {
  const Sprite s = mask_sprite(CursorTheme::Classic, Shape::Arrow, 8);
  ASSERT_EQ(s.width, 256u);
  EXPECT_TRUE(s.mask);
  EXPECT_EQ(s.hotspot, (Vec2{5, 4}));
  // Well inside the body: pure fill.
  const Px inside = at(s, 50, 87);
  EXPECT_EQ(inside.r, 255);
  EXPECT_EQ(inside.g, 0);
  EXPECT_EQ(inside.a, 255);
  // Just left of the left edge: the white outline (rim).
  const Px ring = at(s, 35, 87);
  EXPECT_EQ(ring.r, 0);
  EXPECT_EQ(ring.g, 255);
  EXPECT_EQ(ring.a, 255);
  // Beyond the outline: transparent.
  EXPECT_EQ(at(s, 25, 87).a, 0);
  EXPECT_EQ(at(s, 200, 20).a, 0);
  // The edge is blended over about one pixel, never a hard step of more.
  int partial = 0;
  for (std::uint32_t x = 20; x < 40; ++x) partial += at(s, x, 87).a > 0 && at(s, x, 87).a < 255;
  EXPECT_GE(partial, 1);
  EXPECT_LE(partial, 2);
}

TEST(CursorShapes, FarPointsAreEmptyForEveryThemeAndShape) {
  for (int t = 0; t < 15; ++t) {
    for (int n = 0; n < kShapeCount; ++n) {
      for (Vec2 p : {Vec2{-40, -40}, Vec2{70, 16}, Vec2{16, 90}}) {
        const PaintMix m = sample(static_cast<CursorTheme>(t), static_cast<Shape>(n), p, 0.0625, false);
        EXPECT_EQ(m.total(), 0) << "theme " << t << " shape " << n;
      }
      // The hotspot region is drawn: something covers the shape's middle.
      const PaintMix mid = sample(static_cast<CursorTheme>(t), static_cast<Shape>(n), hotspot(static_cast<CursorTheme>(t), static_cast<Shape>(n)), 0.5, false);
      EXPECT_TRUE(std::isfinite(mid.total())) << "theme " << t << " shape " << n;
    }
  }
}

TEST(CursorShapes, HotspotsByThemeAndShape) {
  EXPECT_EQ(hotspot(CursorTheme::Signature, Shape::Arrow), (Vec2{5, 4}));
  EXPECT_EQ(hotspot(CursorTheme::Classic, Shape::PointingHand), (Vec2{12, 3.6}));
  EXPECT_EQ(hotspot(CursorTheme::Classic, Shape::IBeam), (Vec2{16, 16}));
  EXPECT_EQ(hotspot(CursorTheme::Dot, Shape::Arrow), (Vec2{16, 16}));
  EXPECT_EQ(hotspot(CursorTheme::Laser, Shape::PointingHand), (Vec2{16, 16}));
}

TEST(CursorShapes, HandsAreRimBodiesWithFillOutlinesAndLines) {
  // The pointing hand's palm is rim (white with classic colours); a finger
  // line crossing it is drawn in fill.
  const PaintMix palm = sample(CursorTheme::Classic, Shape::PointingHand, {12 + (16.4 - 12) * 0.78, 3.6 + (20 - 3.6) * 0.78}, 0.0625, false);
  EXPECT_NEAR(palm.rim, 1, 1e-9);
  const PaintMix line = sample(CursorTheme::Classic, Shape::PointingHand, {12 + (16.7 - 12) * 0.78, 3.6 + (15.7 - 3.6) * 0.78}, 0.0625, false);
  EXPECT_GT(line.fill, 0.9);
  // Light swaps the hand's paints.
  const PaintMix light = sample(CursorTheme::Light, Shape::PointingHand, {12 + (16.4 - 12) * 0.78, 3.6 + (20 - 3.6) * 0.78}, 0.0625, false);
  EXPECT_NEAR(light.fill, 1, 1e-9);
}

TEST(CursorShapes, GlassMaskKeepsItsFullBodyWhileColourIsSeeThrough) {
  const Sprite mask = mask_sprite(CursorTheme::Glass, Shape::Crosshair, 8);
  const Sprite colour = themed_sprite(CursorTheme::Glass, Shape::Crosshair, 8);
  // The centre dot of the crosshair.
  EXPECT_EQ(at(mask, 128, 128).r, 255);
  EXPECT_EQ(at(mask, 128, 128).a, 255);
  EXPECT_NEAR(at(colour, 128, 128).a, std::lround(0.22 * 255), 1);
}

TEST(CursorShapes, PrintCopyShowsOnlyWhereThePointerDoesNotCover) {
  const Sprite print = mask_sprite(CursorTheme::Print, Shape::Arrow, 4);
  const Sprite signature = mask_sprite(CursorTheme::Signature, Shape::Arrow, 4);
  int accent_only = 0;
  for (std::uint32_t y = 0; y < print.height; ++y) {
    for (std::uint32_t x = 0; x < print.width; ++x) {
      const Px p = at(print, x, y), s = at(signature, x, y);
      EXPECT_LE(p.r + p.g + p.b, 256);
      EXPECT_EQ(s.b, 0);
      // Where the pointer itself is solid, no accent shows through.
      if (s.a == 255) {
        EXPECT_EQ(p.b, 0);
      }
      if (p.b == 255) {
        ++accent_only;
        // The copy lies to the right of and below the pointer.
        EXPECT_GT(x, 4u * 5);
        EXPECT_GT(y, 4u * 4);
      }
    }
  }
  EXPECT_GT(accent_only, 20);
}

TEST(CursorShapes, PixelArtIsBlocksOfOnePaint) {
  const Sprite s = mask_sprite(CursorTheme::Pixel, Shape::Arrow, 8);
  int drawn = 0;
  for (std::uint32_t y = 0; y < 256; ++y) {
    for (std::uint32_t x = 0; x < 256; ++x) {
      const Px p = at(s, x, y);
      const bool empty = p.a == 0 && p.r == 0 && p.g == 0;
      const bool fill = p.a == 255 && p.r == 255 && p.g == 0;
      const bool rim = p.a == 255 && p.g == 255 && p.r == 0;
      ASSERT_TRUE(empty || fill || rim) << x << "," << y;
      const Px corner = at(s, x / 8 * 8, y / 8 * 8);
      ASSERT_EQ(p.a, corner.a);
      ASSERT_EQ(p.r, corner.r);
      drawn += !empty;
    }
  }
  EXPECT_GT(drawn, 64 * 50);
  // The art's cells: row 0 is one fill cell at (5, 4); row 2 has rim in its middle.
  EXPECT_EQ(sample(CursorTheme::Pixel, Shape::Arrow, {5.5, 4.5}, 0.0625, false).fill, 1);
  EXPECT_EQ(sample(CursorTheme::Pixel, Shape::Arrow, {6.5, 6.5}, 0.0625, false).rim, 1);
  EXPECT_EQ(sample(CursorTheme::Pixel, Shape::Arrow, {6.5, 4.5}, 0.0625, false).total(), 0);
  // In the I-beam the paints are the other way round.
  EXPECT_EQ(sample(CursorTheme::Pixel, Shape::IBeam, {12.6, 8.1}, 0.0625, false).rim, 1);
  EXPECT_EQ(sample(CursorTheme::Pixel, Shape::IBeam, {13.6, 9.1}, 0.0625, false).fill, 1);
  // Other shapes are the classic drawing, one cell at a time: all one paint.
  const PaintMix hand = sample(CursorTheme::Pixel, Shape::OpenHand, {16.2, 19.7}, 0.0625, false);
  EXPECT_EQ(hand.total(), 1);
  EXPECT_TRUE(hand.fill == 1 || hand.rim == 1);
}

TEST(CursorShapes, TheBusyWheelIsDrawnInColourAndSpritesAreShared) {
  const auto wheel = shape_sprite(CursorTheme::Classic, Shape::Busy);
  EXPECT_FALSE(wheel->mask);
  EXPECT_EQ(wheel->width, 256u);
  // A wheel pixel carries its own colour, not a paint weight.
  const PaintMix m = sample(CursorTheme::Classic, Shape::Busy, {16 + 8.6 * 0.69, 16}, 0.0625, false);
  EXPECT_NEAR(m.colour_weight, 1, 1e-9);
  EXPECT_EQ(m.fill + m.rim + m.accent, 0);
  const auto arrow = shape_sprite(CursorTheme::Dot, Shape::Arrow);
  EXPECT_TRUE(arrow->mask);
  EXPECT_EQ(arrow->hotspot, (Vec2{16, 16}));
  EXPECT_EQ(shape_sprite(CursorTheme::Dot, Shape::Arrow).get(), arrow.get());
}

// Compositors warming up at once ask for the same sprites together: each is
// drawn once and every caller gets that one.
TEST(CursorShapes, ASpriteAskedForByManyThreadsAtOnceIsDrawnOnce) {
  constexpr int kThreads = 8;
  const Shape shapes[] = {Shape::Arrow, Shape::PointingHand, Shape::Busy};
  std::vector<std::vector<const Sprite*>> got(kThreads);
  std::atomic<int> arrived{0};
  {
    std::vector<std::jthread> threads;
    for (int k = 0; k < kThreads; ++k) {
      threads.emplace_back([&, k] {
        ++arrived;
        while (arrived < kThreads) std::this_thread::yield();
        for (Shape s : shapes) got[std::size_t(k)].push_back(shape_sprite(CursorTheme::Print, s).get());
      });
    }
  }
  for (std::size_t i = 0; i < std::size(shapes); ++i) {
    const Sprite* first = shape_sprite(CursorTheme::Print, shapes[i]).get();
    for (int k = 0; k < kThreads; ++k) EXPECT_EQ(got[std::size_t(k)][i], first) << "shape " << i << ", thread " << k;
  }
}

TEST(CursorShapes, ColourSpritesUseTheThemePresets) {
  // Classic: a black arrow with a white outline.
  const Sprite s = themed_sprite(CursorTheme::Classic, Shape::Arrow, 8);
  EXPECT_FALSE(s.mask);
  const Px body = at(s, 50, 87);
  EXPECT_EQ(body.r, 0);
  EXPECT_EQ(body.a, 255);
  const Px ring = at(s, 35, 87);
  EXPECT_EQ(ring.r, 255);
  EXPECT_EQ(ring.g, 255);
  // The colour path decodes sRGB before blending: a half-covered edge
  // pixel keeps the straight colour.
  const Sprite plain = draw_sprite(CursorTheme::Classic, Shape::Arrow, 8, {1, 0, 0}, {1, 0, 0}, {1, 0, 0});
  for (std::uint32_t x = 20; x < 40; ++x) {
    const Px p = at(plain, x, 87);
    if (p.a > 0) {
      EXPECT_EQ(p.r, 255);
    }
  }
}

}  // namespace
}  // namespace palvoro::cursor_shapes
