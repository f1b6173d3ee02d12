// The parameter blocks of a frame, worked out on the processor: no GPU.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/testing/testing.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/gpu/frame_build.h"
#include "compositor/testing/scene_fixture.h"
#include "compositor/tests/scene/project_scene.h"

namespace palvoro::compositor {
namespace {

class FrameBuildTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    auto f = test::RecordingFixture::one_session(10);
    // Still until 2 s, then a fast sweep across the screen, then clicks.
    f.move(1100, 200, 540);
    f.move(3000, 200, 540);
    f.move(3050, 1700, 540);
    f.move(3100, 200, 540);
    f.move(3150, 1700, 540);
    for (int i = 0; i < 5; ++i) {
      f.down(6000 + 60 * i, 960, 540);
      f.up(6030 + 60 * i, 960, 540);
    }
    // A button under the first two clicks; the window under the third.
    f.elements.push_back({6000, 960, 540, "AXButton", "", "Save", Rect{900, 500, 120, 80}, "App", false});
    f.elements.push_back({6060, 960, 540, "AXButton", "", "Save", Rect{900, 500, 120, 80}, "App", false});
    f.elements.push_back({6120, 960, 540, "AXWindow", "", "Main", Rect{0, 0, 1920, 1080}, "App", false});
    f.write(dir());
    auto r = LoadedRecording::load(dir());
    ASSERT_TRUE(r) << test::error_text(r);
    rec_ = std::move(*r);
    sprite_.size = {32, 32};
    sprite_.hotspot = {5, 4};
    sprite_.scale = 2;
    sprite_.mask = true;
    in_.screen_width = 1920;
    in_.screen_height = 1080;
    in_.screen_levels = 6;
    in_.background_width = 1920;
    in_.background_height = 1080;
    in_.background_levels = 11;
    in_.samples = 8;
    in_.sprite = &sprite_;
  }

  static Style style() {
    Style s;
    s.cursor.hide_while_typing = false;
    s.cursor.remove_shake_threshold = 0;
    s.cursor.hide_when_idle_ms.reset();
    return s;
  }

  Scene scene(const Style& st, std::vector<Slice> slices = {}) {
    Scene sc = test::project_scene(rec_, st, std::move(slices));
    sc.zoom_track.clear();
    return sc;
  }
  // Zoomed in twice on a point left of and above the middle from 1 s to
  // 8 s: the playing pans and zooms move over it.
  Scene zoomed_scene() {
    Scene sc = scene(style());
    ZoomSegment z;
    z.path = {{1.0, 0.3, 0.3}};
    z.start = 1;
    z.end = 8;
    z.level = 2;
    sc.zoom_track.push_back(z);
    return sc;
  }

  FrameBlocks blocks(const Scene& sc, double t) {
    return memo::with_frame_memo([&] { return frame_blocks_at(sc, t, in_); });
  }

  LoadedRecording rec_;
  PointerSprite sprite_;
  FrameInputs in_;
};

TEST_F(FrameBuildTest, AStillFrameOfTheDefaultStyle) {
  const Scene sc = scene(style());
  const FrameBlocks f = blocks(sc, 1.5);
  const Uniforms& u = f.u;
  EXPECT_EQ(u.output_size.x, 1920);
  EXPECT_EQ(u.ref_px, 1);
  const ScreenPlacement p = sc.screen_placement(1.5);
  EXPECT_FLOAT_EQ(u.screen_now.x, float(p.view_centre.x));
  EXPECT_FLOAT_EQ(u.screen_now.z, float(p.view_size.x / 2));
  // Nothing moves: the far end of the shutter is now, one sample each.
  EXPECT_EQ(std::memcmp(&u.screen_now, &u.screen_prev, sizeof u.screen_now), 0);
  EXPECT_EQ(u.screen_samples, 1u);
  EXPECT_EQ(u.cursor_samples, 1u);
  EXPECT_EQ(u.zoom_now, 1);
  // Corners: 22 × (1 + 0.8 × 0.8); superellipse 2 + 3 × 0.8.
  EXPECT_NEAR(u.radius, 22 * 1.64, 1e-4);
  EXPECT_NEAR(u.corner_exponent, 4.4, 1e-6);
  // The shadow points straight down (90°) and the light sits above.
  EXPECT_NEAR(u.shadow_offset.x, 0, 1e-4);
  EXPECT_NEAR(u.shadow_offset.y, 30, 1e-4);
  EXPECT_NEAR(u.shadow_blur, 96, 1e-4);
  EXPECT_NEAR(u.light_pos.x, 960, 1e-3);
  EXPECT_LT(u.light_pos.y, 0);
  EXPECT_EQ(u.screen_levels, 6);
  EXPECT_EQ(u.bg_levels, 11);
  // The pointer: the default size 48 at zoom 1 on 1080 lines is 1.5 px per unit.
  EXPECT_NEAR(u.cursor_size.x, 48, 1e-3);
  EXPECT_NEAR(u.cursor_hotspot.x, 7.5, 1e-3);
  EXPECT_NEAR(u.cursor_lod, std::log2(2 / 1.5), 1e-4);
  EXPECT_GT(u.cursor_opacity, 0.99f);
  const Vec2 hot = {float(sc.output_point_of_pixel(1.5, {200, 540}).x), float(sc.output_point_of_pixel(1.5, {200, 540}).y)};
  EXPECT_NEAR(u.cursor_pos.x, hot.x, 0.5);
  EXPECT_NEAR(u.cursor_pos.y, hot.y, 0.5);
  // The style's pointer colours in linear light.
  EXPECT_EQ(f.fx.mask, 1u);
  EXPECT_EQ(f.fx.morph, 1);
  EXPECT_NEAR(f.fx.rim.x, srgb_to_linear(0.969f), 1e-5);
}

TEST_F(FrameBuildTest, ZeroPaddingGivesSquareCorners) {
  Style st = style();
  st.padding = 0;
  EXPECT_EQ(blocks(scene(st), 1.5).u.radius, 0);
}

