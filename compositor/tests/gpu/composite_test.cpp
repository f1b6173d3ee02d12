#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/src/fsutil.h"
#include "base/src/half.h"
#include "base/testing/testing.h"
#include "compositor/tests/device_fixture.h"
#include "compositor/tests/gpu/look_gap.h"
#include "compositor/src/gpu/composite_pass.h"
#include "compositor/src/gpu/composite_shader.h"
#include "compositor/src/gpu/frame_upload.h"
#include "compositor/src/gpu/pointer_sprites.h"
#include "gpu/src/command_timing.h"
#include "gpu/src/readback.h"
#include "recording-format/src/cursors.h"

namespace palvoro::compositor {
namespace {

// ---- the blocks' bytes --------------------------------------------------------

#define PV_FIELD(T, f) {#f, offsetof(T, f)}

struct Field {
  const char* name;
  std::size_t offset;
};

// Offsets by the WGSL uniform layout rules, worked out by hand from the
// field list.
const std::map<std::string, std::size_t> kUniformOffsets = {
    {"output_size", 0},    {"ref_px", 8},          {"time", 12},           {"screen_now", 16},
    {"screen_prev", 32},   {"crop", 48},           {"zoom_now", 64},       {"screen_samples", 72},
    {"radius", 80},        {"screen_texels", 88},  {"inset_color", 96},    {"inset_size", 112},
    {"shadow_offset", 128}, {"light_pos", 136},    {"bg_scale", 144},      {"bg_offset", 152},
    {"bg_size", 160},      {"bg_levels", 168},     {"device_kind", 176},   {"device_turn", 188},
    {"device_margins", 192}, {"device_shape", 208}, {"cursor_pos", 224},   {"cursor_hotspot", 248},
    {"cursor_opacity", 256}, {"cursor_samples", 268}, {"cursor_shadow_lod", 288}, {"screen_angle", 300},
    {"clicks", 304},       {"caption_rect", 352},  {"caption_opacity", 368}, {"cam_center", 384},
    {"crop_size", 408},    {"cam_bg_color", 416},  {"cam_bg_mode", 432},   {"cam_grain", 460},
    {"cam_look", 464},     {"cam_pad", 480},       {"screen_angle_prev", 484}, {"cam_texel", 488},
    {"content_turn", 496}, {"layer_mode", 504},    {"held_center", 512},   {"held_offset_prev", 528},
    {"held_scale_prev", 540}, {"held_mode", 544},  {"held_samples", 548},  {"click_rects", 560},
    {"click_info", 608},
};

TEST(CompositeBlocks, CppOffsetsFollowTheUniformLayoutRules) {
  const Field fields[] = {
      PV_FIELD(Uniforms, output_size),    PV_FIELD(Uniforms, ref_px),        PV_FIELD(Uniforms, time),
      PV_FIELD(Uniforms, screen_now),     PV_FIELD(Uniforms, screen_prev),   PV_FIELD(Uniforms, crop),
      PV_FIELD(Uniforms, zoom_now),       PV_FIELD(Uniforms, screen_samples), PV_FIELD(Uniforms, radius),
      PV_FIELD(Uniforms, screen_texels),  PV_FIELD(Uniforms, inset_color),   PV_FIELD(Uniforms, inset_size),
      PV_FIELD(Uniforms, shadow_offset),  PV_FIELD(Uniforms, light_pos),     PV_FIELD(Uniforms, bg_scale),
      PV_FIELD(Uniforms, bg_offset),      PV_FIELD(Uniforms, bg_size),       PV_FIELD(Uniforms, bg_levels),
      PV_FIELD(Uniforms, device_kind),    PV_FIELD(Uniforms, device_turn),   PV_FIELD(Uniforms, device_margins),
      PV_FIELD(Uniforms, device_shape),   PV_FIELD(Uniforms, cursor_pos),    PV_FIELD(Uniforms, cursor_hotspot),
      PV_FIELD(Uniforms, cursor_opacity), PV_FIELD(Uniforms, cursor_samples), PV_FIELD(Uniforms, cursor_shadow_lod),
      PV_FIELD(Uniforms, screen_angle),   PV_FIELD(Uniforms, clicks),        PV_FIELD(Uniforms, caption_rect),
      PV_FIELD(Uniforms, caption_opacity), PV_FIELD(Uniforms, cam_center),   PV_FIELD(Uniforms, crop_size),
      PV_FIELD(Uniforms, cam_bg_color),   PV_FIELD(Uniforms, cam_bg_mode),   PV_FIELD(Uniforms, cam_grain),
      PV_FIELD(Uniforms, cam_look),       PV_FIELD(Uniforms, cam_pad),       PV_FIELD(Uniforms, screen_angle_prev),
      PV_FIELD(Uniforms, cam_texel),      PV_FIELD(Uniforms, content_turn),  PV_FIELD(Uniforms, layer_mode),
      PV_FIELD(Uniforms, held_center),    PV_FIELD(Uniforms, held_offset_prev), PV_FIELD(Uniforms, held_scale_prev),
      PV_FIELD(Uniforms, held_mode),      PV_FIELD(Uniforms, held_samples),  PV_FIELD(Uniforms, click_rects),
      PV_FIELD(Uniforms, click_info),
  };
  ASSERT_EQ(std::size(fields), kUniformOffsets.size());
  for (const Field& f : fields) EXPECT_EQ(f.offset, kUniformOffsets.at(f.name)) << f.name;
  EXPECT_EQ(offsetof(Visuals, inset_origin), 48u);
  EXPECT_EQ(offsetof(Visuals, inset_reach), 76u);
  EXPECT_EQ(offsetof(CursorFx, mask), 80u);
  EXPECT_EQ(offsetof(CursorFx, trail_box), 144u);
  EXPECT_EQ(offsetof(CursorFx, trail), 160u);
  EXPECT_EQ(offsetof(CursorFx, spot), 416u);
  EXPECT_EQ(offsetof(CursorFx, sketch), 432u);
}

TEST(CompositeBlocks, FrameKeyFollowsEveryByteAndTheInputs) {
  Uniforms u;
  Visuals v;
  CursorFx fx;
  auto k = frame_key(u, v, fx, 1);
  EXPECT_EQ(frame_key(u, v, fx, 1), k);
  EXPECT_NE(frame_key(u, v, fx, 2), k);
  u.click_info[2].w = 1;
  EXPECT_NE(frame_key(u, v, fx, 1), k);
  u = Uniforms();
  fx.sketch.w = 1;
  EXPECT_NE(frame_key(u, v, fx, 1), k);
}

TEST(CompositeBlocks, FeaturesFollowTheParameters) {
  Uniforms u;
  u.corner_exponent = 3;
  EXPECT_EQ(features_of(u).bits(), 0u);
  u.corner_exponent = 2;
  EXPECT_TRUE(features_of(u).circle_corners);
  // A 1920-texel screen shown 1600 pixels wide is minified; 2400 magnified.
  u.downscale = 1;
  u.crop = {0, 0, 1, 1};
  u.screen_texels = {1920, 1080};
  u.screen_now = {960, 540, 800, 450};
  EXPECT_TRUE(features_of(u).hq);
  EXPECT_FALSE(features_of(u).hq_magnify);
  u.screen_now = {960, 540, 1200, 675};
  EXPECT_TRUE(features_of(u).hq_magnify);
  // The screen's shadow: which kind, and whether a fading screen lets it
  // through, only with a shadow.
  struct Shade {
    float intensity, directional, opacity;
    bool from_light, fading;
  };
  for (const Shade& c : {Shade{0, 1, 0.5f, false, false}, Shade{0.6f, 1, 0.5f, true, true},
                         Shade{0.6f, 0, 1, false, false}}) {
    Uniforms s = u;
    s.shadow_intensity = c.intensity, s.shadow_directional = c.directional, s.screen_opacity = c.opacity;
    EXPECT_EQ(features_of(s).shadow_directional, c.from_light) << c.intensity << " " << c.directional;
    EXPECT_EQ(features_of(s).screen_fading, c.fading) << c.intensity << " " << c.opacity;
  }
  u.bg_blur = 0.5f;
  EXPECT_FALSE(features_of(u).bg_blur);
  u.bg_blur = 3;
  EXPECT_TRUE(features_of(u).bg_blur);
  u.screen_samples = 8;  // motion-blur samples take the trilinear tap only
  EXPECT_TRUE(features_of(u).motion_blur);
  EXPECT_FALSE(features_of(u).hq);
}

// Which frames read the screen's levels past the first: by the texels per
// output pixel of a 1920-texel screen and the path that samples it.
TEST(CompositeBlocks, ScreenLevelsAreReadOnlyWhereTheScreenIsSmallEnough) {
  struct Case {
    const char* what;
    float half_width;  // of the screen shown
    std::uint32_t samples, downscale, click_style;
    bool reads;
  };
  const Case cases[] = {
      {"a little minified, windowed filter", 800, 1, 1, 0, false},
      {"magnified", 1200, 1, 1, 0, false},
      {"just under half, windowed filter", 481, 1, 1, 0, false},
      {"half, windowed filter", 480, 1, 1, 0, true},
      {"a little minified, one tap (preview)", 800, 1, 2, 0, true},
      {"magnified, one tap", 1200, 1, 2, 0, false},
      {"a little minified, motion blur", 800, 8, 1, 0, false},
      {"two thirds, motion blur (rounds to level 1)", 640, 8, 1, 0, true},
      {"a little minified, ripple fringe", 800, 1, 1, 1, true},
      {"magnified, ripple fringe", 1200, 1, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Uniforms u;
    u.crop = {0, 0, 1, 1};
    u.screen_texels = {1920, 1080};
    u.screen_levels = 6;
    u.screen_now = {960, 540, c.half_width, c.half_width * 9 / 16};
    u.screen_prev = u.screen_now;
    u.zoom_now = u.zoom_prev = 1;
    u.screen_samples = c.samples;
    u.downscale = c.downscale;
    u.click_style = c.click_style;
    u.click_count = c.click_style ? 1 : 0;
    EXPECT_EQ(reads_screen_levels(u), c.reads);
    // A screen of one level has nothing more to read.
    u.screen_levels = 1;
    EXPECT_FALSE(reads_screen_levels(u));
  }
}

// ---- the frame cut into pieces ------------------------------------------------

Uniforms plain_frame(std::uint32_t w, std::uint32_t h) {
  Uniforms u;
  u.output_size = {float(w), float(h)};
  u.screen_now = {w / 2.f, h / 2.f, w * 0.4f, h * 0.4f};
  u.screen_prev = u.screen_now;
  u.radius = 10;
  u.screen_opacity = 1;
  return u;
}

// Every corner of the pointer's sprite (and of the shape it morphs from),
// turned and moved as the program places it at a moment of the shutter,
// lies in its box; a pointer that turns a little keeps nearly the box of
// one that does not.
TEST(FramePlan, PointerBoxHoldsTheTurningSpriteAllShutterLong) {
  struct Case {
    const char* name;
    float rot, rot_prev, morph_scale;
    bool morph;
  };
  const Case cases[] = {
      {"still turn", 0.4f, 0.4f, 1, false},
      {"a few degrees", 0.1f, 0.16f, 1, false},
      {"a quarter turn, grown", -0.3f, 1.3f, 1.5f, false},
      {"nearly half a turn back, morphing", 2.0f, -1.1f, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Uniforms u;
    u.cursor_pos = {300, 200}, u.cursor_pos_prev = {340, 180};
    u.cursor_size = {48, 64}, u.cursor_hotspot = {6, 4};
    u.cursor_rotation = c.rot, u.cursor_rotation_prev = c.rot_prev;
    CursorFx fx;
    fx.morph_scale = c.morph_scale;
    if (c.morph) fx.morph = 0.5f, fx.prev_rect = {30, 90, 10, 20};
    const auto box = pointer_box(u, fx);
    for (int i = 0; i <= 200; ++i) {
      const double f = i / 200.0;
      const double a = c.rot + (c.rot_prev - c.rot) * f;
      const double px = u.cursor_pos.x + (u.cursor_pos_prev.x - u.cursor_pos.x) * f;
      const double py = u.cursor_pos.y + (u.cursor_pos_prev.y - u.cursor_pos.y) * f;
      std::vector<std::array<double, 2>> corners;
      for (double x : {-6.0 * c.morph_scale, 42.0 * c.morph_scale})
        for (double y : {-4.0 * c.morph_scale, 60.0 * c.morph_scale}) corners.push_back({x, y});
      if (c.morph)
        for (double x : {-10.0, 20.0})
          for (double y : {-20.0, 70.0}) corners.push_back({x, y});
      for (const auto& [x, y] : corners) {
        const double tx = px + std::cos(a) * x - std::sin(a) * y, ty = py + std::sin(a) * x + std::cos(a) * y;
        EXPECT_GE(tx, box[0]);
        EXPECT_LE(tx, box[2]);
        EXPECT_GE(ty, box[1]);
        EXPECT_LE(ty, box[3]);
      }
    }
    if (std::abs(c.rot_prev - c.rot) < 0.1f) {
      Uniforms still = u;
      still.cursor_rotation_prev = still.cursor_rotation;
      const auto one = pointer_box(still, fx);
      EXPECT_LT((box[2] - box[0]) * (box[3] - box[1]), 1.15 * (one[2] - one[0]) * (one[3] - one[1]));
    }
  }
}

TEST(FramePlan, PiecesCoverTheTargetOnceAndKeepTheShortProgramInside) {
  const std::uint32_t w = 320, h = 180;
  struct Case {
    const char* name;
    void (*change)(Uniforms&);
    bool split;
  };
  const Case cases[] = {
      {"still", [](Uniforms&) {}, true},
      {"moving", [](Uniforms& u) { u.screen_prev = {150, 95, 140, 80}; }, true},
      {"pointer and captions",
       [](Uniforms& u) {
         u.cursor_opacity = 1, u.cursor_pos = {100, 60}, u.cursor_pos_prev = {120, 70};
         u.cursor_size = {16, 16}, u.cursor_hotspot = {2, 2};
         u.caption_opacity = 1, u.caption_rect = {60, 120, 200, 30};
       },
       true},
      {"screen beyond the frame", [](Uniforms& u) { u.screen_now = u.screen_prev = {160, 90, 400, 300}; }, true},
      // Zoomed in: only its lower side is in the frame, its corners far out.
      {"zoomed, panning, its lower side in the frame",
       [](Uniforms& u) { u.screen_now = {150, 40, 400, 120}, u.screen_prev = {156, 41, 400, 120}; }, true},
      {"turned", [](Uniforms& u) { u.screen_angle = 0.1f; }, false},
      {"fading", [](Uniforms& u) { u.screen_opacity = 0.5f; }, false},
      {"inset band", [](Uniforms& u) { u.inset_size = 4; }, false},
      {"device", [](Uniforms& u) { u.device_kind = 1; }, false},
      {"camera bubble",
       [](Uniforms& u) {
         u.cam_opacity = 1, u.cam_center = {270, 140}, u.cam_half = {30, 30};
       },
       true},
      {"camera bubble over the screen's edge, pointer and captions",
       [](Uniforms& u) {
         u.cam_opacity = 1, u.cam_center = {270, 150}, u.cam_half = {30, 30};
         u.cursor_opacity = 1, u.cursor_pos = {100, 60}, u.cursor_pos_prev = {120, 70};
         u.cursor_size = {16, 16}, u.cursor_hotspot = {2, 2};
         u.caption_opacity = 1, u.caption_rect = {60, 120, 200, 30};
         // Moving, so that the edges are wide.
         u.screen_prev = {150, 95, 140, 80};
       },
       true},
      {"click ring",
       [](Uniforms& u) {
         u.click_style = 2, u.click_count = 1, u.clicks[0] = {200, 80, 0.3f, 0.5f};
       },
       true},
      {"focus click on its element",
       [](Uniforms& u) {
         u.click_style = 4, u.click_count = 1, u.clicks[0] = {200, 80, 0.3f, 0.5f};
         u.click_info[0] = {0, 1, 0, 3}, u.click_rects[0] = {90, 100, 20, 8};
       },
       true},
      {"ripple click", [](Uniforms& u) { u.click_style = 1, u.click_count = 1; }, false},
      {"held picture", [](Uniforms& u) { u.held_mode = 1; }, false},
      {"screen off the frame", [](Uniforms& u) { u.screen_now = u.screen_prev = {-500, -500, 10, 10}; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Uniforms u = plain_frame(w, h);
    c.change(u);
    FramePlan plan = plan_frame(u, CursorFx{}, w, h);
    EXPECT_EQ(!plan.interior.empty(), c.split);
    // Inside the screen, the pointer and captions take the short program
    // with their layers.
    const auto clicks = click_boxes(u);
    EXPECT_EQ(!plan.interior_overlays.empty(),
              u.cursor_opacity > 0 || u.caption_opacity > 0 || u.cam_opacity > 0 || !clicks.empty());
    std::vector<int> hits(std::size_t(w) * h, 0);
    for (const auto* list :
         {&plan.interior, &plan.interior_overlays, &plan.edges, &plan.outside, &plan.outside_overlays}) {
      for (const PixelRect& r : *list) {
        ASSERT_LE(r.x + r.w, w);
        ASSERT_LE(r.y + r.h, h);
        for (std::uint32_t y = r.y; y < r.y + r.h; ++y)
          for (std::uint32_t x = r.x; x < r.x + r.w; ++x) ++hits[std::size_t(y) * w + x];
      }
    }
    EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), std::ptrdiff_t(hits.size()));
    // A piece under the overlays is drawn with only the layers it names:
    // one it does not name never reaches into it.
    ASSERT_EQ(plan.interior_layers.size(), plan.interior_overlays.size());
    ASSERT_EQ(plan.outside_layers.size(), plan.outside_overlays.size());
    if (c.split) {
      ASSERT_EQ(plan.edge_layers.size(), plan.edges.size());
    }
    auto touches = [](const PixelRect& r, double x0, double y0, double x1, double y1) {
      return r.x < x1 && r.x + r.w > x0 && r.y < y1 && r.y + r.h > y0;
    };
    for (const auto& [pieces, layers] : {std::pair{&plan.interior_overlays, &plan.interior_layers},
                                         std::pair{&plan.outside_overlays, &plan.outside_layers},
                                         std::pair{&plan.edges, &plan.edge_layers}}) {
      for (std::size_t i = 0; i < pieces->size() && i < layers->size(); ++i) {
        const PixelRect& r = (*pieces)[i];
        const std::uint8_t l = (*layers)[i];
        if (pieces != &plan.edges) {
          EXPECT_NE(l, 0);
        }
        if (u.cursor_opacity > 0 && !(l & piece_layer::kPointer)) {
          EXPECT_FALSE(touches(r, 97, 57, 135, 85));
        }
        if (u.caption_opacity > 0 && !(l & piece_layer::kCaption)) {
          EXPECT_FALSE(touches(r, 60, 120, 260, 150));
        }
        if (u.cam_opacity > 0 && !(l & piece_layer::kCamera)) {
          EXPECT_FALSE(touches(r, 240, 110, 300, 170));
        }
        if (!(l & piece_layer::kClicks)) {
          for (const auto& b : clicks) EXPECT_FALSE(touches(r, b[0], b[1], b[2], b[3]));
        }
      }
    }
    if (c.split && u.cam_opacity > 0 && u.cam_center.y + u.cam_half.y > u.screen_now.y + u.screen_now.w) {
      // Along the screen's edges only the pieces under the bubble take the
      // camera, and none takes the pointer or captions, which lie elsewhere.
      EXPECT_NE(std::count(plan.edge_layers.begin(), plan.edge_layers.end(), piece_layer::kCamera), 0);
      EXPECT_NE(std::count(plan.edge_layers.begin(), plan.edge_layers.end(), 0), 0);
    }
    if (u.cursor_opacity > 0 && u.caption_opacity > 0) {
      // Apart, the pointer's pieces and the captions' are drawn apart.
      EXPECT_NE(std::count(plan.interior_layers.begin(), plan.interior_layers.end(), piece_layer::kPointer), 0);
      EXPECT_NE(std::count(plan.interior_layers.begin(), plan.interior_layers.end(), piece_layer::kCaption), 0);
    }
    // Every interior pixel lies more than 2 pixels inside both screen
    // rectangles (and out of the corners), off the pointer and the captions.
    for (const PixelRect& r : plan.interior) {
      for (std::uint32_t y = r.y; y < r.y + r.h; ++y) {
        for (std::uint32_t x = r.x; x < r.x + r.w; ++x) {
          float px = x + 0.5f, py = y + 0.5f;
          for (const Vec4& s : {u.screen_now, u.screen_prev}) {
            float dx = s.z - std::abs(px - s.x), dy = s.w - std::abs(py - s.y);
            ASSERT_GT(dx, 2) << x << "," << y;
            ASSERT_GT(dy, 2) << x << "," << y;
            ASSERT_TRUE(dx > 2 + u.radius || dy > 2 + u.radius) << x << "," << y;
          }
          if (u.cursor_opacity > 0) {
            // The sprite from its tip 2 pixels in, at both ends.
            ASSERT_FALSE(px > 97 && px < 135 && py > 57 && py < 85) << x << "," << y;
          }
          if (u.caption_opacity > 0) {
            ASSERT_FALSE(px > 60 && px < 260 && py > 120 && py < 150) << x << "," << y;
          }
          if (u.cam_opacity > 0) {
            ASSERT_FALSE(px > 240 && px < 300 && py > 110 && py < 170) << x << "," << y;
          }
          for (const auto& b : clicks) {
            ASSERT_FALSE(px > b[0] && px < b[2] && py > b[1] && py < b[3]) << x << "," << y;
          }
        }
      }
    }
  }
  // The rounded corners are drawn with the whole program only where they
  // are: a screen past every side of the frame has no edge pieces, one
  // past three sides only those along the fourth.
  {
    Uniforms u = plain_frame(w, h);
    u.screen_now = u.screen_prev = {160, 90, 400, 300};
    EXPECT_TRUE(plan_frame(u, CursorFx{}, w, h).edges.empty());
    u.screen_now = {150, 40, 400, 120}, u.screen_prev = {156, 41, 400, 120};
    const FramePlan plan = plan_frame(u, CursorFx{}, w, h);
    ASSERT_FALSE(plan.edges.empty());
    for (const PixelRect& r : plan.edges) {
      EXPECT_GE(r.y, 157u);
      EXPECT_LE(r.y + r.h, 163u);
    }
  }
  EXPECT_TRUE(plan_frame(plain_frame(0, 0), CursorFx{}, 0, 0).edges.empty());
  CursorFx comet;
  comet.effect = 2;
  EXPECT_TRUE(plan_frame(plain_frame(w, h), comet, w, h).interior.empty());
}

// ---- on the device -------------------------------------------------------------

class CompositeTest : public test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (!ready()) return;
    auto p = CompositePass::create(*device_);
    ASSERT_TRUE(p) << test::error_text(p);
    pass_ = std::move(*p);
    auto m = MipGenerator::create(*device_);
    ASSERT_TRUE(m);
    mips_ = std::move(*m);
  }
  const gpu::Device& dev() { return *device_; }

  // A plain background of one linear colour.
  gpu::MipTexture background(std::uint32_t w, std::uint32_t h, float r, float g, float b) {
    auto t = gpu::create_mip_texture(dev(), "background", w, h, gpu::TextureFormat::Rgba16Float, 16);
    EXPECT_TRUE(t);
    std::vector<std::uint16_t> px(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
      px[i] = half::from_f32(r);
      px[i + 1] = half::from_f32(g);
      px[i + 2] = half::from_f32(b);
      px[i + 3] = half::from_f32(1);
    }
    gpu::TextureCopy dst;
    dst.texture = t->base.texture;
    auto q = dev().queue();
    EXPECT_TRUE(q.write_texture(dst, {reinterpret_cast<const std::uint8_t*>(px.data()), px.size() * 2}, w * 8, w, h));
    auto enc = dev().create_command_encoder("bg mips");
    EXPECT_TRUE(mips_.record(enc, *t));
    EXPECT_TRUE(q.submit(enc));
    return *t;
  }

  static Uniforms base_uniforms(std::uint32_t w, std::uint32_t h) {
    Uniforms u;
    u.output_size = {float(w), float(h)};
    u.ref_px = std::min(w, h) / 1080.f;
    u.screen_now = {-1000, -1000, 1, 1};
    u.screen_prev = u.screen_now;
    u.crop = {0, 0, 1, 1};
    u.bg_size = {float(w), float(h)};
    u.screen_texels = {1, 1};
    return u;
  }

  // An arrow-like pointer sprite, side × side texels: a dark triangle with
  // its tip at the top left, `slope` texels across for every texel down;
  // one level, or its chain down to a texel as the pointer's own sprites
  // have.
  // With a margin, the triangle keeps that many texels from every edge;
  // `bytes` takes the finest level.
  gpu::MipTexture arrow_sprite(std::uint32_t side, float slope, bool chain, std::uint32_t margin = 0,
                               SpriteLevel* bytes = nullptr) {
    std::vector<std::uint8_t> arrow(std::size_t{side} * side * 4, 0);
    for (std::uint32_t y = 0; y + 2 * margin < side; ++y) {
      for (std::uint32_t x = 0; x + 2 * margin < side && float(x) <= float(y * 2 / 3) * slope; ++x) {
        std::uint8_t* p = &arrow[(std::size_t{y + margin} * side + x + margin) * 4];
        p[0] = p[1] = p[2] = 40, p[3] = 255;
      }
    }
    if (bytes) *bytes = SpriteLevel{arrow, side, side};
    auto sprite = gpu::create_mip_texture(dev(), "cursor", side, side, gpu::TextureFormat::Rgba8UnormSrgb,
                                          chain ? 16 : 1);
    EXPECT_TRUE(sprite);
    gpu::TextureCopy dst;
    dst.texture = sprite->base.texture;
    EXPECT_TRUE(dev().queue().write_texture(dst, arrow, side * 4, side, side));
    auto enc = dev().create_command_encoder("cursor mips");
    EXPECT_TRUE(mips_.record(enc, *sprite));
    EXPECT_TRUE(dev().queue().submit(enc));
    return *sprite;
  }

  // A pointer 48 pixels across from a sprite of 64 texels, with a dark
  // soft shadow, where it stands at both ends of the shutter.
  struct PointerPose {
    const char* name;
    Vec2 from, to;
    std::uint32_t samples;
    float rotation, rotation_prev;
  };
  static void pose_pointer(Uniforms& u, const PointerPose& p) {
    u.cursor_opacity = 1;
    u.cursor_size = {48, 48};
    u.cursor_hotspot = {12, 12};
    u.cursor_lod = std::log2(64.0f / 48);
    u.cursor_shadow_opacity = 0.8f, u.cursor_shadow_offset = 4, u.cursor_shadow_blur = 9;
    u.cursor_shadow_lod = std::log2(64.0f / 48 * 9 * 0.5f);
    u.cursor_pos = p.from, u.cursor_pos_prev = p.to;
    u.cursor_samples = p.samples;
    u.cursor_rotation = p.rotation, u.cursor_rotation_prev = p.rotation_prev;
  }

  // Draws a frame and returns its BGRA bytes.
  std::vector<std::uint8_t> draw(std::uint32_t w, std::uint32_t h, const Uniforms& u, const CompositeInputs& in,
                                 const Visuals& v = {}, bool split = true, const CursorFx& fx = {}) {
    return draw_with(pass_, w, h, u, in, v, split, fx);
  }
  // The same, drawn by another pass.
  std::vector<std::uint8_t> draw_with(CompositePass& pass, std::uint32_t w, std::uint32_t h, const Uniforms& u,
                                      const CompositeInputs& in, const Visuals& v = {}, bool split = true,
                                      const CursorFx& fx = {}) {
    pass.set_split(split);
    auto out = gpu::create_texture(dev(), "output", w, h, gpu::TextureFormat::Bgra8UnormSrgb,
                                   gpu::texture_usage::kCopySrc | gpu::texture_usage::kRenderAttachment);
    EXPECT_TRUE(out);
    auto ring = gpu::ReadbackRing::create(dev(), "readback", w, h, gpu::TextureFormat::Bgra8UnormSrgb, 1);
    auto enc = dev().create_command_encoder("frame");
    auto st = pass.draw(enc, out->view, u, v, fx, in);
    EXPECT_TRUE(st) << test::error_text(st);
    auto slot = ring->record(enc, out->texture);
    auto q = dev().queue();
    auto sub = q.submit(enc);
    EXPECT_TRUE(sub) << test::error_text(sub);
    std::vector<std::uint8_t> px(ring->frame_bytes());
    EXPECT_TRUE(ring->read(*slot, px));
    return px;
  }

  // A frame of w × h pixels showing `screen` (a 64 × 36 picture) with
  // rounded corners and a soft shadow over `bg`.
  Uniforms shadowed_screen(std::uint32_t w, std::uint32_t h, const gpu::MipTexture& bg, const gpu::MipTexture& screen) {
    Uniforms u = base_uniforms(w, h);
    u.bg_levels = float(bg.levels);
    u.screen_texels = {64, 36};
    u.screen_levels = float(screen.levels);
    u.screen_opacity = 1;
    u.radius = 6;
    u.corner_exponent = 5;
    u.shadow_intensity = 0.6f;
    u.shadow_blur = 6;
    u.shadow_offset = {0, 4};
    return u;
  }

  // A soft two-colour wallpaper; with `checker`, black and white squares
  // of that many texels instead (the hardest background to blur smoothly).
  // A 960 × 540 screen of text and hard edges over a wallpaper of w × h,
  // with the frame's uniforms for motion blur (`motion_blur_frame`).
  bool text_screen_for_motion_blur(std::uint32_t w, std::uint32_t h, gpu::MipTexture& bg, gpu::MipTexture& screen,
                                   Uniforms& base);
  gpu::MipTexture wallpaper(std::uint32_t w, std::uint32_t h, std::uint32_t checker = 0) {
    auto bg = gpu::create_mip_texture(dev(), "background", w, h, gpu::TextureFormat::Rgba16Float, 16);
    EXPECT_TRUE(bg);
    std::vector<std::uint16_t> bgpx(std::size_t(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        float t = (float(x) / w + float(y) / h) * 0.5f;
        std::uint16_t* p = &bgpx[(std::size_t(y) * w + x) * 4];
        p[0] = half::from_f32(0.05f + 0.55f * t);
        p[1] = half::from_f32(0.08f + 0.1f * t);
        p[2] = half::from_f32(0.35f - 0.2f * t);
        if (checker > 0) p[0] = p[1] = p[2] = half::from_f32((x / checker + y / checker) % 2 ? 1.0f : 0.0f);
        p[3] = half::from_f32(1);
      }
    }
    gpu::TextureCopy dst;
    dst.texture = bg->base.texture;
    auto q = dev().queue();
    EXPECT_TRUE(q.write_texture(dst, {reinterpret_cast<const std::uint8_t*>(bgpx.data()), bgpx.size() * 2}, w * 8, w, h));
    auto enc = dev().create_command_encoder("bg mips");
    EXPECT_TRUE(mips_.record(enc, *bg));
    EXPECT_TRUE(q.submit(enc));
    return *bg;
  }

  // A test picture (BGRA): grey window with a title bar, text-like stripes
  // and a colour chart.
  static std::vector<std::uint8_t> test_picture(std::uint32_t sw, std::uint32_t sh) {
    std::vector<std::uint8_t> pic(std::size_t(sw) * sh * 4);
    for (std::uint32_t y = 0; y < sh; ++y) {
      for (std::uint32_t x = 0; x < sw; ++x) {
        std::uint8_t* p = &pic[(std::size_t(y) * sw + x) * 4];
        std::uint8_t b = 245, g = 245, r = 245;
        if (y < sh / 11) b = g = r = 220;
        else if (x > sw * 5 / 8 && y > sh * 2 / 9 && y < sh * 22 / 27) {
          int cell = int((x - sw * 5 / 8) * 16 / sw) + 6 * int((y - sh * 2 / 9) * 7 / sh);
          r = std::uint8_t((cell * 53) % 256), g = std::uint8_t((cell * 97) % 256), b = std::uint8_t((cell * 151) % 256);
        } else if (x > sw / 16 && x < sw * 9 / 16 && y > sh / 5 && (y / 6) % 3 == 0 && (x / 40 + y / 18) % 5 != 0) {
          b = g = r = 40;
        }
        p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
      }
    }
    return pic;
  }

  // The test picture uploaded as the screen, with its levels.
  gpu::MipTexture test_screen(std::uint32_t sw, std::uint32_t sh) {
    gpu::MipTexture screen;
    EXPECT_TRUE(upload_screen_frame(dev(), mips_, screen, BgraFrame{test_picture(sw, sh), sw, sh, sw * 4}));
    return screen;
  }

  // A small texture from RGBA (or one-channel) texels, rows from the top.
  gpu::GpuTexture small_texture(std::uint32_t w, std::uint32_t h, gpu::TextureFormat format,
                                const std::vector<std::uint8_t>& texels) {
    auto t = gpu::create_texture(dev(), "test input", w, h, format,
                                 gpu::texture_usage::kCopyDst | gpu::texture_usage::kTextureBinding);
    EXPECT_TRUE(t) << test::error_text(t);
    gpu::TextureCopy dst;
    dst.texture = t->texture;
    std::uint32_t bpp = std::uint32_t(texels.size() / (std::size_t(w) * h));
    auto q = dev().queue();
    EXPECT_TRUE(q.write_texture(dst, texels, w * bpp, w, h));
    return *t;
  }

  // A frame (BGRA) written as a PNG to PALVORO_GOLDEN_DIR when that is set,
  // to look at.
  static void write_golden(const char* name, const std::vector<std::uint8_t>& px, std::uint32_t w, std::uint32_t h) {
    const char* dir = std::getenv("PALVORO_GOLDEN_DIR");
    if (!dir) return;
    CursorImage img;
    img.width = w;
    img.height = h;
    img.rgba.resize(px.size());
    for (std::size_t i = 0; i < px.size(); i += 4) {
      img.rgba[i] = px[i + 2], img.rgba[i + 1] = px[i + 1], img.rgba[i + 2] = px[i], img.rgba[i + 3] = px[i + 3];
    }
    auto png = cursors::encode_png(img);
    ASSERT_TRUE(png);
    ASSERT_TRUE(fsutil::write_atomic(std::filesystem::path(dir) / name,
                                     std::string_view(reinterpret_cast<const char*>(png->data()), png->size())));
  }

  // An opaque white pointer sprite of side × side texels.
  Result<gpu::GpuTexture> white_sprite(std::uint32_t side) {
    PV_TRY_ASSIGN(gpu::GpuTexture t, gpu::create_texture(dev(), "cursor", side, side, gpu::TextureFormat::Rgba8UnormSrgb,
                                                         gpu::texture_usage::kCopyDst | gpu::texture_usage::kTextureBinding));
    gpu::TextureCopy dst;
    dst.texture = t.texture;
    std::vector<std::uint8_t> white(std::size_t{side} * side * 4, 255);
    PV_TRY(dev().queue().write_texture(dst, white, side * 4, side, side));
    return t;
  }

  // A white pointer sprite of 8 × 8 texels over a black background, and
  // the blocks of a frame that shows it there, on no screen.
  struct PointerOverBlack {
    gpu::MipTexture background;
    gpu::GpuTexture sprite;
    CompositeInputs in;
    Uniforms u;
  };
  PointerOverBlack pointer_over_black(std::uint32_t w, std::uint32_t h) {
    PointerOverBlack s;
    s.background = background(w, h, 0, 0, 0);
    auto sprite = white_sprite(8);
    EXPECT_TRUE(sprite);
    if (sprite) s.sprite = std::move(*sprite);
    s.in.background = s.background.base.view;
    s.in.cursor = s.sprite.view;
    s.u = base_uniforms(w, h);
    s.u.bg_levels = float(s.background.levels);
    s.u.cursor_opacity = 1;
    return s;
  }

  // A white 16 × 16 screen frame with its levels.
  gpu::MipTexture white_screen() {
    std::vector<std::uint8_t> white(16 * 16 * 4, 255);
    gpu::MipTexture screen;
    EXPECT_TRUE(upload_screen_frame(dev(), mips_, screen, BgraFrame{white, 16, 16, 64}));
    return screen;
  }

  static int channel(const std::vector<std::uint8_t>& px, std::uint32_t w, std::uint32_t x, std::uint32_t y, int c) {
    return px[(std::size_t(y) * w + x) * 4 + std::size_t(c)];
  }

  CompositePass pass_;
  MipGenerator mips_;
};


TEST_F(CompositeTest, ProgramBlocksMatchTheRecords) {
  Uniforms u;
  CompositeFeatures all;
  all.motion_blur = all.inset = all.shadow = all.cursor = all.caption = true;
  auto p = pass_.pipeline(all, gpu::TextureFormat::Bgra8UnormSrgb);
  ASSERT_TRUE(p) << test::error_text(p);
  // A program that reads one field of each block, so all three are active.
  gpu::RenderPipelineDesc d;
  d.label = "blocks";
  d.vertex_source = fullscreen_vertex_source();
  d.fragment_source = std::string(composite_blocks_source()) +
                      "out vec4 c; void main() { c = vec4(u.ref_px + v.quality + fx.pad); }";
  auto probe = dev().create_render_pipeline(d);
  ASSERT_TRUE(probe) << test::error_text(probe);
  struct Block {
    const char* name;
    std::uint32_t size;
  };
  for (Block b : {Block{"Uniforms", 656}, Block{"Visuals", 80}, Block{"CursorFx", 448}}) {
    auto layout = probe->uniform_block(b.name);
    ASSERT_TRUE(layout) << test::error_text(layout);
    EXPECT_EQ(layout->size, b.size) << b.name;
    if (std::string(b.name) != "Uniforms") continue;
    std::size_t checked = 0;
    for (const auto& m : layout->members) {
      std::string field = m.name.substr(m.name.find('.') + 1);
      if (auto bracket = field.find('['); bracket != std::string::npos) field.resize(bracket);
      auto it = kUniformOffsets.find(field);
      if (it == kUniformOffsets.end()) continue;
      EXPECT_EQ(m.offset, it->second) << m.name;
      ++checked;
    }
    EXPECT_EQ(checked, kUniformOffsets.size());
  }
}

TEST_F(CompositeTest, PlainBackgroundAndUploadedGreyScreen) {
  const std::uint32_t w = 64, h = 36;
  auto bg = background(w, h, 0.2f, 0.2f, 0.2f);  // sRGB 124
  Uniforms u = base_uniforms(w, h);
  u.bg_levels = float(bg.levels);
  CompositeInputs in;
  in.background = bg.base.view;
  auto px = draw(w, h, u, in);
  for (std::uint32_t y : {0u, 17u, 35u}) {
    for (std::uint32_t x : {0u, 31u, 63u}) {
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(channel(px, w, x, y, c), 124, 2) << x << "," << y;
      EXPECT_EQ(channel(px, w, x, y, 3), 255);
    }
  }
  // A grey screen frame filling the output, shown at 1:1, with and without
  // the windowed filter.
  std::vector<std::uint8_t> frame(w * h * 4, 90);
  gpu::MipTexture screen;
  BgraFrame f{frame, w, h, w * 4};
  ASSERT_TRUE(upload_screen_frame(dev(), mips_, screen, f));
  EXPECT_EQ(screen.levels, 6u);
  u.screen_now = {w / 2.f, h / 2.f, w / 2.f, h / 2.f};
  u.screen_prev = u.screen_now;
  u.screen_texels = {float(w), float(h)};
  u.screen_levels = float(screen.levels);
  in.screen = screen.base.view;
  for (std::uint32_t downscale : {0u, 1u}) {
    u.downscale = downscale;
    px = draw(w, h, u, in);
    for (std::uint32_t y : {0u, 18u, 35u})
      for (std::uint32_t x : {0u, 40u, 63u}) EXPECT_NEAR(channel(px, w, x, y, 1), 90, 2) << x << "," << y;
  }
}

// The dither moves each encoded value by at most half a step: a flat grey
// comes out as at most the two steps either side of its encoded value
// (three would show noise too strong, at a value on a step), and a value
// between two steps shows both (no noise would show one). Greys on the
// linear segment of the sRGB curve and along its curved one.
TEST_F(CompositeTest, DitherMovesAFlatGreyByAtMostHalfAStep) {
  const std::uint32_t w = 64, h = 64;
  auto encode = [](double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055; };
  auto decode = [](double s) { return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4); };
  for (double step : {0.0, 4.0, 4.5, 14.0, 14.5, 40.0, 40.5, 100.0, 100.5, 180.0, 180.5, 230.0, 230.5, 252.0}) {
    // The background holds half floats: the grey is what it rounds to.
    const float grey = half::to_f32(half::from_f32(float(decode(step / 255))));
    const double at = 255 * encode(grey);
    SCOPED_TRACE(::testing::Message() << "step " << step << " (" << at << ")");
    auto bg = background(w, h, grey, grey, grey);
    Uniforms u = base_uniforms(w, h);
    u.bg_levels = float(bg.levels);
    CompositeInputs in;
    in.background = bg.base.view;
    const auto px = draw(w, h, u, in);
    int low = 255, high = 0;
    for (std::size_t i = 0; i < px.size(); ++i) {
      if (i % 4 == 3) continue;
      low = std::min(low, int(px[i])), high = std::max(high, int(px[i]));
    }
    EXPECT_LE(high - low, 1);
    // (The target's own encoding is exact to about half a step.)
    EXPECT_LE(std::abs(low - at), 1.5);
    EXPECT_LE(std::abs(high - at), 1.5);
    if (std::abs(at - std::floor(at) - 0.5) < 0.1) {
      EXPECT_EQ(high - low, 1);
    }
  }
}

// The screen's shadow falls away from its light, or along its offset, and
// a fading screen lets the background under it through unshadowed (the
// kind of shadow and the fade are compiled into the program).
TEST_F(CompositeTest, ShadowFallsAwayFromTheLightAndNotUnderAFadingScreen) {
  const std::uint32_t w = 96, h = 64;
  auto bg = background(w, h, 1, 1, 1);
  Uniforms u = base_uniforms(w, h);
  u.bg_levels = float(bg.levels);
  u.screen_now = u.screen_prev = {48, 28, 24, 12};
  u.screen_opacity = 1;
  u.radius = 4;
  u.corner_exponent = 4;
  u.shadow_intensity = 0.6f;
  u.shadow_blur = 4;
  CompositeInputs in;
  in.background = bg.base.view;
  struct Case {
    const char* name;
    float directional;
    Vec2 offset, light;
  };
  // Each with the other kind's setting pointing the other way: a program of
  // the wrong kind would darken above the screen.
  for (const Case& c : {Case{"offset downwards", 0, {0, 8}, {48, 400}},
                        Case{"from a light above", 1, {0, -8}, {48, -200}}}) {
    SCOPED_TRACE(c.name);
    u.shadow_directional = c.directional;
    u.shadow_offset = c.offset;
    u.light_pos = c.light;
    u.screen_opacity = 1;
    auto px = draw(w, h, u, in);
    // Below the screen darker than above it, the far side untouched.
    EXPECT_LT(channel(px, w, 48, 44, 1), 235);
    EXPECT_NEAR(channel(px, w, 48, 12, 1), 255, 3);
    EXPECT_NEAR(channel(px, w, 48, 62, 1), 255, 3);
    // Half shown, the screen (transparent black here) halves the
    // background under it, which its shadow does not darken.
    u.screen_opacity = 0.5f;
    px = draw(w, h, u, in);
    EXPECT_NEAR(channel(px, w, 48, 28, 1), 188, 3);
    EXPECT_LT(channel(px, w, 48, 44, 1), 245);
  }
}

TEST_F(CompositeTest, ScreenEdgesAndCornersAreAntiAliased) {
  const std::uint32_t w = 64, h = 36;
  auto bg = background(w, h, 0, 0, 0);
  gpu::MipTexture screen = white_screen();
  ASSERT_TRUE(screen.base.texture);
  Uniforms u = base_uniforms(w, h);
  u.bg_levels = float(bg.levels);
  // Left edge at x = 10.5: the pixel whose centre lies on it is half covered.
  u.screen_now = {30.5f, 18, 20, 12};
  u.screen_prev = u.screen_now;
  u.screen_texels = {16, 16};
  u.screen_levels = float(screen.levels);
  u.radius = 8;
  CompositeInputs in;
  in.background = bg.base.view;
  in.screen = screen.base.view;
  auto px = draw(w, h, u, in);
  EXPECT_NEAR(channel(px, w, 9, 18, 0), 0, 2);
  EXPECT_NEAR(channel(px, w, 10, 18, 0), 188, 3);  // linear 0.5
  EXPECT_NEAR(channel(px, w, 11, 18, 0), 255, 2);
  EXPECT_NEAR(channel(px, w, 30, 18, 0), 255, 2);
  // The rounded corner leaves the box's corner pixel empty.
  EXPECT_NEAR(channel(px, w, 11, 6, 0), 0, 2);
  EXPECT_NEAR(channel(px, w, 18, 13, 0), 255, 2);
}

// Superellipse corners: each pixel's coverage follows the distance worked
// out the long way (both components' powers, the gradient's length), for
// pixels beside the sides and off the corner alike.
TEST_F(CompositeTest, SuperellipseCornersCoverAsTheirDistanceSays) {
  const std::uint32_t w = 64, h = 48;
  auto bg = background(w, h, 0, 0, 0);
  gpu::MipTexture screen = white_screen();
  ASSERT_TRUE(screen.base.texture);
  const float cx = 40.3f, cy = 30.6f, hx = 30, hy = 22, radius = 14;
  auto distance = [&](double px, double py, double n) {
    const double r = radius;
    const double qx = std::abs(px - cx) - hx + r, qy = std::abs(py - cy) - hy + r;
    const double c0 = std::max(qx, 0.0), c1 = std::max(qy, 0.0), m = std::max(c0, c1);
    double corner = 0;
    if (m > 0) {
      const double k0 = c0 / m, k1 = c1 / m;
      const double sum = std::pow(k0, n) + std::pow(k1, n);
      const double pnorm = m * std::pow(sum, 1 / n);
      const double g0 = std::pow(k0, n - 1) / std::pow(sum, (n - 1) / n);
      const double g1 = std::pow(k1, n - 1) / std::pow(sum, (n - 1) / n);
      corner = (pnorm - r) / std::max(std::hypot(g0, g1), 0.0001) + r;
    }
    return corner + std::min(std::max(qx, qy), 0.0) - r;
  };
  for (float n : {3.5f, 5.0f}) {
    SCOPED_TRACE(n);
    Uniforms u = base_uniforms(w, h);
    u.bg_levels = float(bg.levels);
    u.screen_now = u.screen_prev = {cx, cy, hx, hy};
    u.screen_texels = {16, 16};
    u.screen_levels = float(screen.levels);
    u.radius = radius;
    u.corner_exponent = n;
    CompositeInputs in;
    in.background = bg.base.view;
    in.screen = screen.base.view;
    auto px = draw(w, h, u, in);
    write_golden(n == 5.0f ? "superellipse-5.png" : "superellipse-3.5.png", px, w, h);
    int partial = 0, worst = 0;
    // The top left corner's square and a little of the sides beside it.
    for (std::uint32_t y = 6; y < 30; ++y) {
      for (std::uint32_t x = 8; x < 30; ++x) {
        const double cov = std::clamp(0.5 - distance(x + 0.5, y + 0.5, n), 0.0, 1.0);
        const double enc = cov <= 0.0031308 ? cov * 12.92 : 1.055 * std::pow(cov, 1 / 2.4) - 0.055;
        const int want = int(std::lround(enc * 255));
        if (want > 0 && want < 255) ++partial;
        worst = std::max(worst, std::abs(channel(px, w, x, y, 0) - want));
      }
    }
    EXPECT_GT(partial, 20);
    EXPECT_LE(worst, 2);
  }
}

TEST_F(CompositeTest, PointerSpriteSitsAtItsHotspot) {
  const std::uint32_t w = 64, h = 36;
  auto bg = background(w, h, 0, 0, 0);
  auto sprite = white_sprite(4);
  ASSERT_TRUE(sprite);
  Uniforms u = base_uniforms(w, h);
  u.bg_levels = float(bg.levels);
  u.cursor_pos = {30, 20};
  u.cursor_pos_prev = u.cursor_pos;
  u.cursor_size = {8, 8};
  u.cursor_hotspot = {2, 2};
  u.cursor_opacity = 1;
  u.cursor_samples = 1;
  CompositeInputs in;
  in.background = bg.base.view;
  in.cursor = sprite->view;
  auto px = draw(w, h, u, in);
  // The sprite covers x and y from 28 to 36 (the hotspot 2 pixels in).
  EXPECT_NEAR(channel(px, w, 27, 22, 0), 0, 2);
  EXPECT_NEAR(channel(px, w, 28, 18, 0), 255, 2);
  EXPECT_NEAR(channel(px, w, 35, 25, 0), 255, 2);
  EXPECT_NEAR(channel(px, w, 36, 22, 0), 0, 2);
  EXPECT_NEAR(channel(px, w, 30, 17, 0), 0, 2);
}

// The contrast guard: a dark pointer over a dark screen gets a light glow
// under it in place of its shadow; over a light screen it keeps its shadow.
// Worked out once a frame, it must reach the whole frame and its pieces. A
// pointer whose fill and rim lie far apart in luma (the classic black and
// white) always stands out: the guard changes nothing there, so the frame
// goes without it (and its pass) and must draw the same bytes as without.
TEST_F(CompositeTest, ContrastGuardGlowsOnlyWhereThePointerWouldNotStandOut) {
  const std::uint32_t w = 96, h = 64;
  auto bg = background(w, h, 0, 0, 0);
  auto sprite = white_sprite(8);
  ASSERT_TRUE(sprite);
  auto draw_over = [&](std::uint8_t screen_value, const CursorFx& fx, bool split) {
    std::vector<std::uint8_t> frame(std::size_t{w} * h * 4, screen_value);
    gpu::MipTexture screen;
    EXPECT_TRUE(upload_screen_frame(dev(), mips_, screen, BgraFrame{frame, w, h, w * 4}));
    Uniforms u = base_uniforms(w, h);
    u.bg_levels = float(bg.levels);
    u.screen_now = u.screen_prev = {w / 2.f, h / 2.f, w / 2.f, h / 2.f};
    u.screen_texels = {float(w), float(h)};
    u.screen_levels = float(screen.levels);
    u.screen_opacity = 1;
    u.cursor_pos = u.cursor_pos_prev = {40, 20};
    u.cursor_size = {12, 12};
    u.cursor_opacity = 1;
    u.cursor_samples = 1;
    u.cursor_shadow_opacity = 0.3f, u.cursor_shadow_offset = 8;
    CompositeInputs in;
    in.background = bg.base.view;
    in.screen = screen.base.view;
    in.cursor = sprite->view;
    return draw(w, h, u, in, {}, split, fx);
  };
  struct Case {
    const char* name;
    std::uint8_t screen;
    bool guard;
    int lo, hi;  // the green channel in the shadow, below the sprite
  };
  const Case cases[] = {
      {"dark screen, guard", 12, true, 150, 255},
      {"dark screen, no guard", 12, false, 0, 20},
      {"light screen, guard", 230, true, 150, 215},
  };
  for (const Case& c : cases) {
    CursorFx fx;
    fx.mask = 1;
    fx.fill = {0.01f, 0.01f, 0.01f, 1};
    fx.rim = {0.01f, 0.01f, 0.01f, 0};
    fx.guard = c.guard ? 1 : 0;
    for (bool split : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (split ? ", split" : ", one pass"));
      auto px = draw_over(c.screen, fx, split);
      EXPECT_LE(channel(px, w, 44, 24, 1), 30);  // the dark sprite itself
      const int shade = channel(px, w, 44, 36, 1);
      EXPECT_GE(shade, c.lo);
      EXPECT_LE(shade, c.hi);
      EXPECT_NEAR(channel(px, w, 80, 50, 1), c.screen, 2);  // the screen away from the pointer
    }
  }
  for (std::uint8_t screen : {std::uint8_t(0), std::uint8_t(12), std::uint8_t(128), std::uint8_t(255)}) {
    CursorFx fx;
    fx.mask = 1;
    fx.fill = {0, 0, 0, 1};
    fx.rim = {1, 1, 1, 1};
    fx.guard = 1;
    Uniforms pointed = base_uniforms(w, h);
    pointed.cursor_opacity = 1, pointed.cursor_size = {12, 12};
    ASSERT_TRUE(features_of(pointed, fx).cursor);
    EXPECT_FALSE(features_of(pointed, fx).pointer_guard);
    for (bool split : {false, true}) {
      SCOPED_TRACE("black and white pointer over " + std::to_string(screen) + (split ? ", split" : ", one pass"));
      const auto with_guard = draw_over(screen, fx, split);
      fx.guard = 0;
      EXPECT_EQ(with_guard, draw_over(screen, fx, split));
      fx.guard = 1;
    }
  }
}

