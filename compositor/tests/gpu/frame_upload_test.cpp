#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/testing.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/gpu/frame_upload.h"
#include "compositor/tests/gpu/screen_shown.h"
#include "gpu/src/program_counts.h"

namespace palvoro::compositor {
namespace {

TEST(YuvBlock, ValuesByRangeAndDepth) {
  struct Case {
    const char* code;
    float y_offset, y_scale, c_offset, c_scale;
  };
  const Case cases[] = {
      {"420v", 16.0f / 255, 255.0f / 219, 128.0f / 255, 255.0f / 224},
      {"x420", 4096.0f / 65535, 65535.0f / 56064, 32768.0f / 65535, 65535.0f / 57344},
      {"420f", 0, 1, 128.0f / 255, 1},
      {"xf20", 0, 1, 32768.0f / 65535, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto format = pixel_format_from_code(c.code);
    ASSERT_TRUE(format);
    VideoFrame f;
    f.format = *format;
    f.kr = 0.299f;
    f.kb = 0.114f;
    Yuv y = Yuv::from(YuvParams::of(f), 640, 360);
    EXPECT_FLOAT_EQ(y.y_offset, c.y_offset);
    EXPECT_FLOAT_EQ(y.y_scale, c.y_scale);
    EXPECT_FLOAT_EQ(y.c_offset, c.c_offset);
    EXPECT_FLOAT_EQ(y.c_scale, c.c_scale);
    EXPECT_FLOAT_EQ(y.kr, 0.299f);
    EXPECT_FLOAT_EQ(y.size.x, 640);
    EXPECT_FLOAT_EQ(y.c_shift.y, 0.25f);
  }
  EXPECT_EQ(pixel_format_from_code("BGRA"), PixelFormat::Bgra);
  EXPECT_FALSE(pixel_format_from_code("nv12"));
}

// An 8-bit 4:2:0 frame: luma from `luma(x, y)`, chroma from `cb`/`cr`.
template <class L, class C>
std::vector<std::uint8_t> nv12(std::uint32_t w, std::uint32_t h, L luma, C chroma) {
  std::vector<std::uint8_t> d(std::size_t(w) * h * 3 / 2);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) d[std::size_t(y) * w + x] = luma(x, y);
  for (std::uint32_t y = 0; y < h / 2; ++y) {
    for (std::uint32_t x = 0; x < w / 2; ++x) {
      auto [cb, cr] = chroma(x, y);
      d[std::size_t(w) * h + std::size_t(y) * w + 2 * x] = cb;
      d[std::size_t(w) * h + std::size_t(y) * w + 2 * x + 1] = cr;
    }
  }
  return d;
}

class FrameUploadTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kW = 32, kH = 16;

  void SetUp() override {
    auto d = gpu::Device::request();
    if (!d) GTEST_SKIP() << "EGL cannot start on this machine: " << d.error().to_string();
    device_ = std::move(*d);
    ASSERT_TRUE(device_.make_current());
  }

  Compositor make(bool gpu_conversion) {
    test::ScopedEnv env("PALVORO_DECODE_COPY", gpu_conversion ? std::nullopt : std::optional<std::string>(""));
    auto c = Compositor::create(device_, kW, kH);
    EXPECT_TRUE(c) << test::error_text(c);
    return std::move(*c);
  }

  // The screen shown at 1:1 over the whole output (or at `part` of its
  // size in the middle), read back (BGRA).
  static std::vector<std::uint8_t> shown(Compositor& c, float part = 1) {
    FrameBlocks f;
    f.u.output_size = {float(kW), float(kH)};
    f.u.screen_now = {kW / 2.f, kH / 2.f, kW / 2.f * part, kH / 2.f * part};
    f.u.screen_prev = f.u.screen_now;
    f.u.crop = {0, 0, 1, 1};
    f.u.screen_texels = {float(kW), float(kH)};
    f.u.screen_levels = float(c.screen_layer().texture().levels);
    f.u.screen_opacity = 1;
    f.u.bg_size = {float(kW), float(kH)};
    f.u.bg_levels = 1;
    auto px = c.render_to_bytes(f);
    EXPECT_TRUE(px) << test::error_text(px);
    return px ? *px : std::vector<std::uint8_t>();
  }