TEST_F(FrameBuildTest, AFastPointerTakesAtMostTheScreensSamples) {
  Style st = style();
  st.motion_blur.amount = 1;
  const Scene sc = scene(st);
  std::uint32_t most = 0;
  for (double t = 2.0; t < 2.4; t += 1.0 / 60) {
    const Uniforms u = blocks(sc, t).u;
    most = std::max(most, u.cursor_samples);
    // One sample per 0.75 px of the streak, up to the screen's count.
    const float moved = std::hypot(u.cursor_pos.x - u.cursor_pos_prev.x, u.cursor_pos.y - u.cursor_pos_prev.y);
    if (moved > 0.5f) {
      EXPECT_LE(u.cursor_samples, in_.samples);
      EXPECT_NEAR(double(u.cursor_samples), std::min(moved / 0.75, double(in_.samples)), 1.0)
          << "at " << t << ", " << moved << " px";
    }
  }
  EXPECT_EQ(most, in_.samples);
  // Motion blur off: one sample, the far end is now.
  st.motion_blur.enabled = false;
  const Scene off = scene(st);
  for (double t = 2.0; t < 2.4; t += 1.0 / 60) {
    const Uniforms u = blocks(off, t).u;
    EXPECT_EQ(u.cursor_samples, 1u);
    EXPECT_EQ(u.cursor_pos.x, u.cursor_pos_prev.x);
  }
}

TEST_F(FrameBuildTest, AZoomMovesTheScreenWithBlurAndTheBackgroundFollowsByItsParallax) {
  Style st = style();
  st.zoom.background_parallax = 0.5;
  Scene sc = scene(st);
  ZoomSegment z;
  z.fixed = true;
  z.target = {0.25, 0.25};
  z.start = 1;
  z.end = 8;
  z.level = 2;
  sc.zoom_track.push_back(z);
  // While zooming in, the screen moves: samples, and a shutter end apart.
  const Uniforms moving = blocks(sc, 1.2).u;
  EXPECT_EQ(moving.screen_samples, in_.samples);
  EXPECT_NE(moving.screen_now.z, moving.screen_prev.z);
  EXPECT_GT(moving.zoom_now, 1);
  EXPECT_LT(moving.zoom_prev, moving.zoom_now);
  // Settled: one sample, twice the size, the background scaled half as much.
  const Uniforms held = blocks(sc, 6).u;
  EXPECT_EQ(held.screen_samples, 1u);
  EXPECT_NEAR(held.zoom_now, 2, 0.01);
  EXPECT_NEAR(held.bg_scale, 1.5, 0.01);
  EXPECT_GT(held.bg_blur, 0);
  // The pointer is drawn bigger with the zoom.
  EXPECT_NEAR(held.cursor_size.x, 2 * blocks(sc, 0.5).u.cursor_size.x, 0.5);
}

