/*
 * Checks the card drawing routines by painting on small canvases and comparing single pixels with
 * values worked out by hand or with slow per-pixel formulas. Pixels hold premultiplied,
 * linear-light floats, and the pixel at x has its centre at x + 0.5, which is where shape
 * distances are measured. Tests read the floats directly, or through encode_rgba8 when the final
 * sRGB bytes matter. The later tests cover the byte encoding over a dense range of values, and the
 * distance and blur helpers.
 */
#include "compositor/src/cards/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace palvoro {
namespace {

const LinearColor kWhite{1, 1, 1, 1};
const LinearColor kRed{1, 0, 0, 1};

// The casts turn a negative coordinate into a huge index, so callers must pass positions that are
// on the canvas.
float alpha_at(const CardCanvas& c, int x, int y) { return c.at(std::uint64_t(x), std::uint64_t(y)).a; }

// The comparison is exact, and a not-a-number component also counts as painted because it differs
// from 0. That lets the bad-input test notice such values leaking into pixels.
bool all_transparent(const CardCanvas& c) {
  for (const CardPixel& p : c.pixels) {
    if (p.r != 0 || p.g != 0 || p.b != 0 || p.a != 0) return false;
  }
  return true;
}

TEST(CardRaster, NewCanvasIsTransparentAndAtLeastOnePixel) {
  const CardCanvas c(0, 0);
  EXPECT_EQ(c.width, 1u);
  EXPECT_EQ(c.height, 1u);
  EXPECT_TRUE(all_transparent(c));
  // 3 x 2 pixels at 4 bytes each make 24 bytes.
  EXPECT_EQ(raster::encode_rgba8(CardCanvas(3, 2)), std::vector<std::uint8_t>(24, 0));
}

TEST(CardRaster, SquareRectWithWholeEdgesIsCrispAndHalfPixelEdgesCoverHalf) {
  CardCanvas c(8, 8);
  raster::fill_round_rect(c, {2, 2, 3, 3}, 0, kRed);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The rect covers 2 up to 5, so pixels 2, 3 and 4 are inside. The outermost centres lie half
      // a pixel within the edge, just enough for full coverage.
      const bool in = x >= 2 && x < 5 && y >= 2 && y < 5;
      EXPECT_FLOAT_EQ(alpha_at(c, x, y), in ? 1.0f : 0.0f) << x << "," << y;
    }
  }
  EXPECT_FLOAT_EQ(c.at(3, 3).r, 1.0f);
  EXPECT_FLOAT_EQ(c.at(3, 3).g, 0.0f);

  // An edge through pixel centres covers those pixels by half.
  CardCanvas h(8, 8);
  // The rect runs from 2.5 to 5.5, exactly through the centres of pixels 2 and 5.
  raster::fill_round_rect(h, {2.5f, 2, 3, 3}, 0, kWhite);
  EXPECT_FLOAT_EQ(alpha_at(h, 2, 3), 0.5f);
  EXPECT_FLOAT_EQ(alpha_at(h, 3, 3), 1.0f);
  EXPECT_FLOAT_EQ(alpha_at(h, 5, 3), 0.5f);
}

TEST(CardRaster, RoundedCornerIsAntiAliasedAndOversizedRadiusGivesACircle) {
  CardCanvas c(40, 40);
  raster::fill_round_rect(c, {0, 0, 40, 40}, 10, kWhite);
  EXPECT_FLOAT_EQ(alpha_at(c, 0, 0), 0.0f);  // outside the corner arc
  EXPECT_FLOAT_EQ(alpha_at(c, 20, 20), 1.0f);
  EXPECT_FLOAT_EQ(alpha_at(c, 10, 0), 1.0f);  // where the arc meets the edge
  // The arc passes through pixel (3, 2) (its centre is 0.08 px inside).
  const float edge = alpha_at(c, 3, 2);
  // The corner circle is centred at (10, 10). From there to the pixel centre (3.5, 2.5) is
  // sqrt(98.5) = 9.925, or 0.075 inside the radius, so coverage is 0.5 + 0.075.
  EXPECT_NEAR(edge, 0.575f, 0.01f);
  EXPECT_GT(edge, 0.0f);
  EXPECT_LT(edge, 1.0f);

  CardCanvas circle(20, 20);
  raster::fill_round_rect(circle, {0, 0, 20, 20}, 1000, kWhite);
  float sum = 0;
  for (const CardPixel& p : circle.pixels) sum += p.a;
  // The radius is cut to half the side, 10. Coverages add up to roughly the area of the shape,
  // here pi x 10 squared.
  EXPECT_NEAR(sum, 3.14159f * 100, 3.0f);

  // Negative and not-a-number radii give square corners.
  for (float r : {-5.0f, std::numeric_limits<float>::quiet_NaN()}) {
    CardCanvas sq(10, 10);
    raster::fill_round_rect(sq, {0, 0, 10, 10}, r, kWhite);
    EXPECT_FLOAT_EQ(alpha_at(sq, 0, 0), 1.0f) << r;
  }
}

