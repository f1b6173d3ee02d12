/*
 * Checks generated textures, the rounded meshes that show them and the convex gradient fill. The
 * texture tests pass cached_texture a key and a callback that gives each texel's colour, then
 * sample the result directly or paint it inside a scripted frame. The painting tests read back
 * what the frame left behind: recorded path points for textures, raw ImGui vertices of the middle
 * layer for gradients.
 */
#include "ui-kit/src/host/mesh.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui-kit/testing/script.h"

namespace palvoro::ui_kit {
namespace {

TEST(Images, SamplingFollowsFilterAndWrap) {
  Host host;
  const Color a = Color::rgb(0x000000), b = Color::rgb(0xFFFFFF);
  const Texture& lin = cached_texture(host, make_id("lin"), 1, 2, 1, Filter::Linear, Wrap::Clamp,
                                      [&](int x, int) { return x == 0 ? a : b; });
  const Texture& near = cached_texture(host, make_id("near"), 1, 2, 2, Filter::Nearest, Wrap::Repeat,
                                       [&](int x, int y) { return (x + y) % 2 ? b : a; });
  struct Case {
    const Texture* t;
    float u, v;
    std::uint8_t want;
  };
  // A texel's centre lies at (i + 0.5) / width, so two texels have theirs at 0.25 and 0.75.
  // Halfway between, the mix of 0 and 255 is 127.5, which rounds to 128. With repeat, -0.4 wraps
  // to 0.6 and lands in the second texel; v stays in the first row, so x alone picks the colour.
  const Case cases[] = {
      {&lin, 0.25f, 0.5f, 0},    // the first texel's centre
      {&lin, 0.75f, 0.5f, 255},  // the second's
      {&lin, 0.5f, 0.5f, 128},   // halfway between them
      {&lin, -3.0f, 0.5f, 0},    // clamped to the edge
      {&lin, 9.0f, 0.5f, 255},
      {&near, 0.1f, 0.1f, 0},    {&near, 0.6f, 0.1f, 255},
      {&near, 1.1f, 0.1f, 0},    // repeats
      {&near, -0.4f, 0.1f, 255},
  };
  for (const Case& c : cases) EXPECT_EQ(sample_texture(*c.t, c.u, c.v).r, c.want) << c.u << "," << c.v;
}

TEST(Images, RebuiltOnlyForANewKeyAndMeshesKeptPerSize) {
  testing::Script s;
  int built = 0;
  auto make = [&](int, int) {
    ++built;
    return Color::rgb(0x336699);
  };
  const Texture* t = &cached_texture(s.host, make_id("img"), 7, 4, 4, Filter::Linear, Wrap::Clamp, make);
  cached_texture(s.host, make_id("img"), 7, 4, 4, Filter::Linear, Wrap::Clamp, make);
  // The callback runs once per texel, 4 × 4 = 16; a rebuild for the repeated key 7 would have made
  // it 32.
  EXPECT_EQ(built, 16);
  EXPECT_EQ(t->name, "ui_kit::" + std::to_string(make_id("img")));
  t = &cached_texture(s.host, make_id("img"), 8, 4, 4, Filter::Linear, Wrap::Clamp, make);
  EXPECT_EQ(built, 32);
  EXPECT_EQ(t->generation, 2u);

  // Painted twice at the same size in different places: the same mesh, moved.
  s.frame([&](Ui& ui) {
    paint_texture(ui, {{0, 0}, {40, 20}}, 4, *t, {0, 0}, {1, 1});
    paint_texture(ui, {{100, 50}, {140, 70}}, 4, *t, {0, 0}, {1, 1});
  });
  auto paths = s.shapes(ShapeKind::Path);
  ASSERT_EQ(paths.size(), 2u);
  ASSERT_EQ(paths[0]->points.size(), paths[1]->points.size());
  for (std::size_t i = 0; i < paths[0]->points.size(); ++i) {
    EXPECT_FLOAT_EQ(paths[1]->points[i].x, paths[0]->points[i].x + 100);
    EXPECT_FLOAT_EQ(paths[1]->points[i].y, paths[0]->points[i].y + 50);
  }
  // Rounded corners: no vertex lies outside the corner arcs.
  for (Vec2 p : paths[0]->points) {
    // Clamping to the rectangle inset by the radius finds the nearest arc centre. A square corner
    // at (0, 0) would clamp to (4, 4) and fail at a distance of 5.66, while points on the straight
    // edges lie exactly 4 away.
    float cx = std::clamp(p.x, 4.0f, 36.0f), cy = std::clamp(p.y, 4.0f, 16.0f);
    EXPECT_LE(std::hypot(p.x - cx, p.y - cy), 4.0f + 1e-3f);
  }
}

// A left-to-right fill: the left edge in the left colour, the right edge in
// the right one, the middle their rounded mix, and the anti-aliased edge
// still fading out; a shape without width paints nothing.
TEST(Gradients, FillFromLeftToRightAndKeepTheEdgeFade) {
  testing::Script s;
  const Color left{200, 100, 0, 255}, right{0, 51, 255, 255};
  s.frame([&](Ui& ui) { paint_convex_gradient(ui, {{10, 10}, {110, 10}, {110, 30}, {10, 30}}, left, right); });
  const ImDrawList* l = s.host.draw_lists()[int(Layer::Middle)];
  ASSERT_GT(l->VtxBuffer.Size, 0);
  bool faded = false, solid_left = false, solid_right = false;
  for (const ImDrawVert& v : l->VtxBuffer) {
    const auto r = (v.col >> IM_COL32_R_SHIFT) & 0xFF, g = (v.col >> IM_COL32_G_SHIFT) & 0xFF,
               b = (v.col >> IM_COL32_B_SHIFT) & 0xFF, a = (v.col >> IM_COL32_A_SHIFT) & 0xFF;
    // Fringe vertices may lie just outside the shape, so they take the end colours. At x = 60, t
    // is 0.5 and the expected colour is 100, 76, 128. Colour is checked even where alpha is 0: the
    // fade may change only alpha.
    const float t = std::clamp((v.pos.x - 10) / 100, 0.0f, 1.0f);
    EXPECT_EQ(r, std::lround(200 * (1 - t))) << v.pos.x;
    EXPECT_EQ(g, std::lround(100 + (51 - 100) * t)) << v.pos.x;
    EXPECT_EQ(b, std::lround(255 * t)) << v.pos.x;
    faded = faded || a == 0;
    solid_left = solid_left || (a == 255 && v.pos.x < 11);
    solid_right = solid_right || (a == 255 && v.pos.x > 109);
  }
  EXPECT_TRUE(faded) << "the edge fades";
  EXPECT_TRUE(solid_left);
  EXPECT_TRUE(solid_right);

  testing::Script flat;
  flat.frame([&](Ui& ui) { paint_convex_gradient(ui, {{10, 10}, {10, 30}, {10, 50}}, left, right); });
  EXPECT_EQ(flat.host.draw_lists()[int(Layer::Middle)]->VtxBuffer.Size, 0);
}

}  // namespace
}  // namespace palvoro::ui_kit