// A pointer that crosses most of the frame within one shutter leaves a
// streak holding all of its samples: as much light as the still pointer,
// spread from one end to the other, with its shadow.
TEST_F(CompositeTest, FastPointerStreakHoldsEverySample) {
  const std::uint32_t w = 320, h = 64;
  const PointerOverBlack scene = pointer_over_black(w, h);
  const CompositeInputs& in = scene.in;
  auto light = [&](Vec2 from, Vec2 to, std::uint32_t samples, bool shadow) {
    Uniforms u = scene.u;
    u.cursor_pos = from;
    u.cursor_pos_prev = to;
    u.cursor_size = {12, 12};
    u.cursor_hotspot = {2, 3};
    u.cursor_samples = samples;
    CursorFx fx;
    if (shadow) {
      // A white shadow, so that it adds light like the sprite.
      fx.guard = 1;
      u.cursor_shadow_opacity = 0.5f, u.cursor_shadow_offset = 6, u.cursor_shadow_blur = 8;
    }
    auto px = draw(w, h, u, in, {}, true, fx);
    double sum = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        const double s = channel(px, w, x, y, 1) / 255.0;
        sum += s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
      }
    }
    return sum;
  };
  for (bool shadow : {false, true}) {
    SCOPED_TRACE(shadow ? "with its shadow" : "sprite alone");
    const double still = light({160, 30}, {160, 30}, 1, shadow);
    EXPECT_GT(still, 100);
    // Left to right and back, a long and a short streak.
    for (auto [from, to, n] : {std::tuple{Vec2{20, 30}, Vec2{300, 34}, 64u}, std::tuple{Vec2{290, 40}, Vec2{30, 20}, 64u},
                               std::tuple{Vec2{150, 30}, Vec2{170, 32}, 27u},
                               // The screen's own count over a long streak:
                               // samples far apart, each with all its light.
                               std::tuple{Vec2{20, 30}, Vec2{300, 34}, 16u}}) {
      EXPECT_NEAR(light(from, to, n, shadow), still, still * 0.01) << from.x << " to " << to.x;
    }
  }
}