// The rectangle and glow fills take short cuts (full runs written at once,
// four glow pixels at a time, gradient and glow in bands): the pixels are
// those of the plain per-pixel formulas.
TEST(CardRaster, FastFillsGiveThePerPixelFormulasPixels) {
  // The backdrop varies from pixel to pixel, so blending over it shows errors that an empty canvas
  // would hide. The width of 37 is not a multiple of four, so whole rows do not divide evenly into
  // groups of four pixels.
  auto backdrop = [] {
    CardCanvas c(37, 23);
    for (std::uint64_t k = 0; k < c.pixels.size(); ++k) {
      const float v = float(k % 17) / 17.0f;
      c.pixels[k] = CardPixel{v, 0.5f * v, 1 - v, 0.25f + 0.5f * v};
    }
    return c;
  };
  // Stops at the first pixel that differs, so one wrong fill gives one message instead of
  // hundreds. A tolerance of 0 asks for equal floats.
  auto same = [](const CardCanvas& a, const CardCanvas& b, float tolerance) {
    for (std::uint64_t k = 0; k < a.pixels.size(); ++k) {
      const CardPixel &p = a.pixels[k], &q = b.pixels[k];
      if (std::fabs(p.r - q.r) > tolerance || std::fabs(p.g - q.g) > tolerance || std::fabs(p.b - q.b) > tolerance ||
          std::fabs(p.a - q.a) > tolerance) {
        ADD_FAILURE() << "pixel " << k % a.width << "," << k / a.width;
        return;
      }
    }
  };
  struct Case {
    CardRect rect;
    float radius;
    LinearColor colour;
  };
  // The cases take fractional edges with square corners, a translucent rounded box, a box wider
  // than the canvas whose radius of 100 is cut to 6, and a narrow box running past the top and
  // bottom.
  const Case cases[] = {
      {{3.3f, 2.7f, 25.4f, 13.2f}, 0, kRed},
      {{3.3f, 2.7f, 25.4f, 13.2f}, 4, LinearColor{0.2f, 0.4f, 0.9f, 0.6f}},
      {{-4, 5, 50, 12}, 100, kWhite},
      {{10, -3, 4.5f, 40}, 1.5f, LinearColor{0.3f, 0.3f, 0.1f, 1}},
  };
  for (const Case& k : cases) {
    CardCanvas fast = backdrop(), slow = backdrop();
    raster::fill_round_rect(fast, k.rect, k.radius, k.colour);
    for (std::uint64_t y = 0; y < slow.height; ++y) {
      for (std::uint64_t x = 0; x < slow.width; ++x) {
        const float d = raster::round_rect_distance(k.rect, k.radius, float(x) + 0.5f, float(y) + 0.5f);
        // The distance is negative inside the shape. Coverage is 0.5 on the border and reaches 0
        // and 1 half a pixel to either side.
        const float cov = std::clamp(0.5f - d, 0.0f, 1.0f);
        if (cov > 0) raster::paint(slow.at(x, y), k.colour.r, k.colour.g, k.colour.b, cov * k.colour.a);
      }
    }
    same(fast, slow, 1e-6f);
  }

  // The glow, alone and in one sweep with a gradient.
  const CardPoint centre{30.2f, -4.5f};
  const LinearColor glow{0.9f, 0.7f, 0.3f, 0.55f};
  CardCanvas fast = backdrop(), slow = backdrop();
  raster::radial_glow(fast, centre, 26, glow);
  for (std::uint64_t y = 0; y < slow.height; ++y) {
    for (std::uint64_t x = 0; x < slow.width; ++x) {
      const float dx = float(x) + 0.5f - centre.x, dy = float(y) + 0.5f - centre.y;
      // Limiting d to 1 matters: beyond the radius 1 - d * d would turn negative, and squaring it
      // would make the glow grow again.
      const float d = std::min(std::sqrt(dx * dx + dy * dy) / 26.0f, 1.0f);
      const float u = (1 - d * d) * (1 - d * d);
      // Weights this small are skipped. The reference needs the same cut-off as the fill because
      // the two are compared with tolerance 0.
      if (u > 0.0001f) raster::paint(slow.at(x, y), glow.r, glow.g, glow.b, u * glow.a);
    }
  }
  same(fast, slow, 0);
  CardCanvas swept(37, 23), apart(37, 23);
  const LinearColor top{0.1f, 0.2f, 0.3f, 1}, bottom{0.6f, 0.1f, 0.2f, 1};
  // The combined sweep must equal the gradient followed by the glow. The order counts, since the
  // glow is blended over the gradient's colours.
  raster::fill_gradient_with_glow(swept, {0, 0, 37, 23}, 0, top, bottom, centre, 26, glow);
  raster::fill_round_rect_gradient(apart, {0, 0, 37, 23}, 0, top, bottom);
  raster::radial_glow(apart, centre, 26, glow);
  same(swept, apart, 0);
}

