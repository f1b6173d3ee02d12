// Display conversions against a scripted display list and clock.

#include "app/src/native/displays.h"

#include <gtest/gtest.h>

namespace palvoro {
namespace {

using Clock = std::chrono::steady_clock;

display::Display record(std::int32_t px, std::int32_t py, std::uint32_t w, std::uint32_t h, double scale, double lx,
                        double ly, std::uint32_t id, bool primary, display::PixelRect work = {}) {
  display::Display d;
  d.bounds = {px, py, w, h};
  d.work_area = work.width ? work : d.bounds;
  d.scale = scale;
  d.logical_origin = {lx, ly};
  d.id = id;
  d.primary = primary;
  return d;
}

struct Fake {
  std::vector<display::Display> list;
  std::pair<std::int32_t, std::int32_t> pointer{0, 0};
  Clock::time_point now = Clock::time_point(std::chrono::hours(1));
  std::uint64_t listed = 0;  // how often the display list was asked for
};

class DisplaysTest : public ::testing::Test {
 protected:
  void use(std::vector<display::Display> list) {
    fake_.list = std::move(list);
    panel::DisplaySource s;
    s.list = [this] {
      ++fake_.listed;
      return fake_.list;
    };
    s.name = [](std::uint32_t id) { return "Display " + std::to_string(id); };
    s.pointer = [this] { return std::optional(fake_.pointer); };
    s.now = [this] { return fake_.now; };
    panel::set_display_source(std::move(s));
  }
  void TearDown() override { panel::set_display_source(panel::system_display_source()); }
  Fake fake_;
};

TEST_F(DisplaysTest, PlacesRectsOnTheNearestDisplayInItsPixels) {
  struct Case {
    const char* what;
    std::vector<display::Display> displays;
    Rect rect;
    std::int32_t x, y;
    double scale;
  };
  const auto single = record(0, 0, 1920, 1080, 1.0, 0, 0, 1, true);
  const auto retina = record(0, 0, 3840, 2160, 2.0, 0, 0, 1, true);
  // Two 1000-point displays side by side; the second one is primary, so it
  // comes first in the cache and wins ties.
  const auto left = record(0, 0, 1000, 1000, 1.0, 0, 0, 1, false);
  const auto right = record(1000, 0, 2000, 2000, 2.0, 1000, 0, 2, true);
  const Case cases[] = {
      {"one display at 100 %", {single}, {100, 100, 280, 300}, 100, 680, 1.0},
      {"one display at 200 %", {retina}, {100, 100, 280, 300}, 200, 1360, 2.0},
      // H = 1000 (the primary's height in points). Centre x 1020: right.
      {"centre on the right display", {left, right}, {1000, 500, 40, 40}, 1000, 920, 2.0},
      // Centre x 1000 lies on the right display's left edge (distance 0) and
      // 0 from the left display's right edge: the earlier (primary) wins.
      {"centre between: earlier wins", {left, right}, {980, 500, 40, 40}, 960, 920, 2.0},
      {"centre a little left of the seam", {left, right}, {970, 500, 40, 40}, 970, 460, 1.0},
      // Far outside to the left: the left display is nearer.
      {"outside every display", {left, right}, {-500, 500, 40, 40}, -500, 460, 1.0},
  };
  for (const auto& c : cases) {
    use(c.displays);
    const PanelPlacement at = panel::display_for_rect(c.rect);
    EXPECT_EQ(at.x, c.x) << c.what;
    EXPECT_EQ(at.y, c.y) << c.what;
    EXPECT_EQ(at.scale, c.scale) << c.what;
    EXPECT_EQ(at.width, c.rect.width) << c.what;
    EXPECT_EQ(at.height, c.rect.height) << c.what;
  }
}

TEST_F(DisplaysTest, ConvertsFramesAndWorkAreasIntoTheBottomLeftSpace) {
  // A 1920 × 1080 primary with a 48-pixel panel at the bottom, and a
  // 2560 × 1440 display at 200 % to its right, tops aligned.
  use({record(1920, 0, 2560, 1440, 2.0, 1920, 0, 2, false, {1920, 32, 2560, 1408}),
       record(0, 0, 1920, 1080, 1.0, 0, 0, 1, true, {0, 0, 1920, 1032})});
  const auto list = panel::displays();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, 1u) << "primary first";
  EXPECT_EQ(list[0].name, "Display 1");
  EXPECT_EQ(list[0].frame, (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(list[0].visible_frame, (Rect{0, 48, 1920, 1032}));
  EXPECT_EQ(panel::main_display_height(), 1080);
  EXPECT_EQ(list[1].frame, (Rect{1920, 1080 - 720, 1280, 720}));
  EXPECT_EQ(list[1].visible_frame, (Rect{1920, 1080 - (704 + 16), 1280, 704}));
  EXPECT_EQ(list[1].scale, 2.0);
}

TEST_F(DisplaysTest, PointerLookupsExcludeTheRightAndTopEdges) {
  use({record(0, 0, 1000, 800, 1.0, 0, 0, 1, true), record(1000, 0, 1000, 800, 1.0, 1000, 0, 2, false)});
  struct Case {
    std::int32_t px, py;
    std::uint32_t id;
  };
  // Pixel y 0 is the top edge in points (y = 800): outside on the top, so
  // the first display of the list answers.
  for (const Case c : {Case{999, 400, 1}, Case{1000, 400, 2}, Case{1500, 0, 1}, Case{1500, 1, 2}}) {
    fake_.pointer = {c.px, c.py};
    EXPECT_EQ(panel::display_under_cursor().id, c.id) << c.px << "," << c.py;
  }
  fake_.pointer = {250, 300};
  EXPECT_EQ(panel::cursor_pos(), (std::pair<double, double>{250, 500}));
}

TEST_F(DisplaysTest, EnumeratesAtMostOnceEveryThreeSeconds) {
  use({record(0, 0, 1920, 1080, 1.0, 0, 0, 1, true)});
  const auto base = fake_.listed;
  panel::displays();
  EXPECT_EQ(fake_.listed, base + 1);
  fake_.now += std::chrono::milliseconds(2900);
  panel::display_for_rect({0, 0, 10, 10});
  EXPECT_EQ(fake_.listed, base + 1);
  fake_.now += std::chrono::milliseconds(100);  // exactly 3 s: still fresh
  panel::displays();
  EXPECT_EQ(fake_.listed, base + 1);
  fake_.now += std::chrono::milliseconds(100);
  panel::displays();
  EXPECT_EQ(fake_.listed, base + 2);
  panel::drop_display_cache();
  panel::displays();
  EXPECT_EQ(fake_.listed, base + 3);
}

TEST_F(DisplaysTest, WithNoDisplayPointsArePixelsAndTheFallbackAnswers) {
  use({});
  EXPECT_TRUE(panel::displays().empty());
  EXPECT_EQ(panel::main_display_height(), 1080);
  const Display d = panel::display_under_cursor();
  EXPECT_EQ(d.name, "Display");
  EXPECT_EQ(d.visible_frame, (Rect{0, 48, 1920, 1032}));
  const PanelPlacement at = panel::display_for_rect({100, 100, 280, 300});
  EXPECT_EQ(at.x, 100);
  EXPECT_EQ(at.y, 680);
  EXPECT_EQ(at.scale, 1.0);
}

TEST_F(DisplaysTest, HugeAndNanRectsAreClampedNotUndefined) {
  use({record(0, 0, 1920, 1080, 1.0, 0, 0, 1, true)});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const PanelPlacement a = panel::display_for_rect({nan, nan, 10, 10});
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 0);
  const PanelPlacement b = panel::display_for_rect({1e300, -1e300, 10, 10});
  EXPECT_EQ(b.x, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(b.y, std::numeric_limits<std::int32_t>::max());
}

}  // namespace
}  // namespace palvoro
