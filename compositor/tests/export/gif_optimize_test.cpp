// The GIF frame optimiser and the plain frame conversion: rectangles,
// transparency, folded delays, the tolerance, and palettes.

#include "compositor/src/export/gif_optimize.h"

#include <gtest/gtest.h>

#include <numeric>

#include "compositor/src/export/gif_export.h"

namespace palvoro::exporting {
namespace {

// A frame of 48 pixels is small enough to work out rectangles and index counts by hand.
constexpr std::uint16_t kTinyW = 8, kTinyH = 6;

// Pixels are four bytes, R, G, B and an opaque alpha, row by row without padding.
std::vector<std::uint8_t> flat(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> px(kTinyW * kTinyH * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 255;
  return px;
}
// Writes one pixel in place without a bounds check, so x must stay below 8 and y below 6. Pixel
// (5, 2) starts at byte (2 × 8 + 5) × 4 = 84.
void set(std::vector<std::uint8_t>& px, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto* p = &px[(y * kTinyW + x) * 4];
  p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
}

TEST(GifOptimizer, FirstFrameWholeThenOnlyTheChangedRectangle) {
  GifOptimizer opt(kTinyW, kTinyH, 100, 0);
  auto a = flat(10, 20, 30);
  // `push` holds the frame back, because its delay can still grow while the following frames look
  // the same. A frame comes out only when a differing one arrives, or from `finish`, so results
  // lag one push behind.
  EXPECT_FALSE(opt.push(a, 3));

  // One pixel changed: the first frame comes out whole and opaque.
  auto b = a;
  set(b, 5, 2, 200, 0, 0);
  auto first = opt.push(b, 4);
  ASSERT_TRUE(first);
  EXPECT_EQ(std::tuple(first->left, first->top, first->width, first->height), std::tuple(0, 0, kTinyW, kTinyH));
  EXPECT_FALSE(first->transparent);
  EXPECT_EQ(first->palette, (std::vector<std::uint8_t>{10, 20, 30}));
  // The delay is the one pushed with this frame, 3, and not the 4 of the push that released it.
  EXPECT_EQ(first->delay, 3);

  // Two pixels far apart: their box, the pixels between transparent, one
  // colour plus the black transparent entry.
  auto c = b;
  set(c, 1, 1, 0, 255, 0);
  set(c, 3, 4, 0, 255, 0);
  auto single = opt.push(c, 5);
  ASSERT_TRUE(single);
  // The held single-pixel frame: 1 × 1, one colour, no transparency.
  EXPECT_EQ(std::tuple(single->left, single->top, single->width, single->height), std::tuple(5, 2, 1, 1));
  EXPECT_EQ(single->palette, (std::vector<std::uint8_t>{200, 0, 0}));
  EXPECT_FALSE(single->transparent);
  EXPECT_EQ(single->indices, (std::vector<std::uint8_t>{0}));

  auto box = opt.finish();
  ASSERT_TRUE(box);
  // The changed pixels (1, 1) and (3, 4) span columns 1 to 3 and rows 1 to 4, which makes 3 × 4.
  EXPECT_EQ(std::tuple(box->left, box->top, box->width, box->height), std::tuple(1, 1, 3, 4));
  ASSERT_TRUE(box->transparent);
  EXPECT_EQ(*box->transparent, 1);
  EXPECT_EQ(box->palette, (std::vector<std::uint8_t>{0, 255, 0, 0, 0, 0}));
  EXPECT_EQ(box->indices.front(), 0);  // (1, 1)
  EXPECT_EQ(box->indices.back(), 0);   // (3, 4)
  // The box has 12 pixels, two of them changed; the other 10 carry the transparent index and let
  // the earlier picture show through.
  EXPECT_EQ(std::count(box->indices.begin(), box->indices.end(), 1), 10);
  EXPECT_EQ(box->delay, 5);
  EXPECT_EQ(opt.merged(), 0u);
}

TEST(GifOptimizer, UnchangedFramesLengthenTheDelayUpToTheLimit) {
  GifOptimizer opt(kTinyW, kTinyH, 75, 0);
  auto a = flat(1, 2, 3);
  opt.push(a, 3);
  EXPECT_FALSE(opt.push(a, 4));
  auto f = opt.finish();
  ASSERT_TRUE(f);
  // The unchanged second frame adds its 4 to the held 3 instead of becoming a frame of its own,
  // and `merged` counts it.
  EXPECT_EQ(f->delay, 7);
  EXPECT_EQ(opt.merged(), 1u);

  GifOptimizer still(kTinyW, kTinyH, 75, 0);
  still.push(a, 60000);
  still.push(a, 60000);
  still.push(a, 60000);
  // Three times 60000 is 180000, more than the 16 bits of a GIF delay hold. The sum stops at 65535
  // instead of wrapping round to 48928.
  EXPECT_EQ(still.finish()->delay, 65535);
  EXPECT_EQ(still.merged(), 2u);
}

TEST(GifOptimizer, DriftWithinTheToleranceIsNotSentAgain) {
  struct Case {
    std::uint8_t lossy;
    int tolerance;
  };
  // The tolerance rises to 24 at a lossy value of 100 and stays there for larger ones. A small
  // value such as 1 still gives 1, and only 0 asks for exact equality.
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{4, 1}, Case{50, 12}, Case{100, 24}, Case{200, 24}}) {
    EXPECT_EQ(GifOptimizer(kTinyW, kTinyH, 75, c.lossy).tolerance(), c.tolerance) << int(c.lossy);
  }
  GifOptimizer opt(kTinyW, kTinyH, 75, 50);  // tolerance 12
  auto a = flat(100, 100, 100);
  opt.push(a, 3);
  // The channels differ by 10, 8 and 0, each within 12, so the frame is folded into the held one.
  auto drift = flat(110, 92, 100);
  EXPECT_FALSE(opt.push(drift, 3));
  EXPECT_EQ(opt.merged(), 1u);
  // Against what the viewer shows, not the last input: a further small step
  // that adds up beyond the tolerance is sent.
  auto more = flat(114, 100, 100);
  // Red 114 is only 4 away from the last input but 14 from the 100 on screen. Comparing with the
  // last input would let slow drift build up without limit.
  auto sent = opt.push(more, 3);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->delay, 6);
  auto last = opt.finish();
  ASSERT_TRUE(last);
  EXPECT_EQ(std::tuple(last->width, last->height), std::tuple(kTinyW, kTinyH));
}

