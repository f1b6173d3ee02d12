/*
 * Checks the conversions between BGRA and NV12 or P010, the bilinear scaler, the split of rows
 * into bands and the choice of colour matrix. Small pictures have fixed expected values; random
 * ones are compared with plain per-pixel formulas written here and must match exactly, rounding
 * included. The random generators have fixed seeds, so a failure repeats. reference_bgra() takes
 * its factors from coefficients(), so a wrong factor shows in the table test, not in that
 * comparison.
 */
#include "media/src/pixels.h"

#include <gtest/gtest.h>

#include <random>

namespace palvoro::yuv {
namespace {

// One byte per pixel in y. uv holds a U, V pair for each 2 × 2 block, U first, so it is half as
// large: 8 and 4 bytes for 4 × 2 pixels.
struct Nv12 {
  std::vector<std::uint8_t> y, uv;
};

Nv12 convert(const std::vector<std::uint8_t>& bgra, std::uint32_t w, std::uint32_t h) {
  Nv12 out{std::vector<std::uint8_t>(std::size_t{w} * h), std::vector<std::uint8_t>(std::size_t{w} * h / 2)};
  // EXPECT rather than ASSERT: a failed ASSERT returns no value, so it does not compile in a
  // function that must return one.
  EXPECT_TRUE(bgra_to_nv12(bgra, w * 4, w, h, out.y, w, out.uv, w));
  return out;
}

std::vector<std::uint8_t> solid(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    px[i] = b;
    px[i + 1] = g;
    px[i + 2] = r;
    px[i + 3] = 7;  // alpha plays no part
  }
  return px;
}

TEST(PixelsTest, BgraToNv12Colours) {
  struct Case {
    std::uint8_t r, g, b;
    int y, u, v;
  };
  // Red has luma ((47 * 255 + 128) >> 8) + 16 = 63. For white, each channel sums to 1020 over the
  // block, so U is ((-1020 + 512) >> 10) + 128 = 127: the shift rounds down to -1.
  const Case cases[] = {
      {255, 255, 255, 235, 127, 128},  // the U coefficients add up to -1
      {0, 0, 0, 16, 128, 128},
      {255, 0, 0, 63, 102, 240},
      {0, 0, 255, 32, 240, 118},
      {0, 255, 0, 172, 41, 26},
  };
  for (const Case& c : cases) {
    const Nv12 out = convert(solid(4, 2, c.r, c.g, c.b), 4, 2);
    EXPECT_EQ(out.y[0], c.y) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(out.y[7], c.y);
    EXPECT_EQ(out.uv[0], c.u);
    EXPECT_EQ(out.uv[1], c.v);
    EXPECT_EQ(out.uv[2], c.u);
  }
}

TEST(PixelsTest, ChromaIsTheMeanOfEachBlock) {
  // Two white and two black pixels in one 2 × 2 block.
  std::vector<std::uint8_t> px = solid(2, 2, 0, 0, 0);
  // Each channel sums to 510 over the block, so U is ((-510 + 512) >> 10) + 128 = 128. Using the
  // first, white pixel alone would give 127.
  for (int i : {0, 3}) {
    for (int c = 0; c < 3; ++c) px[i * 4 + c] = 255;
  }
  const Nv12 out = convert(px, 2, 2);
  EXPECT_EQ(out.y, (std::vector<std::uint8_t>{235, 16, 16, 235}));
  EXPECT_EQ(out.uv, (std::vector<std::uint8_t>{128, 128}));
}

TEST(PixelsTest, BgraToNv12HonoursStridesAndRefusesBadInput) {
  // Source rows padded by 8 bytes, planes by 3: the padding is never touched.
  const std::uint32_t w = 4, h = 2;
  std::vector<std::uint8_t> src((w * 4 + 8) * h, 0xEE);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &src[y * (w * 4 + 8) + x * 4];
      p[0] = p[1] = p[2] = 255;
    }
  }
  std::vector<std::uint8_t> yp((w + 3) * h, 0xAA), uv((w + 3), 0xAA);
  ASSERT_TRUE(bgra_to_nv12(src, w * 4 + 8, w, h, yp, w + 3, uv, w + 3));
  EXPECT_EQ(yp, (std::vector<std::uint8_t>{235, 235, 235, 235, 0xAA, 0xAA, 0xAA, 235, 235, 235, 235, 0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(uv, (std::vector<std::uint8_t>{127, 128, 127, 128, 0xAA, 0xAA, 0xAA}));

  // Large enough for both sizes below, so only the odd width or height can cause the refusal.
  std::vector<std::uint8_t> big(64 * 64 * 4);
  std::vector<std::uint8_t> y(64 * 64), c(64 * 32);
  for (auto [w2, h2] : {std::pair{3u, 2u}, {4u, 3u}}) {
    auto r = bgra_to_nv12(big, w2 * 4, w2, h2, y, w2, c, w2 + 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "NV12 needs an even size");
  }
  // A 4 × 4 picture needs 64 source, 16 luma and 8 chroma bytes. Each call cuts one of them by a
  // single byte.
  EXPECT_FALSE(bgra_to_nv12(std::span(big).first(4 * 4 * 4 - 1), 16, 4, 4, y, 4, c, 4));
  EXPECT_FALSE(bgra_to_nv12(big, 16, 4, 4, std::span(y).first(15), 4, c, 4));
  EXPECT_FALSE(bgra_to_nv12(big, 16, 4, 4, y, 4, std::span(c).first(7), 4));
}

TEST(PixelsTest, CoefficientTable) {
  struct Case {
    YuvMatrix m;
    Coefficients k;
  };
  // Factors are in steps of 1/16384. Limited range stretches luma by 255/219, which gives 19077,
  // and chroma by 255/224: for BT.601, 1.402 * 16384 = 22970 becomes 26149.
  const Case cases[] = {
      {YuvMatrix::bt601(false), {26149, 33050, -6419, -13320, 19077, 16}},
      {YuvMatrix::bt601(true), {22970, 29032, -5638, -11700, 16384, 0}},
      {YuvMatrix::bt709(false), {29372, 34610, -3494, -8731, 19077, 16}},
      {YuvMatrix::bt709(true), {25802, 30402, -3069, -7670, 16384, 0}},
      {YuvMatrix::bt2020(false), {27503, 35091, -3069, -10657, 19077, 16}},
      {YuvMatrix::bt2020(true), {24160, 30825, -2696, -9361, 16384, 0}},
  };
  for (const Case& c : cases) {
    const Coefficients k = coefficients(c.m);
    EXPECT_EQ(k.r_from_v, c.k.r_from_v) << c.m.kr << " " << c.m.full_range;
    EXPECT_EQ(k.b_from_u, c.k.b_from_u);
    EXPECT_EQ(k.g_from_u, c.k.g_from_u);
    EXPECT_EQ(k.g_from_v, c.k.g_from_v);
    EXPECT_EQ(k.luma, c.k.luma);
    EXPECT_EQ(k.offset, c.k.offset);
  }
}

TEST(PixelsTest, Nv12ToBgraLimitedRange) {
  struct Case {
    std::uint8_t y, u, v;
    std::uint8_t b, g, r;
  };
  const Case cases[] = {
      {16, 128, 128, 0, 0, 0},  {235, 128, 128, 255, 255, 255}, {5, 128, 128, 0, 0, 0},
      {250, 128, 128, 255, 255, 255}, {63, 102, 240, 0, 0, 255},  // red comes back
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> y(4, c.y), uv = {c.u, c.v, c.u, c.v};
    auto out = nv12_to_bgra(SampleWidth::Nv12, y, 2, uv, 4, 2, 2, YuvMatrix::bt709());
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), 16u);
    // Rounding may cost one step. For red, green comes back as (47 * 19077 + 26 * 3494 - 112 *
    // 8731 + 8192) >> 14 = 1, not 0.
    EXPECT_NEAR((*out)[0], c.b, 1) << int(c.y);
    EXPECT_NEAR((*out)[1], c.g, 1) << int(c.y);
    EXPECT_NEAR((*out)[2], c.r, 1) << int(c.y);
    EXPECT_EQ((*out)[3], 255);
  }
}