// A pointer turning over the shutter sweeps from its turn at the near end
// to the one at the far end, through the turns between, and no further: a
// bar pointing away from its tip, turned a quarter turn in place, lights
// where the bar points at each end and halfway, and neither where it would
// point turned the other way nor past the far end.
TEST_F(CompositeTest, TurningPointerSweepsFromItsNearTurnToItsFarOne) {
  const std::uint32_t w = 96, h = 96;
  const PointerOverBlack scene = pointer_over_black(w, h);
  auto pointer = [&](float rot, float rot_prev, std::uint32_t samples) {
    Uniforms u = scene.u;
    u.cursor_pos = u.cursor_pos_prev = {48, 48};
    u.cursor_size = {30, 4};
    u.cursor_hotspot = {0, 2};
    u.cursor_rotation = rot, u.cursor_rotation_prev = rot_prev;
    u.cursor_samples = samples;
    return draw(w, h, u, scene.in);
  };
  const float quarter = 1.5707963f;
  // Where the bar lies, 20 pixels from the tip, at a turn: as a still
  // pointer shows it (whichever way the rows run).
  auto lit = [&](const std::vector<std::uint8_t>& px, float a) {
    return channel(px, w, std::uint32_t(std::lround(48 + 20 * std::cos(a))),
                   std::uint32_t(std::lround(48 + 20 * std::sin(a))), 1);
  };
  const auto down = pointer(quarter, quarter, 1);
  const float sign = lit(down, quarter) > 200 ? 1.0f : -1.0f;
  ASSERT_GT(lit(down, sign * quarter), 200);
  const auto sweep = pointer(0, quarter, 16);
  for (float a : {0.05f, 0.5f, 1.0f, 1.5f}) {
    EXPECT_GT(lit(sweep, sign * a), 30) << a;
  }
  for (float a : {-0.5f, -1.0f, 2.1f, 2.6f}) {
    EXPECT_LT(lit(sweep, sign * a), 5) << a;
  }
}

// The shadow read from the frame's shadow map is the nine-tap shadow: within
// two steps for a pointer that keeps its turn over the shutter, and within
// the look bound (4 steps, PSNR 45 dB) for one that turns, whose samples mix
// the map's rings at both ends. An arrow-like sprite (a triangle), still,
// moving and turning, over a light background, drawn whole and in pieces.
TEST_F(CompositeTest, ShadowMapMatchesTheNineTaps) {
  const std::uint32_t w = 160, h = 96;
  auto bg = background(w, h, 0.6f, 0.7f, 0.8f);
  const std::uint32_t side = 24;
  const gpu::MipTexture sprite = arrow_sprite(side, 1, false);
  CompositeInputs in;
  in.background = bg.base.view;
  in.cursor = sprite.base.view;
  struct Case {
    const char* name;
    Vec2 from, to;
    std::uint32_t samples;
    float rotation, rotation_prev, blur, morph_scale;
    bool split;
  };
  for (const Case& c : {Case{"still", {60, 40}, {60, 40}, 1, 0, 0, 8, 0, true},
                        Case{"still, whole", {60, 40}, {60, 40}, 1, 0, 0, 8, 0, false},
                        Case{"moving", {30, 30}, {120, 50}, 16, 0, 0, 8, 0, true},
                        Case{"turned and grown", {70, 40}, {90, 44}, 8, 0.4f, 0.4f, 12, 1.3f, true},
                        Case{"no blur", {70, 40}, {70, 40}, 1, 0, 0, 0, 0, true},
                        Case{"tilting as it moves", {40, 30}, {100, 46}, 16, -0.05f, 0.25f, 8, 0, true},
                        Case{"turning as far as the map goes, whole", {60, 36}, {80, 44}, 12, 0.1f, 0.45f, 12, 0, false},
                        Case{"turning back, grown", {70, 40}, {86, 40}, 8, 0.4f, 0.1f, 10, 1.3f, true}}) {
    SCOPED_TRACE(c.name);
    Uniforms u = base_uniforms(w, h);
    u.bg_levels = float(bg.levels);
    u.cursor_pos = c.from;
    u.cursor_pos_prev = c.to;
    u.cursor_size = {20, 20};
    u.cursor_hotspot = {1, 1};
    u.cursor_opacity = 1;
    u.cursor_samples = c.samples;
    u.cursor_rotation = c.rotation;
    u.cursor_rotation_prev = c.rotation_prev;
    u.cursor_shadow_opacity = 0.6f, u.cursor_shadow_offset = 5, u.cursor_shadow_blur = c.blur;
    // The sprite's level under the shadow, as a frame's blocks choose it:
    // about a texel to the ring's radius.
    u.cursor_shadow_lod = std::log2(std::max(float(side) / 20 * c.blur * 0.5f, 1.0f));
    CursorFx fx;
    fx.morph_scale = c.morph_scale;
    const std::uint64_t maps = pass_.shadow_map_draws();
    const auto mapped = draw(w, h, u, in, {}, c.split, fx);
    pass_.set_shadow_map(false);
    const auto tapped = draw(w, h, u, in, {}, c.split, fx);
    pass_.set_shadow_map(true);
    ASSERT_EQ(mapped.size(), tapped.size());
    std::size_t shaded = 0;
    const int clear = channel(tapped, w, w - 1, 0, 1);
    for (std::size_t i = 1; i < mapped.size(); i += 4) shaded += int(tapped[i]) < clear - 8;
    EXPECT_GT(shaded, 100u);  // the shadow and the sprite darken the background
    const LookGap gap = look_gap(mapped, tapped);
    if (c.rotation == c.rotation_prev) {
      // The map is the nine taps resampled on a grid finer than the
      // sprite's texels: within two steps where the ring's taps fall
      // between them.
      EXPECT_LE(gap.worst, 2);
    } else {
      EXPECT_LE(gap.worst, 4);
      EXPECT_GE(gap.psnr, 45);
    }
    // Where there is a ring, the map is read (drawn, or kept from the case
    // before): its frame is not the nine taps' byte for byte.
    if (c.blur > 0) {
      EXPECT_LE(pass_.shadow_map_draws(), maps + 1);
      EXPECT_GT(gap.changed, 0u);
    }
  }
  // A pointer turning further than the map reaches keeps its nine taps a
  // sample.
  Uniforms u = base_uniforms(w, h);
  u.cursor_pos = {30, 30}, u.cursor_pos_prev = {120, 50};
  u.cursor_size = {20, 20};
  u.cursor_opacity = 1;
  u.cursor_samples = 16;
  u.cursor_rotation = 0.2f, u.cursor_rotation_prev = 0.7f;
  u.cursor_shadow_opacity = 0.6f, u.cursor_shadow_offset = 5, u.cursor_shadow_blur = 8;
  const std::uint64_t maps = pass_.shadow_map_draws();
  (void)draw(w, h, u, in);
  EXPECT_EQ(pass_.shadow_map_draws(), maps);
}

