#include "compositor/src/camera/face_light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace palvoro {
namespace {

using face_light::FaceBox;
using face_light::LumaChromaFrame;

// An 8-bit 4:2:0 picture made from a luma function and a flat chroma.
struct Nv12 {
  std::uint32_t width, height;
  std::vector<std::uint8_t> luma, chroma;

  Nv12(std::uint32_t w, std::uint32_t h, const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& y,
       std::uint8_t cb = 128, std::uint8_t cr = 128)
      : width(w), height(h), luma(std::size_t{w} * h), chroma(std::size_t{(w + 1) / 2 * 2} * ((h + 1) / 2)) {
    for (std::uint32_t r = 0; r < h; ++r) {
      for (std::uint32_t c = 0; c < w; ++c) luma[std::size_t{r} * w + c] = y(c, r);
    }
    for (std::size_t i = 0; i < chroma.size(); i += 2) {
      chroma[i] = cb;
      chroma[i + 1] = cr;
    }
  }
  LumaChromaFrame frame(bool full = true) const {
    LumaChromaFrame f;
    f.luma = luma;
    f.chroma = chroma;
    f.width = width;
    f.height = height;
    f.luma_stride = width;
    f.chroma_stride = (width + 1) / 2 * 2;
    f.full_range = full;
    return f;
  }
};

Nv12 flat(std::uint32_t w, std::uint32_t h, std::uint8_t y, std::uint8_t cb = 128, std::uint8_t cr = 128) {
  return Nv12(w, h, [y](auto, auto) { return y; }, cb, cr);
}

float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

TEST(FaceLight, TheGridFollowsTheWidth) {
  // Only the grid's own pixels are white, so a correct grid sees nothing else.
  struct Case {
    std::uint32_t width;
    std::uint32_t step, start;
  };
  for (const Case c : {Case{1920, 12, 6}, Case{100, 1, 0}, Case{480, 3, 1}}) {
    Nv12 pic(c.width, 40, [&](std::uint32_t x, std::uint32_t y) {
      return static_cast<std::uint8_t>(x % c.step == c.start && y % c.step == c.start ? 255 : 0);
    });
    const auto s = face_light::measure_frame(pic.frame(), std::nullopt, std::nullopt, std::nullopt, 1.5);
    EXPECT_FLOAT_EQ(s.mean, 1.0f) << c.width;
    EXPECT_FLOAT_EQ(s.bright, 1.0f) << c.width;
    EXPECT_EQ(s.time, 1.5);
  }
}

TEST(FaceLight, RangesAndMeans) {
  struct Case {
    std::uint8_t y;
    bool full;
    float mean;
  };
  for (const Case c : {Case{16, false, 0}, Case{10, false, 0}, Case{235, false, 1}, Case{250, false, 1},
                       Case{255, true, 1}, Case{0, true, 0}}) {
    const auto pic = flat(64, 64, c.y);
    const auto s = face_light::measure_frame(pic.frame(c.full), std::nullopt, std::nullopt, std::nullopt, 0);
    EXPECT_NEAR(s.mean, c.mean, 1e-6) << int(c.y) << " full=" << c.full;
  }
}

TEST(FaceLight, WithoutAFaceEverythingIsRoom) {
  // Full-range mid grey with a warm cast.
  const auto pic = flat(320, 180, 128, 110, 150);
  const auto s = face_light::measure_frame(pic.frame(), std::nullopt, std::nullopt, std::nullopt, 0);
  EXPECT_EQ(s.room_share, 1);
  EXPECT_GT(s.room[0], s.room[2]);
  EXPECT_NEAR(0.2126f * s.room[0] + 0.7152f * s.room[1] + 0.0722f * s.room[2], s.mean, 1e-5);
  EXPECT_EQ(s.skin, (std::array<float, 3>{}));
  EXPECT_EQ(s.skin_share, 0);
  EXPECT_NEAR(s.room_log, s.mean, 1e-5);  // one colour: geometric mean = mean
}

TEST(FaceLight, SkinOfAFace) {
  // A skin tone: R' 0.85, G' 0.65, B' 0.5 in full-range BT.709.
  const float r = 0.85f, g = 0.65f, b = 0.5f;
  const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
  const auto cb = static_cast<std::uint8_t>(std::lround(128 + 255 * (b - y) / (2 * (1 - 0.0722f))));
  const auto cr = static_cast<std::uint8_t>(std::lround(128 + 255 * (r - y) / (2 * (1 - 0.2126f))));
  const auto pic = flat(320, 180, static_cast<std::uint8_t>(std::lround(255 * y)), cb, cr);
  const FaceBox face{{0.5, 0.5}, {0.3, 0.5}};

  const auto s = face_light::measure_frame(pic.frame(), face, std::nullopt, std::nullopt, 0);
  EXPECT_NEAR(s.skin[0], srgb_to_linear(r), 0.02);
  EXPECT_NEAR(s.skin[1], srgb_to_linear(g), 0.02);
  EXPECT_NEAR(s.skin[2], srgb_to_linear(b), 0.02);
  EXPECT_NEAR(s.skin_ycc[0], 0.299f * r + 0.587f * g + 0.114f * b, 0.01);
  EXPECT_NEAR(s.skin_spread, 0, 1e-6);
  EXPECT_FLOAT_EQ(s.skin_share, 1);  // every pixel of the skin region is skin
  // Head and body cover most of the frame but not all of it.
  EXPECT_GT(s.room_share, 0);
  EXPECT_LT(s.room_share, 1);

  // A face filling the frame leaves too little room: room turns grey at the mean.
  const FaceBox big{{0.5, 0.5}, {1.0, 1.0}};
  const auto all_person = face_light::measure_frame(pic.frame(), big, std::nullopt, std::nullopt, 0);
  EXPECT_LT(all_person.room_share * 8, 1);
  EXPECT_EQ(all_person.room, (std::array<float, 3>{all_person.mean, all_person.mean, all_person.mean}));

  // With a matte that says "background" everywhere, every pixel is room and
  // the face is still measured.
  const std::vector<std::uint8_t> none(16 * 9, 0);
  const auto matted = face_light::measure_frame(pic.frame(), face, std::nullopt,
                                                face_light::MatteView{none, 16, 9}, 0);
  EXPECT_EQ(matted.room_share, 1);
  EXPECT_FLOAT_EQ(matted.skin_share, 1);
}

TEST(FaceLight, TooLittleSkinGivesZeroSkinFields) {
  // Grey has no chroma, so nothing passes the skin test; the rest is measured.
  const auto pic = flat(320, 180, 140);
  const FaceBox face{{0.5, 0.5}, {0.3, 0.5}};
  const auto s = face_light::measure_frame(pic.frame(), face, std::nullopt, std::nullopt, 0);
  EXPECT_EQ(s.skin, (std::array<float, 3>{}));
  EXPECT_EQ(s.skin_ycc, (std::array<float, 3>{}));
  EXPECT_EQ(s.skin_share, 0);
  EXPECT_GT(s.mean, 0.2);
}

TEST(FaceLight, Noise) {
  EXPECT_EQ(face_light::measure_frame(flat(7, 64, 100).frame(), std::nullopt, std::nullopt, std::nullopt, 0).noise,
            0);
  EXPECT_EQ(face_light::measure_frame(flat(64, 64, 100).frame(), std::nullopt, std::nullopt, std::nullopt, 0).noise,
            0);
  // Gaussian noise of 2 levels around mid grey: the estimate lands near 2/255.
  std::mt19937 rng(7);
  std::normal_distribution<double> n(0, 2.0);
  Nv12 noisy(640, 360, [&](auto, auto) { return static_cast<std::uint8_t>(std::lround(128 + n(rng))); });
  const auto s = face_light::measure_frame(noisy.frame(), std::nullopt, std::nullopt, std::nullopt, 0);
  EXPECT_NEAR(s.noise, 2.0 / 255, 0.6 / 255);
}

TEST(FaceLight, ReadsOnlyWhatThePlanesHold) {
  // A luma plane shorter than the size claims reads as black past its end.
  const auto pic = flat(64, 64, 255);
  LumaChromaFrame f = pic.frame();
  f.luma = f.luma.first(64 * 32);
  f.chroma = {};
  const auto s = face_light::measure_frame(f, FaceBox{{0.5, 0.5}, {0.3, 0.3}}, std::nullopt, std::nullopt, 0);
  EXPECT_GT(s.mean, 0.1);
  EXPECT_LT(s.mean, 0.9);
}


TEST(FaceLight, TenBitFramesReadTheirHighBytes) {
  // The skin frame of SkinOfAFace with a gradient, once in bytes and once in
  // 16-bit words whose high byte holds the same value (low byte noise).
  Nv12 eight(96, 64, [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(60 + x + y); }, 100, 170);
  std::vector<std::uint8_t> luma16(eight.luma.size() * 2), chroma16(eight.chroma.size() * 2);
  for (std::size_t i = 0; i < eight.luma.size(); ++i) {
    luma16[2 * i] = static_cast<std::uint8_t>(i * 37);
    luma16[2 * i + 1] = eight.luma[i];
  }
  for (std::size_t i = 0; i < eight.chroma.size(); ++i) {
    chroma16[2 * i] = static_cast<std::uint8_t>(i * 11);
    chroma16[2 * i + 1] = eight.chroma[i];
  }
  LumaChromaFrame wide = eight.frame();
  wide.luma = luma16;
  wide.chroma = chroma16;
  wide.luma_stride = wide.chroma_stride = 96 * 2;
  wide.wide = true;
  const FaceBox face{{0.5, 0.5}, {0.3, 0.5}};
  const auto a = face_light::measure_frame(eight.frame(), face, std::nullopt, std::nullopt, 0);
  const auto b = face_light::measure_frame(wide, face, std::nullopt, std::nullopt, 0);
  EXPECT_EQ(a, b);
  EXPECT_GT(a.skin_share, 0);
}

}  // namespace
}  // namespace palvoro
