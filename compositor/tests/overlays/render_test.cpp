#include "compositor/tests/device_fixture.h"
#include "compositor/src/gpu/content_layers.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "gpu/src/readback.h"

namespace palvoro::overlays {
namespace {

MaskFrameItem item(MaskKind kind, double amount, std::array<double, 4> rect = {0.25, 0.25, 0.5, 0.5}) {
  MaskFrameItem m;
  m.kind = kind;
  m.amount = amount;
  m.rect = rect;
  m.opacity = 1;
  m.dim = 0.5;
  return m;
}

TEST(ContentPlan, LevelsAndBlurFollowTheLargestRadius) {
  struct Case {
    const char* name;
    std::vector<MaskFrameItem> items;
    std::uint32_t w, h;
    bool pyramid;
    std::uint32_t levels, blur_level, fill;
  };
  // Blur radius V = 0.5 × amount × s content px; s = 1 here.
  const Case cases[] = {
      {"radius 7.9 reads level 0", {item(MaskKind::Blur, 15.8)}, 1920, 1080, true, 10, 0, 1},
      {"radius 8 reads level 1", {item(MaskKind::Blur, 16)}, 1920, 1080, true, 10, 1, 2},
      {"radius 15.9 still level 1", {item(MaskKind::Blur, 31.8)}, 1920, 1080, true, 10, 1, 2},
      {"huge radius stops at the last level", {item(MaskKind::Blur, 1e6)}, 64, 64, true, 6, 5, 6},
      {"4K: 1920 × 1080 with 10 levels", {item(MaskKind::Blur, 4)}, 3840, 2160, true, 10, 0, 1},
      {"1 px wide", {item(MaskKind::Blur, 40)}, 1, 50, true, 5, 2, 3},
      {"pixel cell 16 fills up to level 3", {item(MaskKind::Pixelate, 16)}, 640, 480, true, 9, 0, 4},
      {"redact and highlight need no pyramid",
       {item(MaskKind::Redact, 50), item(MaskKind::Highlight, 50)}, 640, 480, false, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ContentPlan p = plan_content(c.items, 1.0, c.w, c.h);
    EXPECT_EQ(p.pyramid, c.pyramid);
    if (!c.pyramid) continue;
    EXPECT_EQ(p.pyramid_levels, c.levels);
    EXPECT_EQ(p.blur_level, c.blur_level);
    EXPECT_EQ(p.levels_to_fill, c.fill);
    EXPECT_LE(p.blur_h.radius, 32.0f);
    EXPECT_GE(p.blur_width, 1u);
    EXPECT_GE(p.blur_height, 1u);
  }
  const ContentPlan k = plan_content({{item(MaskKind::Blur, 4)}}, 1.0, 3840, 2160);
  EXPECT_EQ(k.pyramid_width, 1920u);
  EXPECT_EQ(k.pyramid_height, 1080u);
  // The tap radius is capped however wide the blur is at its level.
  const ContentPlan wide = plan_content({{item(MaskKind::Blur, 1e6)}}, 1.0, 64, 64);
  EXPECT_EQ(wide.blur_h.radius, 32.0f);
  EXPECT_EQ(wide.blur_v.step[0], 0.0f);
  EXPECT_FLOAT_EQ(wide.blur_v.step[1], 1.0f);  // level 5 of a 32-px pyramid is 1 px tall
}

TEST(ContentPlan, ExtraMasksFillOnlyTheRemainingPlaces) {
  std::vector<MaskFrameItem> masks(130, item(MaskKind::Blur, 10));
  const std::vector<MaskFrameItem> extra(3, item(MaskKind::Blur, 22));
  EXPECT_EQ(combine_masks(masks, extra).size(), 128u);
  std::vector<MaskFrameItem> few(126, item(MaskKind::Redact, 0));
  const auto out = combine_masks(few, extra);
  ASSERT_EQ(out.size(), 128u);
  EXPECT_EQ(out.back().amount, 22);
}

// ---- on the device ------------------------------------------------------------

class ContentLayersTest : public test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (!ready()) return;
    auto r = OverlayRenderer::create(*device_);
    ASSERT_TRUE(r) << r.error().to_string();
    renderer_ = std::move(*r);
    auto m = compositor::MipGenerator::create(*device_);
    ASSERT_TRUE(m);
    mips_ = std::move(*m);
  }

  // A 32 × 32 screen of 4-px black and white checks.
  gpu::MipTexture checker_screen(std::uint32_t n = 32) {
    std::vector<std::uint8_t> px(std::size_t(n) * n * 4);
    for (std::uint32_t y = 0; y < n; ++y) {
      for (std::uint32_t x = 0; x < n; ++x) {
        const std::uint8_t v = ((x / 4 + y / 4) % 2) ? 255 : 0;
        std::uint8_t* p = &px[(std::size_t(y) * n + x) * 4];
        p[0] = p[1] = p[2] = v;
        p[3] = 255;
      }
    }
    gpu::MipTexture screen;
    EXPECT_TRUE(compositor::upload_screen_frame(*device_, mips_, screen, compositor::BgraFrame{px, n, n, n * 4}));
    return screen;
  }