TEST(PixelsTest, P010ReadsTheHighBytes) {
  const std::uint32_t w = 6, h = 4;
  std::mt19937 rng(7);
  std::vector<std::uint8_t> y(w * h), uv(w * h / 2);
  for (auto& b : y) b = static_cast<std::uint8_t>(rng());
  for (auto& b : uv) b = static_cast<std::uint8_t>(rng());
  // The same samples shifted left by 8 bits, little-endian, low bytes noise.
  std::vector<std::uint8_t> y16(y.size() * 2), uv16(uv.size() * 2);
  for (std::size_t i = 0; i < y.size(); ++i) {
    // P010 keeps ten bits at the top of a 16-bit word, so the low byte holds the last two, hence
    // 0xC0. The equal pictures below show that they are dropped, not rounded in.
    y16[2 * i] = static_cast<std::uint8_t>(rng() & 0xC0);
    y16[2 * i + 1] = y[i];
  }
  for (std::size_t i = 0; i < uv.size(); ++i) {
    uv16[2 * i] = static_cast<std::uint8_t>(rng() & 0xC0);
    uv16[2 * i + 1] = uv[i];
  }
  for (const YuvMatrix m : {YuvMatrix::bt601(true), YuvMatrix::bt2020(false)}) {
    auto a = nv12_to_bgra(SampleWidth::Nv12, y, w, uv, w, w, h, m);
    auto b = nv12_to_bgra(SampleWidth::P010, y16, w * 2, uv16, w * 2, w, h, m);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(*a, *b);
  }
}