TEST(CardRaster, ShapesOffTheCanvasOrWithBadNumbersChangeNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // All the calls share one canvas, so a mark left by any of them fails the check after the last.
  CardCanvas c(16, 16);
  raster::fill_round_rect(c, {100, 100, 5, 5}, 2, kWhite);
  raster::fill_round_rect(c, {-50, -50, 10, 10}, 2, kWhite);
  raster::fill_round_rect(c, {nan, 0, 5, 5}, 2, kWhite);
  raster::fill_round_rect(c, {0, 0, inf, 5}, 2, kWhite);
  raster::fill_round_rect(c, {2, 2, 5, 5}, 2, LinearColor{1, 1, 1, 0});
  raster::soft_shadow(c, {nan, nan, 4, 4}, 2, 3, 1);
  raster::radial_glow(c, {nan, 3}, 4, kWhite);
  raster::stroke_segment(c, {nan, 0}, {3, 3}, 2, kWhite);
  const CardPoint bad[3] = {{nan, 0}, {4, 4}, {0, 4}};
  raster::fill_polygon(c, bad, kWhite);
  raster::draw_rotated(c, CardCanvas(4, 4), {8, 8}, nan, 1);
  // Adding the source width to this offset does not fit in 32 bits, so the clipping must cope with
  // the largest offset.
  raster::composite(c, CardCanvas(4, 4), std::numeric_limits<std::int32_t>::max(), 0, 1);
  EXPECT_TRUE(all_transparent(c));

  // Partly off the canvas: only the pixels on it are painted.
  raster::fill_round_rect(c, {-5, -5, 8, 8}, 0, kWhite);
  EXPECT_FLOAT_EQ(alpha_at(c, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(alpha_at(c, 2, 2), 1.0f);
  EXPECT_FLOAT_EQ(alpha_at(c, 3, 3), 0.0f);
}

TEST(CardRaster, PaintingIsPremultipliedOverInLinearLight) {
  CardPixel p{};
  raster::paint(p, 1, 0.5f, 0, 1);
  EXPECT_FLOAT_EQ(p.g, 0.5f);
  EXPECT_FLOAT_EQ(p.a, 1.0f);
  // The old colour keeps 1 - 0.25 of its value: red 1 x 0.75, green 0.5 x 0.75 = 0.375. Blue gains
  // 0.25, and alpha stays 0.25 + 0.75 = 1.
  raster::paint(p, 0, 0, 1, 0.25f);
  EXPECT_FLOAT_EQ(p.r, 0.75f);
  EXPECT_FLOAT_EQ(p.g, 0.375f);
  EXPECT_FLOAT_EQ(p.b, 0.25f);
  EXPECT_FLOAT_EQ(p.a, 1.0f);
  CardPixel q{};
  raster::paint(q, 1, 1, 1, 3.0f);  // clamped to opaque
  EXPECT_FLOAT_EQ(q.a, 1.0f);
}

TEST(CardRaster, AccentGradientRunsFromPaleTopToAccentBottom) {
  CardCanvas c(4, 100);
  raster::fill_accent_round_rect(c, {0, 0, 4, 100}, 0, 0xFF8A5C);
  const std::vector<std::uint8_t> bytes = raster::encode_rgba8(c);
  // A row is 4 pixels of 4 bytes, so row y starts at byte 16 * y. This returns its first pixel.
  auto px = [&](int y) { return std::vector<std::uint8_t>(bytes.begin() + y * 16, bytes.begin() + y * 16 + 4); };
  // The first and last rows sit half a row inside the ends of the gradient.
  EXPECT_NEAR(px(0)[1], 0xA1, 1);
  EXPECT_NEAR(px(0)[2], 0x7D, 1);
  EXPECT_NEAR(px(99)[1], 0x8A, 1);
  EXPECT_NEAR(px(99)[2], 0x5C, 1);
  EXPECT_EQ(px(99)[0], 0xFF);
  EXPECT_EQ(px(99)[3], 0xFF);

  // Any other accent paints flat.
  CardCanvas f(2, 10);
  raster::fill_accent_round_rect(f, {0, 0, 2, 10}, 0, 0x336699);
  const std::vector<std::uint8_t> fb = raster::encode_rgba8(f);
  EXPECT_EQ(fb[0], 0x33);
  EXPECT_EQ(fb[1], 0x66);
  EXPECT_EQ(fb[2], 0x99);
  // Equal first and last pixels show that no gradient was applied.
  EXPECT_EQ(std::vector<std::uint8_t>(fb.begin(), fb.begin() + 4), std::vector<std::uint8_t>(fb.end() - 4, fb.end()));
}

TEST(CardRaster, GradientFillInterpolatesColourAndOpacityByRow) {
  CardCanvas c(1, 10);
  raster::fill_round_rect_gradient(c, {0, 0, 1, 10}, 0, LinearColor{0, 0, 0, 1}, LinearColor{1, 1, 1, 0});
  // Row 0 has its centre 0.05 of the way down, giving opacity 0.95. Row 9 is at 0.95, so its
  // opacity is 0.05 and its stored red is 0.95 x 0.05, as colour is premultiplied.
  EXPECT_FLOAT_EQ(c.at(0, 0).a, 0.95f);
  EXPECT_FLOAT_EQ(c.at(0, 9).a, 0.05f);
  EXPECT_NEAR(c.at(0, 9).r, 0.95f * 0.05f, 1e-6);
}

TEST(CardRaster, BandRunsInwardFromTheBorder) {
  CardCanvas c(20, 20);
  raster::band_round_rect(c, {0, 0, 20, 20}, 0, 2, kWhite);
  EXPECT_FLOAT_EQ(alpha_at(c, 0, 10), 1.0f);
  EXPECT_FLOAT_EQ(alpha_at(c, 1, 10), 1.0f);
  EXPECT_FLOAT_EQ(alpha_at(c, 2, 10), 0.0f);
  EXPECT_FLOAT_EQ(alpha_at(c, 10, 10), 0.0f);

  CardCanvas wide(10, 10);
  // A band wider than half the rect must fill it completely and leave no hole in the middle.
  raster::band_round_rect(wide, {0, 0, 10, 10}, 0, 50, kWhite);
  for (const CardPixel& p : wide.pixels) EXPECT_FLOAT_EQ(p.a, 1.0f);

  // One radius per corner: only the top-left is rounded.
  CardCanvas k(20, 20);
  const float radii[4] = {8, 0, 0, 0};
  raster::band_round_rect_corners(k, {0, 0, 20, 20}, radii, 3, kWhite);
  // The corner pixel's centre is 7.5 x sqrt(2) = 10.6 from the arc centre (8, 8), well outside the
  // radius of 8.
  EXPECT_FLOAT_EQ(alpha_at(k, 0, 0), 0.0f);
  EXPECT_FLOAT_EQ(alpha_at(k, 19, 0), 1.0f);
  EXPECT_FLOAT_EQ(alpha_at(k, 19, 19), 1.0f);
  EXPECT_FLOAT_EQ(alpha_at(k, 0, 19), 1.0f);
}

TEST(CardRaster, SoftShadowIsHalfOnTheBorderAndFadesOutward) {
  CardCanvas c(100, 60);
  raster::soft_shadow(c, {30, 20, 40, 20}, 0, 10, 0.8f);
  // The border is at x = 30: a pixel centred there is absent, so compare
  // against the logistic at the pixel centres on either side.
  auto expected = [](float sd) { return 0.8f / (1 + std::exp(1.702f * sd / 5.0f)); };
  EXPECT_NEAR(alpha_at(c, 30, 30), expected(-0.5f), 1e-5);
  EXPECT_NEAR(alpha_at(c, 29, 30), expected(0.5f), 1e-5);
  // The curve is symmetric about the border, so the values half a pixel to either side average to
  // half the opacity.
  EXPECT_NEAR((alpha_at(c, 29, 30) + alpha_at(c, 30, 30)) / 2, 0.4f, 0.01f);
  float prev = 1;
  for (int x = 29; x >= 0; --x) {
    EXPECT_LE(alpha_at(c, x, 30), prev);
    prev = alpha_at(c, x, 30);
  }
  EXPECT_EQ(c.at(29, 30).r, 0.0f);  // black
  // This pixel is about 35 px from the nearest corner of the rect, past the 30 px reach.
  EXPECT_FLOAT_EQ(alpha_at(c, 0, 0), 0.0f);  // beyond three blurs
}

TEST(CardRaster, GlowFadesToNothingAtItsRadius) {
  CardCanvas c(41, 41);
  raster::radial_glow(c, {20.5f, 20.5f}, 20, kWhite);
  EXPECT_FLOAT_EQ(alpha_at(c, 20, 20), 1.0f);
  EXPECT_NEAR(alpha_at(c, 30, 20), 0.5625f, 1e-5);  // d = 0.5: (1 - 0.25)^2
  EXPECT_FLOAT_EQ(alpha_at(c, 0, 0), 0.0f);
}

TEST(CardRaster, PolylineJoinsDoNotAddUpAndDotsAreRound) {
  CardCanvas c(20, 20);
  const CardPoint pts[3] = {{2, 10}, {10, 10}, {10, 2}};
  raster::stroke_polyline(c, pts, 2, LinearColor{1, 1, 1, 0.5f});
  // Pixel (9, 9) is within both segments. Blending them one after the other would give 0.5 + 0.5 x
  // 0.5 = 0.75, so their coverage must be merged before the colour is painted once.
  EXPECT_FLOAT_EQ(alpha_at(c, 9, 9), 0.5f);  // at the join, not 0.75
  EXPECT_FLOAT_EQ(alpha_at(c, 5, 9), 0.5f);

  CardCanvas one(10, 10);
  const CardPoint single[1] = {{5, 5}};
  // A line needs two points: a single one draws nothing, while two equal points below make a round
  // dot.
  raster::stroke_polyline(one, single, 4, kWhite);
  EXPECT_TRUE(all_transparent(one));

  CardCanvas dot(20, 20);
  const CardPoint same[2] = {{10, 10}, {10, 10}};
  raster::stroke_polyline(dot, same, 6, kWhite);
  float sum = 0;
  for (const CardPixel& p : dot.pixels) sum += p.a;
  // A width of 6 means a radius of 3, so the dot's area is pi x 9.
  EXPECT_NEAR(sum, 3.14159f * 9, 1.5f);
  EXPECT_FLOAT_EQ(alpha_at(dot, 10, 10), 1.0f);
  EXPECT_FLOAT_EQ(alpha_at(dot, 14, 10), 0.0f);
}

TEST(CardRaster, PolygonUsesEvenOddAndTriangleWindsEitherWay) {
  // A square with a square hole drawn as one self-overlapping path.
  CardCanvas c(20, 20);
  // The path steps from the outer square to the inner one and back along the same line, so that
  // link is crossed twice and cancels. From the middle, a ray meets both squares, an even count,
  // which means outside.
  const CardPoint pts[10] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}, {5, 5}, {5, 15}, {15, 15}, {15, 5}, {5, 5}};
  raster::fill_polygon(c, pts, kWhite);
  EXPECT_FLOAT_EQ(alpha_at(c, 2, 10), 1.0f);
  EXPECT_FLOAT_EQ(alpha_at(c, 10, 10), 0.0f);

  for (bool reversed : {false, true}) {
    CardCanvas t(20, 20);
    CardPoint a{2, 2}, b{18, 2}, d{2, 18};
    // Swapping two corners reverses the winding but leaves the triangle itself the same.
    if (reversed) std::swap(b, d);
    raster::fill_triangle(t, a, b, d, kWhite);
    EXPECT_FLOAT_EQ(alpha_at(t, 4, 4), 1.0f) << reversed;
    EXPECT_FLOAT_EQ(alpha_at(t, 15, 15), 0.0f) << reversed;
  }
}

