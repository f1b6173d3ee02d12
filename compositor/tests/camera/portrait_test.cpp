/*
 * Checks that portrait::render repeats its picture and matte byte for byte, and that the face box
 * it reports agrees with the matte. Positions are fractions of the frame, which the tests turn
 * into pixels for lookups. A zero width or height must give empty buffers.
 */
#include "compositor/src/camera/portrait.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace palvoro {
namespace {

TEST(Portrait, FaceBoxAndRepeatability) {
  const auto a = portrait::render(640, 360);
  const auto b = portrait::render(640, 360);
  ASSERT_EQ(a.picture.size(), 640u * 360 * 4);
  ASSERT_EQ(a.matte.size(), 640u * 360);
  EXPECT_EQ(a.picture, b.picture);
  EXPECT_EQ(a.matte, b.matte);
  EXPECT_EQ(a.face_center, (Vec2{0.5, 0.41}));
  EXPECT_NEAR(a.face_size.x, 0.11284, 1e-5);
  EXPECT_NEAR(a.face_size.y, 0.24025, 1e-12);
  for (std::size_t i = 3; i < a.picture.size(); i += 4) ASSERT_EQ(a.picture[i], 255);
}

TEST(Portrait, MatteCoversThePersonOnly) {
  const auto p = portrait::render(640, 360);
  auto matte = [&](double fx, double fy) {
    // Each fraction is cut to a whole pixel before the row is multiplied out: (0.5, 0.41) is
    // column 320, row 147, index 94400. A fraction of 1.0 would run into the next row or past the
    // end.
    return p.matte[static_cast<std::size_t>(fy * 360) * 640 + static_cast<std::size_t>(fx * 640)];
  };
  EXPECT_EQ(matte(0.5, 0.41), 255);   // face centre
  EXPECT_EQ(matte(0.5, 0.95), 255);   // chest
  EXPECT_EQ(matte(0.05, 0.1), 0);     // window
  EXPECT_EQ(matte(0.9, 0.5), 0);      // shelf
  // The face box lies on the person.
  const double left = p.face_center.x - p.face_size.x / 2, right = p.face_center.x + p.face_size.x / 2;
  EXPECT_EQ(matte(left + 0.03, 0.41), 255);
  EXPECT_EQ(matte(right - 0.03, 0.41), 255);
  // Some pixels of the outline lie in between.
  int edge = 0;
  for (auto v : p.matte) edge += v > 0 && v < 255;
  EXPECT_GT(edge, 100);
}

TEST(Portrait, EmptySizes) {
  for (auto [w, h] : {std::pair{0u, 360u}, std::pair{640u, 0u}}) {
    const auto p = portrait::render(w, h);
    EXPECT_TRUE(p.picture.empty());
    EXPECT_TRUE(p.matte.empty());
  }
}

}  // namespace
}  // namespace palvoro
