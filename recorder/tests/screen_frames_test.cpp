// Pacing, copy rectangles and fitting of captured screen frames.

#include <gtest/gtest.h>

#include <array>

#include "base/testing/testing.h"
#include "recorder/src/screen_frames.h"

namespace palvoro {
namespace {

// The four probes in a row are all judged against the same due time, so stamp() has to leave the
// pacer as it was; only handled() moves the grid on.
TEST(ScreenFramesTest, PacesFramesOnTheGrid) {
  FramePacer pacer(30);
  // Times count in units of 100 ns, so 30 frames a second give 10'000'000 / 30, cut to a whole
  // number.
  ASSERT_EQ(pacer.interval(), 333'333);
  const std::int64_t t0 = 50'000'000;
  ASSERT_EQ(pacer.stamp(t0), t0);
  pacer.handled(t0);
  const std::int64_t due = t0 + 333'333;

  // This and the next probe bracket the tolerance for early frames: it lies between 1.5 and 3 ms.
  EXPECT_EQ(pacer.stamp(due - 30'000), std::nullopt) << "3 ms early: dropped";
  EXPECT_EQ(pacer.stamp(due - 15'000), due - 15'000) << "1.5 ms early: taken at its own time";
  EXPECT_EQ(pacer.stamp(due + 100'000), due) << "late within an interval: on the grid";
  EXPECT_EQ(pacer.stamp(due + 333'333), due + 333'333) << "a whole interval late: a new grid";

  // handled() gets the grid time, not the arrival time, so lateness doesn't add up. Had it been
  // given due + 100'000, the next frame at due + 333'333 would count as 10 ms early.
  pacer.handled(*pacer.stamp(due + 100'000));
  EXPECT_EQ(pacer.stamp(due + 333'333), due + 333'333);
  // A rate of zero gives an interval of one second, as a rate of 1 would.
  EXPECT_EQ(FramePacer(0).interval(), 10'000'000);
}

TEST(ScreenFramesTest, ChoosesTheRectangleToCopy) {
  struct Case {
    const char* name;
    std::uint32_t cw, ch, tw, th;
    std::optional<CaptureArea> area;
    CopyRect want;
  };
  // The rectangle is cut to both the content and the picture, but neither side falls below 2. An
  // area at x 700, 300 wide, keeps 800 - 700 = 100 columns; one starting at 900 is pulled back to
  // 798 so that 2 columns remain.
  const std::vector<Case> cases = {
      {"whole picture", 800, 600, 800, 600, std::nullopt, {0, 0, 800, 600}},
      {"content smaller than the picture", 700, 500, 800, 600, std::nullopt, {0, 0, 700, 500}},
      {"content larger than the picture", 1000, 700, 800, 600, std::nullopt, {0, 0, 800, 600}},
      {"minimised: no content", 0, 0, 800, 600, std::nullopt, {0, 0, 2, 2}},
      {"area inside", 800, 600, 800, 600, CaptureArea{10, 20, 100, 50}, {10, 20, 100, 50}},
      {"area reaching out", 800, 600, 800, 600, CaptureArea{700, 550, 300, 300}, {700, 550, 100, 50}},
      {"area beyond the picture", 800, 600, 800, 600, CaptureArea{900, 10, 50, 50}, {798, 10, 2, 50}},
  };
  test::for_each_case(cases, [](const Case& c) {
    EXPECT_EQ(copy_rect(c.cw, c.ch, c.tw, c.th, c.area), c.want);
  });
}

std::vector<std::uint8_t> picture(std::uint32_t w, std::uint32_t h) {
  // Widening the first factor keeps the whole product out of 32-bit arithmetic.
  std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    px[i] = 10;
    px[i + 1] = 20;
    px[i + 2] = 30;
    px[i + 3] = 255;
  }
  return px;
}

TEST(ScreenFramesTest, FitsFramesToTheOutput) {
  // Within one pixel: unchanged, read through its own row length.
  auto near = fit_frame_to_output(picture(1921, 1081), 1921, 1081, 1920, 1080, false, std::nullopt);
  PV_ASSERT_OK(near);
  // 1921 × 4 bytes: the rows keep their source length, so a reader must step by stride and not by
  // the output width.
  EXPECT_EQ(near->stride, 7684u);
  EXPECT_EQ(near->pixels.size(), 7684u * 1081);
  EXPECT_FALSE(near->has_window_geometry);

  auto strict = fit_frame_to_output(picture(1921, 1081), 1921, 1081, 1920, 1080, true, std::nullopt);
  PV_ASSERT_OK(strict);
  EXPECT_EQ(strict->stride, 7680u);

  // A window smaller than the output: scaled up and centred.
  const Rect window{5, 6, 1280, 1024};
  // The height limits the scale: 1080 / 1024 makes the width 1280 × 1080 / 1024 = 1350, which
  // leaves (1920 - 1350) / 2 = 285 columns on each side.
  auto fitted = fit_frame_to_output(picture(1280, 1024), 1280, 1024, 1920, 1080, true, window);
  PV_ASSERT_OK(fitted);
  EXPECT_TRUE(fitted->has_window_geometry);
  EXPECT_EQ(fitted->window_bounds, window);
  EXPECT_EQ(fitted->content, (Rect{285.0 / 1920, 0, 1350.0 / 1920, 1}));
  auto px = [&](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &fitted->pixels[y * fitted->stride + x * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  // The four probes sit on either side of both edges: the picture covers columns 285 to 285 + 1350
  // - 1 = 1634.
  EXPECT_EQ(px(284, 500), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(px(285, 500), (std::array<int, 4>{10, 20, 30, 255}));
  EXPECT_EQ(px(1634, 1079), (std::array<int, 4>{10, 20, 30, 255}));
  EXPECT_EQ(px(1635, 0), (std::array<int, 4>{0, 0, 0, 255}));
}

TEST(ScreenFramesTest, LetterboxesWithoutScalingWhenThePictureFits) {
  auto px = picture(4, 2);
  px[0] = 99;  // the top-left pixel
  auto boxed = letterbox_frame(px, 4, 2, 8, 2);
  PV_ASSERT_OK(boxed);
  // Here the content is in pixels, whereas fit_frame_to_output gives fractions of the output.
  EXPECT_EQ(boxed->content, (Rect{2, 0, 4, 2}));
  EXPECT_EQ(boxed->stride, 32u);
  EXPECT_EQ(boxed->pixels[2 * 4], 99);
  EXPECT_EQ(boxed->pixels[1 * 4], 0);
  EXPECT_EQ(boxed->pixels[1 * 4 + 3], 255);

  // A 4 × 3 picture needs 48 bytes and px holds 32.
  EXPECT_FALSE(letterbox_frame(px, 4, 3, 8, 2)) << "fewer bytes than the size says";
  EXPECT_FALSE(letterbox_frame(px, 0, 2, 8, 2));
}

TEST(ScreenFramesTest, DrawsThePointerAtItsHotSpotClippedToThePicture) {
  // A 3 × 2 shape: opaque red, except a half-transparent blue middle column
  // and a clear bottom-right pixel; hot spot at (1, 1).
  platform::cursor::CursorShape pointer;
  pointer.width = 3;
  pointer.height = 2;
  pointer.hotspot_x = 1;
  pointer.hotspot_y = 1;
  // The shape is in R, G, B, A order while the picture is B, G, R, A, so drawing has to swap red
  // and blue.
  pointer.rgba = {255, 0, 0, 255, 0, 0, 255, 128, 255, 0, 0, 255,  //
                  255, 0, 0, 255, 0, 0, 255, 128, 0,   0, 0, 0};
  struct Case {
    const char* name;
    std::int32_t pointer_x, pointer_y;  // on the desktop
    std::int32_t left, top;             // the picture's corner on the desktop
    std::vector<std::array<int, 3>> painted;  // x, y, kind: 1 red, 2 blended blue
  } cases[] = {
      {"inside", 12, 11, 10, 10, {{1, 0, 1}, {2, 0, 2}, {3, 0, 1}, {1, 1, 1}, {2, 1, 2}}},
      {"over the top-left corner", 10, 10, 10, 10, {{0, 0, 2}}},  // its clear pixel lands at (1, 0)
      {"over the bottom-right corner", 15, 13, 10, 10, {{4, 2, 1}, {5, 2, 2}, {4, 3, 1}, {5, 3, 2}}},
      {"off the picture", 40, 40, 10, 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new picture for each case, so nothing painted earlier remains. Alpha starts at 100 too,
    // which shows whether a pixel was touched.
    std::vector<std::uint8_t> px(6 * 4 * 4, 100);  // 6 × 4 grey
    pointer.x = c.pointer_x;
    pointer.y = c.pointer_y;
    draw_pointer(px, 6, 4, c.left, c.top, pointer);
    for (std::uint32_t y = 0; y < 4; ++y) {
      for (std::uint32_t x = 0; x < 6; ++x) {
        const std::uint8_t* p = &px[(y * 6 + x) * 4];
        std::array<int, 4> want{100, 100, 100, 100};  // untouched
        for (const auto& [px_x, px_y, kind] : c.painted) {
          if (px_x != static_cast<int>(x) || px_y != static_cast<int>(y)) continue;
          // B, G, R, A: red, or blue at alpha 128 over grey.
          want = kind == 1 ? std::array<int, 4>{0, 0, 255, 255} : std::array<int, 4>{178, 50, 50, 255};
        }
        // Blended blue is 255 × 128/255 + 100 × 127/255, about 178; the other two colours keep
        // only the grey's share, about 50.
        EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), want) << "at " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace palvoro