  gpu::Device device_;
};

TEST_F(FrameUploadTest, VideoRangeBlackAndWhite) {
  Compositor c = make(true);
  ASSERT_TRUE(c.converts_on_gpu());
  for (auto [luma, want] : {std::pair{16, 0}, std::pair{235, 255}}) {
    auto data = nv12(kW, kH, [luma = luma](auto, auto) { return std::uint8_t(luma); },
                     [](auto, auto) { return std::pair<std::uint8_t, std::uint8_t>{128, 128}; });
    ASSERT_TRUE(c.upload_frame(FrameSlot::Screen, VideoFrame{data, kW, kH, 0.2126f, 0.0722f, PixelFormat::Yuv420Video}));
    auto px = shown(c);
    ASSERT_FALSE(px.empty());
    for (std::size_t i : {std::size_t(0), px.size() / 2, px.size() - 4}) {
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(px[i + std::size_t(ch)], want, 1) << luma;
    }
  }
}

// A compositor whose pictures nobody looks at (a rehearsal's) shades the
// work for its inputs in a corner of each target only: the conversion of a
// white screen picture leaves the middle of the screen unshaded, and the
// device draws in the very states a whole conversion draws in, so that the
// driver makes the same code.
TEST_F(FrameUploadTest, InputsShadedInACornerDrawInTheStatesOfWholeOnes) {
  auto data = nv12(kW, kH, [](auto, auto) { return std::uint8_t(235); },
                   [](auto, auto) { return std::pair<std::uint8_t, std::uint8_t>{128, 128}; });
  auto corners_device = gpu::Device::request();
  ASSERT_TRUE(corners_device) << corners_device.error().to_string();
  std::uint64_t states[2] = {};
  std::uint8_t middle[2] = {};
  for (bool corners : {false, true}) {
    SCOPED_TRACE(corners ? "a corner" : "whole");
    gpu::Device& device = corners ? *corners_device : device_;
    ASSERT_TRUE(device.make_current());
    auto c = Compositor::create(device, kW, kH);
    ASSERT_TRUE(c) << test::error_text(c);
    ASSERT_TRUE(c->converts_on_gpu());
    if (corners) c->shade_inputs_corners_only();
    ASSERT_TRUE(c->upload_frame(FrameSlot::Screen, VideoFrame{data, kW, kH, 0.2126f, 0.0722f, PixelFormat::Yuv420Video}));
    auto px = shown(*c);
    ASSERT_EQ(px.size(), std::size_t(kW) * kH * 4);
    middle[corners] = px[(std::size_t(kH / 2) * kW + kW / 2) * 4 + 1];
    states[corners] = gpu::draw_states_drawn(device);
  }
  EXPECT_NEAR(middle[0], 255, 1);
  EXPECT_LT(middle[1], 128);
  EXPECT_GT(states[0], 0u);
  EXPECT_EQ(states[1], states[0]);
}

TEST_F(FrameUploadTest, GpuConversionMatchesTheProcessorsOne) {
  // Many colours. The GPU reads chroma between its samples (sited at the top
  // left of each 2 × 2 block); at even pixels it reads the sample itself, as
  // the processor's conversion does everywhere, so those are compared.
  auto data = nv12(kW, kH, [](auto x, auto y) { return std::uint8_t(20 + (x / 2 * 13 + y / 2 * 29) % 210); },
                   [](auto x, auto y) {
                     return std::pair<std::uint8_t, std::uint8_t>(std::uint8_t(40 + (x * 37) % 180),
                                                                  std::uint8_t(30 + (y * 53 + x * 11) % 200));
                   });
  Compositor on_gpu = make(true), on_cpu = make(false);
  EXPECT_FALSE(on_cpu.converts_on_gpu());
  // BT.709's and BT.601's matrices, video and full range: the program's
  // terms come from each picture's own Kr and Kb.
  struct Case {
    float kr, kb;
    PixelFormat format;
  };
  for (const Case& c : {Case{0.2126f, 0.0722f, PixelFormat::Yuv420Video}, Case{0.299f, 0.114f, PixelFormat::Yuv420Video},
                        Case{0.299f, 0.114f, PixelFormat::Yuv420Full}}) {
    SCOPED_TRACE(c.kr);
    VideoFrame frame{data, kW, kH, c.kr, c.kb, c.format};
    ASSERT_TRUE(on_gpu.upload_frame(FrameSlot::Screen, frame));
    ASSERT_TRUE(on_cpu.upload_frame(FrameSlot::Screen, frame));
    auto a = shown(on_gpu), b = shown(on_cpu);
    ASSERT_EQ(a.size(), b.size());
    int worst = 0;
    for (std::uint32_t y = 0; y < kH; y += 2) {
      for (std::uint32_t x = 0; x < kW; x += 2) {
        for (int ch = 0; ch < 3; ++ch) {
          std::size_t i = (std::size_t(y) * kW + x) * 4 + std::size_t(ch);
          worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        }
      }
    }
    EXPECT_LE(worst, 2);
  }
}

TEST_F(FrameUploadTest, TenBitFullRange) {
  Compositor c = make(true);
  std::vector<std::uint16_t> words(std::size_t(kW) * kH * 3 / 2);
  for (std::size_t i = 0; i < std::size_t(kW) * kH; ++i) words[i] = std::uint16_t(1023u << 6);
  for (std::size_t i = std::size_t(kW) * kH; i < words.size(); ++i) words[i] = std::uint16_t(512u << 6);
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(words.data()), words.size() * 2);
  ASSERT_TRUE(c.upload_frame(FrameSlot::Screen, VideoFrame{bytes, kW, kH, 0.2126f, 0.0722f, PixelFormat::Yuv420Full10}));
  auto px = shown(c);
  ASSERT_FALSE(px.empty());
  EXPECT_NEAR(px[4 * 37 + 1], 255, 1);
  // Too few bytes for the size: refused, nothing recorded.
  EXPECT_EQ(test::error_text(c.upload_frame(FrameSlot::Screen, VideoFrame{bytes.first(100), kW, kH, 0.2126f, 0.0722f,
                                                                           PixelFormat::Yuv420Full10})),
            "a video frame of 32 × 16 holds 100 bytes, 1536 needed");
}