// A moving pointer's tilt follows its speed, turning it a hair over a
// shutter: its shadow map then holds one ring, within a step of the two
// rings at the shutter's ends, and a pointer turning steadily by a hair a
// frame reads one map over several frames. A pointer that holds its tilt,
// shape and size reads the map drawn for an earlier frame; another sprite,
// size, blur, growth or tilt, or a map drawn into an encoder that was
// dropped, draws it again.
TEST_F(CompositeTest, ShadowMapHoldsOneRingAndIsKeptWhileThePointerHoldsItsTilt) {
  const std::uint32_t w = 160, h = 96;
  auto bg = background(w, h, 0.6f, 0.7f, 0.8f);
  const gpu::MipTexture arrow = arrow_sprite(24, 1, true), wider = arrow_sprite(24, 1.4f, true);
  CompositeInputs in;
  in.background = bg.base.view;
  in.cursor = arrow.base.view;
  auto made = CompositePass::create(dev());
  ASSERT_TRUE(made);
  CompositePass reference = std::move(*made);
  reference.keep_shadow_map(false);
  // The frame drawn by the reference pass, which draws its map afresh.
  auto drawn_afresh = [&](const Uniforms& u, const CompositeInputs& inputs, const CursorFx& fx) {
    std::swap(pass_, reference);
    auto px = draw(w, h, u, inputs, {}, true, fx);
    std::swap(pass_, reference);
    return px;
  };
  Uniforms u = base_uniforms(w, h);
  u.bg_levels = float(bg.levels);
  u.cursor_size = {20, 20};
  u.cursor_hotspot = {1, 1};
  u.cursor_opacity = 1;
  u.cursor_samples = 8;
  // The darkest shadow, where a step of the ring's turn shows most.
  u.cursor_shadow_opacity = 1, u.cursor_shadow_offset = 5, u.cursor_shadow_blur = 10;
  u.cursor_shadow_lod = std::log2(24.0f / 20 * 10 * 0.5f);
  const CursorFx fx;
  // Tilting a little more every frame, by up to the most that takes one ring.
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    u.cursor_pos = {40.0f + 9 * float(k), 30};
    u.cursor_pos_prev = {46.0f + 9 * float(k), 32};
    u.cursor_rotation = -0.3f + 0.07f * float(k);
    u.cursor_rotation_prev = u.cursor_rotation + 0.0005f * float(k);
    const std::uint64_t maps = pass_.shadow_map_draws();
    EXPECT_LE(look_gap(draw(w, h, u, in, {}, true, fx), drawn_afresh(u, in, fx)).worst, 1);
    EXPECT_EQ(pass_.shadow_map_draws(), maps + 1);
  }
  // Turning steadily, by a little less than half the span that takes one
  // ring each frame (a pointer sweeping on): one map serves two frames.
  {
    const std::uint64_t maps = pass_.shadow_map_draws();
    for (int k = 0; k < 8; ++k) {
      SCOPED_TRACE(k);
      u.cursor_pos.x += 3, u.cursor_pos_prev.x += 3;
      u.cursor_rotation_prev = 0.1f + 0.0019f * float(k);
      u.cursor_rotation = u.cursor_rotation_prev + 0.0019f;
      EXPECT_LE(look_gap(draw(w, h, u, in, {}, true, fx), drawn_afresh(u, in, fx)).worst, 1);
    }
    EXPECT_LE(pass_.shadow_map_draws(), maps + 4);
  }
  // Turning by a hair over its shutter: the map's ring lies as far from
  // both ends as a kept map's may, within the same step.
  u.cursor_rotation_prev = 0.3f, u.cursor_rotation = 0.3001f;
  EXPECT_LE(look_gap(draw(w, h, u, in, {}, true, fx), drawn_afresh(u, in, fx)).worst, 1);
  // Holding its tilt as it moves on (at a turn of its own, so that its map
  // is drawn there): the map is kept.
  u.cursor_rotation_prev = u.cursor_rotation = 0.31f;
  (void)draw(w, h, u, in, {}, true, fx);
  const std::uint64_t held = pass_.shadow_map_draws();
  for (int k = 0; k < 3; ++k) {
    u.cursor_pos.x += 5, u.cursor_pos_prev.x += 5;
    EXPECT_LE(look_gap(draw(w, h, u, in, {}, true, fx), drawn_afresh(u, in, fx)).worst, 1);
  }
  EXPECT_EQ(pass_.shadow_map_draws(), held);
  // Tilting on by a hair, its shutter's ends within half the one ring's
  // span of the map's turn: still kept, within the same step. Beyond that,
  // drawn again.
  {
    const float turn = 0.5f * (u.cursor_rotation + u.cursor_rotation_prev);
    struct Tilt {
      float near, far;
      bool kept;
    };
    for (const Tilt& t : {Tilt{turn + 0.0015f, turn + 0.0019f, true}, Tilt{turn - 0.0019f, turn - 0.0002f, true},
                          Tilt{turn - 0.0012f, turn + 0.0018f, true}, Tilt{turn + 0.0015f, turn + 0.0023f, false},
                          Tilt{turn - 0.0026f, turn - 0.0024f, false}}) {
      SCOPED_TRACE(t.near - turn);
      Uniforms tilted = u;
      tilted.cursor_rotation = t.near, tilted.cursor_rotation_prev = t.far;
      tilted.cursor_pos.x += 5, tilted.cursor_pos_prev.x += 5;
      const std::uint64_t maps = pass_.shadow_map_draws();
      EXPECT_LE(look_gap(draw(w, h, tilted, in, {}, true, fx), drawn_afresh(tilted, in, fx)).worst, 1);
      EXPECT_EQ(pass_.shadow_map_draws(), maps + (t.kept ? 0 : 1));
      // Back to the map's own turn, drawn again where it moved.
      (void)draw(w, h, u, in, {}, true, fx);
    }
  }

  // While playing, a pointer tilting steadily by about a quarter of the
  // one ring's span a frame more than that span (as a pointer following
  // the view's pan does) reads one map for several frames, each within a
  // step of its own map; turned on beyond the wider reach, drawn again.
  // Paused or exporting, the same frames draw a map nearly every frame.
  auto tilting = [&](bool playing) {
    pass_.hold_turning_shadow_map(playing);
    const std::uint64_t maps = pass_.shadow_map_draws();
    Uniforms t = u;
    for (int k = 0; k < 12; ++k) {
      SCOPED_TRACE(k);
      t.cursor_pos.x = 40 + 4 * float(k), t.cursor_pos_prev.x = t.cursor_pos.x + 2;
      t.cursor_rotation_prev = 0.1f + 0.005f * float(k);
      t.cursor_rotation = t.cursor_rotation_prev + 0.001f;
      EXPECT_LE(look_gap(draw(w, h, t, in, {}, true, fx), drawn_afresh(t, in, fx)).worst, 1);
    }
    t.cursor_rotation = t.cursor_rotation_prev = t.cursor_rotation + 2 * CompositePass::kPlayingTurn;
    const std::uint64_t before_jump = pass_.shadow_map_draws();
    EXPECT_LE(look_gap(draw(w, h, t, in, {}, true, fx), drawn_afresh(t, in, fx)).worst, 1);
    EXPECT_EQ(pass_.shadow_map_draws(), before_jump + 1);
    pass_.hold_turning_shadow_map(false);
    return pass_.shadow_map_draws() - maps;
  };
  EXPECT_LE(tilting(true), 4u + 1);
  EXPECT_GE(tilting(false), 10u + 1);
  // Paused after playing: the frame is the one a pass that never played
  // draws, byte for byte (the map kept while playing is not read).
  {
    pass_.hold_turning_shadow_map(true);
    Uniforms t = u;
    t.cursor_rotation_prev = 0.2f, t.cursor_rotation = 0.201f;
    (void)draw(w, h, t, in, {}, true, fx);
    t.cursor_rotation_prev = t.cursor_rotation = 0.2085f;
    pass_.hold_turning_shadow_map(false);
    auto never_played = CompositePass::create(dev());
    ASSERT_TRUE(never_played);
    EXPECT_EQ(draw(w, h, t, in, {}, true, fx), draw_with(*never_played, w, h, t, in, {}, true, fx));
  }

  struct Change {
    const char* name;
    float size, blur, morph_scale, rotation;
    bool wider_sprite;
  };
  for (const Change& c : {Change{"another sprite", 20, 10, 0, 0.2f, true}, Change{"larger", 24, 10, 0, 0.2f, false},
                          Change{"softer", 20, 14, 0, 0.2f, false}, Change{"grown", 20, 10, 1.3f, 0.2f, false},
                          Change{"tilted further", 20, 10, 0, 0.21f, false}}) {
    SCOPED_TRACE(c.name);
    Uniforms changed = u;
    changed.cursor_size = {c.size, c.size};
    changed.cursor_shadow_blur = c.blur;
    changed.cursor_shadow_lod = std::log2(24.0f / c.size * c.blur * 0.5f);
    changed.cursor_rotation = changed.cursor_rotation_prev = c.rotation;
    CursorFx grown;
    grown.morph_scale = c.morph_scale;
    CompositeInputs other = in;
    if (c.wider_sprite) other.cursor = wider.base.view;
    Uniforms before = u;
    before.cursor_rotation = before.cursor_rotation_prev = 0.2f;
    (void)draw(w, h, before, in, {}, true, fx);  // the map as it was
    const std::uint64_t maps = pass_.shadow_map_draws();
    EXPECT_LE(look_gap(draw(w, h, changed, other, {}, true, grown), drawn_afresh(changed, other, grown)).worst, 1);
    EXPECT_EQ(pass_.shadow_map_draws(), maps + 1);
  }

  // A map drawn into an encoder that was dropped was never drawn.
  u.cursor_rotation = u.cursor_rotation_prev = -0.1f;
  auto out = gpu::create_target_texture(dev(), "dropped", w, h, gpu::TextureFormat::Bgra8UnormSrgb);
  ASSERT_TRUE(out);
  {
    auto enc = dev().create_command_encoder("dropped");
    ASSERT_TRUE(pass_.draw(enc, out->view, u, {}, fx, in));
  }
  pass_.forget_unsubmitted();
  const std::uint64_t maps = pass_.shadow_map_draws();
  EXPECT_LE(look_gap(draw(w, h, u, in, {}, true, fx), drawn_afresh(u, in, fx)).worst, 1);
  EXPECT_EQ(pass_.shadow_map_draws(), maps + 1);
}

// The shadow map covers only what the taps of the sprite's texels that
// show can reach: a pointer whose shape fills part of its sprite draws
// the same frames with its map cut to that part as with the whole map,
// and a box that cuts into the shape shows.
TEST_F(CompositeTest, ShadowMapCoversOnlyWhereTheSpriteShows) {
  const std::uint32_t w = 160, h = 96;
  auto bg = background(w, h, 0.6f, 0.7f, 0.8f);
  SpriteLevel finest;
  const gpu::MipTexture sprite = arrow_sprite(64, 1, true, 16, &finest);
  const std::array<float, 4> shown = content_box(finest);
  EXPECT_EQ(shown, (std::array<float, 4>{16 / 64.f, 16 / 64.f, 37 / 64.f, 48 / 64.f}));
  CompositeInputs in;
  in.background = bg.base.view;
  in.cursor = sprite.base.view;
  Uniforms u = base_uniforms(w, h);
  u.bg_levels = float(bg.levels);
  for (const PointerPose& c : {PointerPose{"still", {60, 30}, {60, 30}, 1, 0, 0},
                               PointerPose{"moving and tilted", {50, 30}, {90, 40}, 12, -0.2f, -0.2f},
                               PointerPose{"turning", {70, 30}, {80, 36}, 8, 0.1f, 0.3f}}) {
    SCOPED_TRACE(c.name);
    pose_pointer(u, c);
    in.cursor_content = {0, 0, 1, 1};
    const auto whole = draw(w, h, u, in);
    in.cursor_content = shown;
    EXPECT_EQ(look_gap(draw(w, h, u, in), whole).changed, 0u);
    in.cursor_content = {shown[0], shown[1], shown[2], 0.5f * (shown[1] + shown[3])};
    EXPECT_GT(look_gap(draw(w, h, u, in), whole).worst, 8);
  }
}

TEST_F(CompositeTest, MotionBlurSmearsBetweenTheEnds) {
  const std::uint32_t w = 64, h = 36;
  auto bg = background(w, h, 0, 0, 0);
  gpu::MipTexture screen = white_screen();
  ASSERT_TRUE(screen.base.texture);
  Uniforms u = base_uniforms(w, h);
  u.bg_levels = float(bg.levels);
  u.screen_now = {20, 18, 12, 8};
  u.screen_prev = {36, 18, 12, 8};  // the far end of the shutter 16 pixels right
  u.screen_texels = {16, 16};
  u.screen_levels = float(screen.levels);
  u.screen_samples = 16;
  CompositeInputs in;
  in.background = bg.base.view;
  in.screen = screen.base.view;
  auto px = draw(w, h, u, in);
  // Covered all the shutter long in the middle, part of it near the ends.
  EXPECT_NEAR(channel(px, w, 28, 18, 0), 255, 2);
  int part = channel(px, w, 41, 18, 0);
  EXPECT_GT(part, 20);
  EXPECT_LT(part, 240);
  EXPECT_NEAR(channel(px, w, 50, 18, 0), 0, 2);
}

// The frame drawn in pieces (the whole program along the edges, a short one
// inside) is the one-pass frame to within one 8-bit step.
// Click effects at a zoom's first frames: one over the screen and one
// across its corner (pixel-art sparks there).
void with_clicks(Uniforms& u, std::uint32_t style, bool right) {
  u.click_style = style;
  u.click_count = 2;
  u.clicks[0] = {140, 80, 0.25f, 0.6f};
  u.clicks[1] = {40, 30, 0.4f, 0.6f};
  u.click_info[0] = {right ? 1.f : 0.f, 0, 0, 0};
  u.click_info[1] = {0, 0, 1, 0};
}

TEST_F(CompositeTest, SplitFrameMatchesTheOnePassFrame) {
  const std::uint32_t w = 320, h = 180;
  auto bg = wallpaper(w, h);
  const std::uint32_t sw = 400, sh = 224;
  const gpu::MipTexture screen = test_screen(sw, sh);
  auto sprite = gpu::create_texture(dev(), "cursor", 8, 8, gpu::TextureFormat::Rgba8UnormSrgb,
                                    gpu::texture_usage::kCopyDst | gpu::texture_usage::kTextureBinding);
  auto caption = gpu::create_texture(dev(), "caption", 40, 10, gpu::TextureFormat::Rgba8UnormSrgb,
                                     gpu::texture_usage::kCopyDst | gpu::texture_usage::kTextureBinding);
  ASSERT_TRUE(sprite && caption);
  std::vector<std::uint8_t> texels(32 * 24 * 4);  // enough for the caption and the camera
  for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = std::uint8_t(i * 37 % 251);
  gpu::TextureCopy dst;
  dst.texture = sprite->texture;
  ASSERT_TRUE(dev().queue().write_texture(dst, {texels.data(), 8 * 8 * 4}, 32, 8, 8));
  dst.texture = caption->texture;
  ASSERT_TRUE(dev().queue().write_texture(dst, texels, 160, 40, 10));

  Uniforms base = base_uniforms(w, h);
  base.bg_levels = float(bg.levels);
  base.screen_now = {w / 2.f, h / 2.f, w * 0.42f, h * 0.42f};
  base.screen_prev = base.screen_now;
  base.screen_texels = {float(sw), float(sh)};
  base.screen_levels = float(screen.levels);
  base.screen_opacity = 1;
  base.radius = 7;
  base.corner_exponent = 5;
  base.shadow_intensity = 0.5f;
  base.shadow_blur = 12;
  base.shadow_offset = {0, 4};
  struct Case {
    const char* name;
    void (*change)(Uniforms&);
  };
  const Case cases[] = {
      {"circle click", [](Uniforms& u) { with_clicks(u, 0, false); }},
      {"right-click ring while the zoom moves",
       [](Uniforms& u) {
         with_clicks(u, 2, true);
         u.screen_now = {150, 90, 200, 112}, u.screen_prev = {158, 90, 186, 104};
         u.zoom_now = 1.5f, u.zoom_prev = 1.4f;
         u.screen_samples = 8;
       }},
      {"burst click under the pointer, windowed filter",
       [](Uniforms& u) {
         with_clicks(u, 3, false);
         u.downscale = 1;
         u.cursor_opacity = 1, u.cursor_pos = u.cursor_pos_prev = {140, 80}, u.cursor_samples = 1;
         u.cursor_size = {16, 16}, u.cursor_hotspot = {3, 2};
       }},
      {"focus click on its element",
       [](Uniforms& u) {
         with_clicks(u, 4, false);
         u.click_info[0].y = 1, u.click_info[0].w = 2;
         u.click_rects[0] = {110, 100, 24, 9};
       }},
      {"mark click", [](Uniforms& u) { with_clicks(u, 6, true); }},
      {"windowed filter, minified", [](Uniforms& u) { u.downscale = 1; }},
      {"windowed filter, a little smaller",
       [](Uniforms& u) {
         u.downscale = 1;
         u.screen_now = u.screen_prev = {160.5f, 90, 180, 101};
       }},
      {"windowed filter, nearly two texels a pixel",
       [](Uniforms& u) {
         u.downscale = 1;
         u.screen_now = u.screen_prev = {150.5f, 90, 101, 60};
       }},
      {"windowed filter, past the last level",
       [](Uniforms& u) {
         u.downscale = 1;
         u.screen_levels = 1;
         u.screen_now = u.screen_prev = {150.5f, 90, 61, 34};
       }},
      {"windowed filter, a level down",
       [](Uniforms& u) {
         u.downscale = 1;
         u.screen_now = u.screen_prev = {150.5f, 90, 61, 34};
       }},
      {"windowed filter, magnified",
       [](Uniforms& u) {
         u.downscale = 1;
         u.screen_now = u.screen_prev = {150, 80, 260, 150};
         u.zoom_now = u.zoom_prev = 1.9f;
       }},
      // Drawn next by the same pass: another span of recorded rows, read
      // from the rows the frame before left behind it.
      {"windowed filter, magnified further, off centre",
       [](Uniforms& u) {
         u.downscale = 1;
         u.screen_now = u.screen_prev = {100, 130, 420, 236};
         u.zoom_now = u.zoom_prev = 2.6f;
       }},
      {"trilinear, circular corners", [](Uniforms& u) { u.corner_exponent = 2; }},
      // Zoomed in past three sides of the frame: the frame's corners are
      // inside the screen, away from its own corners.
      {"zoomed past three sides, windowed filter",
       [](Uniforms& u) {
         u.downscale = 1;
         u.screen_now = u.screen_prev = {150, 40, 400, 120};
         u.zoom_now = u.zoom_prev = 2;
       }},
      {"zoomed past three sides, panning with motion blur",
       [](Uniforms& u) {
         u.screen_now = {150, 40, 400, 120}, u.screen_prev = {156, 41, 400, 120};
         u.zoom_now = u.zoom_prev = 2;
         u.screen_samples = 2;
       }},
      {"zoom with motion blur",
       [](Uniforms& u) {
         u.screen_now = {150, 90, 200, 112}, u.screen_prev = {158, 90, 186, 104};
         u.zoom_now = 1.5f, u.zoom_prev = 1.4f;
         u.screen_samples = 8;
       }},
      {"zoom with motion blur, far under every pixel",
       [](Uniforms& u) {
         u.screen_now = {150, 90, 200, 112}, u.screen_prev = {190, 84, 190, 106};
         u.zoom_now = 1.5f, u.zoom_prev = 1.4f;
         u.screen_samples = 8;
       }},
      {"pointer and captions",
       [](Uniforms& u) {
         u.downscale = 1;
         u.cursor_opacity = 1, u.cursor_pos = {120, 70}, u.cursor_pos_prev = {128, 74}, u.cursor_samples = 4;
         u.cursor_size = {16, 16}, u.cursor_hotspot = {3, 2}, u.cursor_rotation = 0.3f;
         u.caption_opacity = 0.9f, u.caption_rect = {80, 130, 160, 30};
       }},
      // Bounded by its turned rectangles: the shadow below and the streak
      // between both ends.
      {"turned pointer with its shadow, moving",
       [](Uniforms& u) {
         u.cursor_opacity = 1, u.cursor_pos = {110, 60}, u.cursor_pos_prev = {150, 76}, u.cursor_samples = 8;
         u.cursor_size = {24, 16}, u.cursor_hotspot = {3, 2};
         u.cursor_rotation = u.cursor_rotation_prev = -1.3f;
         u.cursor_shadow_opacity = 0.5f, u.cursor_shadow_offset = 4, u.cursor_shadow_blur = 1;
       }},
      // Turning a quarter turn over the shutter: its corners bow out past
      // the box of both ends' corners.
      {"pointer turning a quarter turn with its shadow",
       [](Uniforms& u) {
         u.cursor_opacity = 1, u.cursor_pos = {120, 70}, u.cursor_pos_prev = {132, 78}, u.cursor_samples = 12;
         u.cursor_size = {40, 28}, u.cursor_hotspot = {3, 2};
         u.cursor_rotation = -0.2f, u.cursor_rotation_prev = 1.4f;
         u.cursor_shadow_opacity = 0.6f, u.cursor_shadow_offset = 5, u.cursor_shadow_blur = 3;
       }},
      // Its tilt changing a little over the shutter, as a pointer tilts
      // with its speed.
      {"pointer turning a little while it moves, with its shadow",
       [](Uniforms& u) {
         u.cursor_opacity = 1, u.cursor_pos = {110, 60}, u.cursor_pos_prev = {150, 76}, u.cursor_samples = 8;
         u.cursor_size = {24, 16}, u.cursor_hotspot = {3, 2};
         u.cursor_rotation = -0.3f, u.cursor_rotation_prev = -0.38f;
         u.cursor_shadow_opacity = 0.5f, u.cursor_shadow_offset = 4, u.cursor_shadow_blur = 2;
       }},
      {"pointer about its centre, shadow above",
       [](Uniforms& u) {
         u.downscale = 1;
         u.cursor_opacity = 1, u.cursor_pos = u.cursor_pos_prev = {140, 80}, u.cursor_samples = 1;
         u.cursor_size = {12, 12}, u.cursor_hotspot = {6, 6};
         u.cursor_shadow_opacity = 0.6f, u.cursor_shadow_offset = -7, u.cursor_shadow_blur = 3;
       }},
      {"camera bubble with its shadow",
       [](Uniforms& u) {
         u.downscale = 1;
         u.cam_opacity = 1, u.cam_shadow = 0.6f, u.cam_radius = 24;
         u.cam_center = {262, 138}, u.cam_half = {26, 26};
       }},
      // The bubble over the moving screen's lower edge: the edge pieces
      // under it take the camera, the others along the edge none.
      {"camera bubble over the edge of a moving screen, pointer and captions elsewhere",
       [](Uniforms& u) {
         u.screen_now = {150, 90, 134, 76}, u.screen_prev = {158, 86, 126, 71};
         u.zoom_now = 1.05f, u.zoom_prev = 1;
         u.screen_samples = 8;
         u.cam_opacity = 1, u.cam_shadow = 0.6f, u.cam_radius = 24;
         u.cam_center = {250, 160}, u.cam_half = {26, 26};
         u.cursor_opacity = 1, u.cursor_pos = {100, 60}, u.cursor_pos_prev = {108, 64}, u.cursor_samples = 4;
         u.cursor_size = {16, 16}, u.cursor_hotspot = {3, 2};
         u.caption_opacity = 0.9f, u.caption_rect = {60, 120, 120, 24};
       }},
      {"camera cut out over a blurred room, under a caption",
       [](Uniforms& u) {
         u.cam_opacity = 1, u.cam_cutout = 1, u.cam_has_matte = 1, u.cam_bg_mode = 1, u.cam_blur = 0.05f;
         u.cam_center = {70, 120}, u.cam_half = {40, 30};
         u.caption_opacity = 0.9f, u.caption_rect = {80, 130, 160, 30};
       }},
  };
  // A camera picture of 32 × 24 with the person on its right half.
  auto camera = gpu::create_texture(dev(), "camera", 32, 24, gpu::TextureFormat::Rgba8UnormSrgb,
                                    gpu::texture_usage::kCopyDst | gpu::texture_usage::kTextureBinding);
  auto matte = gpu::create_texture(dev(), "matte", 32, 24, gpu::TextureFormat::R8Unorm,
                                   gpu::texture_usage::kCopyDst | gpu::texture_usage::kTextureBinding);
  ASSERT_TRUE(camera && matte);
  dst.texture = camera->texture;
  ASSERT_TRUE(dev().queue().write_texture(dst, {texels.data(), 32 * 24 * 4}, 128, 32, 24));
  std::vector<std::uint8_t> person(32 * 24);
  for (std::size_t i = 0; i < person.size(); ++i) person[i] = i % 32 >= 16 ? 255 : 0;
  dst.texture = matte->texture;
  ASSERT_TRUE(dev().queue().write_texture(dst, person, 32, 32, 24));
  base.cam_aspect = 32.f / 24;
  base.cam_texel = {1.f / 32, 1.f / 24};
  base.crop_origin = {0, 0};
  base.crop_size = {1, 1};
  base.cam_edge = 0.4f;

  CompositeInputs in;
  in.background = bg.base.view;
  in.screen = screen.base.view;
  in.cursor = sprite->view;
  in.caption = caption->view;
  in.camera = camera->view;
  in.matte = matte->view;
  Visuals v;
  v.quality = 0.5f;
  CursorFx fx;
  fx.click = {0.9f, 0.8f, 0.1f, 1};
  fx.rim = {0.1f, 0.2f, 0.9f, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Uniforms u = base;
    c.change(u);
    ASSERT_FALSE(plan_frame(u, fx, w, h).interior.empty());
    auto whole = draw(w, h, u, in, v, false, fx);
    auto split = draw(w, h, u, in, v, true, fx);
    if (u.click_count > 0) {
      // The clicks show (the frame is not the same without them).
      Uniforms none = u;
      none.click_count = 0;
      auto bare = draw(w, h, none, in, v, true, fx);
      int most = 0;
      for (std::size_t i = 0; i < bare.size(); ++i) most = std::max(most, std::abs(int(bare[i]) - int(split[i])));
      EXPECT_GT(most, 40);
    }
    ASSERT_EQ(whole.size(), split.size());
    int worst = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      int d = std::abs(int(whole[i]) - int(split[i]));
      if (d > worst) worst = d, at = i;
    }
    EXPECT_LE(worst, 1) << "at pixel " << at / 4 % w << "," << at / 4 / w;
  }
  // Without the improvement the magnified screen's rows hold another
  // value: the same picture again, and one that differs from the improved.
  Uniforms u = base;
  u.downscale = 1;
  u.screen_now = u.screen_prev = {150, 80, 260, 150};
  u.zoom_now = u.zoom_prev = 1.9f;
  Visuals plain = v;
  plain.quality = 0;
  auto whole = draw(w, h, u, in, plain, false, fx);
  auto split = draw(w, h, u, in, plain, true, fx);
  auto improved = draw(w, h, u, in, v, true, fx);
  int worst = 0, apart = 0;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    worst = std::max(worst, std::abs(int(whole[i]) - int(split[i])));
    apart = std::max(apart, std::abs(int(improved[i]) - int(split[i])));
  }
  EXPECT_LE(worst, 1);
  EXPECT_GT(apart, 8);
}

