/*
 * Tests the popup menu's arithmetic without opening a window: stacking rows into a layout, fitting
 * a menu of a given size on a display, and stepping the selection by keyboard. Layout and stepping
 * share one six-row sample, so the row indices expected below depend on its order.
 */
#include "app/src/native/popup_menu.h"

#include <gtest/gtest.h>

namespace palvoro::popup_menu {
namespace {

std::vector<Entry> sample() {
  // The keyboard can land on rows 0, 3 and 5 only: row 1 is a separator, row 2 is disabled and row
  // 4 is a submenu with nothing in it.
  return {Entry::item("Open", 1), Entry::separator(), Entry::item("Greyed", 0, false),
          Entry::submenu("Recent", {Entry::item("A & B", 2)}), Entry::submenu("Empty", {}),
          Entry::item("Quit", 3, true, false, "Ctrl+Q")};
}

TEST(PopupMenu, LayoutStacksRowsAndWidensForTheShortcutColumn) {
  const auto measure = [](const std::string& s) { return 7.0 * double(s.size()); };
  const Layout l = layout(sample(), measure);
  ASSERT_EQ(l.rows.size(), 6u);
  EXPECT_EQ(l.rows[0].top, kPadding);
  EXPECT_EQ(l.rows[1].height, kSeparatorHeight);
  EXPECT_EQ(l.rows[2].top, kPadding + kRowHeight + kSeparatorHeight);
  EXPECT_EQ(l.height, 2 * kPadding + 5 * kRowHeight + kSeparatorHeight);
  EXPECT_EQ(l.width, kMinWidth);
  const Layout wide = layout({Entry::item(std::string(40, 'x'), 1, true, false, "Ctrl+Shift+Z")}, measure);
  // 280 for the label plus 84 for the shortcut; strictly greater, because the columns also need
  // space around them.
  EXPECT_GT(wide.width, 40 * 7.0 + 12 * 7.0);
}

TEST(PopupMenu, PlacementKeepsTheMenuOnTheDisplayAndOffTheButton) {
  const PixelRect area{0, 0, 1920, 1080};
  const auto at = [](std::int32_t x, std::int32_t y, std::optional<PixelRect> ex = std::nullopt, bool right = false) {
    return Placement{x, y, ex, right};
  };
  struct Case {
    Placement p;
    std::pair<std::int32_t, std::int32_t> want;
  };
  const Case cases[] = {
      {at(100, 100), {100, 100}},
      {at(1900, 100), {1720, 100}},                               // pushed back from the right edge
      {at(100, 1000), {100, 700}},                                // opens upward from the point
      {at(100, 50, PixelRect{100, 0, 160, 48}), {100, 50}},       // below the button
      {at(100, 1000, PixelRect{100, 950, 160, 998}), {100, 650}},  // above it when there is no room
      {at(500, 300, std::nullopt, true), {300, 300}},             // right-aligned at the point
      {at(-50, -20), {0, 0}},
  };
  // The menu is 200 by 300. From x 1900 it would end at 2100, so it moves to 1920 - 200 = 1720.
  // From y 1000 it would end at 1300, so it opens upward at 1000 - 300 = 700, or at 950 - 300 =
  // 650 above a button whose top is 950.
  for (const Case& c : cases) EXPECT_EQ(place(200, 300, c.p, area), c.want) << c.p.x << "," << c.p.y;
}

TEST(PopupMenu, KeyboardMovesOverEnabledRowsOnly) {
  const auto e = sample();
  EXPECT_EQ(next_row(e, std::nullopt, +1), 0u);
  EXPECT_EQ(next_row(e, 0u, +1), 3u);   // over the separator and the greyed row
  EXPECT_EQ(next_row(e, 3u, +1), 5u);   // over the empty submenu
  EXPECT_EQ(next_row(e, 5u, +1), 0u);   // wraps
  EXPECT_EQ(next_row(e, 0u, -1), 5u);
  EXPECT_EQ(next_row(e, std::nullopt, -1), 5u);
  EXPECT_EQ(next_row({Entry::separator(), Entry::item("x", 0, false)}, std::nullopt, +1), std::nullopt);
  EXPECT_EQ(next_row({}, std::nullopt, +1), std::nullopt);
}

}  // namespace
}  // namespace palvoro::popup_menu