// A zoom whose target jumps: the view glides over and settles, its last
// frames creeping by hundredths of a pixel. Played, each frame is held where
// the one before showed the screen, moved from there by whole pixels, or
// (blurred) put where it is.
TEST_F(FrameBuildTest, APlayingPanIsHeldOrMovedByWholePixelsNearWhereItIs) {
  Scene sc = scene(style());
  ZoomSegment z;
  z.path = {{1.0, 0.3, 0.3}, {2.5, 0.7, 0.6}};
  z.start = 1;
  z.end = 8;
  z.level = 2;
  sc.zoom_track.push_back(z);
  constexpr float kReach = 0.25f;
  std::optional<FrameBlocks> shown;
  int held = 0, moved = 0, exact = 0, resized = 0;
  for (int k = 0; k < 5 * 60; ++k) {
    const double t = 1.5 + k / 60.0;
    const FrameBlocks at = blocks(sc, t);
    FrameBlocks f = at;
    const bool kept = shown && hold_small_pan(*shown, f, kReach);
    const bool snapped = shown && !kept && snap_pan(*shown, f);
    ++(kept ? held : snapped ? moved : exact);
    const Uniforms& a = f.u;
    const Uniforms& e = at.u;
    if (kept && a.screen_now.z != e.screen_now.z) ++resized;
    // Never more than half a pixel from where the screen is (the far end
    // of a sharp shutter within a pixel), the pointer on the same point of it.
    EXPECT_LE(std::abs(a.screen_now.x - e.screen_now.x), 0.5f) << t;
    EXPECT_LE(std::abs(a.screen_now.y - e.screen_now.y), 0.5f) << t;
    EXPECT_LT(std::abs(a.screen_prev.x - e.screen_prev.x), 1.0f) << t;
    EXPECT_LT(std::abs(a.screen_prev.y - e.screen_prev.y), 1.0f) << t;
    EXPECT_LT(std::abs(a.zoom_now / e.zoom_now - 1), 1e-3) << t;
    // What shows at the output's sides moved by less than half a pixel (a
    // quarter when held), and the pointer stays on the same point of the
    // recording.
    auto content_at = [](const Vec4& r, const Uniforms& u, float zoom, float x, int axis) {
      const float c = axis == 0 ? r.x : r.y, h = (axis == 0 ? r.z : r.w) - u.inset_size * zoom;
      return (x - c) / h;
    };
    for (int axis : {0, 1}) {
      const float side = axis == 0 ? e.output_size.x : e.output_size.y;
      const float a_c = axis == 0 ? a.screen_now.x : a.screen_now.y, a_h = (axis == 0 ? a.screen_now.z : a.screen_now.w) -
                                                                          a.inset_size * a.zoom_now;
      for (float x : {0.0f, side}) {
        const float shown_at = a_c + content_at(e.screen_now, e, e.zoom_now, x, axis) * a_h;
        EXPECT_LE(std::abs(shown_at - x), kept ? kReach : 0.5f) << t << " axis " << axis;
      }
    }
    EXPECT_NEAR(content_at(a.screen_now, a, a.zoom_now, a.cursor_pos.x, 0),
                content_at(e.screen_now, e, e.zoom_now, e.cursor_pos.x, 0), 1e-5)
        << t;
    EXPECT_NEAR(content_at(a.screen_prev, a, a.zoom_prev, a.cursor_pos_prev.y, 1),
                content_at(e.screen_prev, e, e.zoom_prev, e.cursor_pos_prev.y, 1), 1e-5)
        << t;
    if (kept || snapped) {
      // The place shown before, moved by whole pixels to the bit: the
      // picture shown before moved by as much.
      for (const auto& [now, was] : {std::pair{a.screen_now.x, shown->u.screen_now.x},
                                    std::pair{a.screen_now.y, shown->u.screen_now.y},
                                    std::pair{a.screen_prev.x, shown->u.screen_prev.x},
                                    std::pair{a.screen_prev.y, shown->u.screen_prev.y}}) {
        EXPECT_EQ(now - was, std::round(now - was)) << t;
        if (kept) {
          EXPECT_EQ(now, was) << t;
        }
      }
      EXPECT_EQ(a.screen_samples, 1u);
    } else {
      EXPECT_EQ(std::memcmp(&f.u, &at.u, sizeof f.u), 0) << t;
    }
    shown = f;
  }
  // The blurred glide is put where it is, its sharp end moved, the creep
  // and the rest held.
  EXPECT_GT(exact, 10) << held << " held, " << moved << " moved";
  EXPECT_GT(moved, 5) << held << " held, " << exact << " exact";
  EXPECT_GT(held, 30) << moved << " moved, " << exact << " exact";
  EXPECT_GT(held + moved, 120) << exact << " exact";
  // The zoom's arrival, its level creeping, is held at the size shown too.
  EXPECT_GT(resized, 5) << held << " held";

  // Told apart by anything else, the frame takes its own place.
  const FrameBlocks base = blocks(sc, 6.0);
  FrameBlocks near = base;
  near.u.screen_now.x += 0.1f;
  near.u.screen_prev.x += 0.1f;
  struct Case {
    const char* what;
    void (*change)(FrameBlocks&);
  };
  const Case cases[] = {
      {"moved a quarter pixel", [](FrameBlocks& f) { f.u.screen_now.y += 0.25f; }},
      {"the far end moved", [](FrameBlocks& f) { f.u.screen_prev.x -= 0.4f; }},
      {"the background moved", [](FrameBlocks& f) { f.u.bg_offset.x += 0.5f; }},
      {"another size", [](FrameBlocks& f) { f.u.screen_now.z += 0.01f; }},
      {"another zoom", [](FrameBlocks& f) { f.u.zoom_now += 0.001f; }},
      {"blurred", [](FrameBlocks& f) { f.u.screen_samples = 2; }},
      {"a click", [](FrameBlocks& f) { f.u.click_count = 1; }},
      {"a pointer effect", [](FrameBlocks& f) { f.fx.effect = 1; }},
      {"another look", [](FrameBlocks& f) { f.v.quality += 1; }},
      {"reduced", [](FrameBlocks& f) { f.reduced_width = 690; }},
      {"grown by half a pixel", [](FrameBlocks& f) { f.u.screen_now.z += 0.5f; }},
      {"the far end grown", [](FrameBlocks& f) { f.u.screen_prev.w += 1.0f; }},
      {"the background scaled", [](FrameBlocks& f) { f.u.bg_scale += 0.002f; }},
      {"the background blurred", [](FrameBlocks& f) { f.u.bg_blur += 0.3f; }},
  };
  FrameBlocks same = near;
  EXPECT_TRUE(hold_small_pan(base, same, kReach));
  // A zoom that moves no point that shows by a quarter pixel keeps the
  // screen, the background and the pointer's size shown; the pointer stays
  // on its point of the recording.
  const Case sized[] = {cases[3], cases[4],
                        {"zoomed a hair", [](FrameBlocks& f) {
                           f.u.screen_now.z *= 1.00005f;
                           f.u.screen_now.w *= 1.00005f;
                           f.u.zoom_now *= 1.00005f;
                           f.u.bg_scale *= 1.00005f;
                           f.u.bg_blur += 0.001f;
                           f.u.cursor_size.x += 0.01f;
                           f.u.cursor_pos.x += 3;
                         }}};
  for (const Case& c : sized) {
    FrameBlocks f = near;
    c.change(f);
    const FrameBlocks at = f;
    ASSERT_TRUE(hold_small_pan(base, f, kReach)) << c.what;
    FrameBlocks pointerless = f, base_pointerless = base;
    for (FrameBlocks* b : {&pointerless, &base_pointerless}) b->u.cursor_pos = b->u.cursor_pos_prev = {};
    EXPECT_EQ(std::memcmp(&pointerless.u, &base_pointerless.u, sizeof f.u), 0) << c.what;
    auto on_screen = [](const Uniforms& u, float p, float centre, float half) {
      const float band = u.inset_size * u.zoom_now;
      return (p - centre) / (half - band);
    };
    EXPECT_NEAR(on_screen(f.u, f.u.cursor_pos.x, f.u.screen_now.x, f.u.screen_now.z),
                on_screen(at.u, at.u.cursor_pos.x, at.u.screen_now.x, at.u.screen_now.z), 1e-4)
        << c.what;
    EXPECT_NEAR(f.u.cursor_pos.x, at.u.cursor_pos.x, kReach) << c.what;
  }
  for (const Case& c : cases) {
    if (c.change == cases[3].change || c.change == cases[4].change) continue;
    FrameBlocks f = near;
    c.change(f);
    const FrameBlocks before = f;
    EXPECT_FALSE(hold_small_pan(base, f, kReach)) << c.what;
    EXPECT_EQ(std::memcmp(&f.u, &before.u, sizeof f.u), 0) << c.what;
  }
  // Moved by whole pixels only when nothing but the place differs, the
  // screen sharp, and its far end stays within a pixel.
  const Case refused[] = {cases[3], cases[4], cases[5], cases[6], cases[7], cases[8], cases[9],
                          {"the far end two pixels out", [](FrameBlocks& f) { f.u.screen_prev.x += 2.2f; }}};
  FrameBlocks far = base;
  far.u.screen_now.x += 3.4f;
  far.u.screen_prev.x += 3.4f;
  FrameBlocks snapped = far;
  ASSERT_TRUE(snap_pan(base, snapped));
  EXPECT_EQ(snapped.u.screen_now.x, base.u.screen_now.x + 3);
  for (const Case& c : refused) {
    FrameBlocks f = far;
    c.change(f);
    const FrameBlocks before = f;
    EXPECT_FALSE(snap_pan(base, f)) << c.what;
    EXPECT_EQ(std::memcmp(&f.u, &before.u, sizeof f.u), 0) << c.what;
  }
}