TEST(GifOptimizer, ManyColoursAreQuantisedIntoTheBudget) {
  // 64 × 64 with 4096 colours, then a change of the top half only.
  constexpr std::uint16_t w = 64, h = 64;
  std::vector<std::uint8_t> px(w * h * 4);
  for (std::size_t i = 0; i < w * h; ++i) {
    // Red follows the column and green the row, so no two pixels share a colour and 4096 colours
    // must be reduced to 256.
    px[i * 4] = std::uint8_t((i % 64) * 4), px[i * 4 + 1] = std::uint8_t((i / 64) * 4),
    px[i * 4 + 2] = std::uint8_t((i * 7) % 256), px[i * 4 + 3] = 255;
  }
  GifOptimizer opt(w, h, 100, 0);
  opt.push(px, 2);
  auto next = px;
  // Flipping the top bit moves blue by 128 in rows 0 to 31 and leaves the lower half as it was,
  // which gives a box of top 0 and height 32.
  for (std::size_t i = 0; i < w * h / 2; ++i) next[i * 4 + 2] ^= 0x80;
  auto first = opt.push(next, 2);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->palette.size(), 256u * 3);
  EXPECT_EQ(first->indices.size(), std::size_t{w} * h);
  auto second = opt.finish();
  ASSERT_TRUE(second);
  EXPECT_EQ(std::tuple(second->top, second->height), std::tuple(0, 32));
  EXPECT_LE(second->palette.size(), 256u * 3);
  EXPECT_FALSE(second->transparent);  // every pixel of the box changed
}

TEST(NeuQuant, PaletteCoversDistinctColourClusters) {
  // Four flat colours, many pixels: each gets an entry close to it.
  std::vector<std::uint8_t> px;
  const std::uint8_t colours[4][3] = {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {240, 240, 240}};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 3000; ++i) px.insert(px.end(), {colours[k][0], colours[k][1], colours[k][2], 255});
  // NeuQuant trains a small network on the pixels, so its entries come near the colours without
  // matching them exactly. That is why the check below allows a summed channel difference of up to
  // 29.
  NeuQuant q(px, 16, 1);
  const auto pal = q.palette();
  for (const auto& c : colours) {
    const auto i = q.nearest(c[0], c[1], c[2]);
    const int d = std::abs(pal[i * 3] - c[0]) + std::abs(pal[i * 3 + 1] - c[1]) + std::abs(pal[i * 3 + 2] - c[2]);
    EXPECT_LT(d, 30) << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
  }
}

TEST(GifFrames, DelaysFollowTheCumulativeTime) {
  struct Case {
    double fps;
    std::vector<std::uint16_t> first;
  };
  // Each delay is the difference between rounded end times in hundredths of a second. At 30 fps
  // the frames end at 3.33, 6.67 and 10, rounded to 3, 7 and 10, which gives 3, 4, 3.
  for (const Case& c : {Case{30, {3, 4, 3, 3, 4, 3}}, Case{15, {7, 6, 7}}, Case{50, {2, 2, 2}}, Case{25, {4, 4}},
                        Case{20, {5, 5}}, Case{10, {10, 10}}}) {
    auto d = frame_delays(c.first.size(), c.fps);
    EXPECT_EQ(d, c.first) << c.fps;
  }
  auto second = frame_delays(30, 30);
  // A fixed delay of 3 would add up to 90 and play the second too fast; the cumulative form keeps
  // it at 100.
  EXPECT_EQ(std::accumulate(second.begin(), second.end(), 0), 100);
  EXPECT_EQ(frame_delays(3, 1000), (std::vector<std::uint16_t>{1, 1, 1}));  // never 0
}

TEST(GifFrames, QualityToSpeed) {
  struct Case {
    std::uint8_t quality;
    int speed;
  };
  // Higher quality means a lower speed number, from 30 down to 1. Values outside 1 to 100 are
  // clamped, so 0 acts like 1 and 200 like 100.
  for (Case c : {Case{100, 1}, Case{75, 9}, Case{55, 15}, Case{35, 20}, Case{1, 30}, Case{0, 30}, Case{200, 1}}) {
    EXPECT_EQ(gif_speed(c.quality), c.speed) << int(c.quality);
  }
}

TEST(GifFrames, WholeFrameWithFewColoursHasTheExactSortedPalette) {
  auto px = flat(9, 9, 9);
  set(px, 0, 0, 1, 2, 3);
  auto f = whole_frame(px, kTinyW, kTinyH, 10);
  // Two colours fit the palette as they are, so nothing is approximated; (1, 2, 3) sorts before
  // (9, 9, 9) and gets index 0.
  EXPECT_EQ(f.palette, (std::vector<std::uint8_t>{1, 2, 3, 9, 9, 9}));
  EXPECT_EQ(f.indices[0], 0);
  EXPECT_EQ(f.indices[1], 1);
  EXPECT_FALSE(f.transparent);
}

}  // namespace
}  // namespace palvoro::exporting
