/*
 * Draws the onboarding art into a Host and judges it by what comes out. Most tests run one or two
 * frames through Canvas, then search the host's shape list by kind, colour, stroke or size, since
 * shapes carry no names. The comparison test goes further: it paints each scene twice, once with
 * the reference painters defined here and once with the art functions, turns both hosts into
 * pixels and counts the channels that differ. Colours and sizes used in these searches therefore
 * have to change together with the art.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/src/ui/onboarding/art.h"
#include "app/tests/ui/onboarding/guide_driver.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/paint.h"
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

// Keeps one Host across calls to frame, so a second frame on the same Canvas meets the pictures
// the first one made. A test that needs a fresh start makes another Canvas.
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
  // The colour must match exactly, and a circle with that stroke colour but zero stroke width is
  // left out because it draws no ring.
  std::vector<const Shape*> circles(Color stroke) const {
    std::vector<const Shape*> out;
    for (const Shape& s : host.shapes())
      if (s.kind == ShapeKind::Circle && s.stroke == stroke && s.stroke_width > 0) out.push_back(&s);
    return out;
  }
  // Both strings go through flat before they are compared, and the whole text has to match, not a
  // part of it. Gives null when nothing matches, which tests use to prove that words are absent.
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
  // An animation time of 0 stands for motion turned off. The scene must then ask for no further
  // frame, neither at once nor later, whatever the clock says.
  c.host.set_animation_time(0);
  c.frame(3.3, [](Ui& ui) { art::welcome_scene(ui, kBox, true); });
  EXPECT_FALSE(c.host.repaint_requested());
  EXPECT_FALSE(c.host.repaint_after().has_value());
  Color accent = theme_for(c.host, true).accent;
  auto rings = c.circles(accent.scaled(0.85f));
  ASSERT_EQ(rings.size(), 1u);
  // The ring's stroke is centred on radius 13.75 around the button at (239, 167).
  EXPECT_NEAR(rings[0]->rect.width() / 2, 14.75f, 0.01f);
  // 248 - 18 = 230 and 154 + 26 = 180, the same anchor that window_at in the comparison test gives
  // for z = 1.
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
  // Bars are recognised by accent fill and a width of exactly 3. Comparing the whole vector also
  // fixes their number and drawing order, so the expected heights are 10, 18, 22, 14 and 8.
  for (const Shape& s : c.host.shapes())
    if (s.kind == ShapeKind::Rect && s.fill == accent && s.rect.width() == 3) halves.push_back(s.rect.height() / 2);
  EXPECT_EQ(halves, (std::vector<float>{5, 9, 11, 7, 4}));
  // The literal is split after the quote's bytes because a hex escape takes in every hex digit
  // that follows, and the C of Click is one.
  EXPECT_NE(c.text("\xe2\x80\x9c" "Click Create, and you're done.\xe2\x80\x9d"), nullptr);
}

TEST(GuideArt, TheWelcomeSceneAtGivenMoments) {
  // Here scale only marks the moments that must be fully zoomed: 1.5 demands z = 1 below, while 1
  // adds no check. At t = 1.9, p is about 0.271, inside the rise from 0.22 to 0.36, so the window
  // is already partly zoomed although scale says 1.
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
    // The zoom rises over p = 0.22 to 0.36, holds, and falls over 0.70 to 0.86. At t = 3.5, p =
    // 0.5, so z = 1 * (1 - 0) = 1 and the window is 292 * 1.5 = 438 wide.
    float z = art::smoothstep(0.22f, 0.36f, p) * (1 - art::smoothstep(0.70f, 0.86f, p));
    EXPECT_NEAR(window->rect.width(), 292 * (1 + 0.5f * z), 0.01f) << m.t;
    if (m.scale == 1.5f) {
      EXPECT_NEAR(z, 1, 1e-6) << m.t;
    }
    bool any_ring = false;
    // Looks for the stroke width alone, so a ring of another colour would count too.
    for (const Shape& s : c.host.shapes())
      if (s.kind == ShapeKind::Circle && s.stroke_width == 2) any_ring = true;
    EXPECT_EQ(any_ring, m.ring) << m.t;
    EXPECT_EQ(c.text("\xe2\x80\x9c" "Click Create, and you're done.\xe2\x80\x9d"), nullptr);
  }
  // At p = 0 the pointer's tip is at (60, 150).
  Canvas c;
  c.frame(0, [](Ui& ui) { art::welcome_scene(ui, kBox, false); });
  bool found = false;
  // Each path with this stroke colour overwrites found, so the last one drawn decides the result.
  // The empty check comes first because points[0] is read next.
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
  // The second centre lies on the first circle's edge. Lens points must stay half a point inside
  // that circle's radius of 10, with 0.001 allowed for rounding.
  for (Vec2 v : half) EXPECT_LE(std::hypot(v.x, v.y), 9.5f + 1e-3f);

  // The dashed outline's radius is limited to half the shorter side.
  auto outline = art::rounded_outline({{0, 0}, {100, 20}}, 40);
  // The asked radius of 40 is cut to 20 / 2 = 10, so the first arc begins at x = 90 and not at 60.
  ASSERT_EQ(outline.size(), 29u);
  EXPECT_NEAR(outline.front().x, 90, 1e-3);  // top-right arc starts at (x1 - 10, y0)
  EXPECT_NEAR(outline.front().y, 0, 1e-3);

  // The radial picture: the inner colour at the centre, the outer one past the radius.
  auto px = art::radial_image(0.5f, 0.5f, 0.5f, 0.5f, Color::rgb(0xFFFFFF), Color::rgb(0x000000));
  ASSERT_EQ(px.size(), 48u * 44u);
  // Pixels are stored row by row, 48 to a row, so this is column 24 of row 22, the middle. Pixel 0
  // is the corner, about 1.4 radii away from the centre.
  EXPECT_GT(px[22 * 48 + 24].r, 250);
  EXPECT_EQ(px[0].r, 0);

  // Same parameters: made once, whatever the size; other parameters: a new picture.
  Canvas c;
  // Collects across both frames: entry 0 comes from the first, entries 1 and 2 from the second, in
  // drawing order.
  std::vector<ui_kit::Id> ids;
  const auto radial_ids = [&] {
    for (const Shape& s : c.host.shapes())
      if (s.kind == ShapeKind::Picture) ids.push_back(s.picture);
  };
  c.frame(0, [](Ui& ui) {
    art::paint_radial(ui, {{0, 0}, {100, 100}}, 8, 0.7f, 0.1f, 0.9f, 0.8f, Color::rgb(0x5C3426), Color::rgb(0x1B1412));
  });
  radial_ids();
  c.frame(0.1, [&](Ui& ui) {
    art::paint_radial(ui, {{0, 0}, {50, 50}}, 8, 0.7f, 0.1f, 0.9f, 0.8f, Color::rgb(0x5C3426), Color::rgb(0x1B1412));
    art::paint_radial(ui, {{0, 0}, {50, 50}}, 8, 0.5f, 0.1f, 0.9f, 0.8f, Color::rgb(0x5C3426), Color::rgb(0x1B1412));
  });
  radial_ids();
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  // Still 1 after being painted in two frames at two sizes, so the second use did not write the
  // picture again.
  EXPECT_EQ(ui_kit::find_picture(c.host, ids[0])->generation, 1u);
  // The backdrop is one picture, made once for its size and look; what is
  // covered is left out, the rest painted in bands.
  Canvas back;
  back.frame(0, [](Ui& ui) { art::paint_backdrop(ui, {{0, 0}, {300, 200}}); });
  std::vector<const Shape*> pictures;
  for (const Shape& s : back.host.shapes())
    if (s.kind == ShapeKind::Picture) pictures.push_back(&s);
  ASSERT_EQ(pictures.size(), 1u);
  const ui_kit::Picture* made = ui_kit::find_picture(back.host, pictures[0]->picture);
  ASSERT_NE(made, nullptr);
  // The number is copied out before the next frame. Reading it through the picture afterwards
  // would compare the later value with itself.
  const std::uint64_t generation = made->generation;
  back.frame(0.1, [](Ui& ui) { art::paint_backdrop(ui, {{0, 0}, {300, 200}}, {{100, 50}, {200, 150}}); });
  float area = 0;
  std::size_t bands = 0;
  for (const Shape& s : back.host.shapes())
    if (s.kind == ShapeKind::Picture) {
      // The hole is 100 × 100 inside 300 × 200, which leaves 60000 - 10000 = 50000. Bands that
      // overlapped would raise the sum and a gap between them would lower it.
      ++bands;
      area += s.rect.width() * s.rect.height();
    }
  EXPECT_EQ(bands, 4u);
  EXPECT_FLOAT_EQ(area, 300 * 200 - 100 * 100);
  EXPECT_EQ(ui_kit::find_picture(back.host, pictures[0]->picture)->generation, generation);
}

// What the pictures and the one-pass shadow replace, painted as it was: the
// shadow as the kit's stacked layers, the gradient as the kit's image mesh,
// the backdrop as a fill, a glow mesh and a mesh of soft dots.
void stacked_shadow(Ui& ui, Rect window, float s) {
  // These values have to stay equal to those given to paint_soft_shadow below, or the test
  // compares two different shadows.
  ui_kit::paint_shadow(ui, window, 10 * s, 18, 40, Color{0, 0, 0, 115});
}

// Stretches the pixels of radial_image over the rect as a texture. The centre, radii and colours
// are the ones the gradient case passes to paint_radial and must be changed in both places.
void mesh_radial(Ui& ui, Rect rect, float corner) {
  const std::vector<Color> px = art::radial_image(0.7f, 0.1f, 0.9f, 0.8f, Color::rgb(0x5C3426), Color::rgb(0x1B1412));
  const ui_kit::Texture& tex = ui_kit::cached_texture(
      ui.host(), ui_kit::make_id("reference-radial"), 1, art::kRadialWidth, art::kRadialHeight, ui_kit::Filter::Linear,
      ui_kit::Wrap::Clamp, [&](int x, int y) { return px[std::size_t(y) * art::kRadialWidth + std::size_t(x)]; });
  ui_kit::paint_texture(ui, rect, corner, tex, {0, 0}, {1, 1});
}

// Paints three layers in order, fill, glow and dots, each blending over the one before. The
// colours come from the frame's palette, so dark has to be set on the input before the frame
// begins.
void mesh_backdrop(Ui& ui, Rect rect) {
  const ui_kit::Palette p = theme(ui);
  ui.fill_rect(rect, 0, p.window_bg);
  const float w = rect.width(), h = rect.height();
  auto scaled = [](Color c, float f) {
    // Adding 0.5 before the cast rounds to the nearest level: 255 * 0.18 = 45.9 becomes 46 instead
    // of 45. Alpha is scaled along with the colour channels.
    auto v = [&](std::uint8_t x) { return std::uint8_t(std::clamp(float(x) * f + 0.5f, 0.0f, 255.0f)); };
    return Color{v(c.r), v(c.g), v(c.b), v(c.a)};
  };
  const Color glow = scaled(p.accent, p.dark ? 0.24f : 0.18f);
  // For a 400 × 400 rect the glow is centred at (200, 120) with radii 224 and 184.
  const float cx = rect.center().x, cy = rect.min.y + 0.30f * h, rx = 0.56f * w, ry = 0.46f * h;
  constexpr int kSegments = 72;
  constexpr float kFractions[5] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
  constexpr float kStrength[5] = {0.86f, 0.58f, 0.30f, 0.10f, 0.0f};
  // Vertex 0 is the centre and ring r starts at 1 + 72 * r, which gives 361 vertices. The index
  // loops below rely on this layout.
  std::vector<ui_kit::MeshVertex> v{{{cx, cy}, glow}};
  for (int ring = 0; ring < 5; ++ring)
    for (int i = 0; i < kSegments; ++i) {
      const float a = float(i) / kSegments * 6.28318530718f;
      v.push_back({{cx + kFractions[ring] * rx * std::cos(a), cy + kFractions[ring] * ry * std::sin(a)},
                   ring == 4 ? Color{} : scaled(glow, kStrength[ring])});
    }
  std::vector<std::uint32_t> idx;
  // A fan joins the centre to the first ring. The modulo closes the circle: for i = 71 the next
  // vertex is 1 + 0.
  for (std::uint32_t i = 0; i < kSegments; ++i) idx.insert(idx.end(), {0, 1 + i, 1 + (i + 1) % kSegments});
  // Joins each ring to the next with two triangles per segment. It stops one ring early because b
  // points at the ring outside a.
  for (std::uint32_t ring = 0; ring + 1 < 5; ++ring)
    for (std::uint32_t i = 0, a = 1 + ring * kSegments, b = a + kSegments; i < kSegments; ++i) {
      const std::uint32_t j = (i + 1) % kSegments;
      idx.insert(idx.end(), {a + i, b + i, b + j, a + i, b + j, a + j});
    }
  ui_kit::paint_mesh(ui, v, idx);
  // The buffers are used again for the dots, whose indices count from the vertices now in v, so
  // both have to be emptied first.
  v.clear();
  idx.clear();
  // Measured from the rect's own corner, as x and y are in the loops. The offset rect.min is added
  // only when a dot is placed.
  const float mx = w / 2, my = 0.4f * h, reach = 0.55f * std::max(w, h);
  for (float y = 11; y < h; y += 22)
    for (float x = 11; x < w; x += 22) {
      const float a = std::clamp(1 - std::hypot(x - mx, y - my) / reach, 0.0f, 1.0f);
      // Nothing visible is lost: at a = 0.02 the strength is 40 * 0.0004 = 0.016, which rounds to
      // 0.
      if (a <= 0.02f) continue;
      auto byte = [](float f) { return std::uint8_t(std::clamp(f + 0.5f, 0.0f, 255.0f)); };
      const std::uint8_t k = byte(40 * a * a);
      const Color c = p.dark ? Color{k, k, k, k} : Color{0, 0, 0, byte(30 * a * a)};
      const auto base = std::uint32_t(v.size());
      const Vec2 at{rect.min.x + x, rect.min.y + y};
      v.push_back({at, c});
      // Each dot is a diamond of four triangles, coloured at its centre and clear at its corners,
      // which makes the soft edge.
      for (Vec2 d : {Vec2{-1.5f, 0}, Vec2{0, -1.5f}, Vec2{1.5f, 0}, Vec2{0, 1.5f}}) v.push_back({{at.x + d.x, at.y + d.y}, {}});
      for (std::uint32_t n = 0; n < 4; ++n) idx.insert(idx.end(), {base, base + 1 + n, base + 1 + (n + 1) % 4});
    }
  ui_kit::paint_mesh(ui, v, idx);
}

// The pictures and the one-pass shadow paint what they replace, within a few
// levels of each channel (three: the stacked layers round each one).
TEST(GuideArt, PicturesMatchTheVectorsTheyReplace) {
  const Rect art_rect{{20, 35}, {380, 365}};
  const Color window_fill = Color::rgb(0xF5F2EE);
  struct Case {
    const char* name;
    bool dark;
    std::function<void(Ui&)> before, after;
  };
  // Gives the window at zoom z, scaled about an anchor that moves too. z = 0 gives (34, 46) to
  // (326, 228), 292 wide; z = 1 gives (-91, 18) to (347, 291), 438 wide.
  const auto window_at = [](float z) {
    const float s = 1 + 0.5f * z;
    const Vec2 a{248 - 18 * z, 154 + 26 * z};
    return Rect{{a.x - 214 * s, a.y - 108 * s}, {a.x + 78 * s, a.y + 74 * s}};
  };
  // The part of the window named as covered, which the art functions may leave unpainted. At z = 0
  // it is (35, 47) to (325, 218). The window fill has to be drawn afterwards, as the cases do.
  const auto opaque = [](Rect w, float s) {
    return Rect{{w.min.x + 1, w.min.y + 1}, {w.max.x - 1, w.max.y - std::round(10 * s)}};
  };
  std::vector<Case> cases;
  for (float z : {0.0f, 0.4f, 1.0f}) {
    const float s = 1 + 0.5f * z;
    const Rect w = window_at(z);
    // A light ground, where a shadow's every level shows.
    auto base = [](Ui& ui) { ui.fill_rect({{0, 0}, {400, 400}}, 0, Color::rgb(0xE0DDD8)); };
    // The painters capture by value because they run after this loop has ended, when w, s and base
    // are gone.
    cases.push_back({"shadow", true,
                     [=](Ui& ui) {
                       base(ui);
                       stacked_shadow(ui, w, s);
                       ui.fill_rect(w, std::round(10 * s), window_fill);
                     },
                     [=](Ui& ui) {
                       base(ui);
                       art::paint_soft_shadow(ui, w, 10 * s, 18, 40, Color{0, 0, 0, 115}, opaque(w, s));
                       ui.fill_rect(w, std::round(10 * s), window_fill);
                     }});
    cases.push_back({"gradient", true,
                     [=](Ui& ui) {
                       mesh_radial(ui, art_rect, 16);
                       ui.fill_rect(w, std::round(10 * s), window_fill);
                     },
                     [=](Ui& ui) {
                       art::paint_radial(ui, art_rect, 16, 0.7f, 0.1f, 0.9f, 0.8f, Color::rgb(0x5C3426),
                                         Color::rgb(0x1B1412), opaque(w, s));
                       ui.fill_rect(w, std::round(10 * s), window_fill);
                     }});
  }
  for (bool dark : {true, false})
    cases.push_back({"backdrop", dark,
                     [=](Ui& ui) {
                       mesh_backdrop(ui, {{0, 0}, {400, 400}});
                       mesh_radial(ui, art_rect, 16);
                     },
                     [=](Ui& ui) {
                       // Both sides paint the same gradient on top, so what the backdrop leaves
                       // out under the art is hidden in both pictures.
                       art::paint_backdrop(ui, {{0, 0}, {400, 400}}, art::welcome_art_cover(art_rect));
                       mesh_radial(ui, art_rect, 16);
                     }});
  for (const Case& k : cases) {
    // Two hosts, so neither painter can draw with a picture or texture the other one made.
    Canvas before, after;
    before.in.dark = after.in.dark = k.dark;
    before.frame(0, k.before);
    after.frame(0, k.after);
    const std::vector<std::uint8_t> a = ui_kit::testing::rasterise_frame(before.host, 400, 400);
    const std::vector<std::uint8_t> b = ui_kit::testing::rasterise_frame(after.host, 400, 400);
    ASSERT_EQ(a.size(), b.size());
    // Channels more than three levels apart: a pixel or two where a rounded
    // corner's outline is cut at other points.
    std::size_t off = 0;
    // Counts channels, not pixels, and a difference of exactly 3 still passes.
    for (std::size_t i = 0; i < a.size(); ++i) off += std::abs(int(a[i]) - int(b[i])) > 3;
    EXPECT_LE(off, 12u) << k.name;
    if (const char* gallery = std::getenv("PALVORO_UI_GALLERY")) {
      const std::string stem = std::string(gallery) + "/art-" + k.name + (k.dark ? "" : "-light");
      ui_kit::testing::write_frame_png(before.host, 400, 400, stem + "-vectors.png");
      ui_kit::testing::write_frame_png(after.host, 400, 400, stem + "-now.png");
    }
  }
}

TEST(GuideArt, TheTraySceneIsTheSameInBothModesAndShowsThisSystemsLauncher) {
  // The menu bar scene is the same in both modes but for nothing.
  Canvas dark, light;
  dark.frame(0, [](Ui& ui) { art::menu_bar_scene(ui, {{0, 0}, {400, 300}}); });
  light.in.dark = false;
  light.frame(0, [](Ui& ui) { art::menu_bar_scene(ui, {{0, 0}, {400, 300}}); });
  // Stops here when the counts differ, since the loop uses one index for both lists. Only fills
  // are compared.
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