TEST_F(FrameUploadTest, BlendedFramesAreTheirMean) {
  for (bool gpu_conversion : {false, true}) {
    SCOPED_TRACE(gpu_conversion ? "on the GPU" : "on the processor");
    Compositor c = make(gpu_conversion);
    std::vector<std::vector<std::uint8_t>> data;
    for (int v : {0, 0, 255}) {
      data.push_back(nv12(kW, kH, [&](auto, auto) { return std::uint8_t(v); },
                          [](auto, auto) { return std::pair<std::uint8_t, std::uint8_t>{128, 128}; }));
    }
    std::vector<VideoFrame> frames;
    for (const auto& d : data) frames.push_back(VideoFrame{d, kW, kH, 0.2126f, 0.0722f, PixelFormat::Yuv420Full});
    ASSERT_TRUE(c.upload_blended_frames(frames));
    auto px = shown(c);
    ASSERT_FALSE(px.empty());
    EXPECT_NEAR(px[4 * 50 + 1], 85, 2);
  }
  // BGRA frames: the rounded mean of the bytes.
  Compositor c = make(true);
  std::vector<std::uint8_t> zero(std::size_t(kW) * kH * 4, 0), full(zero.size(), 255);
  std::vector<VideoFrame> frames = {VideoFrame{zero, kW, kH, 0, 0, PixelFormat::Bgra},
                                    VideoFrame{zero, kW, kH, 0, 0, PixelFormat::Bgra},
                                    VideoFrame{full, kW, kH, 0, 0, PixelFormat::Bgra}};
  ASSERT_TRUE(c.upload_blended_frames(frames));
  EXPECT_NEAR(shown(c)[4 * 50], 85, 1);
  // Frames of different sizes: only the last one is shown.
  std::vector<std::uint8_t> small(16 * 8 * 4, 0);
  frames = {VideoFrame{small, 16, 8, 0, 0, PixelFormat::Bgra}, VideoFrame{full, kW, kH, 0, 0, PixelFormat::Bgra}};
  ASSERT_TRUE(c.upload_blended_frames(frames));
  EXPECT_NEAR(shown(c)[4 * 50], 255, 1);
}

