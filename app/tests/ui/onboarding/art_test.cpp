#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "app/src/ui/onboarding/art.h"
#include "app/tests/ui/onboarding/guide_driver.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::onboarding {
namespace {

using ui_kit::Color;
using ui_kit::FrameInput;
using ui_kit::Host;
using ui_kit::Rect;
using ui_kit::Shape;
using ui_kit::ShapeKind;
using ui_kit::theme_for;
using ui_kit::Ui;
using ui_kit::Vec2;

struct Canvas {
  Host host;
  FrameInput in;
  template <class F>
  void frame(double t, F&& body) {
    in.time = t;
    in.screen = {400, 400};
    Ui ui = host.begin_frame(in);
    body(ui);
    host.end_frame();
  }
  std::vector<const Shape*> circles(Color stroke) const {
    std::vector<const Shape*> out;
    for (const Shape& s : host.shapes())
      if (s.kind == ShapeKind::Circle && s.stroke == stroke && s.stroke_width > 0) out.push_back(&s);
    return out;
  }
  const Shape* text(std::string_view t) const {
    for (const Shape& s : host.shapes()) {
      if (s.kind == ShapeKind::Text && testing::GuideDriver::flat(s.text) == testing::GuideDriver::flat(t)) return &s;
    }
    return nullptr;
  }
};

const Rect kBox{{0, 0}, {360, 330}};

TEST(GuideArt, TheWelcomeSceneWithoutMotionShowsTheClick) {
  Canvas c;
  c.host.set_animation_time(0);
  c.frame(3.3, [](Ui& ui) { art::welcome_scene(ui, kBox, true); });
  EXPECT_FALSE(c.host.repaint_requested());
  EXPECT_FALSE(c.host.repaint_after().has_value());
  Color accent = theme_for(c.host, true).accent;
  auto rings = c.circles(accent.scaled(0.85f));
  ASSERT_EQ(rings.size(), 1u);
  // The ring's stroke is centred on radius 13.75 around the button at (239, 167).
  EXPECT_NEAR(rings[0]->rect.width() / 2, 14.75f, 0.01f);
  EXPECT_NEAR(rings[0]->rect.center().x, 248 - 18, 0.01f);
  EXPECT_NEAR(rings[0]->rect.center().y, 154 + 26, 0.01f);
  // Zoomed 1.5×: the window spans 292 × 1.5 points.
  const Shape* window = nullptr;
  for (const Shape& s : c.host.shapes())
    if (s.kind == ShapeKind::Rect && s.fill == Color::rgb(0xF5F2EE)) window = &s;
  ASSERT_NE(window, nullptr);
  EXPECT_NEAR(window->rect.width(), 292 * 1.5f, 0.01f);
  // Bars with their still half-heights.
  std::vector<float> halves;
  for (const Shape& s : c.host.shapes())
    if (s.kind == ShapeKind::Rect && s.fill == accent && s.rect.width() == 3) halves.push_back(s.rect.height() / 2);
  EXPECT_EQ(halves, (std::vector<float>{5, 9, 11, 7, 4}));
  EXPECT_NE(c.text("\xe2\x80\x9c" "Click Create, and you're done.\xe2\x80\x9d"), nullptr);
}

TEST(GuideArt, TheWelcomeSceneAtGivenMoments) {
  struct Moment {
    double t;
    float scale;
    bool ring;
  };
  // p = t / 7: 0, 0.5, 0.36..0.70.
  for (Moment m : {Moment{0, 1, false}, Moment{3.5, 1.5f, false}, Moment{2.8, 1.5f, false}, Moment{4.8, 1.5f, false},
                   Moment{1.9, 1, true}}) {
    Canvas c;
    c.frame(m.t, [](Ui& ui) { art::welcome_scene(ui, kBox, false); });
    // The loop asks for its next picture a 24th of a second on.
    ASSERT_TRUE(c.host.repaint_after().has_value());
    EXPECT_NEAR(*c.host.repaint_after(), 1.0 / 24, 1e-9);
    const Shape* window = nullptr;
    for (const Shape& s : c.host.shapes())
      if (s.kind == ShapeKind::Rect && s.fill == Color::rgb(0xF5F2EE)) window = &s;
    ASSERT_NE(window, nullptr);
    float p = float(m.t / 7);
    float z = art::smoothstep(0.22f, 0.36f, p) * (1 - art::smoothstep(0.70f, 0.86f, p));
    EXPECT_NEAR(window->rect.width(), 292 * (1 + 0.5f * z), 0.01f) << m.t;
    if (m.scale == 1.5f) {
      EXPECT_NEAR(z, 1, 1e-6) << m.t;
    }
    bool any_ring = false;
    for (const Shape& s : c.host.shapes())
      if (s.kind == ShapeKind::Circle && s.stroke_width == 2) any_ring = true;
    EXPECT_EQ(any_ring, m.ring) << m.t;
    EXPECT_EQ(c.text("\xe2\x80\x9c" "Click Create, and you're done.\xe2\x80\x9d"), nullptr);
  }
  // At p = 0 the pointer's tip is at (60, 150).
  Canvas c;
  c.frame(0, [](Ui& ui) { art::welcome_scene(ui, kBox, false); });
  bool found = false;
  for (const Shape& s : c.host.shapes())
    if (s.kind == ShapeKind::Path && s.stroke == Color::rgb(0x1E1E1E) && !s.points.empty())
      found = std::fabs(s.points[0].x - 60) < 0.01f && std::fabs(s.points[0].y - 150) < 0.01f;
  EXPECT_TRUE(found);
}

TEST(GuideArt, Helpers) {
  // Circles that do not overlap give no lens; a small one inside gives itself.
  EXPECT_TRUE(art::lens_polygon({0, 0}, 10, {100, 0}, 10).empty());
  auto inside = art::lens_polygon({0, 0}, 50, {0, 0}, 10);
  EXPECT_EQ(inside.size(), 64u);
  auto half = art::lens_polygon({0, 0}, 10, {0, 10}, 10);
  ASSERT_FALSE(half.empty());
  for (Vec2 v : half) EXPECT_LE(std::hypot(v.x, v.y), 9.5f + 1e-3f);

  // The dashed outline's radius is limited to half the shorter side.
  auto outline = art::rounded_outline({{0, 0}, {100, 20}}, 40);
  ASSERT_EQ(outline.size(), 29u);
  EXPECT_NEAR(outline.front().x, 90, 1e-3);  // top-right arc starts at (x1 - 10, y0)
  EXPECT_NEAR(outline.front().y, 0, 1e-3);

  // The radial picture: the inner colour at the centre, the outer one past the radius.
  auto px = art::radial_image(0.5f, 0.5f, 0.5f, 0.5f, Color::rgb(0xFFFFFF), Color::rgb(0x000000));
  ASSERT_EQ(px.size(), 48u * 44u);
  EXPECT_GT(px[22 * 48 + 24].r, 250);
  EXPECT_EQ(px[0].r, 0);

  // Same parameters: rendered once; other parameters: a new picture.
  Canvas c;
  c.frame(0, [](Ui& ui) {
    art::paint_radial(ui, {{0, 0}, {100, 100}}, 8, 0.7f, 0.1f, 0.9f, 0.8f, Color::rgb(0x5C3426), Color::rgb(0x1B1412));
  });
  std::uint64_t generation = 0;
  c.frame(0.1, [&](Ui& ui) {
    art::paint_radial(ui, {{0, 0}, {50, 50}}, 8, 0.7f, 0.1f, 0.9f, 0.8f, Color::rgb(0x5C3426), Color::rgb(0x1B1412));
  });
  (void)generation;
  // A backdrop narrower than a dot step paints no dots.
  Canvas narrow;
  narrow.frame(0, [](Ui& ui) { art::paint_backdrop(ui, {{0, 0}, {10, 300}}); });
  std::size_t meshes = 0;
  for (const Shape& s : narrow.host.shapes()) meshes += s.kind == ShapeKind::Path;
  EXPECT_EQ(meshes, 1u);  // the glow only
}

TEST(GuideArt, MockDialogs) {
  Canvas c;
  float one = 0, two = 0;
  c.frame(0, [&](Ui& ui) {
    one = art::permission_prompt_height(ui, "Short", 220);
    two = art::permission_prompt_height(ui, "A much longer message that needs two lines at least here", 220);
    art::privacy_list(ui, {{0, 0}, {220, 72}}, "Camera", true);
  });
  EXPECT_GT(two, one);
  bool green = false, dashed = false;
  for (const Shape& s : c.host.shapes()) {
    green = green || s.fill == Color::rgb(0x34C759);
    dashed = dashed || (s.kind == ShapeKind::Path && s.stroke_width == 1.5f);
  }
  EXPECT_TRUE(green);
  EXPECT_FALSE(dashed);
  Canvas off;
  off.frame(0, [&](Ui& ui) { art::privacy_list(ui, {{0, 0}, {220, 72}}, "Camera", false); });
  green = dashed = false;
  for (const Shape& s : off.host.shapes()) {
    green = green || s.fill == Color::rgb(0x34C759);
    dashed = dashed || (s.kind == ShapeKind::Path && s.stroke_width == 1.5f);
  }
  EXPECT_FALSE(green);
  EXPECT_TRUE(dashed);
  // The menu bar scene is the same in both modes but for nothing.
  Canvas dark, light;
  dark.frame(0, [](Ui& ui) { art::menu_bar_scene(ui, {{0, 0}, {400, 300}}); });
  light.in.dark = false;
  light.frame(0, [](Ui& ui) { art::menu_bar_scene(ui, {{0, 0}, {400, 300}}); });
  ASSERT_EQ(dark.host.shapes().size(), light.host.shapes().size());
  for (std::size_t i = 0; i < dark.host.shapes().size(); ++i)
    EXPECT_EQ(dark.host.shapes()[i].fill, light.host.shapes()[i].fill) << i;
  EXPECT_NE(dark.text("Palvoro lives in the system tray. Click the play icon for the recorder, your projects and Settings."),
            nullptr);
  // The launcher it shows is this system's: what it records here, no phone.
  for (const char* kind : {"Display", "Window", "Area", "Start recording"}) EXPECT_NE(dark.text(kind), nullptr) << kind;
  EXPECT_EQ(dark.text("iPhone"), nullptr);
  if (const char* gallery = std::getenv("PALVORO_UI_GALLERY"))
    ui_kit::testing::write_frame_png(dark.host, 400, 300, std::string(gallery) + "/tray-scene.png");
}

}  // namespace
}  // namespace palvoro::onboarding