// A converted recording (plain bytes under an sRGB view) has its magnified
// rows read as bytes and decoded through the table of the texture unit's
// own decode: the frames are byte for byte those of the same texels read
// from an sRGB texture, with and without the improvement.
TEST_F(CompositeTest, MagnifiedRowsFromBytesMatchTheSrgbReads) {
  const std::uint32_t w = 320, h = 180;
  auto bg = wallpaper(w, h);
  const std::uint32_t sw = 400, sh = 224;
  const std::vector<std::uint8_t> texels = test_picture(sw, sh);
  // One level of the same texels, as an sRGB texture and as plain bytes
  // under an sRGB view (the converted recording's form).
  auto texture = [&](gpu::TextureFormat format, bool srgb_view) {
    gpu::TextureDesc d;
    d.label = "screen";
    d.width = sw;
    d.height = sh;
    d.format = format;
    d.usage = gpu::texture_usage::kCopyDst | gpu::texture_usage::kTextureBinding;
    d.srgb_view = srgb_view;
    auto t = dev().create_texture(d);
    EXPECT_TRUE(t) << test::error_text(t);
    gpu::TextureCopy dst;
    dst.texture = *t;
    EXPECT_TRUE(dev().queue().write_texture(dst, texels, sw * 4, sw, sh));
    auto view = t->create_view(gpu::ViewDesc{0, 0, srgb_view});
    EXPECT_TRUE(view) << test::error_text(view);
    return *view;
  };
  const gpu::TextureView srgb = texture(gpu::TextureFormat::Rgba8UnormSrgb, false);
  const gpu::TextureView bytes = texture(gpu::TextureFormat::Rgba8Unorm, true);
  ASSERT_EQ(bytes.format(), gpu::TextureFormat::Rgba8UnormSrgb);

  Uniforms u = base_uniforms(w, h);
  u.bg_levels = float(bg.levels);
  u.screen_texels = {float(sw), float(sh)};
  u.screen_levels = 1;
  u.screen_opacity = 1;
  u.downscale = 1;
  u.screen_now = u.screen_prev = {150, 80, 260, 150};
  u.zoom_now = u.zoom_prev = 1.9f;
  CompositeInputs from_srgb;
  from_srgb.background = bg.base.view;
  from_srgb.screen = srgb;
  CompositeInputs from_bytes = from_srgb;
  from_bytes.screen = bytes;
  for (float quality : {0.5f, 0.0f}) {
    SCOPED_TRACE(quality);
    Visuals v;
    v.quality = quality;
    ASSERT_FALSE(plan_frame(u, {}, w, h).interior.empty());
    const auto a = draw(w, h, u, from_srgb, v, true);
    const auto b = draw(w, h, u, from_bytes, v, true);
    ASSERT_EQ(a.size(), b.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
    EXPECT_EQ(differ, 0u);
  }
}

// A pointer whose shape fills part of its sprite keeps the short program
// out of only what its shown texels and their shadow reach: the split
// frame still matches the one-pass frame, over a smaller box; a box that
// cuts into the shape shows.
TEST_F(CompositeTest, PointerPiecesCoverOnlyWhereTheSpriteShows) {
  const std::uint32_t w = 320, h = 180;
  auto bg = wallpaper(w, h);
  const std::uint32_t sw = 400, sh = 224;
  const gpu::MipTexture screen = test_screen(sw, sh);
  SpriteLevel finest;
  const gpu::MipTexture sprite = arrow_sprite(64, 1, true, 16, &finest);
  CompositeInputs in;
  in.background = bg.base.view;
  in.screen = screen.base.view;
  in.cursor = sprite.base.view;
  Uniforms u = base_uniforms(w, h);
  u.bg_levels = float(bg.levels);
  u.screen_now = u.screen_prev = {w / 2.f, h / 2.f, w * 0.45f, h * 0.45f};
  u.screen_texels = {float(sw), float(sh)};
  u.screen_levels = float(screen.levels);
  u.screen_opacity = 1;
  const ShownSprite shown{content_box(finest), 64, 64};
  for (const PointerPose& c : {PointerPose{"still", {150, 70}, {150, 70}, 1, 0, 0},
                               PointerPose{"moving and tilted", {120, 60}, {170, 80}, 12, -0.2f, -0.2f},
                               PointerPose{"turning", {140, 70}, {150, 76}, 8, 0.1f, 0.9f}}) {
    SCOPED_TRACE(c.name);
    pose_pointer(u, c);
    const auto small = pointer_box(u, {}, shown), all = pointer_box(u, {});
    EXPECT_LT((small[2] - small[0]) * (small[3] - small[1]), 0.7 * (all[2] - all[0]) * (all[3] - all[1]));
    in.cursor_content = shown.box;
    const auto whole = draw(w, h, u, in, {}, false), split = draw(w, h, u, in, {}, true);
    EXPECT_LE(look_gap(split, whole).worst, 1);
    if (c.samples > 1 && c.rotation == c.rotation_prev) write_golden("composite-pointer-shown-part.png", split, w, h);
    if (c.rotation == c.rotation_prev) {
      // (A turn's sweep holds the whole shape whatever the box.)
      in.cursor_content = {shown.box[0], shown.box[1], shown.box[2], 0.5f * (shown.box[1] + shown.box[3])};
      EXPECT_GT(look_gap(draw(w, h, u, in, {}, true), whole).worst, 8);
    }
  }
}

TEST_F(CompositeTest, RefusesFramesSmallerThanTheyClaim) {
  std::vector<std::uint8_t> bytes(16 * 16 * 4 - 4);
  gpu::MipTexture screen;
  EXPECT_EQ(test::error_text(upload_screen_frame(dev(), mips_, screen, BgraFrame{bytes, 16, 16, 64})),
            "a screen frame of 16 × 16 holds 1020 bytes, 1024 needed");
  EXPECT_FALSE(upload_screen_frame(dev(), mips_, screen, BgraFrame{bytes, 16, 15, 32}));
  EXPECT_FALSE(screen.base.texture);
}

// A screen as people record it (BGRA): white pages of one-pixel text strokes
// and rules, a dark title bar and buttons with hard edges, a soft gradient.
std::vector<std::uint8_t> screen_like_picture(std::uint32_t sw, std::uint32_t sh) {
  std::vector<std::uint8_t> pic(std::size_t(sw) * sh * 4);
  for (std::uint32_t y = 0; y < sh; ++y) {
    for (std::uint32_t x = 0; x < sw; ++x) {
      std::uint8_t* p = &pic[(std::size_t(y) * sw + x) * 4];
      int v = 255, b = -1;
      if (y < sh / 14) {
        v = 34;  // the title bar, with a light button
        if (x > sw - sw / 10 && x < sw - sw / 40 && y > sh / 60 && y < sh / 20) v = 230;
      } else if (x < sw / 5) {
        v = int(70 + 120 * y / sh), b = std::min(255, v + 40);  // a side bar's gradient
      } else {
        // Lines of text: strokes one or two pixels wide in cells of 7 × 11,
        // a rule under every fifth line.
        const std::uint32_t line = y / 13, row = y % 13, cx = x % 7;
        const std::uint32_t glyph = (x / 7) * 2654435761u ^ line * 40503u;
        if (row >= 2 && row < 11 && (glyph >> 7) % 6 != 0) {
          const bool stem = cx == (glyph >> 3) % 5 || (glyph % 3 == 0 && cx == (glyph >> 3) % 5 + 1);
          const bool bar = row == 2 + (glyph >> 11) % 8 && cx < 5;
          if (stem || bar) v = 20;
        }
        if (row == 12 && line % 5 == 4) v = 200;
      }
      p[0] = std::uint8_t(b < 0 ? v : b), p[1] = std::uint8_t(v), p[2] = std::uint8_t(v), p[3] = 255;
    }
  }
  return pic;
}

// `base` over `bg` showing `screen`, a 960 × 540 picture, with rounded
// corners, a shadow and up to 16 motion-blur samples.
Uniforms motion_blur_frame(Uniforms base, const gpu::MipTexture& bg, const gpu::MipTexture& screen) {
  base.bg_levels = float(bg.levels);
  base.screen_texels = {960, 540};
  base.screen_levels = float(screen.levels);
  base.screen_opacity = 1;
  base.radius = 7;
  base.corner_exponent = 5;
  base.shadow_intensity = 0.5f;
  base.shadow_blur = 12;
  base.shadow_offset = {0, 4};
  base.screen_samples = 16;
  return base;
}

bool CompositeTest::text_screen_for_motion_blur(std::uint32_t w, std::uint32_t h, gpu::MipTexture& bg,
                                                gpu::MipTexture& screen, Uniforms& base) {
  bg = wallpaper(w, h);
  const std::uint32_t sw = 960, sh = 540;
  const auto pic = screen_like_picture(sw, sh);
  if (!upload_screen_frame(dev(), mips_, screen, BgraFrame{pic, sw, sh, sw * 4})) return false;
  base = motion_blur_frame(base_uniforms(w, h), bg, screen);
  return true;
}

// The motion-blurred screen as the export draws it (in pieces, the interior
// from one level) keeps the look of the whole comb of samples drawn in one
// pass over a screen of text and hard edges, through zooms in and out.
TEST_F(CompositeTest, MotionBlurredScreenKeepsTheLookOfTheFullComb) {
  const std::uint32_t w = 480, h = 270;
  gpu::MipTexture bg, screen;
  Uniforms base;
  ASSERT_TRUE(text_screen_for_motion_blur(w, h, bg, screen, base));
  struct Case {
    const char* name;
    Vec4 now, prev;
    float zoom_now, zoom_prev;
    float turn = 0;  // quarter turns of the stored picture
  };
  const Case cases[] = {
      // A zoom's first frames: a few pixels of travel near the centre, more
      // at the edges.
      {"zooming in, slowly", {240, 135, 230, 129}, {240, 135, 222, 125}, 1.15f, 1.11f},
      {"zooming in towards a corner", {300, 100, 420, 236}, {280, 110, 360, 202}, 2.1f, 1.8f},
      {"zooming out, fast", {240, 135, 200, 112}, {300, 160, 290, 163}, 1.0f, 1.45f},
      {"panning while zoomed in", {200, 135, 480, 270}, {216, 131, 480, 270}, 2.4f, 2.4f},
      {"a short pan, a few samples a pixel", {200, 135, 480, 270}, {203.2f, 134.1f, 480, 270}, 2.0f, 2.0f},
      {"a pan of a picture stored a quarter turn round", {200, 135, 480, 270}, {209, 139, 480, 270}, 2.0f, 2.0f, 1},
      {"a pan of a picture stored upside down", {280, 135, 480, 270}, {271.5f, 133, 480, 270}, 2.0f, 2.0f, 2},
      // Zooms as the export makes them: the screen keeps its shape, so the
      // interior's samples of a pixel lie on one line through the picture.
      {"a zoom keeping the screen's shape", {250, 140, 240, 135}, {262, 146, 216, 121.5f}, 1.6f, 1.44f},
      {"a fast zoom out keeping its shape", {240, 135, 200, 112.5f}, {300, 160, 288, 162}, 1.0f, 1.44f},
      {"zoomed out below the picture's size", {240, 135, 160, 90}, {230, 131, 176, 99}, 1.0f, 1.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Uniforms u = base;
    u.screen_now = c.now, u.screen_prev = c.prev;
    u.zoom_now = c.zoom_now, u.zoom_prev = c.zoom_prev;
    u.content_turn = c.turn;
    CompositeInputs in;
    in.background = bg.base.view;
    in.screen = screen.base.view;
    ASSERT_FALSE(plan_frame(u, {}, w, h).interior.empty());
    const auto whole = draw(w, h, u, in, {}, false);
    const auto pieces = draw(w, h, u, in, {}, true);
    // The move shows: the blurred frame is not the still one.
    Uniforms still = u;
    still.screen_prev = still.screen_now, still.zoom_prev = still.zoom_now;
    EXPECT_LT(look_gap(draw(w, h, still, in, {}, false), whole).psnr, 40.0);
    const LookGap gap = look_gap(whole, pieces);
    EXPECT_GE(gap.psnr, 45.0);
    EXPECT_LE(gap.worst, 4);
  }
}

// A pan's interior drawn by a program with the pan's sample count compiled
// in: the same bytes as the counted loop, for every count a pan takes, and
// the counted loop kept where the travel lies within a rounding of a step
// of the count (the vertex stage's float sums could take either). A pass
// that compiles only the playing preview's two counts keeps the counted
// loop for the larger ones.
TEST_F(CompositeTest, PanWithItsCountCompiledInDrawsTheSamePixels) {
  const std::uint32_t w = 480, h = 270;
  gpu::MipTexture bg, screen;
  Uniforms base;
  ASSERT_TRUE(text_screen_for_motion_blur(w, h, bg, screen, base));
  auto made = CompositePass::create(dev());
  ASSERT_TRUE(made);
  CompositePass every = std::move(*made);
  every.compile_pan_counts(CompositePass::kEveryPanCount);
  made = CompositePass::create(dev());
  ASSERT_TRUE(made);
  CompositePass two = std::move(*made);
  two.compile_pan_counts(2);
  struct Case {
    const char* name;
    Vec2 travel;
    unsigned count;      // the count compiled in; 0: the counted loop
    unsigned count_two;  // the same where only counts up to 2 are compiled
  };
  const Case cases[] = {
      {"one sample", {0.4f, 0.3f}, 1, 1},
      {"two samples", {1.2f, 0.5f}, 2, 2},
      {"on the step from one sample to two", {0.75f, 0}, 0, 0},
      {"five samples, diagonally", {3.2f, -0.9f}, 5, 0},
      {"twelve samples", {0, 8.6f}, 12, 0},
      {"more travel than the frame's samples", {17, 3}, 16, 16},
      {"on a step of the count", {3, 0}, 0, 0},
  };
  for (const auto& [compiled, count_of] : {std::pair{&every, &Case::count}, std::pair{&two, &Case::count_two}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(compiled == &every ? "every count compiled" : "counts up to 2 compiled");
      Uniforms u = base;
      u.screen_now = {240, 135, 480, 270};
      u.screen_prev = {240 + c.travel.x, 135 + c.travel.y, 480, 270};
      u.zoom_now = u.zoom_prev = 2;
      CompositeInputs in;
      in.background = bg.base.view;
      in.screen = screen.base.view;
      const auto counted = draw(w, h, u, in);
      gpu::reset_command_costs();
      gpu::set_command_timing(true);
      const auto unrolled = draw_with(*compiled, w, h, u, in);
      gpu::set_command_timing(false);
      ASSERT_EQ(counted.size(), unrolled.size());
      std::size_t differing = 0;
      for (std::size_t i = 0; i < counted.size(); ++i) differing += counted[i] != unrolled[i];
      EXPECT_EQ(differing, 0u);
      // Which interior program drew it.
      unsigned drawn_count = 0;
      for (const auto& [name, cost] : gpu::command_costs()) {
        const auto at = name.find("interior blurred ×");
        if (at != std::string::npos)
          drawn_count = unsigned(std::atoi(name.c_str() + at + std::string("interior blurred ×").size()));
      }
      EXPECT_EQ(drawn_count, c.*count_of);
    }
  }
  gpu::reset_command_costs();
}

// Playing, a screen that keeps its shape as it grows (a zoom arriving)
// draws its interior with the frame's whole count compiled in, every pixel
// taking both samples where the counted loop gives those near the zoom's
// fixed point one: only those pixels differ from the counted picture.
// Paused, and where the counts are not compiled, the counted loop draws it.
TEST_F(CompositeTest, APlayingGrowingScreenTakesTheWholeCountCompiledIn) {
  const std::uint32_t w = 480, h = 270;
  gpu::MipTexture bg, screen;
  Uniforms u;
  ASSERT_TRUE(text_screen_for_motion_blur(w, h, bg, screen, u));
  u.screen_samples = 2;
  // Grown by 2 % over the shutter about the frame's middle: points near it
  // travel under a sample's span, those at the frame's sides nearly 5 px.
  u.screen_now = {240, 135, 480, 270};
  u.screen_prev = {240, 135, 470.4f, 264.6f};
  u.zoom_now = 2;
  u.zoom_prev = 1.96f;
  CompositeInputs in;
  in.background = bg.base.view;
  in.screen = screen.base.view;
  auto drawn_by = [&](CompositePass& pass) {
    gpu::reset_command_costs();
    gpu::set_command_timing(true);
    auto px = draw_with(pass, w, h, u, in);
    gpu::set_command_timing(false);
    std::string label;
    for (const auto& [name, cost] : gpu::command_costs()) {
      if (name.find("interior blurred") != std::string::npos) label = name.substr(name.find("interior blurred"));
    }
    gpu::reset_command_costs();
    return std::pair{px, label};
  };
  const struct {
    const char* what;
    bool playing;
    std::uint32_t counts;
    const char* program;
  } cases[] = {
      {"playing", true, 2, "interior blurred ×2"},
      {"paused", false, 0, "interior blurred"},
      {"playing, no count compiled", true, 0, "interior blurred"},
  };
  const auto counted = draw(w, h, u, in);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto made = CompositePass::create(dev());
    ASSERT_TRUE(made);
    CompositePass pass = std::move(*made);
    pass.shift_pans(c.playing);
    pass.compile_pan_counts(c.counts);
    const auto [px, label] = drawn_by(pass);
    EXPECT_EQ(label, c.program);
    if (std::string(c.program) == "interior blurred") {
      EXPECT_EQ(px, counted);
    } else {
      // Pixels whose point travels a sample's span or more take both
      // samples either way: the same bytes. Only those near the middle
      // differ, by their second sample.
      std::size_t near_middle = 0, far_off = 0;
      for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
          const std::size_t i = (std::size_t(y) * w + x) * 4;
          const bool same = std::equal(px.begin() + i, px.begin() + i + 4, counted.begin() + i);
          const bool middle = std::hypot(x + 0.5 - 240.0, y + 0.5 - 135.0) < 0.75 / 0.02 + 2;
          if (!same) ++(middle ? near_middle : far_off);
        }
      }
      EXPECT_EQ(far_off, 0u);
      EXPECT_GT(near_middle, 0u);
      EXPECT_GE(look_gap(px, counted).psnr, 40.0);
    }
  }
}