// Builds an opaque picture in which pixels with an even x + y are black, so the top-left one is
// black.
RgbaPicture checker(std::uint32_t w, std::uint32_t h) {
  RgbaPicture p{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t v = ((x + y) % 2) ? 255 : 0;
      std::uint8_t* px = p.pixels.data() + (y * w + x) * 4;
      px[0] = px[1] = px[2] = v;
      px[3] = 255;
    }
  }
  return p;
}

TEST(CardRaster, PictureCoverAveragesDownInLinearLightAndRepeatsUp) {
  // A 2x2 checker shrunk into one pixel averages to linear 0.5 (sRGB 188).
  CardCanvas c(1, 1);
  raster::draw_picture_cover(c, checker(2, 2), {0, 0, 1, 1}, 0);
  EXPECT_FLOAT_EQ(c.at(0, 0).r, 0.5f);
  EXPECT_EQ(raster::encode_rgba8(c)[0], 188);

  // Enlarged 2x, each picture pixel becomes a 2x2 block.
  CardCanvas up(4, 4);
  raster::draw_picture_cover(up, checker(2, 2), {0, 0, 4, 4}, 0);
  EXPECT_FLOAT_EQ(up.at(0, 0).r, 0.0f);
  // Pixel (1, 1) still belongs to the block of the black picture pixel (0, 0). Column 2 starts the
  // block of its white neighbour.
  EXPECT_FLOAT_EQ(up.at(1, 1).r, 0.0f);
  EXPECT_FLOAT_EQ(up.at(2, 0).r, 1.0f);
  EXPECT_FLOAT_EQ(up.at(3, 3).a, 1.0f);

  // A wide picture in a square is cut at the sides, centred.
  RgbaPicture wide{3, 1, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}};
  CardCanvas sq(1, 1);
  raster::draw_picture_cover(sq, wide, {0, 0, 1, 1}, 0);
  // The height fits at scale 1, so one pixel is cut from each side and the green middle one
  // remains.
  EXPECT_FLOAT_EQ(sq.at(0, 0).g, 1.0f);

  CardCanvas none(4, 4);
  raster::draw_picture_cover(none, RgbaPicture{}, {0, 0, 4, 4}, 0);
  raster::draw_picture_cover(none, checker(2, 2), {0, 0, 0.5f, 4}, 0);
  RgbaPicture truncated = checker(4, 4);
  // A 4 x 4 picture needs 64 bytes. With just 10 the drawing must refuse it, or it would read past
  // the end of the buffer.
  truncated.pixels.resize(10);
  raster::draw_picture_cover(none, truncated, {0, 0, 4, 4}, 0);
  EXPECT_TRUE(all_transparent(none));
}

