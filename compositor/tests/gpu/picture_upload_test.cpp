#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/testing/testing.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/gpu/picture_upload.h"
#include "compositor/tests/device_fixture.h"
#include "compositor/tests/gpu/look_gap.h"

namespace palvoro::compositor {
namespace {

// An 8-bit 4:2:0 video-range picture like a recorded screen: a light page
// with dark text strokes, a coloured button with hard edges and a soft
// gradient band, each a worst case for the magnified screen's sharpening.
Picture screen_like(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> bytes(std::size_t(w) * h * 3 / 2);
  auto rgb_at = [&](std::uint32_t x, std::uint32_t y, float& r, float& g, float& b) {
    r = g = b = 0.94f;
    if (y % 12 < 7 && x % 9 < 6 && y < h / 2) r = g = b = 0.1f;  // text
    if (x > w / 2 && x < w / 2 + 40 && y > h / 2 && y < h / 2 + 20) r = 0.15f, g = 0.45f, b = 0.9f;  // button
    if (y > h * 3 / 4) r = g = b = float(x) / float(w);  // gradient
  };
  const float kr = 0.2126f, kb = 0.0722f, kg = 1 - kr - kb;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      float r, g, b;
      rgb_at(x, y, r, g, b);
      bytes[std::size_t(y) * w + x] = std::uint8_t(std::lround(16 + 219 * (kr * r + kg * g + kb * b)));
    }
  }
  std::uint8_t* chroma = bytes.data() + std::size_t(w) * h;
  for (std::uint32_t y = 0; y < h / 2; ++y) {
    for (std::uint32_t x = 0; x < w / 2; ++x) {
      float r, g, b;
      rgb_at(2 * x, 2 * y, r, g, b);
      const float luma = kr * r + kg * g + kb * b;
      chroma[std::size_t(y) * w + 2 * x] = std::uint8_t(std::lround(128 + 224 * (b - luma) / (2 * (1 - kb))));
      chroma[std::size_t(y) * w + 2 * x + 1] = std::uint8_t(std::lround(128 + 224 * (r - luma) / (2 * (1 - kr))));
    }
  }
  return yuv420_picture(std::move(bytes), w, h, false, YuvMatrix::bt709(), 0);
}

// The same picture with `step` added to each luma sample in a checkerboard
// of signs (the pattern sharpening magnifies most) and `chroma_step` to
// every chroma sample; samples stay within 16..235 and 16..240.
Picture refined(const Picture& p, int step, int chroma_step = 0) {
  std::vector<std::uint8_t> bytes = *p.data;
  const std::size_t luma = std::size_t(p.width) * p.height;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i < luma) {
      const std::size_t x = i % p.width, y = i / p.width;
      const int sign = (x + y) % 2 ? 1 : -1;
      bytes[i] = std::uint8_t(std::clamp(int(bytes[i]) + sign * step, 16, 235));
    } else {
      bytes[i] = std::uint8_t(std::clamp(int(bytes[i]) + chroma_step, 16, 240));
    }
  }
  Picture out = p;
  out.data = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  return out;
}

Picture bgra(std::vector<std::uint8_t> bytes, std::uint32_t w, std::uint32_t h) {
  Picture p;
  p.data = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  p.width = w;
  p.height = h;
  p.format = picture_format("BGRA");
  return p;
}