// A playing pan whose zoom still creeps keeps the size shown, its own place
// and the pointer on its point of the recording, while that moves no point
// that shows by a quarter pixel: the frame is then a pan of the screen
// shown, moved by whole pixels. Told apart by more, or by anything else, it
// keeps its own blocks.
TEST_F(FrameBuildTest, APlayingPanWhoseZoomCreepsKeepsTheSizeShown) {
  Scene sc = zoomed_scene();
  constexpr float kReach = 0.25f;
  for (const unsigned samples : {1u, 2u}) {
    SCOPED_TRACE(samples == 1 ? "sharp" : "blurred");
    FrameBlocks base = blocks(sc, 6.0);
    base.u.screen_samples = samples;
    base.u.screen_prev = base.u.screen_now;
    if (samples > 1) base.u.screen_prev.x += 3;
    // Panned by 3.4 pixels and zoomed a hair on over the shutter and since
    // the frame shown.
    FrameBlocks at = base;
    for (Vec4* r : {&at.u.screen_now, &at.u.screen_prev}) {
      r->x += 3.4f;
      r->z *= 1.0001f;
      r->w *= 1.0001f;
    }
    at.u.screen_prev.z *= 0.99995f;
    at.u.screen_prev.w *= 0.99995f;
    at.u.zoom_now *= 1.0001f;
    at.u.zoom_prev *= 1.00005f;
    at.u.bg_scale *= 1.0001f;
    at.u.cursor_size.x += 0.01f;
    at.u.cursor_pos.x += 40;
    at.u.cursor_pos_prev.x += 40;
    FrameBlocks f = at;
    ASSERT_TRUE(hold_creeping_size(base, f, kReach));
    // The size shown at both ends, the place its own.
    for (const Vec4* r : {&f.u.screen_now, &f.u.screen_prev}) {
      EXPECT_EQ(r->z, base.u.screen_now.z);
      EXPECT_EQ(r->w, base.u.screen_now.w);
    }
    EXPECT_EQ(f.u.zoom_now, base.u.zoom_now);
    EXPECT_EQ(f.u.zoom_prev, base.u.zoom_now);
    EXPECT_EQ(f.u.bg_scale, base.u.bg_scale);
    EXPECT_EQ(f.u.cursor_size.x, base.u.cursor_size.x);
    EXPECT_EQ(f.u.screen_now.x, at.u.screen_now.x);
    EXPECT_EQ(f.u.screen_prev.x, at.u.screen_prev.x);
    // The pointer on the same point of the screen, within the reach of
    // where it was.
    auto on_screen = [](const Uniforms& u, float p, const Vec4& r, float zoom) {
      return (p - r.x) / (r.z - u.inset_size * zoom);
    };
    EXPECT_NEAR(on_screen(f.u, f.u.cursor_pos.x, f.u.screen_now, f.u.zoom_now),
                on_screen(at.u, at.u.cursor_pos.x, at.u.screen_now, at.u.zoom_now), 1e-5);
    EXPECT_NEAR(on_screen(f.u, f.u.cursor_pos_prev.x, f.u.screen_prev, f.u.zoom_prev),
                on_screen(at.u, at.u.cursor_pos_prev.x, at.u.screen_prev, at.u.zoom_prev), 1e-5);
    EXPECT_NEAR(f.u.cursor_pos.x, at.u.cursor_pos.x, kReach);
    // Now a pan of the screen shown: moved by whole pixels from it.
    FrameBlocks moved = f;
    ASSERT_TRUE(samples == 1 ? snap_pan(base, moved) : snap_blurred_pan(base, moved, 0.34f));
    EXPECT_EQ(moved.u.screen_now.x - base.u.screen_now.x, 3.0f);

    struct Case {
      const char* what;
      void (*change)(FrameBlocks&);
    };
    const Case refused[] = {
        {"grown by half a pixel", [](FrameBlocks& g) { g.u.screen_now.z += 0.5f; }},
        {"its far end grown by a pixel", [](FrameBlocks& g) { g.u.screen_prev.w += 1.0f; }},
        {"the background scaled", [](FrameBlocks& g) { g.u.bg_scale *= 1.01f; }},
        {"turned", [](FrameBlocks& g) { g.u.screen_angle = 0.01f; }},
        {"a click", [](FrameBlocks& g) { g.u.click_count = 1; }},
        {"another look", [](FrameBlocks& g) { g.v.quality += 1; }},
    };
    for (const Case& c : refused) {
      FrameBlocks g = at;
      c.change(g);
      const FrameBlocks before = g;
      EXPECT_FALSE(hold_creeping_size(base, g, kReach)) << c.what;
      EXPECT_EQ(std::memcmp(&g.u, &before.u, sizeof g.u), 0) << c.what;
    }
    // Only moved, at the size shown: nothing to hold.
    FrameBlocks panned = base;
    panned.u.screen_now.x += 3.4f;
    panned.u.screen_prev.x += 3.4f;
    EXPECT_FALSE(hold_creeping_size(base, panned, kReach));
  }
}