TEST(PixelsTest, Nv12ToBgraRefusesShortPlanesAndTakesOddWidths) {
  // A 3 × 3 picture needs 9 luma bytes and two rows of two chroma pairs, 8 bytes. P010 needs 6
  // bytes for a luma row, more than the stride of 3 in the last call.
  std::vector<std::uint8_t> y(3 * 3), uv(4 * 2);
  // Odd width: the last column uses the chroma pair of the rounded-up width.
  EXPECT_TRUE(nv12_to_bgra(SampleWidth::Nv12, y, 3, uv, 4, 3, 3, YuvMatrix::bt709()));
  EXPECT_FALSE(nv12_to_bgra(SampleWidth::Nv12, std::span(y).first(8), 3, uv, 4, 3, 3, YuvMatrix::bt709()));
  EXPECT_FALSE(nv12_to_bgra(SampleWidth::Nv12, y, 3, std::span(uv).first(7), 4, 3, 3, YuvMatrix::bt709()));
  EXPECT_FALSE(nv12_to_bgra(SampleWidth::P010, y, 3, uv, 4, 3, 3, YuvMatrix::bt709()));
}

TEST(PixelsTest, RoundTripKeepsColoursClose) {
  const std::uint32_t w = 64, h = 32;
  std::vector<std::uint8_t> px(w * h * 4);
  // Blue rises by 4 per column to 252 and green by 8 per row to 248, so neither wraps. The mean of
  // a block is then at most 2 and 4 away from its pixels.
  for (std::uint32_t i = 0; i < w * h; ++i) {
    // Smooth content: chroma subsampling loses little.
    px[4 * i] = static_cast<std::uint8_t>((i % w) * 4);
    px[4 * i + 1] = static_cast<std::uint8_t>((i / w) * 8);
    px[4 * i + 2] = 128;
    px[4 * i + 3] = 255;
  }
  const Nv12 nv = convert(px, w, h);
  auto back = nv12_to_bgra(SampleWidth::Nv12, nv.y, w, nv.uv, w, w, h, YuvMatrix::bt709());
  ASSERT_TRUE(back);
  int worst = 0;
  for (std::size_t i = 0; i < px.size(); ++i) worst = std::max(worst, std::abs(int(px[i]) - int((*back)[i])));
  EXPECT_LE(worst, 8);
}

// The formulas written out per pixel, as the reference for the vector code.
void reference_nv12(const std::vector<std::uint8_t>& bgra, std::uint32_t w, std::uint32_t h, Nv12& out) {
  out.y.assign(std::size_t{w} * h, 0);
  out.uv.assign(std::size_t{w} * h / 2, 0);
  auto at = [&](std::uint32_t x, std::uint32_t y, int c) -> std::int32_t { return bgra[(std::size_t{y} * w + x) * 4 + c]; };
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // The factors add up to 220, so white gives (220 * 255 + 128) >> 8 = 219, and 16 more makes
      // 235.
      out.y[y * w + x] = static_cast<std::uint8_t>(((47 * at(x, y, 2) + 157 * at(x, y, 1) + 16 * at(x, y, 0) + 128) >> 8) + 16);
    }
  }
  for (std::uint32_t y = 0; y < h; y += 2) {
    for (std::uint32_t x = 0; x < w; x += 2) {
      std::int32_t s[3] = {};
      for (int c = 0; c < 3; ++c) s[c] = at(x, y, c) + at(x + 1, y, c) + at(x, y + 1, c) + at(x + 1, y + 1, c);
      // s sums four pixels, so the shift is 10 instead of 8 and also divides by four. Negative
      // sums round down, which the tested code has to match.
      out.uv[y / 2 * w + x] = static_cast<std::uint8_t>(((-26 * s[2] - 87 * s[1] + 112 * s[0] + 512) >> 10) + 128);
      out.uv[y / 2 * w + x + 1] = static_cast<std::uint8_t>(((112 * s[2] - 102 * s[1] - 10 * s[0] + 512) >> 10) + 128);
    }
  }
}

