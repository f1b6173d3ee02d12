/*
 * Draws a small black and white screen through BackdropPass on a real device and reads the pixels
 * back. Each case gets its own target and encoder, while the pass, screen texture and uniform
 * buffer are shared. The draw and the copy for reading go into one encoder, which must be
 * submitted before the read.
 */
#include "compositor/src/gpu/slide_backdrop.h"

#include <gtest/gtest.h>

#include <vector>

#include "compositor/src/gpu/sprite_pass.h"
#include "gpu/src/readback.h"

namespace palvoro::overlays {
namespace {

TEST(BackdropPass, ShowsTheCropSoftenedAndTinted) {
  auto d = gpu::Device::request();
  if (!d) GTEST_SKIP() << "EGL cannot start on this machine: " << d.error().to_string();
  ASSERT_TRUE(d->make_current());
  auto pass = BackdropPass::create(*d);
  ASSERT_TRUE(pass) << pass.error().to_string();
  // A 32 × 8 screen: left half black, right half white.
  std::vector<std::uint8_t> px(32 * 8 * 4, 255);
  // Blackens only the three colour channels; alpha keeps the 255 from the fill.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      for (int c = 0; c < 3; ++c) px[(y * 32 + x) * 4 + c] = 0;
  auto screen = upload_rgba_texture(*d, "screen", px, 32, 8);
  ASSERT_TRUE(screen);
  auto buffer = d->create_buffer("slide backdrop", sizeof(BackdropUniforms),
                                 gpu::buffer_usage::kUniform | gpu::buffer_usage::kCopyDst);
  ASSERT_TRUE(buffer);
  struct Case {
    const char* name;
    BackdropUniforms u;
    int left, middle, right;  // green byte at x = 1, 16 and 30 (tolerance 4)
  };
  // The size of one screen texel in 0..1 coordinates.
  const float t[2] = {1.0f / 32, 1.0f / 8};
  // 188 is linear 0.5 encoded as sRGB. The second crop starts at 0.625 × 32 = pixel 20, four
  // pixels inside the white half, so softening brings in no black.
  const Case cases[] = {
      {"whole frame, untinted", {{0, 0, 1, 1}, {0, 0, 0, 0}, 0, 0, {t[0], t[1]}}, 0, 188, 255},
      {"right part only", {{0.625f, 0, 0.375f, 1}, {0, 0, 0, 0}, 0, 0, {t[0], t[1]}}, 255, 255, 255},
      {"fully tinted", {{0, 0, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, 0, 0, {t[0], t[1]}}, 188, 188, 188},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = gpu::create_target_texture(*d, "target", 32, 8, gpu::TextureFormat::Bgra8UnormSrgb);
    auto enc = d->create_command_encoder("backdrop");
    ASSERT_TRUE(pass->draw(enc, target->view, screen->view, *buffer, c.u));
    auto ring = gpu::ReadbackRing::create(*d, "rb", 32, 8, gpu::TextureFormat::Bgra8UnormSrgb, 1);
    auto slot = ring->record(enc, target->texture);
    ASSERT_TRUE(d->queue().submit(enc));
    std::vector<std::uint8_t> out(ring->frame_bytes());
    ASSERT_TRUE(ring->read(*slot, out));
    // Reads row 4. Green is byte 1 in both BGRA and RGBA, so the index does not depend on channel
    // order.
    auto g = [&](int x) { return int(out[(4 * 32 + x) * 4 + 1]); };
    EXPECT_NEAR(g(1), c.left, 4);
    EXPECT_NEAR(g(30), c.right, 4);
    if (c.middle == 188) {
      // At the edge the tent mixes black and white.
      EXPECT_GT(g(16), 60);
      EXPECT_LT(g(16), 250);
    } else {
      EXPECT_NEAR(g(16), c.middle, 4);
    }
  }
}

}  // namespace
}  // namespace palvoro::overlays