// A playing blurred pan is moved by whole pixels to the nearest of where it
// is, and keeps the shutter's travel shown while its own stays within reach
// (the blurred picture is then the one shown moved); a travel further out is
// taken as it is. Anything else told apart leaves the frame as it is.
TEST_F(FrameBuildTest, APlayingBlurredPanKeepsTheTravelShownWhileItsOwnStaysNear) {
  Scene sc = zoomed_scene();
  constexpr float kReach = 0.34f;
  FrameBlocks base = blocks(sc, 6.0);
  base.u.screen_samples = 2;
  base.u.screen_prev.x = base.u.screen_now.x + 3;
  base.u.screen_prev.y = base.u.screen_now.y - 1;
  struct Moved {
    const char* what;
    Vec2 move, travel;
    bool kept;
  };
  const Moved moved[] = {
      {"the travel a hair longer", {3.4f, -1.2f}, {3.2f, -0.9f}, true},
      {"back the other way", {-2.6f, 2.5f}, {2.8f, -1.3f}, true},
      {"the travel a third of a pixel longer", {5.3f, 0.4f}, {3.4f, -1.0f}, false},
      {"turned", {1.5f, -4.0f}, {0.5f, 3.0f}, false},
  };
  for (const Moved& c : moved) {
    FrameBlocks f = base;
    f.u.screen_now.x += c.move.x, f.u.screen_now.y += c.move.y;
    f.u.screen_prev.x = f.u.screen_now.x + c.travel.x, f.u.screen_prev.y = f.u.screen_now.y + c.travel.y;
    f.u.cursor_pos.x += c.move.x;
    const FrameBlocks at = f;
    ASSERT_TRUE(snap_blurred_pan(base, f, kReach)) << c.what;
    EXPECT_EQ(f.u.screen_now.x - base.u.screen_now.x, std::round(c.move.x)) << c.what;
    EXPECT_EQ(f.u.screen_now.y - base.u.screen_now.y, std::round(c.move.y)) << c.what;
    EXPECT_LE(std::abs(f.u.screen_now.x - at.u.screen_now.x), 0.5f) << c.what;
    EXPECT_LE(std::abs(f.u.screen_now.y - at.u.screen_now.y), 0.5f) << c.what;
    if (c.kept) {
      EXPECT_EQ(f.u.screen_prev.x - base.u.screen_prev.x, f.u.screen_now.x - base.u.screen_now.x) << c.what;
      EXPECT_EQ(f.u.screen_prev.y - base.u.screen_prev.y, f.u.screen_now.y - base.u.screen_now.y) << c.what;
    } else {
      // Its own, put ahead of itself by less than the reach, the way it
      // drifted from the travel shown.
      const Vec2 kept{base.u.screen_prev.x - base.u.screen_now.x, base.u.screen_prev.y - base.u.screen_now.y};
      const Vec2 got{f.u.screen_prev.x - f.u.screen_now.x, f.u.screen_prev.y - f.u.screen_now.y};
      for (const auto& [own, shown, taken] : {std::tuple{c.travel.x, kept.x, got.x}, std::tuple{c.travel.y, kept.y, got.y}}) {
        EXPECT_LT(std::abs(taken - own), kReach) << c.what;
        EXPECT_GE((taken - own) * (own - shown), -1e-6f) << c.what;
        if (std::abs(own - shown) > kReach) {
          EXPECT_GT(std::abs(taken - own), kReach / 2) << c.what;
        }
      }
    }
    // The pointer stays on its point of the screen.
    EXPECT_NEAR(f.u.cursor_pos.x - at.u.cursor_pos.x, f.u.screen_now.x - at.u.screen_now.x, 1e-4) << c.what;
    EXPECT_EQ(f.u.screen_now.z, at.u.screen_now.z) << c.what;
  }
  struct Refused {
    const char* what;
    void (*change)(FrameBlocks&);
  };
  const Refused refused[] = {
      {"sharp", [](FrameBlocks& f) { f.u.screen_samples = 1; }},
      {"growing over the shutter", [](FrameBlocks& f) { f.u.screen_prev.z += 1.0f; }},
      {"another zoom", [](FrameBlocks& f) { f.u.zoom_now += 0.001f; }},
      {"a click", [](FrameBlocks& f) { f.u.click_count = 1; }},
      {"another look", [](FrameBlocks& f) { f.v.quality += 1; }},
  };
  for (const Refused& c : refused) {
    FrameBlocks f = base;
    f.u.screen_now.x += 3.4f, f.u.screen_prev.x += 3.4f;
    c.change(f);
    const FrameBlocks before = f;
    EXPECT_FALSE(snap_blurred_pan(base, f, kReach)) << c.what;
    EXPECT_EQ(std::memcmp(&f.u, &before.u, sizeof f.u), 0) << c.what;
  }
}

// A pan moved by whole pixels, sharp or blurred, keeps the background's
// place shown while its own (the parallax moves it slower than the screen)
// lies within a quarter of a pixel of it: a frame whose screen moved by no
// whole pixel then differs from the one shown by its pointer alone. A
// background further out takes its own place.
TEST_F(FrameBuildTest, APlayingPanKeepsTheBackgroundShownWithinAQuarterPixel) {
  Scene sc = zoomed_scene();
  const FrameBlocks sharp = blocks(sc, 6.0);
  FrameBlocks blurred = sharp;
  blurred.u.screen_samples = 2;
  blurred.u.screen_prev.x = blurred.u.screen_now.x + 3;
  struct Case {
    const char* what;
    float screen_dx;
    Vec2 background;
    bool held;
  };
  const Case cases[] = {
      {"the screen a third of a pixel on", 0.35f, {0.07f, -0.02f}, true},
      {"the screen three pixels on", 3.4f, {0.2f, 0.1f}, true},
      {"the background a third of a pixel on", 3.4f, {0.34f, 0.0f}, false},
      {"the background up a third of a pixel", 0.4f, {0.0f, -0.3f}, false},
  };
  for (const FrameBlocks* shown : {&sharp, static_cast<const FrameBlocks*>(&blurred)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (shown == &sharp ? ", sharp" : ", blurred"));
      FrameBlocks f = *shown;
      f.u.screen_now.x += c.screen_dx, f.u.screen_prev.x += c.screen_dx;
      f.u.bg_offset.x += c.background.x, f.u.bg_offset.y += c.background.y;
      f.u.cursor_pos.x += c.screen_dx, f.u.cursor_pos_prev.x += c.screen_dx;
      const FrameBlocks at = f;
      ASSERT_TRUE(shown == &sharp ? snap_pan(*shown, f) : snap_blurred_pan(*shown, f, 0.34f));
      EXPECT_EQ(f.u.screen_now.x - shown->u.screen_now.x, std::round(c.screen_dx));
      if (c.held) {
        EXPECT_EQ(f.u.bg_offset.x, shown->u.bg_offset.x);
        EXPECT_EQ(f.u.bg_offset.y, shown->u.bg_offset.y);
      } else {
        EXPECT_EQ(f.u.bg_offset.x, at.u.bg_offset.x);
        EXPECT_EQ(f.u.bg_offset.y, at.u.bg_offset.y);
      }
      if (c.held && std::round(c.screen_dx) == 0) {
        // Nothing but the pointer told apart from the frame shown.
        FrameBlocks pointerless = f, shown_pointerless = *shown;
        for (FrameBlocks* b : {&pointerless, &shown_pointerless}) b->u.cursor_pos = b->u.cursor_pos_prev = {};
        EXPECT_EQ(std::memcmp(&pointerless.u, &shown_pointerless.u, sizeof f.u), 0);
      }
    }
  }
}