TEST(CardRaster, RotationByZeroCopiesAndQuarterTurnIsClockwise) {
  CardCanvas src(4, 2);
  src.at(3, 0) = CardPixel{1, 0, 0, 1};  // top-right
  src.at(0, 1) = CardPixel{0, 0.5f, 0, 0.5f};
  CardCanvas dst(10, 10);
  raster::draw_rotated(dst, src, {5, 5}, 0, 1);
  // Centred on (5, 5), the 4 x 2 source has its top-left at (3, 4), so (3, 0) lands on (6, 4) and
  // (0, 1) on (3, 5).
  EXPECT_FLOAT_EQ(dst.at(6, 4).r, 1.0f);
  EXPECT_FLOAT_EQ(dst.at(3, 5).a, 0.5f);
  float sum = 0;
  for (const CardPixel& p : dst.pixels) sum += p.a;
  // The sum 1 + 0.5 shows that an unturned copy spreads nothing into neighbouring pixels.
  EXPECT_FLOAT_EQ(sum, 1.5f);

  // A quarter turn clockwise takes the top-right corner to the bottom-right.
  CardCanvas turned(10, 10);
  raster::draw_rotated(turned, src, {5, 5}, std::numbers::pi_v<float> / 2, 1);
  // The pixel's centre is (1.5, -0.5) from the middle. With y pointing down, a clockwise quarter
  // turn maps (x, y) to (-y, x), giving (0.5, 1.5), which is the centre of pixel (5, 6).
  EXPECT_NEAR(turned.at(5, 6).r, 1.0f, 1e-5);
}