// The screen's levels are built only for a frame that reads them (a screen
// shown at a quarter of its size), and then from the picture shown, though
// frames that did not read them came between.
TEST_F(FrameUploadTest, LevelsAreBuiltFromThePictureShown) {
  auto flat = [&](std::uint8_t luma) {
    return nv12(kW, kH, [=](auto, auto) { return luma; },
                [](auto, auto) { return std::pair<std::uint8_t, std::uint8_t>{128, 128}; });
  };
  const auto dark = flat(40), light = flat(220);
  for (bool gpu : {true, false}) {
    SCOPED_TRACE(gpu);
    Compositor c = make(gpu);
    ASSERT_TRUE(c.upload_frame(FrameSlot::Screen, VideoFrame{dark, kW, kH, 0.2126f, 0.0722f, PixelFormat::Yuv420Full}));
    const auto dark_small = shown(c, 0.25f);
    ASSERT_TRUE(c.upload_frame(FrameSlot::Screen, VideoFrame{light, kW, kH, 0.2126f, 0.0722f, PixelFormat::Yuv420Full}));
    EXPECT_NEAR(shown(c)[4 * 20 + 1], 220, 2);
    const auto light_small = shown(c, 0.25f);
    Compositor fresh = make(gpu);
    ASSERT_TRUE(fresh.upload_frame(FrameSlot::Screen, VideoFrame{light, kW, kH, 0.2126f, 0.0722f, PixelFormat::Yuv420Full}));
    EXPECT_EQ(light_small, shown(fresh, 0.25f));
    const std::size_t middle = (std::size_t(kH / 2) * kW + kW / 2) * 4;
    EXPECT_NEAR(light_small[middle + 1], 220, 2);
    EXPECT_NEAR(dark_small[middle + 1], 40, 2);
  }
}

TEST_F(FrameUploadTest, HeldAndCameraFramesLeaveTheScreenAlone) {
  Compositor c = make(true);
  std::vector<std::uint8_t> grey(std::size_t(kW) * kH * 4, 100);
  ASSERT_TRUE(c.upload_frame(FrameSlot::Screen, VideoFrame{grey, kW, kH, 0, 0, PixelFormat::Bgra}));
  auto screen = c.screen_layer().texture().base.texture.impl();
  auto data = nv12(kW, kH, [](auto, auto) { return std::uint8_t(200); },
                   [](auto, auto) { return std::pair<std::uint8_t, std::uint8_t>{128, 128}; });
  VideoFrame yuv{data, kW, kH, 0.2126f, 0.0722f, PixelFormat::Yuv420Full};
  ASSERT_TRUE(c.upload_frame(FrameSlot::Held, yuv));
  ASSERT_TRUE(c.upload_frame(FrameSlot::Camera, yuv));
  EXPECT_EQ(c.counters().held_uploads, 1u);
  EXPECT_EQ(c.counters().camera_uploads, 1u);
  EXPECT_EQ(c.screen_layer().texture().base.texture.impl(), screen);
  EXPECT_EQ(c.screen_layer().held_texture().base.width, kW);
  EXPECT_NE(c.screen_layer().held_texture().base.texture.impl(), screen);
  EXPECT_EQ(c.camera_layer().frame().width, kW);
  EXPECT_NEAR(shown(c)[4 * 20 + 1], 100, 1);
}