// A pan's place crossing a power of two (here 128) cannot move by whole
// pixels exactly from an arbitrary float, and the frame is refused; put on
// the grid first, both ends of its shutter and its pointer within 1/2048 of
// a pixel of their own, it moves, sharp or blurred.
TEST_F(FrameBuildTest, APanPutOnTheGridMovesByWholePixelsAcrossAPowerOfTwo) {
  Scene sc = zoomed_scene();
  for (const std::uint32_t samples : {1u, 2u}) {
    SCOPED_TRACE(samples == 1 ? "sharp" : "blurred");
    FrameBlocks shown = blocks(sc, 6.0);
    shown.u.screen_samples = samples;
    shown.u.screen_now.y = 118.7772f;
    shown.u.screen_prev.y = shown.u.screen_now.y - (samples == 1 ? 0.3f : 5.6f);
    FrameBlocks f = shown;
    f.u.screen_now.y += 10.5595f;
    f.u.screen_prev.y += 10.5595f;
    auto snap = [&](const FrameBlocks& from, FrameBlocks& to) {
      return samples == 1 ? snap_pan(from, to) : snap_blurred_pan(from, to, 0.34f, 0.25f);
    };
    FrameBlocks off_grid = f;
    EXPECT_FALSE(snap(shown, off_grid));
    for (FrameBlocks* b : {&shown, &f}) {
      const FrameBlocks own = *b;
      put_on_pan_grid(*b);
      EXPECT_LE(std::abs(b->u.screen_now.y - own.u.screen_now.y), 1.0f / 2048);
      EXPECT_LE(std::abs(b->u.screen_prev.y - own.u.screen_prev.y), 1.0f / 2048);
      EXPECT_NEAR(b->u.cursor_pos.y - own.u.cursor_pos.y, b->u.screen_now.y - own.u.screen_now.y, 1e-4);
    }
    ASSERT_TRUE(snap(shown, f));
    EXPECT_EQ(f.u.screen_now.y - shown.u.screen_now.y, 11.0f);
  }
}