// A pass that makes every pan count's programs (the preview's rehearsal)
// leaves none for the same pan drawn with other travel: the other compiled
// count, or the counted loop on a step of it. Without, each is made as it
// is first drawn.
TEST_F(CompositeTest, EveryPanCountPreparedLeavesNoProgramForOtherTravel) {
  const std::uint32_t w = 480, h = 270;
  gpu::MipTexture bg, screen;
  Uniforms base;
  ASSERT_TRUE(text_screen_for_motion_blur(w, h, bg, screen, base));
  base.screen_samples = 2;
  base.screen_now = {240, 135, 480, 270};
  base.zoom_now = base.zoom_prev = 2;
  CompositeInputs in;
  in.background = bg.base.view;
  in.screen = screen.base.view;
  auto at = [&](Vec2 travel) {
    Uniforms u = base;
    u.screen_prev = {240 + travel.x, 135 + travel.y, 480, 270};
    return u;
  };
  for (bool prepared : {true, false}) {
    SCOPED_TRACE(prepared ? "every count prepared" : "not prepared");
    auto made = CompositePass::create(dev());
    ASSERT_TRUE(made);
    CompositePass pass = std::move(*made);
    pass.compile_pan_counts(2);
    pass.prepare_every_pan_count(prepared);
    (void)draw_with(pass, w, h, at({0.4f, 0.3f}), in);  // one sample
    const std::size_t first = pass.interior_programs();
    for (Vec2 travel : {Vec2{1.2f, 0.5f}, Vec2{0.75f, 0}}) {  // two samples; on the step
      (void)draw_with(pass, w, h, at(travel), in);
      if (prepared) {
        EXPECT_EQ(pass.interior_programs(), first);
      } else {
        EXPECT_GT(pass.interior_programs(), first);
      }
    }
  }
}

// The interior's many motion-blur samples read the level in linear light:
// converted once while the screen shows one picture, again for a new one,
// and not at all for a frame whose samples are too few to repay it.
TEST_F(CompositeTest, MotionBlurLevelInLinearLightIsKeptWhileThePictureHolds) {
  const std::uint32_t w = 480, h = 270;
  auto bg = wallpaper(w, h);
  const std::uint32_t sw = 960, sh = 540;
  auto pic = screen_like_picture(sw, sh);
  gpu::MipTexture screen;
  ASSERT_TRUE(upload_screen_frame(dev(), mips_, screen, BgraFrame{pic, sw, sh, sw * 4}));
  Uniforms fast = motion_blur_frame(base_uniforms(w, h), bg, screen);
  fast.screen_now = {240, 135, 200, 112.5f}, fast.screen_prev = {300, 160, 288, 162};
  fast.zoom_now = 1.0f, fast.zoom_prev = 1.44f;
  Uniforms slow = fast;
  slow.screen_prev = {240.4f, 135.2f, 200.6f, 112.8375f};
  slow.zoom_prev = 1.003f;
  CompositeInputs in;
  in.background = bg.base.view;
  in.screen = screen.base.view;
  in.screen_stamp = 7;
  const auto first = draw(w, h, fast, in);
  EXPECT_EQ(pass_.linear_level_draws(), 1u);
  // The same picture at the same place: the kept level, the same frame
  // (but for the rounding of the backdrop layer the second frame reads).
  EXPECT_LE(look_gap(draw(w, h, fast, in), first).worst, 1);
  EXPECT_EQ(pass_.linear_level_draws(), 1u);
  // A new picture in the same texture is converted again.
  std::vector<std::uint8_t> other(pic.size(), 200);
  ASSERT_TRUE(upload_screen_frame(dev(), mips_, screen, BgraFrame{other, sw, sh, sw * 4}));
  in.screen_stamp = 8;
  const auto grey = draw(w, h, fast, in);
  EXPECT_EQ(pass_.linear_level_draws(), 2u);
  EXPECT_NE(grey, first);
  // Travel of under a pixel over most of the screen: the sRGB level serves.
  in.screen_stamp = 9;
  (void)draw(w, h, slow, in);
  EXPECT_EQ(pass_.linear_level_draws(), 2u);
}

// Zoomed in, the level in linear light is converted only where the frame
// reads it, and again where a later frame of the same picture reads more:
// that frame draws as it does from a level converted for it alone.
TEST_F(CompositeTest, MotionBlurLevelInLinearLightGrowsWithWhatTheFramesRead) {
  const std::uint32_t w = 480, h = 270;
  auto bg = wallpaper(w, h);
  auto pic = screen_like_picture(w, h);
  gpu::MipTexture screen;
  ASSERT_TRUE(upload_screen_frame(dev(), mips_, screen, BgraFrame{pic, w, h, w * 4}));
  // The picture at twice its size, its lower right part shown, then its
  // upper left.
  Uniforms a = motion_blur_frame(base_uniforms(w, h), bg, screen);
  a.screen_texels = {float(w), float(h)};
  a.screen_now = {100, 60, 480, 270}, a.screen_prev = {112, 67, 456, 256.5f};
  a.zoom_now = 2.0f, a.zoom_prev = 1.9f;
  Uniforms b = a;
  b.screen_now = {380, 210, 480, 270}, b.screen_prev = {368, 203, 456, 256.5f};
  ASSERT_TRUE(screen_texels_read(a, {}, {}, w, h));
  CompositeInputs in;
  in.background = bg.base.view;
  in.screen = screen.base.view;
  in.screen_stamp = 7;
  (void)draw(w, h, a, in);
  EXPECT_EQ(pass_.linear_level_draws(), 1u);
  const auto grown = draw(w, h, b, in);
  EXPECT_EQ(pass_.linear_level_draws(), 2u);
  // Where the first frame reads, nothing more to convert.
  (void)draw(w, h, a, in);
  EXPECT_EQ(pass_.linear_level_draws(), 2u);
  // The same frame from a picture of its own (another stamp): converted for
  // it alone.
  in.screen_stamp = 8;
  const auto alone = draw(w, h, b, in);
  EXPECT_EQ(pass_.linear_level_draws(), 3u);
  EXPECT_LE(look_gap(grown, alone).worst, 1);
}

// A new picture that changed in part brings the level in linear light up
// to date only there: every frame is, byte for byte, the frame of a pass
// that converts the level whole, and a patch a row of the level short
// shows. A preview's two samples do not repay converting the level for one
// picture: it is converted for a picture that changed little from the one
// before, and patched from then on; sixteen samples convert it at once.
TEST_F(CompositeTest, MotionBlurLevelInLinearLightIsPatchedWhereThePictureChanged) {
  const std::uint32_t w = 480, h = 270;
  auto bg = wallpaper(w, h);
  const std::uint32_t sw = 960, sh = 540;
  // Each picture from the one before: a word typed, another, nothing, a
  // block at the picture's lower right corner, a line at its top edge (odd
  // rows, so that a rectangle one texel short would still reach the level's
  // last row).
  struct Change {
    TexelRect rect;
    std::uint8_t r, g, b;
  };
  const std::vector<Change> changes = {{{400, 201, 447, 215}, 10, 10, 10},
                                       {{520, 301, 531, 333}, 240, 220, 0},
                                       {{}, 0, 0, 0},
                                       {{900, 497, 960, 540}, 220, 30, 30},
                                       {{300, 0, 421, 3}, 30, 200, 60}};
  struct Case {
    const char* name;
    std::uint32_t samples;
    std::size_t patches;  // of the level in linear light, after a conversion of it whole
  };
  for (const Case& c : {Case{"a preview's two samples", 2, changes.size() - 1}, Case{"sixteen samples", 16, changes.size()}}) {
    SCOPED_TRACE(c.name);
    auto make = [&] {
      auto p = CompositePass::create(*device_);
      EXPECT_TRUE(p) << test::error_text(p);
      return std::move(*p);
    };
    CompositePass in_part = make(), reference = make(), short_by_a_row = make();
    reference.set_partial_screen(false);
    std::vector<std::uint8_t> pic = screen_like_picture(sw, sh);
    gpu::MipTexture screen;
    ASSERT_TRUE(upload_screen_frame(dev(), mips_, screen, BgraFrame{pic, sw, sh, sw * 4}));
    Uniforms u = motion_blur_frame(base_uniforms(w, h), bg, screen);
    u.screen_now = {240, 135, 200, 112.5f}, u.screen_prev = {252, 140, 212, 119.25f};
    u.zoom_now = 1.0f, u.zoom_prev = 1.06f;
    u.screen_samples = c.samples;
    // Where each picture changed since an earlier one (stamp k + 1 for
    // picture k).
    std::vector<TexelRect> history{TexelRect{}};
    auto since = [&history](std::uint64_t earlier, bool short_one) -> std::optional<TexelRect> {
      if (earlier == 0 || earlier > history.size()) return std::nullopt;
      TexelRect r;
      for (std::size_t k = earlier; k < history.size(); ++k) r = united(r, history[k]);
      // Two texels of the first level: a row of the level read.
      if (short_one && !r.empty()) r.y1 -= 2;
      return r;
    };
    CompositeInputs in;
    in.background = bg.base.view;
    in.screen = screen.base.view;
    std::size_t frames_apart = 0;
    for (std::size_t k = 0; k <= changes.size(); ++k) {
      SCOPED_TRACE("picture " + std::to_string(k));
      if (k > 0) {
        const Change& ch = changes[k - 1];
        for (std::uint32_t y = ch.rect.y0; y < ch.rect.y1; ++y) {
          for (std::uint32_t x = ch.rect.x0; x < ch.rect.x1; ++x) {
            std::uint8_t* p = &pic[(std::size_t(y) * sw + x) * 4];
            p[0] = ch.b, p[1] = ch.g, p[2] = ch.r;
          }
        }
        ASSERT_TRUE(upload_screen_frame(dev(), mips_, screen, BgraFrame{pic, sw, sh, sw * 4}));
        history.push_back(ch.rect);
      }
      in.screen_stamp = k + 1;
      // Two frames of each picture, as a 60 fps preview of a 30 fps take.
      for (int twice = 0; twice < 2; ++twice) {
        in.screen_changed_since = [&](std::uint64_t e) { return since(e, false); };
        const auto a = draw_with(in_part, w, h, u, in);
        const auto b = draw_with(reference, w, h, u, in);
        in.screen_changed_since = [&](std::uint64_t e) { return since(e, true); };
        const auto s = draw_with(short_by_a_row, w, h, u, in);
        EXPECT_TRUE(a == b) << "frame " << twice << " differs from the level converted whole";
        frames_apart += s != b;
      }
    }
    // The level is converted whole once and patched for each new picture;
    // the reference converts it whole each time.
    EXPECT_EQ(in_part.linear_level_draws(), 1u);
    EXPECT_EQ(in_part.linear_level_patches(), c.patches);
    EXPECT_EQ(reference.linear_level_patches(), 0u);
    EXPECT_EQ(reference.linear_level_draws(), 1 + c.patches);
    // The rows left out show (in the frames of the pictures that change
    // there, and stay wrong after).
    EXPECT_GE(frames_apart, 4u);
  }
}

// ---- click effects -----------------------------------------------------------

TEST_F(CompositeTest, ClickEffectsDrawTheirShapesInTheClickColours) {
  const std::uint32_t w = 64, h = 36;
  auto bg = background(w, h, 0, 0, 0);
  CompositeInputs in;
  in.background = bg.base.view;
  CursorFx fx;
  fx.click = {1, 1, 1, 1};
  fx.rim = {1, 0, 0, 1};
  auto frame = [&](std::uint32_t style, float progress, float unit, bool right, bool target) {
    Uniforms u = base_uniforms(w, h);
    u.bg_levels = float(bg.levels);
    u.click_style = style;
    u.click_count = 1;
    u.clicks[0] = {32, 18, progress, unit};
    u.click_info[0] = {right ? 1.f : 0.f, target ? 1.f : 0.f, 0, 3};
    u.click_rects[0] = {32, 18, 10, 6};
    return draw(w, h, u, in, {}, true, fx);
  };
  // Ring at progress 0.2 and unit 0.5: radius 8.6, nearly a pixel wide.
  auto ring = frame(2, 0.2f, 0.5f, false, false);
  EXPECT_NEAR(channel(ring, w, 40, 18, 1), 255, 3);
  EXPECT_NEAR(channel(ring, w, 32, 18, 1), 0, 2);
  EXPECT_NEAR(channel(ring, w, 45, 18, 1), 0, 2);
  // A focus click whose target is unknown draws the same ring; with a target
  // it outlines the target instead.
  EXPECT_EQ(frame(4, 0.2f, 0.5f, false, false), ring);
  auto focus = frame(4, 0.5f, 1, false, true);
  EXPECT_GT(channel(focus, w, 32, 12, 1), 200);   // on the outline's top edge
  EXPECT_LT(channel(focus, w, 40, 18, 1), 100);   // inside: the faint fill
  // A right-click ring is dashed: some of the circle is left out.
  auto dashed = frame(2, 0.2f, 0.5f, true, false);
  int lit = 0, dark = 0;
  for (int k = 0; k < 56; ++k) {
    double a = k * 6.283185 / 56;
    int x = int(std::lround(31.5 + 8.6 * std::cos(a))), y = int(std::lround(17.5 + 8.6 * std::sin(a)));
    int g = channel(dashed, w, std::uint32_t(x), std::uint32_t(y), 1);
    lit += g > 150, dark += g < 60;
  }
  EXPECT_GT(lit, 10);
  EXPECT_GT(dark, 10);
  // Circle: a soft disc (0.24) inside a crisper rim (0.6).
  auto circle = frame(0, 0.2f, 0.5f, false, false);
  EXPECT_NEAR(channel(circle, w, 32, 18, 1), 134, 3);
  EXPECT_NEAR(channel(circle, w, 40, 18, 1), 203, 4);
  // Mark: the dot in the click colour ringed by the rim colour; a right-click
  // swaps them.
  auto mark = frame(6, 0.5f, 2, false, false);  // dot radius 8.4, ring to 11.2
  EXPECT_GT(channel(mark, w, 32, 18, 1), 250);
  EXPECT_GT(channel(mark, w, 42, 18, 2), 250);
  EXPECT_LT(channel(mark, w, 42, 18, 1), 5);
  auto hollow = frame(6, 0.5f, 2, true, false);
  EXPECT_GT(channel(hollow, w, 32, 18, 2), 250);
  EXPECT_LT(channel(hollow, w, 32, 18, 1), 5);
  EXPECT_GT(channel(hollow, w, 42, 18, 1), 250);
  // The ripple bends the screen and labels are overlays: nothing drawn here;
  // a finished click has faded out.
  auto none = frame(0, 0.5f, 1, false, false);
  for (auto [style, t] : {std::pair{1u, 0.2f}, {5u, 0.2f}, {0u, 1.0f}, {2u, 1.0f}, {3u, 1.0f}}) {
    auto px = frame(style, t, 1, false, false);
    for (std::uint32_t x = 0; x < w; x += 3) EXPECT_LT(channel(px, w, x, 18, 1), 3) << style << " at " << x;
  }
  (void)none;
  // Burst: the rays at 22.5° + k × 45° lie on the diagonals' neighbours, not
  // on the axes.
  auto burst = frame(3, 0.3f, 1, false, false);
  double r = (8 + 14 * (1 - std::pow(0.7, 3)) + 13 + 18 * (1 - std::pow(0.7, 3))) / 2;
  int rx = int(std::lround(31.5 + r * std::cos(0.392699))), ry = int(std::lround(17.5 + r * std::sin(0.392699)));
  EXPECT_GT(channel(burst, w, std::uint32_t(rx), std::uint32_t(ry), 1), 150);
  EXPECT_LT(channel(burst, w, std::uint32_t(32 + r), 18, 1), 30);
}

// ---- camera layer ---------------------------------------------------------------

TEST_F(CompositeTest, CameraLayerFramesCutsOutAndReplacesItsSurroundings) {
  const std::uint32_t w = 64, h = 36;
  auto bg = background(w, h, 0.2f, 0.2f, 0.2f);  // sRGB 124
  // Camera: left half red, right half blue; matte: the person on the left.
  std::vector<std::uint8_t> cam(8 * 8 * 4), matte(8 * 8);
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) {
      std::uint8_t* p = &cam[(y * 8 + x) * 4];
      p[0] = x < 4 ? 255 : 0, p[1] = 0, p[2] = x < 4 ? 0 : 255, p[3] = 255;
      matte[y * 8 + x] = x < 4 ? 255 : 0;
    }
  }
  auto cam_tex = small_texture(8, 8, gpu::TextureFormat::Rgba8UnormSrgb, cam);
  auto matte_tex = small_texture(8, 8, gpu::TextureFormat::R8Unorm, matte);
  CompositeInputs in;
  in.background = bg.base.view;
  in.camera = cam_tex.view;
  in.matte = matte_tex.view;
  auto base = [&] {
    Uniforms u = base_uniforms(w, h);
    u.bg_levels = float(bg.levels);
    u.cam_opacity = 1;
    u.cam_center = {32, 18};
    u.cam_half = {12, 12};
    u.crop_origin = {0, 0};
    u.crop_size = {1, 1};
    u.cam_aspect = 1;
    return u;
  };
  struct Case {
    const char* what;
    void (*set)(Uniforms&);
    int left[3], right[3];  // B, G, R at (24, 18) and (40, 18); -1 any
  };
  const Case cases[] = {
      {"framed", [](Uniforms&) {}, {0, 0, 255}, {255, 0, 0}},
      {"mirrored", [](Uniforms& u) { u.cam_mirror = 1; }, {255, 0, 0}, {0, 0, 255}},
      {"cut out without a matte shows the whole frame", [](Uniforms& u) { u.cam_cutout = 1; }, {0, 0, 255},
       {255, 0, 0}},
      {"surroundings need a matte", [](Uniforms& u) { u.cam_bg_mode = 2, u.cam_bg_color = {0, 1, 0, 1}; },
       {0, 0, 255}, {255, 0, 0}},
      {"solid surroundings",
       [](Uniforms& u) { u.cam_has_matte = 1, u.cam_bg_mode = 2, u.cam_bg_color = {0, 1, 0, 1}; }, {0, 0, 255},
       {0, 255, 0}},
      {"cut out with a matte",
       [](Uniforms& u) { u.cam_has_matte = 1, u.cam_cutout = 1; }, {0, 0, 255}, {124, 124, 124}},
      {"half faded over grey", [](Uniforms& u) { u.cam_opacity = 0.5f; }, {-1, 89, 203}, {203, 89, -1}},
  };
  for (const Case& c : cases) {
    Uniforms u = base();
    c.set(u);
    auto px = draw(w, h, u, in);
    for (int k = 0; k < 3; ++k) {
      if (c.left[k] >= 0) {
        EXPECT_NEAR(channel(px, w, 24, 18, k), c.left[k], 4) << c.what << " left " << k;
      }
      if (c.right[k] >= 0) {
        EXPECT_NEAR(channel(px, w, 40, 18, k), c.right[k], 8) << c.what << " right " << k;
      }
    }
    // Outside the layer the background shows.
    EXPECT_NEAR(channel(px, w, 4, 18, 1), 124, 2) << c.what;
  }
  // The framed layer casts a shadow just below itself; a cut-out one does not.
  Uniforms u = base();
  u.cam_shadow = 1;
  auto shaded = draw(w, h, u, in);
  EXPECT_LT(channel(shaded, w, 32, 30, 1), 110);
  EXPECT_NEAR(channel(shaded, w, 4, 2, 1), 124, 2);
  u.cam_cutout = 1;
  EXPECT_NEAR(channel(draw(w, h, u, in), w, 32, 30, 1), 124, 2);
  // Grain moves with time.
  u = base();
  u.cam_grain = 1;
  auto a = draw(w, h, u, in);
  u.time = 0.37f;
  EXPECT_NE(draw(w, h, u, in), a);
  // The vignette darkens the layer towards its corners and leaves its
  // middle nearly as framed.
  u = base();
  auto plain = draw(w, h, u, in);
  u.cam_look = {1, 0, 0, 0};
  auto vignetted = draw(w, h, u, in);
  EXPECT_LT(channel(vignetted, w, 23, 9, 2), channel(plain, w, 23, 9, 2) - 30);
  EXPECT_NEAR(channel(vignetted, w, 26, 18, 2), channel(plain, w, 26, 18, 2), 4);
}


