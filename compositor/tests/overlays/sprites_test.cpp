/*
 * Covers a sprite's way to the frame: cutting an oversized image to the device limit, placing the
 * shortcut plate, and blending the texture onto a target. The first two are checked on returned
 * values alone. The drawing tests need a device and follow one order: clear the target, draw the
 * sprite, record a readback, submit the encoder, then read the pixels.
 */
#include "compositor/src/gpu/sprite_pass.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gpu/src/readback.h"

namespace palvoro::overlays {
namespace {

TEST(UploadCut, CutsToTheDeviceLimitAndSaysSo) {
  // Only the side over the limit is cut; the height of 100 stays. The warning is compared whole,
  // including its final line break, so any change of wording has to be made here too.
  const UploadCut big = upload_cut("callout", 20000, 100, 16384);
  EXPECT_EQ(big.width, 16384u);
  EXPECT_EQ(big.height, 100u);
  EXPECT_EQ(big.warning, "compositor: warning: callout is 20000×100 px, cut to 16384×100\n");
  const UploadCut fits = upload_cut("callout", 300, 200, 16384);
  EXPECT_EQ(fits.width, 300u);
  EXPECT_TRUE(fits.warning.empty());
}

// The image is larger than the plate by the margin on both sides: a 200 × 100 plate with margin 10
// gives a 220 × 120 image.
KeycapImage plate(float bw, float bh, float margin) {
  KeycapImage k;
  k.plate_width = bw;
  k.plate_height = bh;
  k.margin = margin;
  k.width = std::uint32_t(bw + 2 * margin);
  k.height = std::uint32_t(bh + 2 * margin);
  return k;
}

TEST(ShortcutSprite, PlacesThePlateAndClearsCaptionsInTheSameThird) {
  struct Case {
    const char* name;
    ShortcutPosition pos;
    CaptionPosition captions;
    bool lines;
    float x, y;  // the plate's corner
  };
  // 1920 × 1080, margin 0.12, caption margin 0.07 (+ 0.14 = 0.21).
  const Case cases[] = {
      {"bottom centre, no caption lines", ShortcutPosition::BottomCenter, CaptionPosition::Bottom, false, 860, 1080 - 130 - 100},
      {"bottom keys move above bottom captions", ShortcutPosition::BottomCenter, CaptionPosition::Bottom, true, 860,
       std::round(1080 - 0.21f * 1080 - 100)},
      {"top keys stay for bottom captions", ShortcutPosition::TopLeft, CaptionPosition::Bottom, true, 130, 130},
      {"top keys move below top captions", ShortcutPosition::TopRight, CaptionPosition::Top, true, 1920 - 130 - 200,
       std::round(0.21f * 1080)},
  };
  // Both margins are fractions of the output height: 0.12 × 1080 = 129.6 rounds to the 130 in the
  // table, and it is used for the left and right edges too. Clearing captions takes 0.21 × 1080 =
  // 226.8, so bottom keys get their top at 1080 - 226.8 - 100 = 753.2, rounded to 753.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Style st;
    st.overlays.shortcuts.position = c.pos;
    st.captions.position = c.captions;
    const SpriteUniforms u = shortcut_sprite(st, c.lines, plate(200, 100, 10), 1920, 1080, 1.0, 0, 1);
    EXPECT_FLOAT_EQ(u.rect[0], c.x - 10);  // the image starts a margin before the plate
    EXPECT_FLOAT_EQ(u.rect[1], c.y - 10);
    EXPECT_FLOAT_EQ(u.rect[2], 220);
    EXPECT_FLOAT_EQ(u.output_size[0], 1920);
  }
  // Scaled about the plate's centre, offset in reference px.
  Style st;
  // The unscaled plate's top is 1080 - 130 - 100 = 850; the offset of -20 lifts it to 830 and its
  // centre is at 880. Half of the 120 px image is 60 px, so the image starts at 850. The opacity
  // of 2 passed in is held at 1.
  const SpriteUniforms half = shortcut_sprite(st, false, plate(200, 100, 10), 1920, 1080, 0.5, -20, 2);
  EXPECT_FLOAT_EQ(half.rect[0], 960 - 0.5f * 110);
  EXPECT_FLOAT_EQ(half.rect[1], 1080 - 130 - 100 - 20 + 50 - 0.5f * 60);
  EXPECT_FLOAT_EQ(half.rect[2], 110);
  EXPECT_FLOAT_EQ(half.opacity, 1);
}

TEST(SpritePass, DrawsPremultipliedOverTheTarget) {
  auto d = gpu::Device::request();
  // A machine without EGL skips the test instead of failing it; the placement tests above still
  // run there.
  if (!d) GTEST_SKIP() << "EGL cannot start on this machine: " << d.error().to_string();
  ASSERT_TRUE(d->make_current());
  auto pass = SpritePass::create(*d);
  ASSERT_TRUE(pass) << pass.error().to_string();
  // A 2 × 2 sprite of half-covering white (premultiplied 128, alpha 128).
  std::vector<std::uint8_t> px(2 * 2 * 4, 128);
  auto tex = upload_rgba_texture(*d, "sprite", px, 2, 2);
  ASSERT_TRUE(tex);
  auto target = gpu::create_target_texture(*d, "target", 16, 8, gpu::TextureFormat::Bgra8UnormSrgb);
  ASSERT_TRUE(target);
  auto enc = d->create_command_encoder("sprite");
  {
    // The clear has its own pass ahead of the draw, so the pixels outside the sprite have a known
    // colour to be checked against.
    gpu::ColorAttachment a;
    a.view = target->view;
    a.clear = {0, 0, 0, 1};
    enc.begin_render_pass("clear", a);
  }
  // The rectangle is x, y, width and height in output px, so it covers columns 4 to 11 and rows 2
  // to 5 of the 16 × 8 target.
  SpriteUniforms u{{4, 2, 8, 4}, {16, 8}, 1, 0};
  ASSERT_TRUE(pass->draw(enc, "overlay card", target->view, tex->view, u));
  auto ring = gpu::ReadbackRing::create(*d, "rb", 16, 8, gpu::TextureFormat::Bgra8UnormSrgb, 1);
  auto slot = ring->record(enc, target->texture);
  ASSERT_TRUE(d->queue().submit(enc));
  std::vector<std::uint8_t> out(ring->frame_bytes());
  ASSERT_TRUE(ring->read(*slot, out));
  // Reads the green byte, which sits at index 1 in BGRA. It captures the buffer by reference, so
  // after the second readback the same lambda sees the new frame.
  auto g = [&](int x, int y) { return int(out[(y * 16 + x) * 4 + 1]); };
  // Inside the rect the sprite lies over black; outside black stays.
  EXPECT_NEAR(g(8, 4), 128, 3);
  EXPECT_NEAR(g(4, 2), 128, 3);
  EXPECT_NEAR(g(11, 5), 128, 3);
  // These four points are the first pixels beyond the left, right, top and bottom edges, so a
  // rectangle one pixel too large on any side fails.
  EXPECT_EQ(g(3, 4), 0);
  EXPECT_EQ(g(12, 4), 0);
  EXPECT_EQ(g(8, 1), 0);
  EXPECT_EQ(g(8, 6), 0);

  // A sprite in the top rows lands there, the right way up: its first
  // image row (white) on top, its second (black) below.
  std::vector<std::uint8_t> rows{255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  auto striped = upload_rgba_texture(*d, "rows", rows, 2, 2);
  ASSERT_TRUE(striped);
  auto enc2 = d->create_command_encoder("sprite");
  {
    gpu::ColorAttachment a;
    a.view = target->view;
    // Blue tells the untouched frame from the sprite's black row: green is 0 in both, and only the
    // blue byte read at the end differs.
    a.clear = {0, 0, 1, 1};
    enc2.begin_render_pass("clear", a);
  }
  SpriteUniforms top{{0, 0, 16, 4}, {16, 8}, 1, 0};
  ASSERT_TRUE(pass->draw(enc2, "overlay card", target->view, striped->view, top));
  auto slot2 = ring->record(enc2, target->texture);
  ASSERT_TRUE(d->queue().submit(enc2));
  ASSERT_TRUE(ring->read(*slot2, out));
  // Rows 0 and 3 are the outermost of the sprite's four; the rows between them could mix white and
  // black if the texture is filtered.
  EXPECT_EQ(g(8, 0), 255);  // white on top
  EXPECT_EQ(g(8, 3), 0);    // black below it
  EXPECT_EQ(g(8, 6), 0);    // the rows under the sprite keep the blue frame
  EXPECT_EQ(int(out[(6 * 16 + 8) * 4 + 0]), 255);
}

TEST(SpritePass, MultiplyAndScreenBlends) {
  auto d = gpu::Device::request();
  if (!d) GTEST_SKIP() << "EGL cannot start on this machine: " << d.error().to_string();
  ASSERT_TRUE(d->make_current());
  auto pass = SpritePass::create(*d);
  ASSERT_TRUE(pass) << pass.error().to_string();
  // An opaque sprite of linear 0.5 (sRGB 188) over the left half of a black
  // or white frame; the right half must keep the frame.
  std::vector<std::uint8_t> px{188, 188, 188, 255};
  auto tex = upload_rgba_texture(*d, "sprite", px, 1, 1);
  ASSERT_TRUE(tex);
  struct Case {
    SpriteBlend blend;
    float frame;  // 0 black, 1 white
    int want;     // sRGB byte inside the sprite
  };
  // Blending is expected in linear light. Multiply gives 0.5 × 1 = 0.5 over white, which is byte
  // 188, and 0 over black. Screen gives 1 - (1 - 0.5) × (1 - 0) = 0.5 over black and 1 over white.
  // Normal ignores the frame because the sprite is opaque.
  const Case cases[] = {
      {SpriteBlend::Normal, 0, 188},   {SpriteBlend::Normal, 1, 188},   {SpriteBlend::Multiply, 1, 188},
      {SpriteBlend::Multiply, 0, 0},   {SpriteBlend::Screen, 0, 188},   {SpriteBlend::Screen, 1, 255},
  };
  for (const Case& c : cases) {
    auto target = gpu::create_target_texture(*d, "target", 8, 8, gpu::TextureFormat::Bgra8UnormSrgb);
    ASSERT_TRUE(target);
    auto enc = d->create_command_encoder("sprite");
    {
      gpu::ColorAttachment a;
      a.view = target->view;
      a.clear = {c.frame, c.frame, c.frame, 1};
      enc.begin_render_pass("clear", a);
    }
    SpriteUniforms u{{0, 0, 4, 8}, {8, 8}, 1, 0};
    ASSERT_TRUE(pass->draw(enc, "overlay card", target->view, tex->view, u, c.blend));
    auto ring = gpu::ReadbackRing::create(*d, "rb", 8, 8, gpu::TextureFormat::Bgra8UnormSrgb, 1);
    auto slot = ring->record(enc, target->texture);
    ASSERT_TRUE(d->queue().submit(enc));
    std::vector<std::uint8_t> out(ring->frame_bytes());
    ASSERT_TRUE(ring->read(*slot, out));
    auto g = [&](int x, int y) { return int(out[(y * 8 + x) * 4 + 1]); };
    SCOPED_TRACE(testing::Message() << "blend " << int(c.blend) << " over " << c.frame);
    EXPECT_NEAR(g(1, 3), c.want, 3);
    // Column 6 lies right of the sprite's columns 0 to 3. The cast loses nothing because the frame
    // value is exactly 0 or 1.
    EXPECT_NEAR(g(6, 3), 255 * int(c.frame), 1);
  }
}

}  // namespace
}  // namespace palvoro::overlays