std::vector<std::uint8_t> reference_bgra(const Nv12& in, std::uint32_t w, std::uint32_t h, const YuvMatrix& m) {
  const Coefficients k = coefficients(m);
  std::vector<std::uint8_t> out(std::size_t{w} * h * 4);
  auto clamp = [](std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // Two columns and two rows share a pair: x = 2 and x = 3 both read U at byte 2 and V at byte
      // 3. Chroma is repeated, not interpolated.
      const std::int32_t Y = in.y[y * w + x], U = in.uv[y / 2 * w + (x & ~1u)], V = in.uv[y / 2 * w + (x | 1u)];
      // In limited range l is negative for Y below 16. It must not be clamped here, because the
      // chroma term can still bring the sum back above zero.
      const std::int32_t l = (Y - k.offset) * k.luma, u = U - 128, v = V - 128;
      std::uint8_t* p = &out[(std::size_t{y} * w + x) * 4];
      p[0] = clamp((l + u * k.b_from_u + 8192) >> 14);
      p[1] = clamp((l + u * k.g_from_u + v * k.g_from_v + 8192) >> 14);
      p[2] = clamp((l + v * k.r_from_v + 8192) >> 14);
      p[3] = 255;
    }
  }
  return out;
}

TEST(PixelsTest, FastPathsMatchTheFormulasExactly) {
  std::mt19937 rng(11);
  // 64 and 1920 are multiples of 16, while 38 and 18 leave 6 and 2 pixels over, so row ends that
  // do not fill a block are compared too.
  for (auto [w, h] : {std::pair{38u, 6u}, {64u, 4u}, {1920u, 8u}, {18u, 2u}}) {
    std::vector<std::uint8_t> bgra(std::size_t{w} * h * 4);
    for (auto& b : bgra) b = static_cast<std::uint8_t>(rng());
    Nv12 expected;
    reference_nv12(bgra, w, h, expected);
    const Nv12 got = convert(bgra, w, h);
    EXPECT_EQ(got.y, expected.y) << w;
    EXPECT_EQ(got.uv, expected.uv) << w;

    // Every sample value, including those outside the limited range.
    Nv12 any{std::vector<std::uint8_t>(std::size_t{w} * h), std::vector<std::uint8_t>(std::size_t{w} * h / 2)};
    for (auto& b : any.y) b = static_cast<std::uint8_t>(rng());
    for (auto& b : any.uv) b = static_cast<std::uint8_t>(rng());
    for (const YuvMatrix m : {YuvMatrix::bt601(false), YuvMatrix::bt601(true), YuvMatrix::bt709(false),
                              YuvMatrix::bt709(true), YuvMatrix::bt2020(false), YuvMatrix::bt2020(true)}) {
      auto out = nv12_to_bgra(SampleWidth::Nv12, any.y, w, any.uv, w, w, h, m);
      ASSERT_TRUE(out);
      EXPECT_EQ(*out, reference_bgra(any, w, h, m)) << w << " " << m.kr << " " << m.full_range;
    }
  }
}