TEST(CardRaster, CompositeAtOffsetWithOpacity) {
  CardCanvas src(2, 2);
  for (CardPixel& p : src.pixels) p = CardPixel{0, 1, 0, 1};
  CardCanvas dst(4, 4);
  for (CardPixel& p : dst.pixels) p = CardPixel{1, 0, 0, 1};
  // At offset (3, -1) just the source pixel (0, 1) falls on the canvas, at (3, 0). The other three
  // are clipped.
  raster::composite(dst, src, 3, -1, 0.5f);
  EXPECT_FLOAT_EQ(dst.at(3, 0).g, 0.5f);
  EXPECT_FLOAT_EQ(dst.at(3, 0).r, 0.5f);
  EXPECT_FLOAT_EQ(dst.at(3, 1).r, 1.0f);
  EXPECT_FLOAT_EQ(dst.at(2, 0).r, 1.0f);
}

TEST(CardRaster, BlurredAlphaKeepsItsMassAwayFromEdgesAndFadesAtThem) {
  CardCanvas c(41, 41);
  c.at(20, 20).a = 1;
  const AlphaPlane p = raster::blur_alpha(c, 3.4f);  // box radius 2
  float sum = 0;
  for (float v : p) sum += v;
  // The blur reaches 6 pixels and the dot is 20 from each edge, so none of its weight is lost.
  EXPECT_NEAR(sum, 1.0f, 1e-5);
  EXPECT_GT(p[20 * 41 + 20], p[20 * 41 + 23]);
  EXPECT_NEAR(p[20 * 41 + 27], 0.0f, 1e-7);  // three passes of radius 2 reach 6
  EXPECT_GT(p[20 * 41 + 26], 0.0f);
  EXPECT_EQ(c.at(20, 20).a, 1.0f);  // the canvas is untouched

  // A full canvas fades at its edges; a tiny size still blurs by one.
  CardCanvas full(10, 10);
  for (CardPixel& px : full.pixels) px.a = 1;
  const AlphaPlane e = raster::blur_alpha(full, 0.1f);
  // Samples beyond the canvas count as 0. Three passes of radius 1 leave 13/27 at an edge, and a
  // corner loses that in both directions: about 0.23.
  EXPECT_LT(e[0], 0.5f);
  // The three passes reach 3 pixels, so this one sees nothing from beyond the edges.
  EXPECT_NEAR(e[5 * 10 + 5], 1.0f, 1e-5);
}