// ---- drawn devices ---------------------------------------------------------------

class DeviceTest : public CompositeTest {
 protected:
  static constexpr std::uint32_t w = 320, h = 180;
  // A white screen of `sw` × `sh` pixels at the centre, in a device.
  std::vector<std::uint8_t> device_frame(std::uint32_t kind, std::uint32_t variant, float turn, float sw, float sh,
                                         Visuals* out_v = nullptr) {
    if (!bg_.base.texture) bg_ = background(w, h, 0.2f, 0.2f, 0.2f);
    if (!screen_.base.texture) {
      std::vector<std::uint8_t> white(16 * 16 * 4, 255);
      EXPECT_TRUE(upload_screen_frame(dev(), mips_, screen_, BgraFrame{white, 16, 16, 64}));
    }
    Uniforms u = base_uniforms(w, h);
    u.bg_levels = float(bg_.levels);
    u.screen_now = {w / 2.f, h / 2.f, sw / 2, sh / 2};
    u.screen_prev = u.screen_now;
    u.screen_texels = {16, 16};
    u.screen_levels = float(screen_.levels);
    u.device_kind = kind;
    u.device_turn = turn;
    u.device_shape = {0.05f, 0.1f, 0.06f, 0};
    u.device_margins = {0.06f, 0.06f, 0.06f, 0.06f};
    Visuals v;
    v.device_color = {0.5f, 0.5f, 0.5f, 1};
    v.device_body = {0.06f, 0.06f, 0.06f, 0.06f};
    v.device_variant = variant;
    if (kind == 3) v.device_body.w = 0.05f, u.device_margins.w = 0.12f, u.device_margins.x = u.device_margins.z = 0.1f;
    if (out_v) *out_v = v;
    CompositeInputs in;
    in.background = bg_.base.view;
    in.screen = screen_.base.view;
    return draw(w, h, u, in, v);
  }
  gpu::MipTexture bg_, screen_;
};

TEST_F(DeviceTest, PhoneBodyAndIslandTurnWithTheDevice) {
  // Upright phone: screen 80 × 160, unit 80, body 4.8 pixels beyond it.
  auto px = device_frame(1, 0, 0, 80, 160);
  EXPECT_GT(channel(px, w, 160, 90, 1), 250);   // the screen
  EXPECT_LT(channel(px, w, 202, 90, 1), 40);    // black glass beside it
  EXPECT_NEAR(channel(px, w, 220, 90, 1), 124, 2);  // background past the body
  EXPECT_LT(channel(px, w, 160, 15, 1), 40);    // the island below the top edge
  EXPECT_GT(channel(px, w, 160, 30, 1), 250);
  // One quarter turn: the island now sits at the output's right.
  auto turned = device_frame(1, 0, 1, 160, 80);
  EXPECT_LT(channel(turned, w, 234, 90, 1), 40);
  EXPECT_GT(channel(turned, w, 160, 55, 1), 250);
  EXPECT_GT(channel(turned, w, 86, 90, 1), 250);
}

TEST_F(DeviceTest, FrontDetailsFollowKindAndVariant) {
  // A phone with a notch darkens the middle of the screen's top; a desktop
  // display with variant 1 has only the small front camera in its bezel.
  auto notch = device_frame(1, 1, 0, 80, 160);
  EXPECT_LT(channel(notch, w, 150, 14, 1), 40);
  auto display = device_frame(4, 1, 0, 200, 112);
  EXPECT_GT(channel(display, w, 160, 36, 1), 250);  // just inside the top edge
  EXPECT_LT(channel(display, w, 160, 32, 1), 40);   // the bezel
  // The display stands on a neck and foot of metal below its body.
  int below = channel(display, w, 160, 160, 1);
  EXPECT_GT(std::abs(below - 124), 10);
  // A laptop's base reaches below and beyond its lid.
  auto laptop = device_frame(3, 0, 0, 200, 112);
  EXPECT_GT(std::abs(channel(laptop, w, 160, 152, 1) - 124), 10);
  EXPECT_NEAR(channel(laptop, w, 160, 175, 1), 124, 2);
  if (const char* dir = std::getenv("PALVORO_GOLDEN_DIR")) {
    for (auto [name, frame] : {std::pair{"phone", notch}, {"display", display}, {"laptop", laptop}}) {
      CursorImage img;
      img.width = w;
      img.height = h;
      img.rgba.resize(frame.size());
      for (std::size_t i = 0; i < frame.size(); i += 4) {
        img.rgba[i] = frame[i + 2], img.rgba[i + 1] = frame[i + 1], img.rgba[i + 2] = frame[i], img.rgba[i + 3] = 255;
      }
      auto png = cursors::encode_png(img);
      ASSERT_TRUE(png);
      ASSERT_TRUE(fsutil::write_atomic(std::filesystem::path(dir) / (std::string("device-") + name + ".png"),
                                       std::string_view(reinterpret_cast<const char*>(png->data()), png->size())));
    }
  }
}


// ---- pointer looks and effects --------------------------------------------------

TEST_F(CompositeTest, PointerMasksArePaintedAndMorphFlashAndShadowApply) {
  const std::uint32_t w = 64, h = 36;
  auto bg = background(w, h, 1, 1, 1);
  // A mask sprite: left half fill coverage, right half rim coverage.
  std::vector<std::uint8_t> mask(8 * 8 * 4);
  for (std::uint32_t i = 0; i < 64; ++i) {
    bool left = i % 8 < 4;
    mask[i * 4] = left ? 255 : 0, mask[i * 4 + 1] = left ? 0 : 255, mask[i * 4 + 2] = 0, mask[i * 4 + 3] = 255;
  }
  auto sprite = small_texture(8, 8, gpu::TextureFormat::Rgba8Unorm, mask);
  std::vector<std::uint8_t> black(8 * 8 * 4, 0);
  for (std::size_t i = 3; i < black.size(); i += 4) black[i] = 255;
  auto prev = small_texture(8, 8, gpu::TextureFormat::Rgba8UnormSrgb, black);
  Uniforms u = base_uniforms(w, h);
  u.bg_levels = float(bg.levels);
  u.cursor_pos = {30, 14};
  u.cursor_pos_prev = u.cursor_pos;
  u.cursor_size = {8, 8};
  u.cursor_opacity = 1;
  u.cursor_samples = 1;
  CompositeInputs in;
  in.background = bg.base.view;
  in.cursor = sprite.view;
  in.cursor_prev = prev.view;
  CursorFx fx;
  fx.mask = 1;
  fx.fill = {0, 1, 0, 1};
  fx.rim = {0, 0, 1, 1};
  fx.click = {1, 0, 0, 1};
  fx.morph = 1;
  auto px = draw(w, h, u, in, {}, true, fx);
  // B, G, R: the fill half green, the rim half blue.
  EXPECT_NEAR(channel(px, w, 31, 18, 1), 255, 2);
  EXPECT_NEAR(channel(px, w, 31, 18, 0), 0, 2);
  EXPECT_NEAR(channel(px, w, 36, 18, 0), 255, 2);
  EXPECT_NEAR(channel(px, w, 36, 18, 1), 0, 2);
  // The click flash turns the whole pointer to the click colour.
  CursorFx flash = fx;
  flash.flash = 1;
  px = draw(w, h, u, in, {}, true, flash);
  EXPECT_NEAR(channel(px, w, 31, 18, 2), 255, 2);
  EXPECT_NEAR(channel(px, w, 31, 18, 1), 0, 2);
  // Halfway through a morph from a black shape: half of each.
  CursorFx morph = fx;
  morph.morph = 0.5f;
  morph.prev_rect = {8, 8, 0, 0};
  px = draw(w, h, u, in, {}, true, morph);
  EXPECT_NEAR(channel(px, w, 31, 18, 1), 188, 3);  // linear 0.5
  // A shadow falls straight down below the sprite; none without a shade.
  u.cursor_shadow_opacity = 1;
  u.cursor_shadow_offset = 4;
  px = draw(w, h, u, in, {}, true, fx);
  EXPECT_LT(channel(px, w, 31, 24, 1), 5);
  EXPECT_NEAR(channel(px, w, 31, 10, 1), 255, 2);
  u.cursor_shadow_opacity = 0;
  px = draw(w, h, u, in, {}, true, fx);
  EXPECT_NEAR(channel(px, w, 31, 24, 1), 255, 2);
}

TEST_F(CompositeTest, SpotlightLaserAndTrailEffects) {
  const std::uint32_t w = 64, h = 36;
  auto bg = background(w, h, 1, 1, 1);
  Uniforms u = base_uniforms(w, h);
  u.bg_levels = float(bg.levels);
  u.cursor_pos = {-100, -100};
  u.cursor_pos_prev = u.cursor_pos;
  u.cursor_size = {8, 8};
  u.cursor_opacity = 1;
  u.cursor_samples = 1;
  CompositeInputs in;
  in.background = bg.base.view;
  CursorFx spot;
  spot.effect = 3;
  spot.spot = {16, 18, 0, 0};
  spot.spot_radius = 6;
  spot.spot_feather = 2;
  spot.spot_dim = 0.5f;
  auto px = draw(w, h, u, in, {}, true, spot);
  EXPECT_NEAR(channel(px, w, 16, 18, 1), 255, 2);
  EXPECT_NEAR(channel(px, w, 50, 18, 1), 188, 3);  // halved
  u.screen_opacity = 0.5f;  // a fading window dims less
  EXPECT_NEAR(channel(draw(w, h, u, in, {}, true, spot), w, 50, 18, 1), 225, 3);
  u.screen_opacity = 1;
  u.layer_mode = 1;  // not at all in layer mode
  {
    CursorFx none;
    none.effect = 0;
    auto plain = draw(w, h, u, in, {}, true, none);
    auto lit = draw(w, h, u, in, {}, true, spot);
    EXPECT_EQ(channel(lit, w, 50, 18, 1), channel(plain, w, 50, 18, 1));
    EXPECT_EQ(channel(lit, w, 50, 18, 3), channel(plain, w, 50, 18, 3));
  }
  u.layer_mode = 0;
  // The laser's glow in the accent colour round its spot.
  CursorFx laser;
  laser.effect = 5;
  laser.accent = {1, 0, 0, 1};
  laser.spot = {32, 18, 4, 0};
  px = draw(w, h, u, in, {}, true, laser);
  EXPECT_LT(channel(px, w, 32, 18, 1), 230);
  EXPECT_NEAR(channel(px, w, 32, 18, 2), 255, 2);
  EXPECT_NEAR(channel(px, w, 50, 18, 1), 255, 2);
  // A comet trail needs two points at least.
  CursorFx comet;
  comet.effect = 2;
  comet.accent = {1, 0, 0, 1};
  comet.trail_width = 4;
  comet.trail_box = {0, 0, float(w), float(h)};
  comet.trail[0] = {10, 18, 1, 0};
  comet.trail[1] = {40, 18, 1, 0};
  comet.trail_count = 1;
  EXPECT_NEAR(channel(draw(w, h, u, in, {}, true, comet), w, 25, 18, 1), 255, 2);
  comet.trail_count = 2;
  px = draw(w, h, u, in, {}, true, comet);
  EXPECT_LT(channel(px, w, 25, 18, 1), 150);
  EXPECT_NEAR(channel(px, w, 25, 28, 1), 255, 2);
}

// The default look over a test picture at 640 × 360; written as a PNG to
// PALVORO_GOLDEN_DIR when that is set, to look at.
TEST_F(CompositeTest, GoldenFrame) {
  const std::uint32_t w = 640, h = 360;
  auto bg = wallpaper(w, h);
  const std::uint32_t sw = 480, sh = 270;
  auto pic = test_picture(sw, sh);
  gpu::MipTexture screen;
  ASSERT_TRUE(upload_screen_frame(dev(), mips_, screen, BgraFrame{pic, sw, sh, sw * 4}));
  Uniforms u = base_uniforms(w, h);
  u.bg_levels = float(bg.levels);
  u.screen_now = {w / 2.f, h / 2.f, 256, 144};
  u.screen_prev = u.screen_now;
  u.screen_texels = {float(sw), float(sh)};
  u.screen_levels = float(screen.levels);
  u.radius = 12 * u.ref_px * 1.8f * 3;
  u.corner_exponent = 2 + 3 * 1.0f;
  u.downscale = 1;
  u.shadow_intensity = 0.6f;
  u.shadow_blur = 40 * u.ref_px * 1.6f * 3;
  u.shadow_offset = {0, 12 * u.ref_px * 3};
  CompositeInputs in;
  in.background = bg.base.view;
  in.screen = screen.base.view;
  Visuals v;
  v.quality = 0.5f;
  in.screen_stamp = 1;
  auto first = draw(w, h, u, in, v);
  // The frames after it read the background and the shadow from the
  // backdrop layer and copy the screen's interior from the kept screen
  // picture: the same picture.
  draw(w, h, u, in, v);
  auto px = draw(w, h, u, in, v);
  EXPECT_TRUE(pass_.used_backdrop());
  EXPECT_TRUE(pass_.used_screen_picture());
  int worst = 0;
  for (std::size_t i = 0; i < px.size(); ++i) worst = std::max(worst, std::abs(int(px[i]) - int(first[i])));
  EXPECT_LE(worst, 1);
  // Screen centre shows the picture, the corners the wallpaper, the band
  // just below the screen the shadow.
  EXPECT_NEAR(channel(px, w, 170, 78, 1), 245, 3);
  EXPECT_LT(channel(px, w, 320, 330, 2), channel(px, w, 320, 359, 2) + 1);
  write_golden("composite-golden.png", px, w, h);
}

}  // namespace
}  // namespace palvoro::compositor

namespace palvoro::compositor {
namespace {

// ---- work kept between frames, and motion-blur samples -----------------------

// The screen's interior is drawn into the screen picture on the second
// frame that shows the same recorded frame in the same place, and copied
// from there while only the pointer or the captions move; a new recorded
// frame, a dropped encoder or an unknown stamp never shows a stale picture.
TEST_F(CompositeTest, ScreenPictureHoldsWhileTheRecordedFrameAndItsPlaceHold) {
  const std::uint32_t w = 320, h = 180;
  auto bg = wallpaper(w, h);
  const std::uint32_t sw = 400, sh = 224;
  auto pic = test_picture(sw, sh);
  auto other = pic;
  for (std::size_t i = 0; i < other.size(); i += 4) other[i + 1] = std::uint8_t(255 - other[i + 1]);
  auto caption = gpu::create_texture(dev(), "caption", 40, 10, gpu::TextureFormat::Rgba8UnormSrgb,
                                     gpu::texture_usage::kCopyDst | gpu::texture_usage::kTextureBinding);
  auto sprite = gpu::create_texture(dev(), "cursor", 8, 8, gpu::TextureFormat::Rgba8UnormSrgb,
                                    gpu::texture_usage::kCopyDst | gpu::texture_usage::kTextureBinding);
  ASSERT_TRUE(caption && sprite);
  std::vector<std::uint8_t> texels(40 * 10 * 4);
  for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = std::uint8_t(i * 37 % 251);
  gpu::TextureCopy dst;
  dst.texture = caption->texture;
  ASSERT_TRUE(dev().queue().write_texture(dst, texels, 160, 40, 10));
  dst.texture = sprite->texture;
  ASSERT_TRUE(dev().queue().write_texture(dst, {texels.data(), 8 * 8 * 4}, 32, 8, 8));

  Uniforms base = base_uniforms(w, h);
  base.bg_levels = float(bg.levels);
  base.screen_now = base.screen_prev = {w / 2.f, h / 2.f, w * 0.42f, h * 0.42f};
  base.screen_texels = {float(sw), float(sh)};
  base.screen_opacity = 1;
  base.radius = 7;
  base.corner_exponent = 5;
  base.shadow_intensity = 0.5f;
  base.shadow_blur = 12;
  base.shadow_offset = {0, 4};
  base.caption_opacity = 0.9f;
  base.caption_rect = {80, 120, 120, 30};
  struct Case {
    const char* name;
    void (*change)(Uniforms&);
  };
  const Case cases[] = {
      {"windowed filter in two passes", [](Uniforms& u) { u.downscale = 1; }},
      {"windowed filter, magnified",
       [](Uniforms& u) {
         u.downscale = 1;
         u.screen_now = u.screen_prev = {150, 80, 260, 150};
       }},
      {"trilinear", [](Uniforms&) {}},
  };
  auto worst = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int d = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    return d;
  };
  Visuals v;
  v.quality = 0.5f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fresh = CompositePass::create(dev());
    ASSERT_TRUE(fresh);
    pass_ = std::move(*fresh);
    gpu::MipTexture screen;
    ASSERT_TRUE(upload_screen_frame(dev(), mips_, screen, BgraFrame{pic, sw, sh, sw * 4}));
    Uniforms u = base;
    u.screen_levels = float(screen.levels);
    c.change(u);
    // The frame that copies the kept picture has the pointer over the
    // screen too: the layers go over the picture kept, and the frame is the
    // same as one drawn from the recording.
    Uniforms moved = u;
    moved.caption_rect.x += 37;
    moved.caption_rect.y -= 9;
    moved.cursor_opacity = 1, moved.cursor_pos = moved.cursor_pos_prev = {140, 80}, moved.cursor_samples = 1;
    moved.cursor_size = {16, 16}, moved.cursor_hotspot = {3, 2};
    CompositeInputs in;
    in.background = bg.base.view;
    in.screen = screen.base.view;
    in.caption = caption->view;
    in.cursor = sprite->view;
    // The reference: nothing of the screen kept.
    auto still_ref = draw(w, h, u, in, v);
    auto moved_ref = draw(w, h, moved, in, v);
    EXPECT_FALSE(pass_.used_screen_picture());

    in.screen_stamp = 7;
    draw(w, h, u, in, v);
    EXPECT_FALSE(pass_.used_screen_picture());
    auto second = draw(w, h, u, in, v);
    EXPECT_TRUE(pass_.used_screen_picture());
    auto third = draw(w, h, moved, in, v);
    EXPECT_TRUE(pass_.used_screen_picture());
    EXPECT_EQ(pass_.screen_picture_draws(), 1u);
    EXPECT_LE(worst(second, still_ref), 1);
    EXPECT_LE(worst(third, moved_ref), 1);

    // A new recorded frame in the same texture.
    ASSERT_TRUE(upload_screen_frame(dev(), mips_, screen, BgraFrame{other, sw, sh, sw * 4}));
    in.screen_stamp = 0;
    auto other_ref = draw(w, h, moved, in, v);
    EXPECT_GT(worst(other_ref, moved_ref), 100);
    in.screen_stamp = 8;
    for (int i = 0; i < 3; ++i) EXPECT_LE(worst(draw(w, h, moved, in, v), other_ref), 1) << "frame " << i;
    EXPECT_EQ(pass_.screen_picture_draws(), 2u);

    // The picture recorded into an encoder that was dropped was never drawn.
    in.screen_stamp = 9;
    auto out = gpu::create_target_texture(dev(), "dropped", w, h, gpu::TextureFormat::Bgra8UnormSrgb);
    ASSERT_TRUE(out);
    {
      auto enc = dev().create_command_encoder("dropped");
      ASSERT_TRUE(pass_.draw(enc, out->view, moved, v, {}, in));
    }
    EXPECT_TRUE(pass_.used_screen_picture());
    EXPECT_EQ(pass_.screen_picture_draws(), 3u);
    pass_.forget_unsubmitted();
    auto again = draw(w, h, moved, in, v);
    EXPECT_EQ(pass_.screen_picture_draws(), 4u);
    EXPECT_LE(worst(again, other_ref), 1);

    // A moving screen never draws the picture; one that stops does so on its
    // second frame in place.
    Uniforms going = moved;
    for (int i = 0; i < 3; ++i) {
      going.screen_now.x += 1;
      going.screen_prev = going.screen_now;
      draw(w, h, going, in, v);
      EXPECT_FALSE(pass_.used_screen_picture());
    }
    draw(w, h, going, in, v);
    EXPECT_TRUE(pass_.used_screen_picture());
    EXPECT_EQ(pass_.screen_picture_draws(), 5u);
    // Back and forth between that place and another: only the kept one is
    // copied, the other is never drawn into the picture.
    Uniforms away = going;
    away.screen_now.x -= 5;
    away.screen_prev = away.screen_now;
    for (int i = 0; i < 3; ++i) {
      draw(w, h, away, in, v);
      EXPECT_FALSE(pass_.used_screen_picture()) << "frame " << i;
      draw(w, h, going, in, v);
      EXPECT_TRUE(pass_.used_screen_picture()) << "frame " << i;
    }
    EXPECT_EQ(pass_.screen_picture_draws(), 5u);
  }
}