TEST(PixelsTest, ScalingMatchesTheFormulaExactly) {
  std::mt19937 rng(5);
  struct Size {
    std::uint32_t sw, sh, pw, ph;
  };
  // Larger, smaller, narrower but taller, and a single source pixel that serves as all four
  // neighbours.
  for (const Size z : {Size{7, 5, 13, 9}, Size{9, 7, 4, 3}, Size{40, 3, 33, 50}, Size{1, 1, 5, 2}}) {
    std::vector<std::uint8_t> src(std::size_t{z.sw} * z.sh * 4);
    for (auto& b : src) b = static_cast<std::uint8_t>(rng());
    // Leaves two pixels free on the left and one on the right; the two extra rows leave one above
    // and one below.
    const std::uint32_t x = 2, y = 1, stride = (z.pw + 3) * 4;
    std::vector<std::uint8_t> dst(std::size_t{stride} * (z.ph + 2), 0x5A);
    ASSERT_TRUE(scale_bgra_into(src, z.sw, z.sh, dst, stride, x, y, z.pw, z.ph));
    const double sx = double(z.sw) / z.pw, sy = double(z.sh) / z.ph;
    for (std::uint32_t i = 0; i < z.ph; ++i) {
      // Maps pixel centre to pixel centre. Enlarging 5 rows to 9 starts at 0.5 * 5 / 9 - 0.5 =
      // -0.22, outside the source, so the position is clamped.
      const double t = std::clamp((i + 0.5) * sy - 0.5, 0.0, double(z.sh - 1));
      const auto y0 = std::uint32_t(std::floor(t)), wy = std::uint32_t(std::round((t - y0) * 256));
      const std::uint32_t y1 = std::min(y0 + 1, z.sh - 1);
      for (std::uint32_t j = 0; j < z.pw; ++j) {
        const double s = std::clamp((j + 0.5) * sx - 0.5, 0.0, double(z.sw - 1));
        const auto x0 = std::uint32_t(std::floor(s)), wx = std::uint32_t(std::round((s - x0) * 256));
        const std::uint32_t x1 = std::min(x0 + 1, z.sw - 1);
        for (int c = 0; c < 4; ++c) {
          auto p = [&](std::uint32_t px, std::uint32_t py) -> std::uint32_t { return src[(py * z.sw + px) * 4 + c]; };
          // The four weights add up to 65536, so even 255 everywhere fits in 32 bits. Adding 32768
          // makes the shift round to nearest.
          const std::uint32_t want = (p(x0, y0) * (256 - wx) * (256 - wy) + p(x1, y0) * wx * (256 - wy) +
                                      p(x0, y1) * (256 - wx) * wy + p(x1, y1) * wx * wy + 32768) >> 16;
          ASSERT_EQ(dst[(y + i) * stride + (x + j) * 4 + c], want) << z.sw << "x" << z.sh << " at " << j << "," << i;
        }
      }
    }
    EXPECT_EQ(dst[0], 0x5A);  // outside the rectangle
    EXPECT_EQ(dst[dst.size() - 1], 0x5A);
  }
}

TEST(PixelsTest, ScalesBilinear) {
  // Same size: a copy, also when placed inside a larger picture.
  std::vector<std::uint8_t> src(3 * 2 * 4);
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 9);
  std::vector<std::uint8_t> dst(5 * 4 * 4, 0x11);
  ASSERT_TRUE(scale_bgra_into(src, 3, 2, dst, 5 * 4, 1, 1, 3, 2));
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 5; ++x) {
      for (int c = 0; c < 4; ++c) {
        const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
        const std::uint8_t want = inside ? src[((y - 1) * 3 + (x - 1)) * 4 + c] : 0x11;
        EXPECT_EQ(dst[(y * 5 + x) * 4 + c], want) << x << "," << y;
      }
    }
  }
  // Two pixels into one: sampled half way, the rounded mean.
  const std::vector<std::uint8_t> pair = {10, 20, 30, 255, 21, 40, 61, 0};
  // The target centre maps to 0.5 * 2 - 0.5 = 0.5, so both weights are 128. 10 and 21 give 15.5,
  // rounded up to 16; alpha is blended the same way, 255 and 0 giving 128.
  std::vector<std::uint8_t> one(4);
  ASSERT_TRUE(scale_bgra_into(pair, 2, 1, one, 4, 0, 0, 1, 1));
  EXPECT_EQ(one, (std::vector<std::uint8_t>{16, 30, 46, 128}));

  // Doubling 2 × 1: the ends clamp, the middle blends by quarters.
  std::vector<std::uint8_t> wide(4 * 4);
  // The positions are -0.25, 0.25, 0.75 and 1.25. The outer two clamp to 0 and 1; the inner two
  // give 200 / 4 = 50 and 150.
  ASSERT_TRUE(scale_bgra_into(std::vector<std::uint8_t>{0, 0, 0, 0, 200, 200, 200, 200}, 2, 1, wide, 16, 0, 0, 4, 1));
  EXPECT_EQ(wide[0], 0);
  EXPECT_EQ(wide[4], 50);
  EXPECT_EQ(wide[8], 150);
  EXPECT_EQ(wide[12], 200);
}