  // Runs the content layers and reads back level 0 of the masked screen (RGBA).
  std::vector<std::uint8_t> masked(const gpu::MipTexture& screen, std::vector<MaskFrameItem> items,
                                   const MaskStyle& style = {}, std::uint64_t stamp = 0) {
    auto enc = device_->create_command_encoder("content");
    auto out = renderer_.content_layers(enc, items, style, 1.0, screen, stamp);
    EXPECT_TRUE(out) << out.error().to_string();
    if (!out || !*out) return {};
    const gpu::MipTexture& t = **out;
    EXPECT_EQ(t.levels, screen.levels);
    auto ring = gpu::ReadbackRing::create(*device_, "readback", t.base.width, t.base.height,
                                          gpu::TextureFormat::Rgba8UnormSrgb, 1);
    auto slot = ring->record(enc, t.base.texture);
    EXPECT_TRUE(device_->queue().submit(enc));
    std::vector<std::uint8_t> px(ring->frame_bytes());
    EXPECT_TRUE(ring->read(*slot, px));
    return px;
  }

  static int at(const std::vector<std::uint8_t>& px, std::uint32_t x, std::uint32_t y, int c = 0, std::uint32_t w = 32) {
    return px[(std::size_t(y) * w + x) * 4 + c];
  }

  OverlayRenderer renderer_;
  compositor::MipGenerator mips_;
};

TEST_F(ContentLayersTest, NoMasksDrawNothing) {
  auto screen = checker_screen();
  auto enc = device_->create_command_encoder("content");
  auto out = renderer_.content_layers(enc, {}, MaskStyle{}, 1.0, screen);
  ASSERT_TRUE(out);
  EXPECT_FALSE(out->has_value());
  EXPECT_TRUE(renderer_.last_passes().empty());
}

// While the screen's contents (its stamp), the screen texture and the masks
// hold, the masked screen of the frame before is returned with no pass; any
// change, an unknown stamp or a dropped encoder makes it again.
TEST_F(ContentLayersTest, MaskedScreenIsKeptWhileTheScreenAndTheMasksHold) {
  auto screen = checker_screen();
  MaskStyle style;
  style.redact_color = Color::bytes(255, 0, 0);
  style.corner_radius = 0;
  const std::vector<MaskFrameItem> items{item(MaskKind::Redact, 0), item(MaskKind::Blur, 6, {0, 0, 0.2, 0.2})};
  auto first = masked(screen, items, style, 3);
  EXPECT_FALSE(renderer_.last_passes().empty());
  auto again = masked(screen, items, style, 3);
  EXPECT_TRUE(renderer_.last_passes().empty());
  EXPECT_EQ(again, first);
  masked(screen, items, style, 0);
  EXPECT_FALSE(renderer_.last_passes().empty());

  // Other masks.
  auto moved = items;
  moved[0].rect = {0.5, 0.5, 0.5, 0.5};
  auto other = masked(screen, moved, style, 3);
  EXPECT_FALSE(renderer_.last_passes().empty());
  EXPECT_NE(at(other, 28, 28), at(first, 28, 28));

  // A new frame in the same texture: the checks turned over.
  std::vector<std::uint8_t> px(32 * 32 * 4);
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      const std::uint8_t v = ((x / 4 + y / 4) % 2) ? 0 : 255;
      std::uint8_t* p = &px[(std::size_t(y) * 32 + x) * 4];
      p[0] = p[1] = p[2] = v, p[3] = 255;
    }
  }
  ASSERT_TRUE(compositor::upload_screen_frame(*device_, mips_, screen, compositor::BgraFrame{px, 32, 32, 128}));
  auto turned = masked(screen, items, style, 4);
  EXPECT_FALSE(renderer_.last_passes().empty());
  EXPECT_EQ(at(turned, 30, 2), 255 - at(first, 30, 2));

  // Made into an encoder that was dropped: never drawn, so made again.
  {
    auto enc = device_->create_command_encoder("dropped");
    ASSERT_TRUE(renderer_.content_layers(enc, items, style, 1.0, screen, 5));
  }
  renderer_.forget_unsubmitted();
  auto redrawn = masked(screen, items, style, 5);
  EXPECT_FALSE(renderer_.last_passes().empty());
  EXPECT_EQ(redrawn, turned);
}