// A blurred background whose place moves with the screen (a zoomed-in
// view panning) is kept in its own texels from the second frame that
// shares its look and scale, and the frames that read it match those that
// blur it afresh within a step, on the hardest background there is; a
// change of blur or scale, a background drawn again or a dropped encoder
// makes it again, and a background blurred too little to read with one
// tap is never kept.
TEST_F(CompositeTest, KeptBackgroundServesWhileOnlyItsPlaceMoves) {
  const std::uint32_t w = 192, h = 108;
  auto bg = wallpaper(w, h, 6);
  auto pic = test_picture(64, 36);
  gpu::MipTexture screen;
  ASSERT_TRUE(upload_screen_frame(dev(), mips_, screen, BgraFrame{pic, 64, 36, 64 * 4}));
  Uniforms u = shadowed_screen(w, h, bg, screen);
  u.bg_grain = 0.3f;
  u.bg_scale = 1.125f;
  // Just enough blur to be kept: the levels read are the fourth and the
  // fifth.
  u.bg_blur = 8 / 0.75f * u.bg_scale + 0.01f;
  CompositeInputs in;
  in.background = bg.base.view;
  in.screen = screen.base.view;
  auto made = CompositePass::create(dev());
  ASSERT_TRUE(made);
  CompositePass reference = std::move(*made);
  reference.keep_background(false);
  auto drawn_afresh = [&](const Uniforms& at) {
    std::swap(pass_, reference);
    auto px = draw(w, h, at, in);
    std::swap(pass_, reference);
    return px;
  };
  // The screen pans by fractions of a pixel, the background with it.
  auto at = [&](int frame) {
    Uniforms f = u;
    const float x = 70 + 3.37f * float(frame), y = 50 + 1.21f * float(frame);
    f.screen_now = f.screen_prev = {x, y, 50, 28};
    f.bg_offset = {0.125f * (x - 96) - 10, 0.125f * (y - 54) - 6};
    return f;
  };
  int worst = 0;
  for (int frame = 0; frame < 6; ++frame) {
    const auto px = draw(w, h, at(frame), in);
    EXPECT_EQ(pass_.used_kept_background(), frame >= 1) << "frame " << frame;
    EXPECT_FALSE(pass_.used_backdrop());
    worst = std::max(worst, look_gap(px, drawn_afresh(at(frame))).worst);
  }
  EXPECT_LE(worst, 1);
  EXPECT_EQ(pass_.kept_background_draws(), 1u);
  EXPECT_EQ(reference.kept_background_draws(), 0u);

  struct Change {
    const char* name;
    float blur, scale;
    bool redrawn, dropped;
  };
  for (const Change& c : {Change{"more blur", u.bg_blur * 1.5f, u.bg_scale, false, false},
                          Change{"another scale", u.bg_blur * 1.5f, 1.2f, false, false},
                          Change{"background drawn again", u.bg_blur * 1.5f, 1.2f, true, false},
                          Change{"made into dropped encoders", u.bg_blur * 2, 1.2f, false, true}}) {
    SCOPED_TRACE(c.name);
    u.bg_blur = c.blur, u.bg_scale = c.scale;
    if (c.redrawn) pass_.background_changed();
    if (c.dropped) {
      auto out = gpu::create_target_texture(dev(), "dropped", w, h, gpu::TextureFormat::Bgra8UnormSrgb);
      ASSERT_TRUE(out);
      for (int frame = 0; frame < 2; ++frame) {
        auto enc = dev().create_command_encoder("dropped");
        ASSERT_TRUE(pass_.draw(enc, out->view, at(frame), {}, {}, in));
      }
      ASSERT_TRUE(pass_.used_kept_background());
      pass_.forget_unsubmitted();
    }
    const std::uint64_t draws = pass_.kept_background_draws();
    (void)draw(w, h, at(0), in);
    const auto px = draw(w, h, at(1), in);
    EXPECT_TRUE(pass_.used_kept_background());
    EXPECT_EQ(pass_.kept_background_draws(), draws + 1);
    EXPECT_LE(look_gap(px, drawn_afresh(at(1))).worst, 1);
  }
  // Blurred less, the background is worked out by every pixel.
  u.bg_blur = 7 / 0.75f * u.bg_scale;
  for (int frame = 0; frame < 3; ++frame) {
    (void)draw(w, h, at(frame), in);
    EXPECT_FALSE(pass_.used_kept_background());
  }
}

// The background with the screen's shadow is drawn into the backdrop layer
// on the second frame that shares them and read by the frames after it; a
// moving screen never makes one, a background drawn again replaces it.
// The backdrop layer is drawn only around the part the screen covers at
// both ends of the shutter; frames read through it match frames that draw
// their backdrop themselves wherever the screen stands.
TEST_F(CompositeTest, BackdropLayerDrawnAroundTheCoveredScreenMatchesTheFrameDrawnWhole) {
  const std::uint32_t w = 160, h = 90;
  auto bg = wallpaper(w, h);
  auto pic = test_picture(64, 36);
  gpu::MipTexture screen;
  ASSERT_TRUE(upload_screen_frame(dev(), mips_, screen, BgraFrame{pic, 64, 36, 64 * 4}));
  struct Case {
    const char* name;
    Vec4 now, prev;
    float radius, zoom;
  };
  const Case cases[] = {
      {"still, small corners", {80, 45, 50, 28}, {80, 45, 50, 28}, 6, 1},
      {"across the shutter", {83.5f, 44, 50, 28}, {76.25f, 47.5f, 50, 28}, 6, 1},
      {"round corners, zoomed", {80, 45, 60, 34}, {80, 45, 60, 34}, 14, 1.5f},
      {"partly beyond the frame", {140, 20, 50, 28}, {137, 22, 50, 28}, 6, 1},
      {"larger than the frame", {80, 45, 120, 68}, {79, 45, 120, 68}, 6, 2},
  };
  test::for_each_case(cases, [&](const Case& c) {
    Uniforms u = shadowed_screen(w, h, bg, screen);
    u.screen_now = c.now;
    u.screen_prev = c.prev;
    u.radius = c.radius;
    u.zoom_now = u.zoom_prev = c.zoom;
    CompositeInputs in;
    in.background = bg.base.view;
    in.screen = screen.base.view;
    pass_.background_changed();
    auto whole = draw(w, h, u, in);
    ASSERT_FALSE(pass_.used_backdrop());
    auto through = draw(w, h, u, in);
    ASSERT_TRUE(pass_.used_backdrop());
    int worst = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) worst = std::max(worst, std::abs(int(whole[i]) - int(through[i])));
    EXPECT_LE(worst, 1);
  });
}

TEST_F(CompositeTest, BackdropLayerHoldsWhileNothingBehindTheScreenMoves) {
  const std::uint32_t w = 160, h = 90;
  auto bg = wallpaper(w, h);
  auto pic = test_picture(64, 36);
  gpu::MipTexture screen;
  ASSERT_TRUE(upload_screen_frame(dev(), mips_, screen, BgraFrame{pic, 64, 36, 64 * 4}));
  Uniforms u = shadowed_screen(w, h, bg, screen);
  u.screen_now = u.screen_prev = {80, 45, 50, 28};
  u.bg_grain = 0.4f;
  CompositeInputs in;
  in.background = bg.base.view;
  in.screen = screen.base.view;

  auto first = draw(w, h, u, in);
  EXPECT_FALSE(pass_.used_backdrop());
  auto second = draw(w, h, u, in);
  EXPECT_TRUE(pass_.used_backdrop());
  auto third = draw(w, h, u, in);
  EXPECT_TRUE(pass_.used_backdrop());
  EXPECT_EQ(pass_.backdrop_draws(), 1u);
  for (const auto* px : {&second, &third}) {
    int worst = 0;
    for (std::size_t i = 0; i < first.size(); ++i) worst = std::max(worst, std::abs(int(first[i]) - int((*px)[i])));
    EXPECT_LE(worst, 1);
  }

  // Moving: every frame differs from the one before.
  Uniforms moved = u;
  for (int i = 0; i < 4; ++i) {
    moved.screen_now.x += 1;
    moved.screen_prev = moved.screen_now;
    draw(w, h, moved, in);
    EXPECT_FALSE(pass_.used_backdrop());
  }
  EXPECT_EQ(pass_.backdrop_draws(), 1u);

  // Back where it was: the layer is still there, also while the frames go
  // back and forth between there and elsewhere (no layer for the other
  // place: its frames never come twice in a row). The background redrawn
  // in place: the layer is made again.
  for (int i = 0; i < 3; ++i) {
    draw(w, h, u, in);
    EXPECT_TRUE(pass_.used_backdrop()) << "frame " << i;
    draw(w, h, moved, in);
    EXPECT_FALSE(pass_.used_backdrop()) << "frame " << i;
  }
  EXPECT_EQ(pass_.backdrop_draws(), 1u);
  draw(w, h, u, in);
  EXPECT_TRUE(pass_.used_backdrop());
  pass_.background_changed();
  draw(w, h, u, in);
  EXPECT_FALSE(pass_.used_backdrop());
  draw(w, h, u, in);
  EXPECT_TRUE(pass_.used_backdrop());
  EXPECT_EQ(pass_.backdrop_draws(), 2u);
  // A fresh pass whose frames were recorded into encoders that were then
  // dropped: the layer it recorded was never drawn, so it is made again.
  {
    auto fresh = CompositePass::create(dev());
    ASSERT_TRUE(fresh);
    std::swap(pass_, *fresh);
    auto out = gpu::create_target_texture(dev(), "dropped", w, h, gpu::TextureFormat::Bgra8UnormSrgb);
    ASSERT_TRUE(out);
    for (int i = 0; i < 2; ++i) {
      auto enc = dev().create_command_encoder("dropped");
      ASSERT_TRUE(pass_.draw(enc, out->view, u, {}, {}, in));
    }
    EXPECT_EQ(pass_.backdrop_draws(), 1u);
    pass_.forget_unsubmitted();
    auto again = draw(w, h, u, in);
    EXPECT_TRUE(pass_.used_backdrop());
    EXPECT_EQ(pass_.backdrop_draws(), 2u);
    int off = 0;
    for (std::size_t i = 0; i < first.size(); ++i) off = std::max(off, std::abs(int(first[i]) - int(again[i])));
    EXPECT_LE(off, 1);
    std::swap(pass_, *fresh);
  }
  // The shadow is in it: just below the screen the frame is darker than
  // the same frame without a shadow.
  Uniforms bare = u;
  bare.shadow_intensity = 0;
  auto unshaded = draw(w, h, bare, in);
  EXPECT_GT(channel(unshaded, w, 80, 76, 1), channel(third, w, 80, 76, 1) + 10);
}

// Samples follow the motion at each pixel: where the two ends of the
// shutter coincide the picture is the one-sample picture, without noise;
// at the centre of a zoom likewise, while its edges smear.
TEST_F(CompositeTest, MotionSamplesWhereTheScreenMoves) {
  const std::uint32_t w = 160, h = 90;
  auto bg = background(w, h, 0, 0, 0);
  auto pic = test_picture(64, 36);
  gpu::MipTexture screen;
  ASSERT_TRUE(upload_screen_frame(dev(), mips_, screen, BgraFrame{pic, 64, 36, 64 * 4}));
  Uniforms u = base_uniforms(w, h);
  u.bg_levels = float(bg.levels);
  u.screen_now = u.screen_prev = {80, 45, 64, 36};
  u.screen_texels = {64, 36};
  u.screen_levels = float(screen.levels);
  u.screen_opacity = 1;
  CompositeInputs in;
  in.background = bg.base.view;
  in.screen = screen.base.view;
  u.screen_samples = 1;
  auto still = draw(w, h, u, in);
  u.screen_samples = 16;
  auto same_ends = draw(w, h, u, in);
  int worst = 0;
  for (std::size_t i = 0; i < still.size(); ++i) worst = std::max(worst, std::abs(int(still[i]) - int(same_ends[i])));
  EXPECT_LE(worst, 1);

  // A zoom about the frame's centre, 10 % larger at the far end: one sample
  // halfway along the shutter where nothing moves, a smear at the colour
  // chart on the right.
  u.screen_prev = {80, 45, 70.4f, 39.6f};
  auto zoom = draw(w, h, u, in);
  Uniforms mid = u;
  mid.screen_samples = 1;
  mid.screen_now = mid.screen_prev = {80, 45, 67.2f, 37.8f};
  auto halfway = draw(w, h, mid, in);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(channel(zoom, w, 80, 45, c), channel(halfway, w, 80, 45, c), 1);
  int changed = 0;
  for (std::uint32_t x = 128; x < 144; ++x) {
    changed += std::abs(channel(zoom, w, x, 40, 1) - channel(halfway, w, x, 40, 1)) > 4;
  }
  EXPECT_GT(changed, 3);
}

// The held picture of a join drawn in layer mode: the window alone,
// premultiplied, on transparent black, no background and no dither.
TEST_F(CompositeTest, LayerModeDrawsTheWindowAlone) {
  const std::uint32_t w = 64, h = 36;
  auto bg = background(w, h, 1, 1, 1);
  std::vector<std::uint8_t> grey(16 * 16 * 4, 128);
  gpu::MipTexture screen;
  ASSERT_TRUE(upload_screen_frame(dev(), mips_, screen, BgraFrame{grey, 16, 16, 64}));
  Uniforms u = base_uniforms(w, h);
  u.bg_levels = float(bg.levels);
  u.screen_now = u.screen_prev = {32, 18, 12.5f, 8};
  u.screen_texels = {16, 16};
  u.screen_levels = float(screen.levels);
  u.screen_opacity = 1;
  u.layer_mode = 1;
  CompositeInputs in;
  in.background = bg.base.view;
  in.screen = screen.base.view;
  auto px = draw(w, h, u, in, {}, true);
  EXPECT_EQ(channel(px, w, 32, 18, 1), 128);
  EXPECT_EQ(channel(px, w, 32, 18, 3), 255);
  EXPECT_EQ(channel(px, w, 2, 2, 1), 0);
  EXPECT_EQ(channel(px, w, 2, 2, 3), 0);
  // Half covered at the screen's edge (x = 19.5): premultiplied grey, linear
  // 0.216 × 0.5 stored as sRGB.
  EXPECT_NEAR(channel(px, w, 19, 18, 3), 128, 3);
  EXPECT_NEAR(channel(px, w, 19, 18, 1), 92, 3);
}

// Under the incoming clip (mode 1) the held picture lies over the
// background; mixed (mode 2) it blends with the whole frame by its share.
TEST_F(CompositeTest, HeldPictureUnderOrMixedWithTheFrame) {
  const std::uint32_t w = 64, h = 36;
  auto bg = background(w, h, 0, 0, 1);  // blue
  gpu::MipTexture screen = white_screen();
  ASSERT_TRUE(screen.base.texture);
  // The held picture: opaque red on the left half, transparent on the right.
  std::vector<std::uint8_t> held(std::size_t(w) * h * 4, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w / 2; ++x) {
      std::uint8_t* p = &held[(std::size_t(y) * w + x) * 4];
      p[0] = 255, p[3] = 255;
    }
  }
  auto held_tex = small_texture(w, h, gpu::TextureFormat::Rgba8UnormSrgb, held);
  Uniforms u = base_uniforms(w, h);
  u.bg_levels = float(bg.levels);
  u.screen_now = u.screen_prev = {48, 18, 8, 8};  // white, on the right
  u.screen_texels = {16, 16};
  u.screen_levels = float(screen.levels);
  u.screen_opacity = 1;
  u.held_center = {32, 18};
  u.held_scale = u.held_scale_prev = 1;
  u.held_samples = 1;
  CompositeInputs in;
  in.background = bg.base.view;
  in.screen = screen.base.view;
  in.held = held_tex.view;

  u.held_mode = 1;
  u.held_opacity = 1;
  auto under = draw(w, h, u, in);
  EXPECT_NEAR(channel(under, w, 10, 18, 2), 255, 2);  // red over the background
  EXPECT_NEAR(channel(under, w, 10, 18, 0), 0, 2);
  EXPECT_NEAR(channel(under, w, 48, 18, 1), 255, 2);  // the incoming window over all
  EXPECT_NEAR(channel(under, w, 60, 4, 0), 255, 2);   // the background where neither is

  // Moved by its offset: 40 px right, the red now reaches x = 72 > w.
  u.held_offset = u.held_offset_prev = {40, 0};
  auto moved = draw(w, h, u, in);
  EXPECT_NEAR(channel(moved, w, 10, 18, 0), 255, 2);  // blue again
  EXPECT_NEAR(channel(moved, w, 45, 4, 2), 255, 2);   // red

  u.held_offset = u.held_offset_prev = {0, 0};
  u.held_mode = 2;
  u.held_opacity = 0.5f;
  auto mixed = draw(w, h, u, in);
  write_golden("composite-held-mixed.png", mixed, w, h);
  // Left: half background, half red. Over the window: half white, half the
  // background (the held picture is transparent there).
  EXPECT_NEAR(channel(mixed, w, 10, 18, 2), 188, 3);
  EXPECT_NEAR(channel(mixed, w, 10, 18, 0), 188, 3);
  EXPECT_NEAR(channel(mixed, w, 48, 18, 1), 188, 3);
  EXPECT_NEAR(channel(mixed, w, 48, 18, 0), 255, 2);
}

// A screen turned a quarter turn stands upright about its centre.
TEST_F(CompositeTest, TurnedScreenTurnsAboutItsCentre) {
  const std::uint32_t w = 64, h = 36;
  auto bg = background(w, h, 0, 0, 0);
  gpu::MipTexture screen = white_screen();
  ASSERT_TRUE(screen.base.texture);
  Uniforms u = base_uniforms(w, h);
  u.bg_levels = float(bg.levels);
  u.screen_now = u.screen_prev = {32, 18, 12, 4};  // 24 × 8, wide
  u.screen_texels = {16, 16};
  u.screen_levels = float(screen.levels);
  u.screen_opacity = 1;
  CompositeInputs in;
  in.background = bg.base.view;
  in.screen = screen.base.view;
  auto flat = draw(w, h, u, in);
  EXPECT_NEAR(channel(flat, w, 42, 18, 1), 255, 2);
  EXPECT_NEAR(channel(flat, w, 32, 9, 1), 0, 2);
  u.screen_angle = u.screen_angle_prev = 1.5707964f;
  auto upright = draw(w, h, u, in);
  EXPECT_NEAR(channel(upright, w, 42, 18, 1), 0, 2);
  EXPECT_NEAR(channel(upright, w, 32, 9, 1), 255, 2);
}

// Ripple clicks push the content away from the click along the wave and
// leave the click point and the far screen alone; a finished click does
// nothing.
TEST_F(CompositeTest, RippleBendsTheScreenAroundTheClick) {
  const std::uint32_t w = 160, h = 90;
  auto bg = background(w, h, 0, 0, 0);
  auto pic = test_picture(160, 90);
  gpu::MipTexture screen;
  ASSERT_TRUE(upload_screen_frame(dev(), mips_, screen, BgraFrame{pic, 160, 90, 160 * 4}));
  Uniforms u = base_uniforms(w, h);
  u.bg_levels = float(bg.levels);
  u.screen_now = u.screen_prev = {80, 45, 80, 45};
  u.screen_texels = {160, 90};
  u.screen_levels = float(screen.levels);
  u.screen_opacity = 1;
  CompositeInputs in;
  in.background = bg.base.view;
  in.screen = screen.base.view;
  Visuals v;
  v.ripple_amp = 1;
  v.ripple_size = 0.15f;
  auto plain = draw(w, h, u, in, v);
  u.click_style = 1;
  u.click_count = 1;
  u.clicks[0] = {80, 45, 0.3f, 1};
  auto rippled = draw(w, h, u, in, v);
  write_golden("composite-ripple.png", rippled, w, h);
  auto diff_at = [&](const std::vector<std::uint8_t>& a, std::uint32_t x0, std::uint32_t x1, std::uint32_t y) {
    int d = 0;
    for (std::uint32_t x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(channel(a, w, x, y, c) - channel(plain, w, x, y, c)));
    return d;
  };
  // radius = 6 + 190 × ease(0.3) ≈ 130 units × 0.15 ≈ 19.6 px; width ≈ 9.6 px.
  EXPECT_GT(diff_at(rippled, 95, 110, 45), 8);
  EXPECT_LE(diff_at(rippled, 79, 82, 45), 2);   // calm at the click point
  EXPECT_LE(diff_at(rippled, 140, 158, 45), 2);  // beyond the wave
  u.clicks[0].z = 1;
  EXPECT_LE(diff_at(draw(w, h, u, in, v), 0, w, 45), 2);
}

}  // namespace
}  // namespace palvoro::compositor