// At rest the screen and held frames and the decoded planes go; drawing
// before the next upload is refused, and the screen uploaded again draws the
// same picture; uploads afterwards make what they need.
TEST_F(FrameUploadTest, ReleasedAtRestTheScreenFrameUploadedAgainDrawsTheSame) {
  Compositor c = make(true);
  auto flat = [&](std::uint8_t luma) {
    return nv12(kW, kH, [=](auto, auto) { return luma; },
                [](auto, auto) { return std::pair<std::uint8_t, std::uint8_t>{128, 128}; });
  };
  const auto dark = flat(40), light = flat(220);
  ASSERT_TRUE(c.upload_frame(FrameSlot::Screen, VideoFrame{dark, kW, kH, 0.2126f, 0.0722f, PixelFormat::Yuv420Full}));
  ASSERT_TRUE(c.upload_frame(FrameSlot::Held, VideoFrame{light, kW, kH, 0.2126f, 0.0722f, PixelFormat::Yuv420Full}));
  const auto before = shown(c, 0.25f);
  ASSERT_FALSE(before.empty());
  EXPECT_GE(c.yuv_converter().kept_sets(), 2u);
  const auto screen = c.screen_layer().texture().base.texture.impl();

  c.release_at_rest();
  EXPECT_EQ(c.yuv_converter().kept_sets(), 0u);
  EXPECT_FALSE(c.screen_layer().held_texture().base.texture);
  EXPECT_FALSE(c.screen_layer().texture().base.texture);
  EXPECT_FALSE(c.screen_layer().has_frame());
  ASSERT_TRUE(c.upload_frame(FrameSlot::Screen, VideoFrame{dark, kW, kH, 0.2126f, 0.0722f, PixelFormat::Yuv420Full}));
  EXPECT_NE(c.screen_layer().texture().base.texture.impl(), screen);
  EXPECT_EQ(shown(c, 0.25f), before);

  ASSERT_TRUE(c.upload_frame(FrameSlot::Held, VideoFrame{light, kW, kH, 0.2126f, 0.0722f, PixelFormat::Yuv420Full}));
  EXPECT_EQ(c.screen_layer().held_texture().base.width, kW);
  ASSERT_TRUE(c.upload_frame(FrameSlot::Screen, VideoFrame{light, kW, kH, 0.2126f, 0.0722f, PixelFormat::Yuv420Full}));
  EXPECT_NEAR(shown(c)[4 * 20 + 1], 220, 2);
}

// A 96 × 64 screen frame at 1:1 with its texel (ox, oy) at the output's
// corner (x to the right, y into the frame).
Uniforms window_at(float ox, float oy) {
  Uniforms u;
  u.output_size = {32, 16};
  u.screen_now = {48 - ox, 32 - oy, 48, 32};
  u.screen_prev = u.screen_now;
  u.crop = {0, 0, 1, 1};
  u.screen_texels = {96, 64};
  u.screen_levels = 6;
  u.screen_opacity = 1;
  u.downscale = 1;  // the windowed filter, as an export draws it
  return u;
}

TEST(ScreenTexelsRead, ThePartShownWithTheFiltersMargin) {
  struct Case {
    const char* name;
    Uniforms u;
    std::optional<TexelRect> want;
  };
  std::vector<Case> cases;
  cases.push_back({"a window inside", window_at(30.5f, 20.5f), TexelRect{22, 12, 71, 45}});
  cases.push_back({"at the picture's corner", window_at(0.5f, 0.5f), TexelRect{0, 0, 41, 25}});
  {
    Uniforms u = window_at(30.5f, 20.5f);
    u.content_turn = 2;  // the picture upside down: the mirrored part
    cases.push_back({"turned twice", u, TexelRect{25, 19, 74, 52}});
  }
  {
    Uniforms u = window_at(0.5f, 0.5f);
    u.crop = {0.5f, 0, 0.5f, 1};  // the right half, stretched to the screen
    cases.push_back({"cropped", u, TexelRect{40, 0, 73, 25}});
  }
  {
    Uniforms u = window_at(0.5f, 0.5f);
    u.screen_prev = window_at(64, 48).screen_now;  // moving over the shutter
    u.screen_samples = 8;
    cases.push_back({"both ends of the shutter", u, TexelRect{0, 0, 96, 64}});
    u.screen_prev = window_at(10.5f, 4.5f).screen_now;
    cases.push_back({"a short move", u, TexelRect{0, 0, 51, 29}});
  }
  {
    Uniforms u = window_at(30, 20);
    u.screen_angle = 0.1f;
    cases.push_back({"a turned screen", u, std::nullopt});
  }
  {
    Uniforms u = window_at(30, 20);
    u.click_style = 1;
    u.click_count = 1;
    cases.push_back({"a ripple", u, std::nullopt});
  }
  {
    Uniforms u = window_at(0, 0);
    u.screen_now = {16, 8, 12, 8};  // a quarter of its size: the levels are read
    u.screen_prev = u.screen_now;
    cases.push_back({"minified", u, std::nullopt});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TexelRect> got = screen_texels_read(c.u, Visuals{}, CursorFx{}, 96, 64);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(got->x0, c.want->x0);
      EXPECT_EQ(got->y0, c.want->y0);
      EXPECT_EQ(got->x1, c.want->x1);
      EXPECT_EQ(got->y1, c.want->y1);
    }
  }
  // A pointer effect that shows the screen behind the pointer reads it
  // anywhere.
  Uniforms u = window_at(30, 20);
  u.cursor_opacity = 1;
  CursorFx glass;
  glass.effect = 1;
  EXPECT_FALSE(screen_texels_read(u, Visuals{}, glass, 96, 64));
}

