#include "compositor/src/cards/callout_line.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace palvoro {
namespace {

int alpha_at(const CardImage& im, float x, float y) {
  return im.pixels[(std::uint64_t(y) * im.width + std::uint64_t(x)) * 4 + 3];
}

void write_golden(const std::string& name, const CardImage& im) {
  const char* dir = std::getenv("PALVORO_GOLDEN_DIR");
  if (!dir) return;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = std::uint32_t(im.width);
  img.height = std::uint32_t(im.height);
  img.format = PNG_FORMAT_RGBA;
  png_image_write_to_file(&img, (std::string(dir) + "/" + name).c_str(), 0, im.pixels.data(), 0, nullptr);
}

TEST(ConnectorPoints, ShapesOfTheLine) {
  const auto straight = cards::connector_points({0, 0}, {100, 50}, {}, 1);
  ASSERT_EQ(straight.size(), 2u);

  const auto curved = cards::connector_points({0, 0}, {100, 0}, {cards::LineShapeKind::Curved, 0.25f}, 1);
  ASSERT_EQ(curved.size(), 33u);
  // The control point is 2 x 0.25 x 100 = 50 below the midpoint; the curve's
  // middle is half way there.
  EXPECT_NEAR(curved[16].x, 50, 1e-4);
  EXPECT_NEAR(curved[16].y, 25, 1e-4);
  EXPECT_NEAR(curved.back().x, 100, 1e-4);

  const auto elbow = cards::connector_points({0, 0}, {100, 60}, {cards::LineShapeKind::Elbow, 0}, 1);
  ASSERT_EQ(elbow.size(), 11u);
  EXPECT_NEAR(elbow[1].x, 88, 1e-4);  // corner radius 12
  EXPECT_NEAR(elbow[1].y, 0, 1e-4);
  EXPECT_NEAR(elbow[9].x, 100, 1e-4);
  EXPECT_NEAR(elbow[9].y, 12, 1e-4);
  // On one level the corner has no radius: every point lies on the line.
  for (const CardPoint& p : cards::connector_points({0, 5}, {-80, 5}, {cards::LineShapeKind::Elbow, 0}, 1)) {
    EXPECT_NEAR(p.y, 5, 1e-5);
  }
}

TEST(TrimPolyline, DrawnPartOfALine) {
  const std::vector<CardPoint> line{{0, 0}, {10, 0}, {10, 10}};
  EXPECT_EQ(cards::trim_polyline(line, 1).size(), 3u);
  const auto none = cards::trim_polyline(line, 0);
  ASSERT_EQ(none.size(), 2u);  // the start and the zero-length remainder
  EXPECT_FLOAT_EQ(none[1].x, 0);
  const auto three_quarters = cards::trim_polyline(line, 0.75f);
  ASSERT_EQ(three_quarters.size(), 3u);
  EXPECT_FLOAT_EQ(three_quarters[2].y, 5);
  EXPECT_EQ(cards::trim_polyline({{1, 1}}, 0.5f).size(), 1u);
}

TEST(CalloutLineArt, ImageSizeOriginAndEnds) {
  cards::LineArt art;
  art.to = {100, 0};
  art.end = LineEnd::Plain;
  const CardImage plain = cards::draw_callout_line(art);
  EXPECT_EQ(plain.width, 124u);
  EXPECT_EQ(plain.height, 24u);
  EXPECT_FLOAT_EQ(plain.origin.x, 12);
  EXPECT_FLOAT_EQ(plain.origin.y, 12);
  EXPECT_EQ(alpha_at(plain, 50, 12), 255);  // on the line
  EXPECT_EQ(alpha_at(plain, 50, 2), 0);     // well beside it

  // The dot shows only once the line is (almost) fully drawn; its halo
  // reaches 8.5 px from the end, beyond the line's 2.5 px halo band.
  art.end = LineEnd::Dot;
  art.drawn = 0.97f;
  const CardImage partial = cards::draw_callout_line(art);
  art.drawn = 0.98f;
  const CardImage dotted = cards::draw_callout_line(art);
  ASSERT_EQ(dotted.width, 122u);  // the cut path is 98 long
  EXPECT_EQ(alpha_at(dotted, 12 + 100 - 0.5f, 12 + 7), 242);
  EXPECT_EQ(alpha_at(partial, 12 + 97 - 0.5f, 12 + 7), 0);

  // A fine line has no halo band but its end keeps the halo layer.
  art.fine = true;
  art.drawn = 1;
  const CardImage fine = cards::draw_callout_line(art);
  EXPECT_EQ(alpha_at(fine, 50, 12 + 2), 0);
  EXPECT_EQ(alpha_at(fine, 12 + 100 - 0.5f, 12 + 7), 242);

  art.fine = false;
  art.end = LineEnd::Arrow;
  art.to = {80, 60};
  art.shape = {cards::LineShapeKind::Curved, 0.2f};
  art.unit = 2;
  write_golden("callout-line-arrow.png", cards::draw_callout_line(art));
}

TEST(CalloutLineArt, BadInputStillDraws) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  cards::LineArt art;
  for (CardPoint to : {CardPoint{nan, 3}, CardPoint{1e30f, 0}, CardPoint{0, -std::numeric_limits<float>::infinity()}, CardPoint{0, 0}}) {
    art.to = to;
    art.unit = nan;
    art.drawn = nan;
    const CardImage im = cards::draw_callout_line(art);
    EXPECT_GE(im.width, 1u);
    EXPECT_LE(im.width, 8192u + 48);
    EXPECT_LE(im.height, 8192u + 48);
    EXPECT_EQ(im.pixels.size(), im.width * im.height * 4);
  }
}

}  // namespace
}  // namespace palvoro
