// How the desktop tests read the portal's "Screen Share" dialog from a
// picture of the desktop: whether Share can be pressed, in the four faces
// GNOME gives its header bar (a choice made or not, the dialog focused or
// behind another window), drawn in the colours the real dialog shows.

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/testing/gnome_desktop.h"

namespace palvoro::platform::testing {
namespace {

struct Colour {
  std::uint8_t r, g, b;
};

void fill(DesktopPicture& p, Rect r, Colour c) {
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x; x < r.x + r.width; ++x) {
      std::uint8_t* px = p.bgra.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                                          static_cast<std::size_t>(x)) * 4;
      px[0] = c.b, px[1] = c.g, px[2] = c.r, px[3] = 255;
    }
}

// A dialog over a dark desktop: header bar, body, Cancel and Share with
// a word drawn on it.
DesktopPicture dialog(Colour header, Colour cancel, Colour share) {
  DesktopPicture p;
  p.width = 900;
  p.height = 600;
  p.bgra.assign(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4, 0);
  fill(p, {0, 0, p.width, p.height}, {30, 30, 30});
  fill(p, {150, 100, 520, 300}, {250, 250, 250});
  fill(p, {150, 100, 520, 48}, header);
  fill(p, {156, 106, 70, 34}, cancel);
  fill(p, {584, 106, 80, 34}, share);
  fill(p, {604, 118, 40, 10}, {255, 255, 255});
  return p;
}

TEST(ShareDialogReading, ShareReadsPressableExactlyWhenAChoiceIsMade) {
  struct Case {
    const char* face;
    Colour header, cancel, share;
    bool pressable, focused;
  };
  const Case cases[] = {
      {"chosen, focused", {235, 235, 235}, {203, 203, 203}, {53, 132, 228}, true, true},
      {"not chosen, focused", {235, 235, 235}, {203, 203, 203}, {144, 183, 231}, false, true},
      // The face a dialog keeps when the person's click chose a row but
      // left the keyboard with another window.
      {"chosen, behind another window", {250, 250, 250}, {232, 232, 232}, {152, 191, 239}, true, false},
      {"not chosen, behind another window", {250, 250, 250}, {232, 232, 232}, {201, 220, 244}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    const auto d = find_share_dialog(dialog(c.header, c.cancel, c.share));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->share_enabled, c.pressable);
    EXPECT_EQ(d->focused, c.focused);
    EXPECT_EQ(d->share.x, 584);
    EXPECT_EQ(d->share.width, 80);
    EXPECT_EQ(d->window.x, 150);
    EXPECT_EQ(d->window.width, 520);
    EXPECT_EQ(d->cancel.x, 156);
  }
}

}  // namespace
}  // namespace palvoro::platform::testing
