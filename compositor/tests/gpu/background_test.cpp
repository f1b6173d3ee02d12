/*
 * Tests how a chosen background becomes the colours, grain and pixels of a frame. The first half
 * needs no GPU: it looks up wallpaper presets, derives palettes and grain from a background, and
 * checks the block that Bg::from_background fills. The second half runs on an EGL device through
 * BackgroundTest, whose helper submits what update_background recorded and reads the texture back
 * as linear floats. render_preview is checked apart from that path, since it hands back 8-bit
 * pixels itself. Unknown wallpaper names and pictures not yet read fall back to "stage", so its
 * values recur in the expectations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/src/fsutil.h"
#include "base/src/half.h"
#include "base/testing/testing.h"
#include "compositor/src/gpu/background.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/gpu/palettes.h"
#include "recording-format/src/cursors.h"

namespace palvoro::compositor {
namespace {

Background solid(float r, float g, float b) { return Background{Background::Solid{Color::rgba(r, g, b)}}; }
Background wallpaper_named(std::string name) { return Background{Background::Wallpaper{std::move(name)}}; }

// ---- presets and palettes ---------------------------------------------------------

TEST(WallpaperPresets, LookupIsExactAndUnknownNamesFallBackToStage) {
  // preset gives null for a name that differs in case, while preset_or_stage turns an unknown name
  // into "stage". Pointer equality with back() shows that the lookup hands out the table's own
  // entry, not a copy.
  ASSERT_EQ(wallpaper::presets().size(), 21u);
  EXPECT_EQ(wallpaper::preset("Stage"), nullptr);
  ASSERT_NE(wallpaper::preset("cobalt"), nullptr);
  EXPECT_EQ(wallpaper::preset("cobalt"), &wallpaper::presets().back());
  // Table colours are packed as 0xRRGGBB: 0x0b1f5c is red 0x0b, green 0x1f and blue 0x5c, the
  // ground expected for cobalt in the palette cases below.
  EXPECT_EQ(wallpaper::preset("cobalt")->base, 0x0b1f5cu);
  EXPECT_EQ(wallpaper::preset_or_stage("nope").id, "stage");
  const WallpaperPreset* aurora = wallpaper::preset("aurora");
  ASSERT_NE(aurora, nullptr);
  EXPECT_EQ(aurora->style, WallpaperStyle::Aurora);
  ASSERT_EQ(aurora->points.size(), 3u);
  EXPECT_FLOAT_EQ(aurora->points[2].x, 2.7f);
  EXPECT_EQ(aurora->points[2].color, 0x8f6bffu);
  EXPECT_FALSE(wallpaper::preset("paper")->dark);
}

TEST(Palettes, NamedAndFollowingTheBackground) {
  auto named = palettes::named();
  ASSERT_EQ(named.size(), 7u);
  EXPECT_EQ(named[0].name, "Palvoro");
  EXPECT_EQ(named[6].name, "Grape");
  EXPECT_FLOAT_EQ(named[4].palette.ground.b, 0xd8 / 255.0f);

  // The ground decides the ink, dark on white and light on black, and the accent moves 45 % of the
  // way toward the opposite end: 1 becomes 0.55 on white, 0 becomes 0.45 on black.
  Palette white = palettes::for_background(solid(1, 1, 1));
  EXPECT_EQ(white.ground, Color::rgba(1, 1, 1));
  EXPECT_EQ(white.ink, Color::bytes(0x1e, 0x1e, 0x1e));
  EXPECT_NEAR(white.accent.r, 0.55f, 1e-6);
  EXPECT_EQ(white.accent, white.accent2);
  Palette black = palettes::for_background(solid(0, 0, 0));
  EXPECT_EQ(black.ink, Color::bytes(0xf7, 0xf5, 0xf2));
  EXPECT_NEAR(black.accent.g, 0.45f, 1e-6);
  // A picture takes the colours of "stage"; a gradient its first stop.
  Palette image = palettes::for_background(Background{Background::Image{"a.png"}});
  EXPECT_EQ(image.ground, Color::bytes(0x1c, 0x12, 0x18));
  // First means first in the list, not lowest in position: the stop at 0.3 wins over the one at
  // 0.1. Its alpha of 0.5 is dropped, as the ground comes out opaque.
  Palette gradient = palettes::for_background(
      Background{Background::Gradient{{{Color::rgba(0.9f, 0.9f, 0.9f, 0.5f), 0.3f}, {Color::rgba(0, 0, 0), 0.1f}}, 0}});
  EXPECT_EQ(gradient.ground, Color::rgba(0.9f, 0.9f, 0.9f, 1));
  // With no stop to take a colour from, a fixed dark grey is the ground.
  EXPECT_EQ(palettes::for_background(Background{Background::Gradient{}}).ground, Color::bytes(0x1e, 0x1e, 0x1e));

  // A picture's main colour, read by the caller, stands for the picture;
  // a library wallpaper goes by its listed colour, a colour by itself.
  const Color read = Color::bytes(0xe8, 0xd0, 0x40);
  struct Case {
    const char* what;
    Background background;
    Color ground;
    Color ink;
  };
  const Case cases[] = {
      {"an image", Background{Background::Image{"a.png"}}, read, Color::bytes(0x1e, 0x1e, 0x1e)},
      {"the desktop's picture", Background{Background::System{}}, read, Color::bytes(0x1e, 0x1e, 0x1e)},
      {"a solid colour", solid(0, 0, 0), Color::rgba(0, 0, 0), Color::bytes(0xf7, 0xf5, 0xf2)},
      {"a library wallpaper", wallpaper_named("paper-folds"), Color::bytes(0xd1, 0xbe, 0xad), Color::bytes(0x1e, 0x1e, 0x1e)},
      {"a drawn wallpaper", wallpaper_named("cobalt"), Color::bytes(0x0b, 0x1f, 0x5c), Color::bytes(0xf7, 0xf5, 0xf2)},
  };
  // Each case is given the same read colour, so a ground that differs from it shows that the
  // background's own colour took precedence.
  for (const Case& c : cases) {
    const Palette p = palettes::for_background(c.background, read);
    EXPECT_EQ(p.ground, c.ground) << c.what;
    EXPECT_EQ(p.ink, c.ink) << c.what;
  }
  // Blue 0x40 is about 0.251, and 55 % of that is about 0.138.
  EXPECT_NEAR(palettes::for_background(Background{Background::Image{"a.png"}}, read).accent.b, 0.55f * 0x40 / 255.0f, 1e-5)
      << "toward black on a light picture";
}

TEST(Palettes, BackgroundGrain) {
  // An unknown name gets 0.04, and so does the desktop's picture when the flag is false. An image
  // with the flag true has no grain, and neither has a plain colour.
  EXPECT_FLOAT_EQ(background_grain(wallpaper_named("nebula"), false), 0.06f);
  EXPECT_FLOAT_EQ(background_grain(wallpaper_named("unknown"), false), 0.04f);
  EXPECT_FLOAT_EQ(background_grain(Background{Background::Image{"a.png"}}, true), 0);
  EXPECT_FLOAT_EQ(background_grain(Background{Background::System{}}, false), 0.04f);
  EXPECT_FLOAT_EQ(background_grain(solid(1, 0, 0), false), 0);
}

// ---- the background block ------------------------------------------------------------

TEST(BackgroundBlock, FilledFromEachKindOfBackground) {
  // Colours enter the block as linear light: sRGB 0.5 becomes about 0.214, while 0 and 1 map to
  // themselves. The empty last argument means that no picture is held.
  Bg s = Bg::from_background(solid(0.5f, 0, 1), 640, 360, {});
  EXPECT_EQ(s.kind, 0u);
  EXPECT_NEAR(s.colors[0].x, 0.21404f, 1e-5);
  EXPECT_FLOAT_EQ(s.colors[0].z, 1);
  EXPECT_FLOAT_EQ(s.size.x, 640);

  // An angle of 90 points along +x, whereas 0 runs from bottom to top, as the gradient drawn on
  // the device below shows.
  Bg lin = Bg::from_background(
      Background{Background::LinearGradient{Color::rgba(0, 0, 0), Color::rgba(1, 1, 1), 90}}, 10, 10, {});
  EXPECT_EQ(lin.kind, 1u);
  EXPECT_EQ(lin.count, 2u);
  EXPECT_NEAR(lin.dir.x, 1, 1e-6);
  EXPECT_NEAR(lin.dir.y, 0, 1e-6);
  EXPECT_FLOAT_EQ(lin.points[1].x, 1);

  // Ten stops out of order: sorted (equal positions keep their order),
  // clamped, the first eight used.
  Background::Gradient g;
  // Positions run from 1.25 down to -1 in steps of 0.25, so the five stops from -1 to 0 all land
  // at 0, in slots 0 to 4. Slot 5 is the red 0.5 at 0.25, slot 6 the green stop and slot 7 the
  // stop at 0.5; those from 0.75 upwards no longer fit.
  for (int i = 9; i >= 0; --i) g.stops.push_back({Color::rgba(float(i) / 10, 0, 0), float(i) * 0.25f - 1});
  g.stops.push_back({Color::rgba(0, 1, 0), 0.25f});
  Bg many = Bg::from_background(Background{g}, 10, 10, {});
  EXPECT_EQ(many.count, 8u);
  EXPECT_FLOAT_EQ(many.points[0].x, 0);  // -1 clamped
  EXPECT_FLOAT_EQ(many.points[5].x, 0.25f);
  EXPECT_FLOAT_EQ(many.colors[5].x, srgb_to_linear(0.5f));
  EXPECT_FLOAT_EQ(many.colors[6].y, 1);  // the later stop at 0.25 follows the earlier one
  EXPECT_FLOAT_EQ(many.points[7].x, 0.5f);
  // An empty gradient still yields one opaque stop, so the count is not zero.
  Bg none = Bg::from_background(Background{Background::Gradient{}}, 10, 10, {});
  EXPECT_EQ(none.count, 1u);
  EXPECT_FLOAT_EQ(none.colors[0].w, 1);

  Bg stage = Bg::from_background(wallpaper_named("stage"), 10, 10, {});
  EXPECT_EQ(stage.kind, 3u);
  EXPECT_EQ(stage.count, 6u);
  EXPECT_FLOAT_EQ(stage.points[0].y, 1.02f);
  // Slot 7 carries the wallpaper's base colour, beyond the six slots that its points take up.
  EXPECT_NEAR(stage.colors[7].x, srgb_to_linear(0x1c / 255.0f), 1e-7);
  EXPECT_FLOAT_EQ(stage.params.z, 4.2f);
  EXPECT_FLOAT_EQ(stage.params.w, 0.18f);
  EXPECT_EQ(Bg::from_background(wallpaper_named("glacier"), 10, 10, {}).kind, 5u);
  // The capital letter makes this name unknown, so the block is filled as for "stage".
  Bg unknown = Bg::from_background(wallpaper_named("Stage"), 10, 10, {});
  EXPECT_EQ(unknown.kind, 3u);
  EXPECT_FLOAT_EQ(unknown.params.z, 4.2f);
  // A picture background draws the picture only while one is held.
  EXPECT_EQ(Bg::from_background(Background{Background::Image{"a.png"}}, 10, 10, {}).kind, 3u);
  // The last argument says that a picture is held and gives its size, which lands in image_size.
  Bg pic = Bg::from_background(Background{Background::Image{"a.png"}}, 10, 10, {true, 300, 200});
  EXPECT_EQ(pic.kind, 2u);
  EXPECT_FLOAT_EQ(pic.image_size.x, 300);
}

// ---- on the device ----------------------------------------------------------------

class BackgroundTest : public ::testing::Test {
 protected:
  // Without EGL the tests are skipped, not failed: GTEST_SKIP returns from SetUp and the test body
  // does not run. The device is moved into its member and made current before the compositor is
  // created, because GL calls need a current context.
  void SetUp() override {
    auto d = gpu::Device::request();
    if (!d) GTEST_SKIP() << "EGL cannot start on this machine: " << d.error().to_string();
    device_ = std::move(*d);
    ASSERT_TRUE(device_.make_current());
    auto c = Compositor::create(device_, 64, 36);
    ASSERT_TRUE(c) << test::error_text(c);
    comp_ = std::move(*c);
  }

  // Level 0 of the compositor's background as linear floats.
  std::vector<float> background_texels() {
    // EXPECT is used here because gtest's fatal assertions work only in functions that return
    // void.
    const auto& bg = comp_.background_layer().texture();
    auto ring = gpu::ReadbackRing::create(device_, "read", bg.base.width, bg.base.height,
                                          gpu::TextureFormat::Rgba16Float, 1);
    EXPECT_TRUE(ring);
    // The compositor's own encoder also carries the drawing that update_background left pending.
    // Recording the copy into it puts the copy after the drawing, and submitting it leaves no work
    // pending.
    auto enc = comp_.take_encoder("read");
    auto slot = ring->record(enc, bg.base.texture);
    EXPECT_TRUE(device_.queue().submit(enc));
    std::vector<std::uint8_t> bytes(ring->frame_bytes());
    EXPECT_TRUE(ring->read(*slot, bytes));
    std::vector<float> out(bytes.size() / 2);
    // Each half float is two bytes, low byte first. A texel is four floats, so channel c of (x, y)
    // is at (y * width + x) * 4 + c.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = half::to_f32(std::uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
    return out;
  }

  // Does nothing unless PALVORO_GOLDEN_DIR is set, so ordinary runs write no files. A failed
  // ASSERT marks the test as failed but ends just this helper, not its caller.
  static void write_png(const std::string& name, std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& rgba) {
    const char* dir = std::getenv("PALVORO_GOLDEN_DIR");
    if (!dir) return;
    CursorImage img;
    img.width = w;
    img.height = h;
    img.rgba = rgba;
    auto png = cursors::encode_png(img);
    ASSERT_TRUE(png);
    ASSERT_TRUE(fsutil::write_atomic(std::filesystem::path(dir) / name,
                                     std::string_view(reinterpret_cast<const char*>(png->data()), png->size())));
  }

  // Declared before comp_, so that the compositor created from it is destroyed first.
  gpu::Device device_;
  Compositor comp_;
};

TEST_F(BackgroundTest, DrawnOncePerChangeAndRecreatedOnlyForANewSize) {
  ASSERT_TRUE(comp_.update_background(solid(0.5f, 0.5f, 0.5f), 64, 36));
  // Kept to tell a reused texture from a new one in the checks below.
  auto texture = comp_.background_layer().texture().base.texture.impl();
  // Halving 64 down to 1 gives 64, 32, 16, 8, 4, 2, 1: seven levels.
  EXPECT_EQ(comp_.background_layer().texture().levels, 7u);
  auto px = background_texels();
  EXPECT_NEAR(px[0], 0.214f, 0.002f);
  EXPECT_NEAR(px[(35 * 64 + 63) * 4 + 2], 0.214f, 0.002f);
  // Unchanged: nothing recorded.
  ASSERT_TRUE(comp_.update_background(solid(0.5f, 0.5f, 0.5f), 64, 36));
  // The readback above has already submitted the first drawing, so pending work here could come
  // only from the second update.
  EXPECT_FALSE(comp_.has_pending_work());
  // Another colour: drawn again into the same texture.
  ASSERT_TRUE(comp_.update_background(solid(1, 0, 0), 64, 36));
  EXPECT_TRUE(comp_.has_pending_work());
  EXPECT_EQ(comp_.background_layer().texture().base.texture.impl(), texture);
  px = background_texels();
  EXPECT_NEAR(px[4 * 100], 1, 0.002f);
  EXPECT_NEAR(px[4 * 100 + 1], 0, 0.002f);
  // Another size: a new texture; a 1 × 1 one has one level.
  ASSERT_TRUE(comp_.update_background(solid(1, 0, 0), 1, 1));
  EXPECT_NE(comp_.background_layer().texture().base.texture.impl(), texture);
  EXPECT_EQ(comp_.background_layer().texture().levels, 1u);
  // Halving 1920 with rounding down reaches 1 at the eleventh level, below the 16 passed in.
  EXPECT_EQ(gpu::mip_level_count(1920, 1080, 16), 11u);
}

TEST_F(BackgroundTest, GradientRunsAlongItsAngleThroughOkLab) {
  // From black at the bottom to white at the top.
  ASSERT_TRUE(comp_.update_background(
      Background{Background::LinearGradient{Color::rgba(0, 0, 0), Color::rgba(1, 1, 1), 0}}, 64, 36));
  auto px = background_texels();
  // Row 0 is the top. The picture is grey, so the green channel stands for all three. Rows 17 and
  // 18 lie on either side of the middle of the 36 rows, so their sum is compared with twice the
  // middle value, 0.5 cubed.
  auto at = [&](int x, int y) { return px[std::size_t(y * 64 + x) * 4 + 1]; };
  EXPECT_LT(at(30, 35), 0.01f);
  EXPECT_GT(at(30, 0), 0.95f);
  EXPECT_NEAR(at(5, 18), at(60, 18), 1e-4);
  // Halfway in OKLab: lightness 0.5, linear 0.125 (brighter than the sRGB middle).
  EXPECT_NEAR(at(30, 17) + at(30, 18), 2 * 0.125f, 0.03f);
}

TEST_F(BackgroundTest, PreviewOfAGreyIsDitheredByAtMostOneStep) {
  auto px = comp_.background_layer().render_preview(solid(0.5f, 0.5f, 0.5f), 16, 8);
  ASSERT_TRUE(px) << test::error_text(px);
  ASSERT_EQ(px->size(), 16u * 8 * 4);
  int lo = 255, hi = 0;
  for (std::size_t i = 0; i < px->size(); i += 4) {
    lo = std::min(lo, int((*px)[i]));
    hi = std::max(hi, int((*px)[i]));
    EXPECT_EQ((*px)[i + 3], 255);
  }
  // 0.5 is 127.5 in eight bits, so dithering may pick either neighbour; the bounds leave one more
  // step above, but the spread must stay within one.
  EXPECT_GE(lo, 127);
  EXPECT_LE(hi, 129);
  EXPECT_LE(hi - lo, 1);
}

// The procedural wallpapers, written to PALVORO_GOLDEN_DIR to look at.
TEST_F(BackgroundTest, WallpapersDrawTheirLooks) {
  const std::uint32_t w = 320, h = 180;
  for (const char* name : {"stage", "dusk", "aurora", "glacier", "ocean", "paper"}) {
    SCOPED_TRACE(name);
    auto px = comp_.background_layer().render_preview(wallpaper_named(name), w, h);
    ASSERT_TRUE(px) << test::error_text(px);
    // Not flat: the wallpapers have colour fields.
    int lo = 255, hi = 0;
    for (std::size_t i = 0; i < px->size(); i += 4) lo = std::min(lo, int((*px)[i])), hi = std::max(hi, int((*px)[i]));
    // The threshold is well above the single step that dithering may add to a flat colour, so
    // passing it takes real variation in the red channel.
    EXPECT_GT(hi - lo, 8);
    write_png(std::string("wallpaper-") + name + ".png", w, h, *px);
  }
}

}  // namespace
}  // namespace palvoro::compositor
