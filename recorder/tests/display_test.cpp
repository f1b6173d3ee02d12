// The display layout, the conversions between physical pixels and logical
// points, and the lookups by id.

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "recorder/src/display.h"

namespace palvoro::display {
namespace {

// Exercises the display layout without a screen, by building monitors by hand and passing them
// through from_monitor, as this helper does. Scale goes in as dpi (1.5 becomes 144) and comes back
// out of the conversion, and the id is carried by the digits ending the device name. Logical
// origins exist only after place_logical, so tests that convert points or read logical bounds go
// through placed first. The remaining tests cover the fallbacks for names, ids and missing
// displays.
Display make(std::uint32_t id, PixelRect bounds, double scale, bool primary = false) {
  platform::display::Monitor m;
  m.handle = id;
  m.device_name = "DISPLAY" + std::to_string(id);
  m.bounds = bounds;
  m.work_area = bounds;
  m.dpi = scale * 96;
  m.primary = primary;
  return from_monitor(m, id - 1);
}

// Takes the list by value because place_logical works in place, so the const case tables stay as
// written.
std::vector<Display> placed(std::vector<Display> list) {
  place_logical(list);
  return list;
}

TEST(DisplayTest, FromMonitorFallsBack) {
  platform::display::Monitor m;
  m.device_name = "screen";
  // Each side is raised to at least 1 on its own: the bounds become 1x1, while the work area keeps
  // its width of 10. The negative origin is kept.
  m.bounds = {-100, 50, 0, 0};
  m.work_area = {0, 0, 10, 0};
  Display d = from_monitor(m, 2);
  EXPECT_EQ(d.id, 3u) << "no digits: the position counted from 1";
  EXPECT_EQ(d.scale, 1.0);
  EXPECT_EQ(d.refresh_rate, 60.0);
  EXPECT_EQ(d.bounds, (PixelRect{-100, 50, 1, 1}));
  EXPECT_EQ(d.work_area, (PixelRect{0, 0, 10, 1}));
  // Digits in the name win over the position: position 0 alone would give id 1.
  m.device_name = "HDMI-2";
  m.dpi = 144;
  m.refresh_rate = 1;  // unusable
  d = from_monitor(m, 0);
  EXPECT_EQ(d.id, 2u);
  EXPECT_EQ(d.scale, 1.5);
  EXPECT_EQ(d.refresh_rate, 60.0);
  m.refresh_rate = 59.94;
  EXPECT_EQ(from_monitor(m, 0).refresh_rate, 59.94);
}

TEST(DisplayTest, PlacesDisplaysAgainstTheirNearestNeighbour) {
  struct Case {
    const char* name;
    std::vector<Display> displays;
    std::vector<Point> origins;
  };
  // A display is measured from its neighbour in that neighbour's points, but one to the left or
  // above steps back by its own logical size. With no primary, display 1 starts at 1000 / 2 = 500
  // and display 2 ends there, at 500 - 1000 = -500. In the chain, display 3 is 500 points wide
  // from 1000, so display 2 lands at 1500; measured from display 1 it would be 2000. The last two
  // cases show that list order decides ties, so reordering a list can change the origins.
  const std::vector<Case> cases = {
      {"second display to the left of a scaled primary",
       {make(1, {0, 0, 2560, 1440}, 2.0, true), make(2, {-1920, 0, 1920, 1080}, 1.0)},
       {{0, 0}, {-1920, 0}}},
      {"second display to the right of a scaled primary",
       {make(1, {0, 0, 2560, 1440}, 2.0, true), make(2, {2560, 0, 1920, 1080}, 1.0)},
       {{0, 0}, {1280, 0}}},
      {"a display below and one above, offsets in the anchor's points",
       {make(1, {0, 0, 2000, 1000}, 2.0, true), make(2, {100, 1000, 800, 600}, 1.0),
        make(3, {0, -400, 1000, 400}, 1.0)},
       {{0, 0}, {50, 500}, {0, -400}}},
      {"no primary: the first display anchors at its own origin",
       {make(1, {1000, 0, 1000, 1000}, 2.0), make(2, {0, 0, 1000, 1000}, 1.0)},
       {{500, 0}, {-500, 0}}},
      {"a chain: the nearest display is placed first, then measured from",
       {make(1, {0, 0, 1000, 1000}, 1.0, true), make(2, {2000, 0, 1000, 1000}, 2.0),
        make(3, {1000, 0, 1000, 1000}, 2.0)},
       {{0, 0}, {1500, 0}, {1000, 0}}},
      {"equally near: the earlier unplaced display goes first, against the earlier placed one",
       {make(1, {1000, 0, 1000, 1000}, 2.0), make(2, {1000, 1000, 1000, 1000}, 1.0),
        make(3, {0, 0, 1000, 1000}, 1.0, true)},
       {{1000, 0}, {1000, 500}, {0, 0}}},
      {"the same displays listed the other way round",
       {make(1, {1000, 1000, 1000, 1000}, 1.0), make(2, {1000, 0, 1000, 1000}, 2.0),
        make(3, {0, 0, 1000, 1000}, 1.0, true)},
       {{1000, 1000}, {1000, 500}, {0, 0}}},
  };
  test::for_each_case(cases, [](const Case& c) {
    auto list = placed(c.displays);
    ASSERT_EQ(list.size(), c.origins.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].logical_origin, c.origins[i]) << "display " << i;
    }
  });
}