TEST(CardRaster, EncodingClampsAndKeepsColourPremultiplied) {
  CardCanvas c(3, 1);
  c.at(0, 0) = CardPixel{2, -1, 0.5f, 0.5f};
  c.at(1, 0) = CardPixel{0.0031308f, 0.001f, 1, 1};
  const std::vector<std::uint8_t> b = raster::encode_rgba8(c);
  EXPECT_EQ(b[0], 255);
  EXPECT_EQ(b[1], 0);
  // Colour is encoded as stored, without dividing by alpha. Dividing 0.5 by its alpha of 0.5 would
  // give 255 instead of 188.
  EXPECT_EQ(b[2], 188);
  // Alpha gets no sRGB curve: 0.5 x 255 = 127.5 rounds up to 128.
  EXPECT_EQ(b[3], 128);
  EXPECT_EQ(b[4], 10);  // 12.92 * 0.0031308 * 255 = 10.3
  EXPECT_EQ(b[5], 3);
  EXPECT_EQ(b[7], 255);
}

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

// The table-driven sRGB encoding gives exactly the bytes of the formula,
// including values right at the edges between two bytes.
TEST(CardEncode, TableMatchesTheFormulaEverywhere) {
  std::vector<float> values;
  // Steps of a millionth from -0.0001 to 1.1, so values on both sides of the valid range are
  // included.
  for (int i = -100; i <= 1100000; ++i) values.push_back(float(i) / 1000000.0f);
  for (int b = 0; b < 256; ++b) {
    // Around the linear value of each byte's edge.
    const float edge = raster::to_linear((float(b) + 0.5f) / 255.0f);
    float v = edge;
    // Steps back 8 floats, after which the next loop adds 16 neighbouring values: 8 below the
    // edge, the edge itself and 7 above. A table that puts an edge one float off is caught here.
    for (int k = 0; k < 8; ++k) v = std::nextafter(v, 0.0f);
    for (int k = 0; k < 16; ++k, v = std::nextafter(v, 2.0f)) values.push_back(v);
  }
  CardCanvas c(values.size(), 1);
  for (std::size_t i = 0; i < values.size(); ++i) c.pixels[i] = {values[i], values[i], values[i], 1};
  const std::vector<std::uint8_t> bytes = raster::encode_rgba8(c);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const float v = std::clamp(values[i], 0.0f, 1.0f);
    const float e = std::round(raster::to_srgb(v) * 255.0f);
    // Mistakes are counted and checked once at the end, since a check per value could print over a
    // million failures.
    if (bytes[i * 4] != std::uint8_t(e)) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

TEST(CardHelpers, RoundedBoxDistanceUsesEachCornersRadius) {
  const CardRect r{0, 0, 100, 40};
  // The radii go clockwise from the top-left: top-right 10, bottom-right 20, bottom-left 40. The
  // limit of 20 is half the shorter side.
  const float radii[4] = {0, 10, 20, 40};  // the last is cut to 20
  struct Case {
    CardPoint p;
    float want;
  };
  const Case cases[] = {
      {{50, 20}, -20},               // centre: nearest edge 20 away
      {{-1, -1}, std::sqrt(2.0f)},   // square top-left corner
      {{100, 0}, std::sqrt(200.0f) - 10},  // top-right corner rounded by 10
      {{0, 40}, std::sqrt(800.0f) - 20},   // bottom-left radius cut to 20
      {{50, 0}, 0},                  // on the top edge
  };
  // For (100, 0) the arc centre is (90, 10), so the distance is sqrt(10 x 10 + 10 x 10) - 10.
  for (const Case& c : cases) EXPECT_NEAR(cards::rounded_box_distance(c.p, r, radii), c.want, 1e-4) << c.p.x;
}

TEST(CardHelpers, BoxBlurPassDarkensTowardsTheEdges) {
  const std::vector<float> src(5 * 2, 1.0f);
  std::vector<float> h(10), v(10);
  cards::box_blur_pass(src, h, 5, 2, 1, true);
  // Radius 1 averages three samples, so the first pixel of a row gets (0 + 1 + 1) / 3.
  EXPECT_FLOAT_EQ(h[0], 2.0f / 3);  // the sample beyond the edge counts as 0
  EXPECT_FLOAT_EQ(h[2], 1.0f);
  cards::box_blur_pass(src, v, 5, 2, 1, false);
  // With two rows, each pixel has one vertical neighbour on the canvas and one beyond it, so top
  // and bottom both give 2/3.
  EXPECT_FLOAT_EQ(v[0], 2.0f / 3);
  EXPECT_FLOAT_EQ(v[7], 2.0f / 3);
  // A box wider than the line still divides by its own width.
  cards::box_blur_pass(src, h, 5, 2, 10, true);
  // Radius 10 spans 21 samples, of which 5 lie on the line. The earlier 2/3 in h is replaced, not
  // added to.
  EXPECT_FLOAT_EQ(h[0], 5.0f / 21);
}

}  // namespace
}  // namespace palvoro