// Frames drawn from a screen frame converted a part at a time match those
// drawn from it converted whole: windows into it here and there (the first
// converts its part, the second the rest), a move over the shutter, a held
// frame uploaded between, and the whole picture small (its levels read).
TEST_F(FrameUploadTest, PartlyConvertedFramesDrawAsTheWholeConversion) {
  constexpr std::uint32_t w = 96, h = 64;
  const auto data = nv12(w, h, [](auto x, auto y) { return std::uint8_t(16 + (x * 7 + y * 13) % 220); },
                         [](auto x, auto y) {
                           return std::pair<std::uint8_t, std::uint8_t>(std::uint8_t(60 + (x * 29) % 140),
                                                                        std::uint8_t(50 + (y * 31 + x * 5) % 150));
                         });
  const VideoFrame frame{data, w, h, 0.2126f, 0.0722f, PixelFormat::Yuv420Video};
  const auto held = nv12(w, h, [](auto, auto) { return std::uint8_t(200); },
                         [](auto, auto) { return std::pair<std::uint8_t, std::uint8_t>{90, 170}; });
  std::vector<Uniforms> frames = {window_at(4.5f, 6.5f), window_at(60.5f, 44.5f), window_at(30.5f, 2.5f)};
  {
    Uniforms moving = window_at(2, 40);
    moving.screen_prev = window_at(50, 10).screen_now;
    moving.screen_samples = 8;
    frames.push_back(moving);
  }
  {
    Uniforms small = window_at(0, 0);
    small.screen_now = {16, 8, 12, 8};
    small.screen_prev = small.screen_now;
    frames.push_back(small);
  }
  std::vector<std::vector<std::vector<std::uint8_t>>> drawn(2);
  for (int partial = 0; partial < 2; ++partial) {
    SCOPED_TRACE(partial ? "in parts" : "whole");
    Compositor c = make(true);
    c.set_partial_conversion(partial == 1);
    ASSERT_TRUE(c.upload_frame(FrameSlot::Screen, frame));
    for (std::size_t i = 0; i < frames.size(); ++i) {
      if (i == 2) {
        ASSERT_TRUE(c.upload_frame(FrameSlot::Held, VideoFrame{held, w, h, 0.2126f, 0.0722f, PixelFormat::Yuv420Video}));
      }
      FrameBlocks f;
      f.u = frames[i];
      f.u.bg_size = {float(kW), float(kH)};
      f.u.bg_levels = 1;
      auto px = c.render_to_bytes(f);
      ASSERT_TRUE(px) << test::error_text(px);
      drawn[std::size_t(partial)].push_back(*px);
      const TexelRect done = c.screen_texels_converted();
      if (partial == 1 && i == 0) {
        // The first window and the margin around it.
        EXPECT_EQ(done, (TexelRect{0, 0, 45, 31}));
      }
      // A second window beyond the first part converts the rest at once.
      if (partial == 0 || i >= 1) {
        EXPECT_EQ(done, (TexelRect{0, 0, w, h}));
      }
    }
  }
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(drawn[0][i].size(), drawn[1][i].size());
    int worst = 0;
    for (std::size_t k = 0; k < drawn[0][i].size(); ++k) worst = std::max(worst, std::abs(int(drawn[0][i][k]) - int(drawn[1][i][k])));
    EXPECT_LE(worst, 1);
  }
}