TEST(DisplayTest, ConvertsBetweenPixelsAndPoints) {
  // A laptop panel at 1.5 and a monitor to its right at 1.0.
  auto list = placed({make(1, {0, 0, 2880, 1800}, 1.5, true), make(2, {2880, 0, 1920, 1080}, 1.0)});
  EXPECT_EQ(list[0].logical_width(), 1920);
  EXPECT_EQ(list[0].logical_height(), 1200);
  EXPECT_EQ(list[1].logical_origin, (Point{1920, 0}));

  // Inside a display the offset from its pixel corner is divided by its scale and added to its
  // logical origin: 1500 / 1.5 = 1000 here, and 1920 + (2980 - 2880) = 2020 on the monitor.
  EXPECT_EQ(to_logical(list, 1500, 300), (Point{1000, 200}));
  EXPECT_EQ(to_logical(list, 2980, 100), (Point{2020, 100}));
  EXPECT_EQ(to_physical(list, 1000, 200), (Point{1500, 300}));
  EXPECT_EQ(to_physical(list, 2020, 100), (Point{2980, 100}));
  // The right and bottom edges are exclusive: pixel 2879 is the panel's last column, and 2880
  // already belongs to the monitor.
  EXPECT_EQ(scale_at(list, 2879, 1799), 1.5);
  EXPECT_EQ(scale_at(list, 2880, 0), 1.0);
  EXPECT_EQ(scale_at(list, 2880, 1500), 1.0) << "below the monitor: on no display";

  // Off every display: to logical through the nearest one, to physical
  // through the first.
  EXPECT_EQ(to_logical(list, 3000, 1100), (Point{2040, 1100}));
  // The panel is both the nearest and the first display, so this point and the next line's
  // conversion undo each other in x: -30 / 1.5 = -20 and back.
  EXPECT_EQ(to_logical(list, -30, 0), (Point{-20, 0}));
  EXPECT_EQ(to_physical(list, -20, 10), (Point{-30, 15}));

  auto single = placed({make(1, {0, 0, 2880, 1800}, 1.5, true)});
  // One pixel past the right edge still converts at the panel's scale, giving the exact logical
  // width.
  EXPECT_EQ(to_logical(single, 2880, 0), (Point{1920, 0}));

  // With no displays, coordinates pass through unchanged, fractions included, and the scale is 1.
  const std::vector<Display> none;
  EXPECT_EQ(to_logical(none, -5, 7), (Point{-5, 7}));
  EXPECT_EQ(to_physical(none, 1.25, 2.5), (Point{1.25, 2.5}));
  EXPECT_EQ(scale_at(none, 0, 0), 1.0);
}