// A long travel (a zoom's glide) keeps the one shown while its own lies
// within a share of its length, and one taken afresh is put ahead of it by
// less than that share; a short one keeps to the plain reach.
TEST_F(FrameBuildTest, APlayingBlurredPansLongTravelReachesAShareOfItsLength) {
  Scene sc = zoomed_scene();
  constexpr float kReach = 0.34f, kShare = 0.25f;
  struct Case {
    const char* what;
    Vec2 shown, own;
    bool kept;
  };
  const Case cases[] = {
      {"a glide slowing by a seventh", {-13.8f, -3.7f}, {-12.0f, -3.2f}, true},
      {"a glide gaining a fifth", {8.0f, 2.0f}, {9.6f, 2.4f}, true},
      {"a glide slowing by a third", {-12.0f, -3.0f}, {-8.0f, -2.0f}, false},
      {"turned a little", {10.0f, 0.0f}, {10.0f, 2.0f}, true},
      {"turned further", {10.0f, 0.0f}, {9.0f, 4.0f}, false},
      {"a short travel half a pixel longer", {1.0f, 0.0f}, {1.5f, 0.0f}, false},
      {"a short travel a fifth of a pixel longer", {1.0f, 0.0f}, {1.2f, 0.0f}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameBlocks shown = blocks(sc, 6.0);
    shown.u.screen_samples = 2;
    shown.u.screen_prev.x = shown.u.screen_now.x + c.shown.x;
    shown.u.screen_prev.y = shown.u.screen_now.y + c.shown.y;
    FrameBlocks f = shown;
    f.u.screen_now.x += 6.3f, f.u.screen_now.y -= 1.8f;
    f.u.screen_prev.x = f.u.screen_now.x + c.own.x, f.u.screen_prev.y = f.u.screen_now.y + c.own.y;
    ASSERT_TRUE(snap_blurred_pan(shown, f, kReach, kShare));
    EXPECT_EQ(f.u.screen_now.x - shown.u.screen_now.x, 6.0f);
    EXPECT_EQ(f.u.screen_now.y - shown.u.screen_now.y, -2.0f);
    const Vec2 got{f.u.screen_prev.x - f.u.screen_now.x, f.u.screen_prev.y - f.u.screen_now.y};
    const float reach = std::max(kReach, kShare * std::hypot(c.own.x, c.own.y));
    // The shutter's far end moved with the screen: the picture shown moved.
    const bool moved = f.u.screen_prev.x - shown.u.screen_prev.x == f.u.screen_now.x - shown.u.screen_now.x &&
                       f.u.screen_prev.y - shown.u.screen_prev.y == f.u.screen_now.y - shown.u.screen_now.y;
    EXPECT_EQ(moved, c.kept);
    if (!c.kept) {
      EXPECT_LT(std::abs(got.x - c.own.x), reach);
      EXPECT_LT(std::abs(got.y - c.own.y), reach);
    }
    // Either way the streak shown stays within the share of its own.
    EXPECT_LE(std::abs(got.x - c.own.x), reach);
    EXPECT_LE(std::abs(got.y - c.own.y), reach);
  }
}

TEST_F(FrameBuildTest, OnlyThreeRunningClicksArePassed) {
  const Scene sc = scene(style());
  std::uint32_t most = 0;
  for (double t = 5.2; t < 5.5; t += 1.0 / 60) most = std::max(most, blocks(sc, t).u.click_count);
  EXPECT_EQ(most, 3u);
}

TEST_F(FrameBuildTest, AClickOutlinesASmallElementButNotAWholeWindow) {
  const Scene sc = scene(style());
  // Just after the first click: the button, mapped to output pixels.
  const Uniforms first = blocks(sc, 5.01).u;
  ASSERT_GE(first.click_count, 1u);
  EXPECT_EQ(first.click_info[0].y, 1);
  const ::palvoro::Vec2 a = sc.output_point_of_pixel(5.01, {900, 500}), b = sc.output_point_of_pixel(5.01, {1020, 580});
  EXPECT_NEAR(first.click_rects[0].x, (a.x + b.x) / 2, 0.5);
  EXPECT_NEAR(first.click_rects[0].z, (b.x - a.x) / 2, 0.5);
  EXPECT_NEAR(first.click_info[0].w, std::min({(b.x - a.x) / 2, (b.y - a.y) / 2, 9 * double(first.clicks[0].w)}), 0.01);
  // Just after the third: its window is no target; the button clicks behind it still are.
  const Uniforms third = blocks(sc, 5.13).u;
  ASSERT_EQ(third.click_count, 3u);
  EXPECT_EQ(third.click_info[0].y, 0);
  EXPECT_EQ(third.click_info[1].y, 1);
}

TEST_F(FrameBuildTest, ASlideFrameShowsTheWholePictureWithoutPointer) {
  Slice a, slide, b;
  a.source_end_ms = 1000;
  slide.slide = SlideRef{3, 2000, false};
  slide.source_start_ms = slide.source_end_ms = 1000;
  b.source_start_ms = 1000;
  b.source_end_ms = 10000;
  Style st = style();
  st.output.crop = Rect01{0.1, 0.1, 0.5, 0.5};
  const Uniforms u = blocks(scene(st, {a, slide, b}), 2).u;
  EXPECT_EQ(u.crop.x, 0);
  EXPECT_EQ(u.crop.z, 1);
  EXPECT_EQ(u.content_turn, 0);
  EXPECT_EQ(u.screen_levels, 1);
  EXPECT_EQ(u.cursor_opacity, 0);
  EXPECT_EQ(u.click_count, 0u);
  EXPECT_EQ(u.caption_opacity, 0);
}

// ---- the frame described -------------------------------------------------------

// The recording, a slide, a hold and the recording again: each time finds
// its place once, the slide's content when the callouts hold it, the
// pointer everywhere but on the slide, the caption on the recording only.
TEST_F(FrameBuildTest, ADescriptionPlacesTheTimeAmongSlidesAndHolds) {
  Slice a, slide, hold, b;
  a.source_end_ms = 1000;
  slide.slide = SlideRef{3, 2000, false};
  slide.source_start_ms = slide.source_end_ms = 1000;
  hold.slide = SlideRef{4, 1000, true};
  hold.source_start_ms = hold.source_end_ms = 1000;
  b.source_start_ms = 1000;
  b.source_end_ms = 10000;
  Style st = style();
  st.captions.enabled = true;
  Scene sc = scene(st, {a, slide, hold, b});
  // Words at 0.0–0.9 s and 1.2–1.9 s of the recording: 1.5 s is shown at 4.5 s.
  sc.captions.push_back(CaptionCue{{{"Hello", 0, 900}, {"again", 1200, 1900}}, std::nullopt, false, false});
  struct Case {
    double t;
    bool slide, hold, pointer, caption;
  };
  const Case cases[] = {
      {0.5, false, false, true, true},
      {2.0, true, false, false, false},
      {3.5, false, true, true, false},
      {4.5, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    const FrameDescription d = describe_frame(sc, c.t);
    EXPECT_EQ(d.slide.slide(), c.slide);
    EXPECT_EQ(d.slide.hold(), c.hold);
    EXPECT_EQ(d.slide.shown, nullptr);  // no callouts: no slide content to show
    EXPECT_EQ(d.pointer.has_value(), c.pointer);
    EXPECT_EQ(d.caption.has_value(), c.caption);
    EXPECT_EQ(d.overlay_place.shown.crop.width, 1);
    // The held picture itself has no caption.
    HeldParams layer;
    layer.mode = kHeldLayerMode;
    EXPECT_FALSE(describe_frame(sc, c.t, layer).caption.has_value());
  }
  // With the slide among the callouts, the slide shown is that one.
  PlacedCallouts placed;
  SlideItem item;
  item.id = 3;
  placed.slides = {item};
  sc.callouts = placed;
  const FrameDescription on = describe_frame(sc, 2.0);
  ASSERT_NE(on.slide.shown, nullptr);
  EXPECT_EQ(on.slide.shown->id, 3u);
  EXPECT_EQ(describe_frame(sc, 3.5).slide.shown, nullptr);
  // A time that is not a number describes the first frame.
  EXPECT_EQ(describe_frame(sc, std::nan("")).t, 0);
}

// What shows over the frame is described without a GPU: the shortcut plate
// while its keys show, the masks at t with the screen's shown size, the
// click label and its place. The held picture itself shows none of the
// overlays but keeps the window's masks.
TEST_F(FrameBuildTest, ADescriptionSaysWhatShowsOverTheFrame) {
  Style st = style();
  st.overlays.shortcuts.enabled = true;
  st.overlays.shortcuts.size = 0.1;
  st.cursor.click_effect = true;
  st.cursor.click_style = ClickStyle::Label;
  Scene sc = scene(st);
  KeyPress save;
  save.characters = "s";
  save.time_ms = 2000;
  save.key_code = 1;
  save.modifiers = {"command"};
  sc.key_presses = {PlacedKeyPress{save, 2.0}};
  PlacedMask redact;
  redact.id = 1;
  redact.start = 1.0;
  redact.end = 3.0;
  sc.masks = {redact};
  HeldParams layer;
  layer.mode = kHeldLayerMode;

  KeyPressList kept;
  const FrameDescription keys = describe_frame(sc, 2.3, {}, false, {nullptr, &kept});
  ASSERT_TRUE(keys.shortcut);
  EXPECT_EQ(keys.shortcut->content.labels, (std::vector<std::string>{"Super", "S"}));
  EXPECT_EQ(keys.shortcut->size, 108.0f);  // a tenth of the output's height
  EXPECT_GT(keys.shortcut->opacity, 0);
  ASSERT_EQ(keys.masks.size(), 1u);
  // The screen is shown inside the output's padding.
  EXPECT_GT(keys.masks_shown, 800);
  EXPECT_LT(keys.masks_shown, 1080);
  // The kept presses give the same plate as presses read for one frame.
  EXPECT_EQ(describe_frame(sc, 2.3).shortcut->content, keys.shortcut->content);
  EXPECT_FALSE(describe_frame(sc, 2.3, layer).shortcut);
  EXPECT_EQ(describe_frame(sc, 2.3, layer).masks.size(), 1u);

  // Long after the press and past the mask: nothing over the screen.
  const FrameDescription later = describe_frame(sc, 4.0, {}, false, {nullptr, &kept});
  EXPECT_FALSE(later.shortcut);
  EXPECT_TRUE(later.masks.empty());

  // Right after the first click its label shows where it was pressed.
  const FrameDescription click = describe_frame(sc, 6.2);
  ASSERT_TRUE(click.click_label);
  EXPECT_NEAR(click.click_label->click.x, 960, 1);
  EXPECT_FALSE(describe_frame(sc, 6.2, layer).click_label);
  EXPECT_FALSE(describe_frame(sc, 1.5).click_label);
}

// The blocks of a described frame carry the caption where the draw placed
// it, the held picture's fields and supersampling; the held picture itself
// is drawn in layer mode without the caption.
TEST_F(FrameBuildTest, DescribedBlocksTakeTheCaptionTheHeldPictureAndSupersampling) {
  const Scene sc = scene(style());
  FrameInputs in = in_;
  in.caption_rect = {100, 900, 400, 80};
  in.caption_opacity = 0.75f;
  const FrameBlocks plain = blocks(sc, 6.05);
  EXPECT_EQ(plain.u.caption_opacity, 0);  // described on the spot: no caption placed

  HeldParams held;
  held.mode = 1;
  held.opacity = 0.5;
  held.scale = held.scale_prev = 0.9;
  const FrameBlocks f = frame_blocks_at(describe_frame(sc, 6.05, held, true), sc, in);
  EXPECT_EQ(f.u.output_size.x, 2 * plain.u.output_size.x);
  EXPECT_EQ(f.u.cursor_pos.x, 2 * plain.u.cursor_pos.x);
  EXPECT_EQ(f.u.caption_rect.x, 200);
  EXPECT_EQ(f.u.caption_rect.z, 800);
  EXPECT_EQ(f.u.caption_opacity, 0.75f);
  EXPECT_EQ(f.u.held_mode, 2u);
  EXPECT_EQ(f.u.layer_mode, 0u);

  HeldParams layer;
  layer.mode = kHeldLayerMode;
  const FrameBlocks l = frame_blocks_at(describe_frame(sc, 6.05, layer), sc, in);
  EXPECT_EQ(l.u.layer_mode, 1u);
  EXPECT_EQ(l.u.caption_opacity, 0);
  EXPECT_EQ(l.u.held_mode, 0u);
}

TEST_F(FrameBuildTest, DeviceFramesByKindModelAndShape) {
  struct Case {
    DeviceFrame frame;
    PhoneModel phone;
    std::uint32_t kind;
    Vec4 margins;
    float turn;
  };
  // A 1920 × 1080 recording is wider than tall: a phone frame turns once.
  const Case cases[] = {
      {DeviceFrame::None, PhoneModel::Island, 0, {}, 0},
      {DeviceFrame::Auto, PhoneModel::Island, 0, {}, 0},
      {DeviceFrame::Phone, PhoneModel::Classic, 1, {0.27f, 0.085f, 0.27f, 0.085f}, 1},
      {DeviceFrame::Display, PhoneModel::Island, 4, {0.026f, 0.026f, 0.026f, 0.226f}, 0},
  };
  for (const Case& c : cases) {
    Style st = style();
    st.device.frame = c.frame;
    st.device.phone = c.phone;
    st.device.finish = DeviceFinish::Sand;
    const FrameBlocks f = blocks(scene(st), 1);
    SCOPED_TRACE(int(c.frame));
    EXPECT_EQ(f.u.device_kind, c.kind);
    EXPECT_NEAR(f.u.device_margins.x, c.margins.x, 1e-6);
    EXPECT_NEAR(f.u.device_margins.y, c.margins.y, 1e-6);
    EXPECT_NEAR(f.u.device_margins.w, c.margins.w, 1e-6);
    EXPECT_EQ(f.u.device_turn, c.turn);
    if (c.kind) {
      EXPECT_EQ(f.u.device_finish, 1u);
    }
    EXPECT_NEAR(f.v.device_color.x, 0.5f, 1e-6);  // the finish's colour, also without a device
  }
  // The laptop's sides grow with the shown shape's aspect.
  Style st = style();
  st.device.frame = DeviceFrame::Laptop;
  const Uniforms u = blocks(scene(st), 1).u;
  EXPECT_NEAR(u.device_margins.x, 0.07 * 1920.0 / 1080 + 0.03, 1e-5);
  EXPECT_NEAR(u.device_margins.w, 0.095, 1e-6);
}

TEST_F(FrameBuildTest, VisualSettings) {
  Style st = style();
  st.inset.origin = {2.0f, -0.5f};
  st.inset.size = 10;
  st.cursor.ripple_size = -1;
  st.cursor.ripple_amplitude = 5;
  const Visuals v = visuals_for_frame(scene(st), 1, std::nullopt);
  EXPECT_EQ(v.inset_origin.x, 1);
  EXPECT_EQ(v.inset_origin.y, -0.5f);
  EXPECT_NEAR(v.inset_reach, 20, 1e-5);
  EXPECT_EQ(v.ripple_size, 0.25f);
  EXPECT_EQ(v.ripple_amp, 3);
  // A face too small to trust is ignored.
  CameraMotion cam;
  cam.face_centre = {0.5, 0.4};
  cam.face_box = {0.005, 0.3};
  cam.face_presence = 1;
  EXPECT_EQ(visuals_for_frame(scene(st), 1, cam).face_weight, 0);
  cam.face_box = {0.2, 0.3};
  const Visuals seen = visuals_for_frame(scene(st), 1, cam);
  EXPECT_EQ(seen.face_weight, 1);
  EXPECT_NEAR(seen.face.z, 0.2f, 1e-6);
}

TEST(CaptionPlace, BoxesGoByPositionMarginAndTheCamera) {
  CaptionStyle st;
  st.margin = 0.05f;
  st.position = CaptionPosition::Bottom;
  EXPECT_EQ(place_caption(st, 1920, 1080, 1000, 100, std::nullopt), std::make_pair(460.0f, 926.0f));
  st.margin = 0.6f;  // held at 0.45
  EXPECT_EQ(place_caption(st, 1920, 1080, 1000, 100, std::nullopt).second, 494.0f);
  st.margin = 0.05f;
  // A bubble in the lower right under the caption: the caption steps above it.
  const CameraRect bubble{1300, 800, 500, 250};
  EXPECT_EQ(place_caption(st, 1920, 1080, 1000, 100, bubble).second, 800.0f - 22 - 100);
  // A camera covering more than half the frame never moves it.
  EXPECT_EQ(place_caption(st, 1920, 1080, 1000, 100, CameraRect{0, 0, 1900, 1000}).second, 926.0f);
  // Off: stays.
  st.avoid_camera = false;
  EXPECT_EQ(place_caption(st, 1920, 1080, 1000, 100, bubble).second, 926.0f);
  // A custom place.
  st.position01 = Pair32{0.0f, 0.0f};
  EXPECT_EQ(place_caption(st, 1920, 1080, 1000, 100, std::nullopt), std::make_pair(54.0f, 54.0f));
}

}  // namespace
}  // namespace palvoro::compositor