// Where a frame reads a picture only past its first level, the second
// level is made straight from the planes and the first is left
// unconverted. Every frame shown small, unzoomed and zoomed, with either
// filter, is the frame drawn from the picture converted whole and halved
// level by level, byte for byte, over a picture of one-texel detail and
// dark areas. A frame that then reads the first level converts it whole,
// and the small frame after it reads levels halved from it: both again the
// same bytes.
TEST_F(FrameUploadTest, LevelsStraightFromThePlanesMatchTheHalvedPicture) {
  constexpr std::uint32_t w = 256, h = 144;
  const auto data = nv12(
      w, h,
      [](std::uint32_t x, std::uint32_t y) {
        if (y < h / 3) return std::uint8_t((x + y) % 2 ? 235 : 16);          // one-texel checks
        if (y < 2 * h / 3) return std::uint8_t(16 + (x * 3 + (y % 3) * 5) % 24);  // near black
        return std::uint8_t(16 + (x * 7 + y * 13) % 220);
      },
      [](std::uint32_t x, std::uint32_t y) {
        return std::pair<std::uint8_t, std::uint8_t>(std::uint8_t(90 + (x * 29) % 80),
                                                     std::uint8_t(100 + (y * 31 + x * 5) % 70));
      });
  const VideoFrame frame{data, w, h, 0.2126f, 0.0722f, PixelFormat::Yuv420Video};
  // The screen over an output of ow × oh, magnified `zoom` times about a
  // point off its centre.
  auto shown_at = [](float ow, float oh, float zoom, std::uint32_t downscale) {
    return screen_shown_at(w, h, ow, oh, zoom, downscale);
  };
  struct Case {
    const char* name;
    float ow, oh, zoom;
    LevelSpan levels;  // of the windowed filter; the trilinear taps read the next one too
  };
  const Case cases[] = {
      {"at the stage's size", 90, 51, 1, {1, 1}},
      {"zoomed in at the stage's size", 90, 51, 1.4f, {1, 1}},
      {"smaller", 40, 23, 1, {2, 2}},
      {"zoomed in, smaller", 40, 23, 1.7f, {1, 1}},
  };
  auto worst = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    EXPECT_EQ(a.size(), b.size());
    int most = 0;
    for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k) most = std::max(most, std::abs(int(a[k]) - int(b[k])));
    return most;
  };
  for (const Case& k : cases) {
    for (std::uint32_t downscale : {1u, 0u}) {
      SCOPED_TRACE(std::string(k.name) + (downscale ? ", windowed filter" : ", trilinear"));
      const FrameBlocks small = shown_at(k.ow, k.oh, k.zoom, downscale);
      LevelSpan want = k.levels;
      if (downscale == 0) ++want.last;
      EXPECT_EQ(screen_levels_read(small.u, CursorFx{}, 6), want);
      const FrameBlocks full = shown_at(float(w), float(h), 1, downscale);
      std::vector<std::vector<std::uint8_t>> drawn[2];
      for (int parts = 0; parts < 2; ++parts) {
        Compositor c = make(true);
        c.set_partial_conversion(parts == 1);
        ASSERT_TRUE(c.upload_frame(FrameSlot::Screen, frame));
        for (const FrameBlocks* f : {&small, &full, &small}) {
          auto px = c.render_to_bytes(*f);
          ASSERT_TRUE(px) << test::error_text(px);
          drawn[parts].push_back(*px);
          if (parts == 1 && drawn[parts].size() == 1) {
            EXPECT_TRUE(c.screen_texels_converted().empty());
          }
        }
      }
      for (std::size_t i = 0; i < drawn[0].size(); ++i) EXPECT_EQ(worst(drawn[0][i], drawn[1][i]), 0) << "frame " << i;
    }
  }
  // What reads the first level, or is not worked out, takes the whole
  // conversion.
  FrameBlocks near = shown_at(200, 113, 1, 1);  // 1.28 texels a pixel
  EXPECT_FALSE(screen_levels_read(near.u, CursorFx{}, 6));
  FrameBlocks moving = shown_at(90, 51, 1, 1);
  moving.u.screen_prev.x += 10;
  moving.u.screen_samples = 8;
  EXPECT_FALSE(screen_levels_read(moving.u, CursorFx{}, 6));
  FrameBlocks edge = shown_at(128, 72, 1, 1);  // exactly two texels a pixel
  EXPECT_FALSE(screen_levels_read(edge.u, CursorFx{}, 6));
}