TEST(DisplayTest, LooksDisplaysUpById) {
  auto list = placed({make(1, {0, 0, 1920, 1080}, 1.0), make(2, {1920, 0, 2880, 1800}, 2.0, true)});
  // The primary flag decides first, then list order, and an empty list still gives id 1.
  EXPECT_EQ(primary_id(list), 2u);
  list[1].primary = false;
  EXPECT_EQ(primary_id(list), 1u);
  EXPECT_EQ(primary_id({}), 1u);

  DisplayInfo panel = info(list, 2);
  // Bounds are in logical points while the pixel sizes stay physical. The primary begins at pixel
  // 1920, so its origin is 1920 / 2 = 960, and its width is 2880 / 2 = 1440.
  EXPECT_EQ(panel.bounds, (Rect{960, 0, 1440, 900}));
  EXPECT_EQ(panel.scale_factor, 2.0);
  EXPECT_EQ(panel.pixel_width, 2880u);
  EXPECT_EQ(panel.pixel_height, 1800u);

  // An unknown id is no error here: the caller gets a 1920x1080 display at scale 1 that carries
  // the id it asked for.
  DisplayInfo missing = info(list, 7);
  EXPECT_EQ(missing.display_id, 7u);
  EXPECT_EQ(missing.bounds, (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(missing.scale_factor, 1.0);
  EXPECT_EQ(missing.refresh_rate, 60.0);
  EXPECT_EQ(missing.pixel_width, 1920u);
  EXPECT_EQ(missing.pixel_height, 1080u);
}

TEST(DisplayTest, NamesDisplays) {
  // The monitor's own name comes first, then the built-in label, then the number. Having no
  // details at all counts the same as a nameless external monitor.
  EXPECT_EQ(name(MonitorDetails{"Studio 27", false}, 2), "Studio 27");
  EXPECT_EQ(name(MonitorDetails{"", true}, 1), "Built-in display");
  EXPECT_EQ(name(MonitorDetails{"", false}, 2), "Display 2");
  EXPECT_EQ(name(std::nullopt, 3), "Display 3");
}

// Each display keeps one id of its own: the number its name ends in, else
// its place; a number taken by an earlier monitor (X names DP-1 and HDMI-1)
// moves above every monitor's own id.
TEST(DisplayTest, EveryDisplayGetsAnIdOfItsOwn) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::uint32_t> ids;
  };
  // In the second case HDMI-1 finds 1 taken and skips 2, which is DP-2's own, so it gets 3. In the
  // fourth, "screen" has no digits and its place gives 2, but DP-2 holds that, so it also moves to
  // 3.
  const Case cases[] = {
      {{R"(\\.\DISPLAY1)", R"(\\.\DISPLAY2)"}, {1, 2}},
      {{"DP-1", "HDMI-1", "DP-2"}, {1, 3, 2}},
      {{"eDP-1", "DP-1", "HDMI-1"}, {1, 2, 3}},
      {{"DP-2", "screen"}, {2, 3}},
      {{"screen", "other"}, {1, 2}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<platform::display::Monitor> monitors;
    for (const std::string& n : c.names) {
      platform::display::Monitor m;
      m.device_name = n;
      monitors.push_back(m);
    }
    // The first name labels a failure; the check for an empty list keeps names[0] from being read
    // when there is none.
    EXPECT_EQ(display_ids(monitors), c.ids) << (c.names.empty() ? "" : c.names[0] + " …");
  }
}

TEST(DisplayTest, ReadsTrailingNumbers) {
  EXPECT_EQ(trailing_number(R"(\\.\DISPLAY12)"), 12u);
  EXPECT_EQ(trailing_number("HDMI-1"), 1u);
  EXPECT_EQ(trailing_number("DP-0007"), 7u);
  // This is the largest value 32 bits can hold. One more yields no number instead of wrapping to
  // 0, and so does a run of digits too long even for 64 bits.
  EXPECT_EQ(trailing_number("4294967295"), 4294967295u);
  EXPECT_EQ(trailing_number("DISPLAY4294967296"), std::nullopt);
  EXPECT_EQ(trailing_number("DISPLAY99999999999999999999"), std::nullopt);
  EXPECT_EQ(trailing_number("screen"), std::nullopt);
  EXPECT_EQ(trailing_number(""), std::nullopt);
}

}  // namespace
}  // namespace palvoro::display