TEST(NearlySamePixels, LumaAndChromaEachWithinTheirSteps) {
  const Picture base = screen_like(32, 16);
  Picture wide = yuv420_picture(std::vector<std::uint8_t>(32 * 16 * 3, 0x40), 32, 16, true, YuvMatrix::bt709(), 0);
  auto wide_moved = [&](std::size_t at, int units) {
    std::vector<std::uint8_t> bytes = *wide.data;
    const int v = (bytes[at] | bytes[at + 1] << 8) + units;
    bytes[at] = std::uint8_t(v & 0xff), bytes[at + 1] = std::uint8_t(v >> 8);
    Picture p = wide;
    p.data = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return p;
  };
  Picture other_size = screen_like(32, 18);
  Picture other_matrix = base;
  other_matrix.kr = 0.299f;
  std::vector<std::uint8_t> px(8 * 2 * 4, 100);
  std::vector<std::uint8_t> px_moved = px;
  px_moved[5] = 101;
  std::vector<std::uint8_t> px_far = px;
  px_far[30] = 102;
  const std::size_t wide_chroma = std::size_t(32) * 16 * 2;
  struct Case {
    const char* name;
    Picture a, b;
    PictureTolerance tolerance;
    bool same;
  } cases[] = {
      {"the same bytes, no tolerance", base, refined(base, 0), {}, true},
      {"one luma step, no tolerance", base, refined(base, 1), {}, false},
      {"one luma step", base, refined(base, 1), {1, 0}, true},
      {"two luma steps", base, refined(base, 2), {1, 0}, false},
      {"one chroma step, chroma exact", base, refined(base, 0, 1), {1, 0}, false},
      {"one chroma step allowed", base, refined(base, 1, 1), {1, 1}, true},
      {"another size", base, other_size, {255, 255}, false},
      {"another matrix", base, other_matrix, {255, 255}, false},
      {"BGRA one step", bgra(px, 8, 2), bgra(px_moved, 8, 2), {1, 0}, true},
      {"BGRA two steps", bgra(px, 8, 2), bgra(px_far, 8, 2), {1, 0}, false},
      {"16-bit luma within a step", wide, wide_moved(10, 256), {1, 0}, true},
      {"16-bit luma past a step", wide, wide_moved(10, 257), {1, 0}, false},
      {"16-bit chroma moved, chroma exact", wide, wide_moved(wide_chroma + 4, 1), {1, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nearly_same_pixels(c.a, c.b, c.tolerance), c.same) << c.name;
    EXPECT_EQ(nearly_same_pixels(c.b, c.a, c.tolerance), c.same) << c.name << " (the other way round)";
  }
  EXPECT_EQ(changed_texels(base, refined(base, 0)), TexelRect{});
  EXPECT_NE(changed_texels(base, refined(base, 1)), TexelRect{});
}

class RefinementBound : public test::DeviceTest {};

// A decoded picture within the refinement tolerance of the one shown is not
// uploaded, so its frames keep showing the earlier picture. Drawn the way
// the export draws them (the sharp filters, the recording-quality
// improvement at half strength), the two frames stay within 4 steps a
// channel and 45 dB of each other wherever the tolerance applies; a screen
// shown magnified, where the sharpening makes small differences grow
// most, takes none.
TEST_F(RefinementBound, FramesKeptThroughTheToleranceStayClose) {
  if (!ready()) return;
  constexpr std::uint32_t sw = 160, sh = 96, w = 200, h = 120;
  auto comp = Compositor::create(*device_, w, h);
  ASSERT_TRUE(comp) << test::error_text(comp);
  if (!comp->converts_on_gpu()) GTEST_SKIP() << "no Y'CbCr conversion on this device";
  const Picture shown = screen_like(sw, sh);
  struct Case {
    const char* name;
    float zoom;  // the screen's width over the picture's
    std::uint32_t downscale;
    int luma_step;
  } cases[] = {
      {"a little smaller than its pictures, as a default export shows it", 0.86f, 1, 1},
      {"at its pictures' size", 1.0f, 1, 1},
      {"half size", 0.5f, 1, 1},
      {"magnified, the one-tap filter", 2.5f, 0, 1},
      {"magnified and sharpened, one step", 2.5f, 1, 1},
      {"magnified and sharpened, two steps", 2.5f, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameBlocks f;
    Uniforms& u = f.u;
    u.output_size = {float(w), float(h)};
    u.ref_px = float(h) / 1080.f;
    u.screen_now = u.screen_prev = {w * 0.55f, h * 0.45f, sw * c.zoom / 2, sh * c.zoom / 2};
    u.zoom_now = u.zoom_prev = 1;
    u.crop = {0, 0, 1, 1};
    u.screen_texels = {float(sw), float(sh)};
    u.screen_levels = 1;
    u.screen_opacity = 1;
    u.downscale = c.downscale;
    u.bg_size = {float(w), float(h)};
    u.bg_levels = 1;
    f.v.quality = 0.5f;
    const PictureTolerance tolerance = refinement_tolerance(double(sw) / (2 * u.screen_now.z), u.downscale == 1);
    const Picture next = refined(shown, c.luma_step);
    if (!nearly_same_pixels(shown, next, tolerance)) {
      // Uploaded again: nothing to bound. Only the screen magnified under
      // the sharp filter and steps past the tolerance come here.
      EXPECT_TRUE(c.luma_step > 1 || (features_of(u).hq_magnify && c.downscale == 1));
      continue;
    }
    auto frame_of = [&](const Picture& p) {
      EXPECT_TRUE(comp->upload_frame(FrameSlot::Screen, upload_view(p)));
      u.time += 1;
      auto px = comp->render_to_bytes(f);
      EXPECT_TRUE(px) << test::error_text(px);
      return px ? *px : std::vector<std::uint8_t>{};
    };
    const std::vector<std::uint8_t> a = frame_of(shown), b = frame_of(next);
    ASSERT_EQ(a.size(), std::size_t(w) * h * 4);
    ASSERT_EQ(b.size(), a.size());
    const LookGap gap = look_gap(a, b);
    // The refinement shows at all: the frames are not trivially equal.
    EXPECT_GT(gap.changed, 0u);
    EXPECT_LE(gap.worst, 4);
    EXPECT_GE(gap.psnr, 45.0);
  }
}

}  // namespace
}  // namespace palvoro::compositor