// The camera bubble's frames from a camera frame converted a part at a time
// match those from it converted whole: the bubble's crop, another crop of
// the same frame (the rest converted), then the camera step (which reads the whole frame) and the
// whole frame shown from its picture.
TEST_F(FrameUploadTest, TheBubbleConvertsTheCropItShows) {
  constexpr std::uint32_t cw = 64, ch = 48;
  const auto cam = nv12(cw, ch, [](auto x, auto y) { return std::uint8_t(20 + (x * 11 + y * 5) % 200); },
                        [](auto x, auto y) {
                          return std::pair<std::uint8_t, std::uint8_t>(std::uint8_t(70 + (y * 23) % 120),
                                                                       std::uint8_t(60 + (x * 17) % 130));
                        });
  const std::vector<std::uint8_t> grey(std::size_t(kW) * kH * 4, 90);
  auto bubble = [&](Compositor& c, Vec2 origin, Vec2 size) {
    FrameBlocks f;
    f.u = window_at(0, 0);
    f.u.output_size = {float(kW), float(kH)};
    f.u.screen_now = {kW / 2.f, kH / 2.f, kW / 2.f, kH / 2.f};
    f.u.screen_prev = f.u.screen_now;
    f.u.screen_texels = {float(kW), float(kH)};
    f.u.screen_levels = float(c.screen_layer().texture().levels);
    f.u.bg_size = {float(kW), float(kH)};
    f.u.bg_levels = 1;
    f.u.cam_opacity = 1;
    f.u.cam_center = {16, 8};
    f.u.cam_half = {12, 7};
    f.u.cam_radius = 3;
    f.u.crop_origin = origin;
    f.u.crop_size = size;
    return c.render_to_bytes(f);
  };
  std::vector<std::vector<std::uint8_t>> drawn[2];
  for (int partial = 0; partial < 2; ++partial) {
    SCOPED_TRACE(partial ? "in parts" : "whole");
    Compositor c = make(true);
    c.set_partial_conversion(partial == 1);
    ASSERT_TRUE(c.upload_frame(FrameSlot::Screen, VideoFrame{grey, kW, kH, 0, 0, PixelFormat::Bgra}));
    ASSERT_TRUE(c.upload_frame(FrameSlot::Camera, VideoFrame{cam, cw, ch, 0.2126f, 0.0722f, PixelFormat::Yuv420Video}));
    auto a = bubble(c, {0.1f, 0.25f}, {0.375f, 0.25f});
    ASSERT_TRUE(a) << test::error_text(a);
    drawn[partial].push_back(*a);
    if (partial == 1) {
      // The crop, 24 × 12 texels from (6.4, 12), and two texels around it.
      EXPECT_EQ(c.camera_layer().texels_converted(), (TexelRect{4, 10, 33, 27}));
    }
    auto b = bubble(c, {0.55f, 0.5f}, {0.375f, 0.25f});
    ASSERT_TRUE(b) << test::error_text(b);
    drawn[partial].push_back(*b);
    // Another crop of the same frame: the rest of it.
    EXPECT_EQ(c.camera_layer().texels_converted(), (TexelRect{0, 0, cw, ch}));
    camera_fx::Fx warmer;
    warmer.gain_p = {1.3f, 1.0f, 0.8f, 0};
    warmer.gain_r = warmer.gain_p;
    ASSERT_TRUE(c.prepare_camera(warmer, std::nullopt, 0));
    EXPECT_EQ(c.camera_layer().texels_converted(), (TexelRect{0, 0, cw, ch}));
    auto whole = bubble(c, {0, 0}, {1, 1});
    ASSERT_TRUE(whole) << test::error_text(whole);
    drawn[partial].push_back(*whole);
  }
  for (std::size_t i = 0; i < drawn[0].size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(drawn[0][i].size(), drawn[1][i].size());
    int worst = 0;
    for (std::size_t k = 0; k < drawn[0][i].size(); ++k) worst = std::max(worst, std::abs(int(drawn[0][i][k]) - int(drawn[1][i][k])));
    EXPECT_LE(worst, 1);
  }
}

}  // namespace
}  // namespace palvoro::compositor