TEST_F(ContentLayersTest, RedactFillsItsRectangleAndLeavesTheRest) {
  auto screen = checker_screen();
  MaskStyle style;
  style.redact_color = Color::bytes(255, 0, 0);
  style.corner_radius = 0;
  auto px = masked(screen, {item(MaskKind::Redact, 0)}, style);
  ASSERT_FALSE(px.empty());
  // Only redact: no pyramid and no blur passes.
  EXPECT_EQ(renderer_.last_passes().front(), "overlay masks");
  // Then only the mip tiles under the mask, one pass a level.
  const auto& passes = renderer_.last_passes();
  EXPECT_EQ(passes.size(), std::size_t(screen.levels));
  EXPECT_TRUE(std::all_of(passes.begin() + 1, passes.end(), [](const std::string& p) { return p == "mip"; }));
  for (auto [x, y] : {std::pair{10u, 10u}, {16u, 16u}, {21u, 21u}}) {
    EXPECT_NEAR(at(px, x, y, 0), 255, 2);
    EXPECT_NEAR(at(px, x, y, 1), 0, 2);
  }
  // Outside the rectangle the checks are untouched.
  EXPECT_NEAR(at(px, 2, 2, 1), 0, 2);
  EXPECT_NEAR(at(px, 5, 2, 1), 255, 2);
  EXPECT_NEAR(at(px, 29, 29, 1), 0, 2);
}

TEST_F(ContentLayersTest, BlurAndPixelateSmoothTheChecksInside) {
  auto screen = checker_screen();
  MaskStyle style;
  style.corner_radius = 0;
  for (MaskKind kind : {MaskKind::Blur, MaskKind::Pixelate}) {
    SCOPED_TRACE(int(kind));
    auto px = masked(screen, {item(kind, kind == MaskKind::Blur ? 24 : 8)}, style);
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(renderer_.last_passes().front(), "overlay downsample");
    // Inside: a 4-px check pattern is gone (neighbouring checks come out close).
    int lo = 255, hi = 0;
    for (std::uint32_t y = 12; y < 20; ++y) {
      for (std::uint32_t x = 12; x < 20; ++x) {
        lo = std::min(lo, at(px, x, y));
        hi = std::max(hi, at(px, x, y));
      }
    }
    EXPECT_LT(hi - lo, 120) << lo << ".." << hi;
    EXPECT_GT(lo, 40);
    // Outside, the checks stay sharp.
    EXPECT_NEAR(at(px, 1, 1), 0, 2);
    EXPECT_NEAR(at(px, 5, 1), 255, 2);
  }
}

TEST_F(ContentLayersTest, HighlightDimsAroundItsRectangle) {
  auto screen = checker_screen();
  MaskStyle style;
  style.corner_radius = 0;
  style.highlight_feather = 0;
  auto px = masked(screen, {item(MaskKind::Highlight, 0)}, style);
  ASSERT_FALSE(px.empty());
  EXPECT_NEAR(at(px, 12, 16), 255, 2);  // a white check inside stays white
  // A white check outside: linear 1 × (1 − 0.5)^2.2 ≈ 0.218, sRGB ≈ 128.
  const int out = at(px, 5, 1);
  EXPECT_NEAR(out, 128, 6);
}

}  // namespace
}  // namespace palvoro::overlays

namespace palvoro::overlays {
namespace {

// Frames without a highlight work only near their masks (the pyramid, the
// blur and the masked screen's mips are drawn in tiles); a highlight of no
// strength makes the same frame take the whole-frame path. Both must give
// the same pixels.
TEST_F(ContentLayersTest, TiledMasksMatchTheWholeFrame) {
  const std::uint32_t n = 256;
  auto screen = checker_screen(n);
  const std::vector<MaskFrameItem> tiled = {item(MaskKind::Blur, 30, {0.6, 0.1, 0.2, 0.15}),
                                            item(MaskKind::Pixelate, 12, {0.1, 0.7, 0.15, 0.2})};
  std::vector<MaskFrameItem> whole = tiled;
  MaskFrameItem none = item(MaskKind::Highlight, 0, {0, 0, 1, 1});
  none.opacity = 0;
  none.dim = 0;
  whole.push_back(none);
  const auto a = masked(screen, tiled), b = masked(screen, whole);
  ASSERT_EQ(a.size(), b.size());
  int worst = 0;
  for (std::size_t k = 0; k < a.size(); ++k) worst = std::max(worst, std::abs(int(a[k]) - int(b[k])));
  EXPECT_LE(worst, 2);
  // The blur did soften the checks inside its mask.
  const int v = at(a, std::uint32_t(0.7 * n), std::uint32_t(0.17 * n), 0, n);
  EXPECT_GT(v, 40);
  EXPECT_LT(v, 215);
}

}  // namespace
}  // namespace palvoro::overlays
