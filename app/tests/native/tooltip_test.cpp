// Tooltip text wrapped at its width and the tip placed under the pointer,
// kept on the work area.

#include <gtest/gtest.h>

#include "app/src/native/tooltip.h"

namespace palvoro::tooltip {
namespace {

// Every byte is 1 point wide.
double bytes(std::string_view s) { return double(s.size()); }

TEST(TooltipLayout, WrapsAtSpacesAndBreaksLongWords) {
  struct Case {
    std::string text;
    double max_width;  // padding (2 × 8) included
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"Pause", 100, {"Pause"}},
      {"Stop recording now", 16 + 14, {"Stop recording", "now"}},
      {"a  b", 100, {"a b"}},                            // runs of spaces are one break
      {"abcdefghij", 16 + 4, {"abcd", "efgh", "ij"}},   // too long for any line
      {"one\ntwo three", 16 + 5, {"one", "two", "three"}},
      {"", 100, {""}},
      {"héllo", 16 + 3, {"hé", "llo"}},  // broken between characters, never inside one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Layout l = layout(c.text, c.max_width, 15, bytes);
    EXPECT_EQ(l.lines, c.lines);
    EXPECT_EQ(l.height, double(c.lines.size()) * 15 + 2 * kPadY);
    EXPECT_LE(l.width, std::max(c.max_width, 2 * kPadX + 4));
  }
  EXPECT_EQ(layout("Pause", 100, 15, bytes).width, 5 + 2 * kPadX);
}

TEST(TooltipPlace, UnderThePointerAndOnTheWorkArea) {
  const popup_menu::PixelRect area{0, 0, 1920, 1040};
  struct Case {
    std::int32_t x, y;
    std::pair<std::int32_t, std::int32_t> at;
  };
  const Case cases[] = {
      {500, 300, {500, 320}},    // a cursor's height below
      {1900, 300, {1820, 320}},  // moved left to stay on the area
      {500, 1030, {500, 998}},   // no room below: above the pointer
      {-50, -50, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(place(100, 30, c.x, c.y, 20, area), c.at);
  }
}

}  // namespace
}  // namespace palvoro::tooltip
