#include "app/src/capture/prompter_layout.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace palvoro::prompter {
namespace {

TEST(PrompterSteps, SpeedAndVoicePace) {
  struct Case {
    double from;
    double faster, slower;
  };
  // Speed: fine steps of 4 below 40, steps of 10 from there; 5..240.
  const Case speed[] = {{36, 40, 32}, {40, 50, 36}, {50, 60, 40}, {5, 9, 5}, {240, 240, 230}, {7, 11, 5}};
  for (const Case& c : speed) {
    EXPECT_EQ(faster_speed(c.from), c.faster) << c.from;
    EXPECT_EQ(slower_speed(c.from), c.slower) << c.from;
  }
  // Voice pace: rounded to tens first, 80..260.
  const Case wpm[] = {{165, 180, 160}, {255, 260, 250}, {160, 170, 150}, {80, 90, 80}, {84, 90, 80}};
  for (const Case& c : wpm) {
    EXPECT_EQ(faster_wpm(c.from), c.faster) << c.from;
    EXPECT_EQ(slower_wpm(c.from), c.slower) << c.from;
  }
}

TEST(PrompterSteps, CommandsChangeTheSizeInUseAndTheRightPace) {
  settings::PrompterSettings s;
  EXPECT_EQ(apply_command(s, 4), CommandEffect::settings_changed);
  EXPECT_EQ(s.font_size, 26);
  s.font_size = 55;
  apply_command(s, 4);
  EXPECT_EQ(s.font_size, 56);
  s.under_camera = true;  // docked: the docked size moves
  s.docked_font_size = 15;
  apply_command(s, 3);
  apply_command(s, 3);
  EXPECT_EQ(s.docked_font_size, 14);
  EXPECT_EQ(s.font_size, 56);
  // Slower changes the voice pace while following the voice, else the speed.
  apply_command(s, 6);
  EXPECT_EQ(s.speed, 32);
  apply_command(s, 9);
  apply_command(s, 6);
  EXPECT_EQ(s.voice_wpm, 150);
  EXPECT_EQ(s.speed, 32);
  EXPECT_EQ(apply_command(s, 1), CommandEffect::hide);
  EXPECT_EQ(apply_command(s, 2), CommandEffect::back_to_top);
  EXPECT_EQ(apply_command(s, 42), CommandEffect::none);
  apply_command(s, 8);
  EXPECT_FALSE(s.under_camera);
}

TEST(PrompterLayout, ResizeKeepsTheTopEdgeAndTheFloor) {
  const Rect start{100, 500, 440, 300};  // top at 800
  Rect r = resized_frame(start, {540, 500}, {600, 450});
  EXPECT_EQ(r, (Rect{100, 450, 500, 350}));
  r = resized_frame(start, {540, 500}, {0, 2000});
  EXPECT_EQ(r, (Rect{100, 620, 340, 180}));
  EXPECT_EQ(r.y + r.height, 800);
}

TEST(PrompterLayout, DockedUnderTheBuiltInCameraAndFloatingFrames) {
  const double em = 1.2;  // ascent - descent + gap per point
  const DisplayArea external{{-1920, 0, 1920, 1080}, {-1920, 0, 1920, 1050}, false};
  const DisplayArea laptop{{0, 0, 1440, 900}, {0, 0, 1440, 875}, true};
  const std::vector<DisplayArea> displays{external, laptop};
  settings::PrompterSettings s;
  s.under_camera = true;
  const Rect docked = panel_rect(s, displays, external, em);
  // Three lines of 30 x 1.2 x 1.18, 20 of padding and the 36-point bar.
  EXPECT_EQ(docked.height, std::ceil(3 * 30 * 1.2 * 1.18 + 56));
  EXPECT_EQ(docked.width, 576);  // 0.4 x 1440
  EXPECT_EQ(docked.x, 432);
  EXPECT_EQ(docked.y, std::round(875 - 4 - docked.height));  // under the work area's top

  // Floating: a stored frame inside a work area (1 point of tolerance) is kept.
  s.under_camera = false;
  s.frame = settings::Frame{-1921, 10, 500, 400};
  EXPECT_EQ(panel_rect(s, displays, laptop, em), (Rect{-1921, 10, 500, 400}));
  // Off every display, or NaN: the default floating frame on the pointer's display.
  const Rect fallback{500, 875 - 312, 440, 300};
  s.frame = settings::Frame{5000, 10, 500, 400};
  EXPECT_EQ(panel_rect(s, displays, laptop, em), fallback);
  s.frame = settings::Frame{std::numeric_limits<double>::quiet_NaN(), 10, 500, 400};
  EXPECT_EQ(panel_rect(s, displays, laptop, em), fallback);
}

TEST(PrompterLayout, DockedWidthOnSmallAndLargeDisplays) {
  settings::PrompterSettings s;
  s.under_camera = true;
  struct Case {
    double display_w, work_w, want;
  };
  const Case cases[] = {{3840, 3840, 640}, {1000, 1000, 520}, {500, 500, 468}, {300, 300, 340}};
  for (const Case& c : cases) {
    const DisplayArea d{{0, 0, c.display_w, 800}, {0, 0, c.work_w, 800}, false};
    const std::vector<DisplayArea> one{d};
    EXPECT_EQ(panel_rect(s, one, d, 1.2).width, c.want) << c.display_w;
  }
}

}  // namespace
}  // namespace palvoro::prompter
