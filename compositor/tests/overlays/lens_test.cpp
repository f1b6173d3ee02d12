#include "compositor/src/gpu/lens_pass.h"

#include <gtest/gtest.h>

#include <vector>

#include "compositor/src/gpu/sprite_pass.h"
#include "gpu/src/readback.h"

namespace palvoro::overlays {
namespace {

constexpr int kSide = 64;

// Draws the lens over a gradient (red grows with x, green with y, 4 per px)
// and returns the BGRA output.
std::vector<std::uint8_t> draw_lens(const gpu::Device& d, const magnifier::LensUniforms& u) {
  std::vector<std::uint8_t> px(kSide * kSide * 4);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      std::uint8_t* p = &px[(y * kSide + x) * 4];
      p[0] = std::uint8_t(4 * x);
      p[1] = std::uint8_t(4 * y);
      p[2] = 200;
      p[3] = 255;
    }
  }
  auto scene = upload_rgba_texture(d, "frame", px, kSide, kSide);
  EXPECT_TRUE(scene);
  auto pass = LensPass::create(d);
  EXPECT_TRUE(pass) << pass.error().to_string();
  auto target = gpu::create_target_texture(d, "target", kSide, kSide, gpu::TextureFormat::Bgra8UnormSrgb);
  auto enc = d.create_command_encoder("lens");
  EXPECT_TRUE(pass->draw(enc, target->view, scene->view, u));
  auto ring = gpu::ReadbackRing::create(d, "rb", kSide, kSide, gpu::TextureFormat::Bgra8UnormSrgb, 1);
  auto slot = ring->record(enc, target->texture);
  EXPECT_TRUE(d.queue().submit(enc));
  std::vector<std::uint8_t> out(ring->frame_bytes());
  EXPECT_TRUE(ring->read(*slot, out));
  return out;
}

magnifier::LensUniforms plain_lens() {
  magnifier::LensUniforms u{};
  u.center[0] = u.center[1] = 32.5f;  // a pixel centre
  u.radius = 20;
  u.magnification = 2;
  u.output_size[0] = u.output_size[1] = kSide;
  u.bevel = 0.22f;
  u.refraction = 0.6f;
  u.aberration = 0.5f;
  u.shadow = 0;
  u.glass = 0;
  u.opacity = 1;
  return u;
}

TEST(LensPass, MagnifiesInsideKeepsOutsideAndShadowsBelow) {
  auto d = gpu::Device::request();
  if (!d) GTEST_SKIP() << "EGL cannot start on this machine: " << d.error().to_string();
  ASSERT_TRUE(d->make_current());
  auto red = [](const std::vector<std::uint8_t>& o, int x, int y) { return int(o[(y * kSide + x) * 4 + 2]); };
  auto green = [](const std::vector<std::uint8_t>& o, int x, int y) { return int(o[(y * kSide + x) * 4 + 1]); };

  const auto out = draw_lens(*d, plain_lens());
  // 8 px right of the centre shows what lies 4 px right of it (x = 36).
  EXPECT_NEAR(red(out, 40, 32), 144, 2);
  EXPECT_NEAR(green(out, 40, 32), 128, 2);
  EXPECT_NEAR(red(out, 32, 24), 128, 2);
  EXPECT_NEAR(green(out, 32, 24), 112, 2);
  // Far outside the lens the frame is untouched (no shadow asked for).
  EXPECT_NEAR(red(out, 2, 2), 8, 1);
  EXPECT_NEAR(green(out, 60, 60), 240, 1);

  // Closed (opacity 0): the frame shows through everywhere.
  magnifier::LensUniforms closed = plain_lens();
  closed.opacity = 0;
  closed.shadow = 1;
  const auto none = draw_lens(*d, closed);
  for (int y = 0; y < kSide; y += 7)
    for (int x = 0; x < kSide; x += 7) ASSERT_NEAR(red(none, x, y), 4 * x, 1) << x << "," << y;

  // A shadow darkens just below the rim, not far away.
  magnifier::LensUniforms shaded = plain_lens();
  shaded.shadow = 1;
  const auto sh = draw_lens(*d, shaded);
  EXPECT_LT(green(sh, 32, 55), 4 * 55 - 20);
  EXPECT_NEAR(green(sh, 2, 2), 8, 1);

  // Glass brightens the upper-left rim.
  magnifier::LensUniforms glass = plain_lens();
  glass.glass = 1;
  const auto gl = draw_lens(*d, glass);
  EXPECT_GT(green(gl, 32 - 10, 32 - 16), green(out, 32 - 10, 32 - 16) + 10);
}

}  // namespace
}  // namespace palvoro::overlays