TEST(PixelsTest, ScaleRefusals) {
  // The last three calls miss these limits: 2 × 3 pixels take 24 bytes of 16, x = 2 plus two
  // pixels needs a stride of 16, and five rows of 16 take 80 bytes of 64.
  std::vector<std::uint8_t> src(16), dst(64);
  EXPECT_EQ(scale_bgra_into(src, 0, 1, dst, 16, 0, 0, 1, 1).error().to_string(), "empty picture");
  EXPECT_EQ(scale_bgra_into(src, 1, 1, dst, 16, 0, 0, 1, 0).error().to_string(), "empty picture");
  EXPECT_FALSE(scale_bgra_into(src, 2, 3, dst, 16, 0, 0, 1, 1));   // source too small
  EXPECT_FALSE(scale_bgra_into(src, 1, 1, dst, 12, 2, 0, 2, 1));   // stride too small for x + width
  EXPECT_FALSE(scale_bgra_into(src, 1, 1, dst, 16, 0, 3, 4, 2));   // rows past the end
}

TEST(PixelsTest, RowBands) {
  struct Case {
    std::size_t rows;
    unsigned processors;
    bool even;
    std::size_t band;
    unsigned threads;
  };
  // A band is the rows divided by the processors, at most 16, rounded up, and then up to even on
  // request, as two luma rows share a chroma row. Threads equal bands: 7 rows in bands of 2 make
  // 4, the last with one row. A single band counts as 0 threads.
  const Case cases[] = {
      {1080, 8, true, 136, 8},   // ceil(1080 / 8) = 135, rounded up to even
      {1080, 1, true, 1080, 0},  // one processor: no thread
      {1080, 64, true, 68, 16},  // at most 16 bands
      {1080, 8, false, 135, 8},
      {2, 8, true, 2, 0},        // one band covers everything
      {7, 4, false, 2, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(band_rows(c.rows, c.processors, c.even), c.band) << c.rows << " " << c.processors;
    EXPECT_EQ(threads_for(c.rows, c.processors, c.even), c.threads) << c.rows << " " << c.processors;
  }
}

TEST(PixelsTest, OneMatrixChoiceForEveryDecoder) {
  struct Case {
    const char* what;
    std::optional<std::uint16_t> code;
    bool full;
    YuvMatrix unsignalled;
    YuvMatrix want;
  };
  // Where a known code is given below, the fallback differs from the wanted matrix, so preferring
  // the fallback would fail.
  const YuvMatrix sd = unsignalled_outside(480), hd = unsignalled_outside(720);
  // Code 2, like no code, takes the fallback. So does an unknown code, but with the signalled
  // range: 7 with full range turns the limited SD fallback into bt601(true).
  const Case cases[] = {
      {"BT.709 said", 1, false, sd, YuvMatrix::bt709()},
      {"BT.601 (625 lines) said, full range", 5, true, hd, YuvMatrix::bt601(true)},
      {"BT.601 (525 lines) said", 6, false, hd, YuvMatrix::bt601()},
      {"BT.2020", 9, false, sd, YuvMatrix::bt2020()},
      {"BT.2020 constant luminance", 10, true, sd, YuvMatrix::bt2020(true)},
      {"unspecified, an outside SD file", 2, false, sd, YuvMatrix::bt601()},
      {"unspecified, an outside HD file", 2, false, hd, YuvMatrix::bt709()},
      {"nothing said, our recording at 480 rows", std::nullopt, false, unsignalled_recording(), YuvMatrix::bt709()},
      {"a code we do not know keeps the range", 7, true, sd, YuvMatrix::bt601(true)},
  };
  for (const Case& c : cases) EXPECT_EQ(yuv_matrix(c.code, c.full, c.unsignalled), c.want) << c.what;
  EXPECT_EQ(unsignalled_outside(719), YuvMatrix::bt601());

  // The platform decoder's attribute means the same matrices.
  EXPECT_EQ(matrix_code_of_platform(1), std::optional<std::uint16_t>(1));
  // The platform numbers differ from the codes above: 2 is BT.601, while 4 and 5 are both BT.2020.
  // 0 and 3 give no code, which leaves yuv_matrix() with its fallback.
  EXPECT_EQ(yuv_matrix(matrix_code_of_platform(2), false, hd), YuvMatrix::bt601());
  EXPECT_EQ(yuv_matrix(matrix_code_of_platform(4), false, sd), YuvMatrix::bt2020());
  EXPECT_EQ(yuv_matrix(matrix_code_of_platform(5), false, sd), YuvMatrix::bt2020());
  EXPECT_EQ(matrix_code_of_platform(3), std::nullopt);
  EXPECT_EQ(matrix_code_of_platform(0), std::nullopt);
}

}  // namespace
}  // namespace palvoro::yuv
