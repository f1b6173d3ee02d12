// Pictures: kept by name, replaced in place, painted as a textured mesh that
// the frame records as one shape, and drawn by the window from a texture it
// updates in place.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/host/window.h"

namespace palvoro::ui_kit {
namespace {

std::vector<std::uint8_t> solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> px(std::size_t(w) * std::size_t(h) * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = 255;
  }
  return px;
}

TEST(Pictures, AreKeptByNameAndReplacedInPlace) {
  Host host;
  auto red = solid(4, 2, 255, 0, 0);
  // Nothing is made from a bad size or short pixels.
  EXPECT_EQ(set_picture(host, "p", 0, 2, red), 0u);
  EXPECT_EQ(set_picture(host, "p", 4, -1, red), 0u);
  EXPECT_EQ(set_picture(host, "p", 4, 3, red), 0u);
  EXPECT_EQ(find_picture(host, picture_id("p")), nullptr);

  Id id = set_picture(host, "p", 4, 2, red);
  ASSERT_EQ(id, picture_id("p"));
  const Picture* pic = find_picture(host, id);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->name, "p");
  std::uint64_t generation = pic->generation;
  // The same name replaces the pixels of the same picture.
  EXPECT_EQ(set_picture(host, "p", 4, 2, solid(4, 2, 0, 0, 255)), id);
  EXPECT_EQ(find_picture(host, id), pic);
  EXPECT_GT(pic->generation, generation);
  EXPECT_EQ(pic->rgba[2], 255);
  EXPECT_NE(picture_id("q"), id);

  EXPECT_EQ(picture_of_texture_id(picture_texture_id(id)), id);
  EXPECT_EQ(picture_of_texture_id(nullptr), 0u);
  remove_picture(host, id);
  EXPECT_EQ(find_picture(host, id), nullptr);
}

// A picture is opaque while every pixel is, whatever it held before; one
// lent by another context is never taken for opaque.
TEST(Pictures, KnowWhetherEveryPixelIsOpaque) {
  Host host;
  auto pixels = solid(4, 2, 10, 20, 30);
  EXPECT_TRUE(find_picture(host, set_picture(host, "p", 4, 2, pixels))->opaque);
  pixels[7 * 4 + 3] = 254;  // the last pixel
  EXPECT_FALSE(find_picture(host, set_picture(host, "p", 4, 2, pixels))->opaque);
  pixels[7 * 4 + 3] = 255;
  EXPECT_TRUE(find_picture(host, set_picture(host, "p", 4, 2, pixels))->opaque);
  EXPECT_FALSE(find_picture(host, set_gl_picture(host, "p", 4, 2, 7, nullptr))->opaque);
}

TEST(Pictures, PaintingRecordsOneShapeOrNothing) {
  Host host;
  Id id = set_picture(host, "still", 2, 2, solid(2, 2, 0, 255, 0));
  Ui ui = host.begin_frame({});
  paint_picture(ui, id, Rect{{10, 20}, {110, 70}});
  paint_picture(ui, picture_id("unknown"), Rect{{0, 0}, {10, 10}});       // unknown
  paint_picture(ui, id, {{{0, 0}, {0, 0}}, {{1, 0}, {1, 0}}, {{0, 1}, {0, 1}}}, {0, 1, 7});  // bad index
  paint_picture(ui, id, Rect{{0, 0}, {0, 10}});                            // empty
  host.end_frame();
  ASSERT_EQ(host.shapes().size(), 1u);
  const Shape& s = host.shapes()[0];
  EXPECT_EQ(s.kind, ShapeKind::Picture);
  EXPECT_EQ(s.text, "still");
  EXPECT_EQ(s.picture, id);
  EXPECT_EQ(s.rect, (Rect{{10, 20}, {110, 70}}));
  EXPECT_EQ(s.points.size(), 4u);
}

// Rounded corners cut the picture's outline only where asked, never reach
// outside its rectangle, and a radius larger than the picture is held to
// half its shorter side.
TEST(Pictures, RoundedCornersCutOnlyTheCornersAsked) {
  Host host;
  const Id id = set_picture(host, "tile", 2, 2, solid(2, 2, 0, 0, 255));
  const Rect r{{10, 20}, {60, 50}};
  struct Case {
    float radius;
    std::uint8_t corners;
    bool left_cut, right_cut;
  };
  for (const Case c : {Case{6, kCornerTopLeft | kCornerBottomLeft, true, false}, Case{6, kAllCorners, true, true},
                       Case{100, kCornerTopRight | kCornerBottomRight, false, true}, Case{0, kAllCorners, false, false}}) {
    Ui ui = host.begin_frame({});
    paint_picture_rounded(ui, id, r, c.radius, c.corners);
    host.end_frame();
    ASSERT_EQ(host.shapes().size(), 1u);
    const Shape& s = host.shapes()[0];
    EXPECT_EQ(s.rect, r);
    bool top_left = false, top_right = false;
    float nearest_left = 1e9f, nearest_right = 1e9f;
    for (const Vec2 p : s.points) {
      EXPECT_TRUE(p.x >= r.min.x - 1e-3f && p.x <= r.max.x + 1e-3f && p.y >= r.min.y - 1e-3f && p.y <= r.max.y + 1e-3f);
      top_left = top_left || (p.x == r.min.x && p.y == r.min.y);
      top_right = top_right || (p.x == r.max.x && p.y == r.min.y);
      nearest_left = std::min(nearest_left, std::hypot(p.x - r.min.x, p.y - r.min.y));
      nearest_right = std::min(nearest_right, std::hypot(p.x - r.max.x, p.y - r.min.y));
    }
    EXPECT_EQ(top_left, !c.left_cut) << c.radius;
    EXPECT_EQ(top_right, !c.right_cut) << c.radius;
    // A cut corner's outline passes (√2 − 1) × radius from the corner.
    const float radius = std::min(c.radius, 15.f);
    if (c.left_cut) {
      EXPECT_NEAR(nearest_left, (std::sqrt(2.f) - 1) * radius, 0.3f);
    }
    if (c.right_cut) {
      EXPECT_NEAR(nearest_right, (std::sqrt(2.f) - 1) * radius, 0.3f);
    }
  }
}

TEST(Pictures, TheWindowDrawsThePictureAndFollowsItsUpdates) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  Host host;
  auto win = Window::open(host, "Pictures", {200, 100});
  ASSERT_TRUE(win.has_value()) << win.error().message();
  auto show = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    set_picture(host, "live", 8, 8, solid(8, 8, r, g, b));
    FrameInput in = (*win)->poll();
    Ui ui = host.begin_frame(in);
    paint_picture(ui, picture_id("live"), Rect{{50, 25}, {150, 75}});
    host.end_frame();
    (*win)->capture_next_frame();
    (*win)->present(Color::rgb(0x000000));
    int w = 0, h = 0;
    auto px = (*win)->read_pixels(w, h);
    std::size_t centre = (std::size_t(h / 2) * std::size_t(w) + std::size_t(w / 2)) * 4;
    std::size_t corner = 0;
    return std::vector<int>{px[centre], px[centre + 1], px[centre + 2], px[corner], px[corner + 1], px[corner + 2]};
  };
  EXPECT_EQ(show(255, 0, 0), (std::vector<int>{255, 0, 0, 0, 0, 0}));
  // Same size: the texture is updated in place, and the new colour shows.
  EXPECT_EQ(show(0, 0, 255), (std::vector<int>{0, 0, 255, 0, 0, 0}));
}

}  // namespace
}  // namespace palvoro::ui_kit
