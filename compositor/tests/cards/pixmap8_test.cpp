// The run walk over boxes, rings and holes against the pixel-by-pixel
// reference: the same pixels, the same coverage, the same bytes, on random
// shapes over random backgrounds, with and without a clip, painting and
// erasing.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "compositor/src/cards/coverage.h"
#include "compositor/src/cards/pixmap8.h"

namespace palvoro::cards {
namespace {

constexpr std::uint64_t kW = 61, kH = 47;

struct Fixture {
  std::mt19937 rng{20261218};

  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

  // Mostly within the surface, sometimes beyond its edges, sometimes tiny,
  // sometimes on whole or half pixels.
  CardRect rect() {
    const int mode = pick(0, 5);
    float x = uniform(-20, 70), y = uniform(-20, 55), w = uniform(0, 60), h = uniform(0, 50);
    if (mode == 0) x = std::round(x), y = std::round(y), w = std::round(w), h = std::round(h);
    if (mode == 1) x = std::round(x) + 0.5f, y = std::round(y) + 0.5f;
    if (mode == 2) w = uniform(0, 2), h = uniform(0, 2);
    if (mode == 3) x = -1000, y = -800, w = 3000, h = 2000;
    return {x, y, w, h};
  }
  float radius(const CardRect& r) {
    const int mode = pick(0, 3);
    if (mode == 0) return 0;
    if (mode == 1) return std::min(r.w, r.h);  // limited to half the shorter side
    return uniform(0, 20);
  }
  RoundBoxShape box() {
    const CardRect r = rect();
    return RoundBoxShape(r, radius(r));
  }
  std::vector<std::uint8_t> pixels() {
    std::vector<std::uint8_t> px(kW * kH * 4);
    const int mode = pick(0, 2);
    if (mode == 0) return px;  // a fresh layer
    // Premultiplied values, in uniform patches so that repeats occur.
    for (std::uint64_t i = 0; i < kW * kH; ++i) {
      if (mode == 1 && i % 9 != 0) {
        for (int c = 0; c < 4; ++c) px[i * 4 + c] = px[(i - 1) * 4 + c];
        continue;
      }
      const int a = pick(0, 255);
      px[i * 4 + 3] = std::uint8_t(a);
      for (int c = 0; c < 3; ++c) px[i * 4 + c] = std::uint8_t(pick(0, a));
    }
    return px;
  }
  Straight8 colour() {
    const int a = pick(0, 2) == 0 ? 255 : pick(1, 255);
    return {std::uint8_t(pick(0, 255)), std::uint8_t(pick(0, 255)), std::uint8_t(pick(0, 255)), std::uint8_t(a)};
  }
};

// The blending as it was before runs: every pixel through coverage().
// The reference walk: every pixel of the bounds through coverage(); the run
// walk is held to it.
template <class Shape, class Emit>
void cover_each(const Shape& shape, std::uint64_t width, std::uint64_t height, Emit&& emit) {
  const Bounds b = shape.bounds();
  const PixelBox box = pixel_box(b.x0, b.y0, b.x1, b.y1, width, height);
  if (box.empty()) return;
  for (std::uint64_t j = box.y.lo; j < box.y.hi; ++j) {
    const float py = float(j) + 0.5f;
    for (std::uint64_t i = box.x.lo; i < box.x.hi; ++i) {
      const float c = shape.coverage(float(i) + 0.5f, py);
      if (c > 0) emit(i, j, c);
    }
  }
}

template <class Shape>
void reference_paint(const Surface8& s, const Shape& shape, const Straight8& col, bool clear) {
  cover_each(shape, s.width, s.height, [&](std::uint64_t x, std::uint64_t y, float cov) {
    const std::size_t at = std::size_t(y * s.width + x);
    std::uint32_t w = coverage_byte(cov);
    if (s.clip) w = div255(w * s.clip[at]);
    if (w == 0) return;
    std::uint8_t* px = s.pixels + at * 4;
    if (clear) return erase(px, w);
    blend_straight(px, col.r, col.g, col.b, div255(w * col.a));
  });
}

template <class Shape>
void expect_same(Fixture& f, const Shape& shape, int round) {
  SCOPED_TRACE(::testing::Message() << "round " << round);
  // Coverage: the same pixels with the same values.
  std::vector<float> want(kW * kH, 0), got(kW * kH, 0);
  cover_each(shape, kW, kH, [&](std::uint64_t x, std::uint64_t y, float c) { want[y * kW + x] = c; });
  cover(shape, kW, kH, [&](std::uint64_t x, std::uint64_t y, float c) { got[y * kW + x] = c; });
  ASSERT_EQ(want, got);

  std::vector<std::uint8_t> clip(kW * kH);
  for (auto& c : clip) c = std::uint8_t(f.pick(0, 3) == 0 ? f.pick(0, 255) : 255);
  for (const bool clipped : {false, true}) {
    for (const bool clear : {false, true}) {
      const Straight8 col = f.colour();
      std::vector<std::uint8_t> a = f.pixels(), b = a;
      const std::uint8_t* m = clipped ? clip.data() : nullptr;
      reference_paint(Surface8{a.data(), kW, kH, m}, shape, col, clear);
      paint_shape_solid(Surface8{b.data(), kW, kH, m}, shape, col, clear);
      ASSERT_EQ(a, b) << "clip " << clipped << " clear " << clear;
      std::vector<std::uint8_t> c = f.pixels();
      std::vector<std::uint8_t> d = c;
      reference_paint(Surface8{c.data(), kW, kH, m}, shape, col, clear);
      paint_shape(Surface8{d.data(), kW, kH, m}, shape, [&](std::uint64_t, std::uint64_t) { return col; }, clear);
      ASSERT_EQ(c, d) << "clip " << clipped << " clear " << clear;
    }
    // Masks: coverage bytes, scaled by the mask they lie within.
    std::vector<std::uint8_t> mask_ref(kW * kH, 0), mask(kW * kH, 7);
    cover_each(shape, kW, kH, [&](std::uint64_t x, std::uint64_t y, float cov) {
      const std::uint32_t w = coverage_byte(cov);
      mask_ref[y * kW + x] = std::uint8_t(clipped ? div255(w * clip[y * kW + x]) : w);
    });
    shape_mask(mask, kW, kH, shape, clipped ? clip.data() : nullptr);
    ASSERT_EQ(mask_ref, mask) << "clip " << clipped;
  }
}

// 400 random shapes of one kind, each held to the pixel walk.
template <class Make>
void check_rounds(Make&& make) {
  Fixture f;
  for (int round = 0; round < 400; ++round) expect_same(f, make(f), round);
}

TEST(Pixmap8Runs, BoxesMatchThePixelWalk) {
  check_rounds([](Fixture& f) { return f.box(); });
}

TEST(Pixmap8Runs, RingsMatchThePixelWalk) {
  check_rounds([](Fixture& f) {
    RingShape ring;
    ring.outer = f.box();
    ring.has_inner = f.pick(0, 4) != 0;
    if (ring.has_inner) {
      // Usually inside the outer box, sometimes not.
      const float t = f.uniform(0, 6);
      const CardRect r{ring.outer.cx - ring.outer.hw + t, ring.outer.cy - ring.outer.hh + t,
                       2 * ring.outer.hw - 2 * t, 2 * ring.outer.hh - 2 * t};
      ring.inner = f.pick(0, 3) == 0 ? f.box() : RoundBoxShape(r, std::max(ring.outer.r - t, 0.0f));
    }
    return ring;
  });
}

TEST(Pixmap8Runs, HolesMatchThePixelWalk) {
  check_rounds([](Fixture& f) {
    HoleShape hole;
    hole.outer = f.box();
    hole.has_inner = f.pick(0, 4) != 0;
    if (hole.has_inner) hole.inner = f.box();  // inside, across or outside the outer rect
    return hole;
  });
}

// A display-sized dim with a hole, as the area cover paints it: the run walk
// gives the reference's bytes where the whole rows are uniform.
TEST(Pixmap8Runs, LargeHoleMatchesThePixelWalk) {
  constexpr std::uint64_t w = 640, h = 360;
  HoleShape hole;
  hole.outer = RoundBoxShape(CardRect{0, 0, float(w), float(h)}, 0);
  hole.has_inner = true;
  hole.inner = RoundBoxShape(CardRect{160.25f, 90.5f, 320.5f, 180.0f}, 10.0f);
  const Straight8 dim{0, 0, 0, 0x73};
  std::vector<std::uint8_t> a(w * h * 4, 0), b(w * h * 4, 0);
  reference_paint(Surface8{a.data(), w, h, nullptr}, hole, dim, false);
  paint_shape_solid(Surface8{b.data(), w, h, nullptr}, hole, dim);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b[3], 0x73);
  EXPECT_EQ(b[(200 * w + 320) * 4 + 3], 0);  // inside the hole
}

}  // namespace
}  // namespace palvoro::cards
