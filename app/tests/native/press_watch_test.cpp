#include "app/src/native/press_watch.h"

#include <gtest/gtest.h>

#include "app/src/native/hotkeys.h"

namespace palvoro {
namespace {

TEST(PressWatch, WhereAPressLands) {
  const Rect launcher{100, 100, 300, 200};
  const Rect tray_icon{1200, 700, 24, 24};
  using P = actions::PressOutside;
  struct Case {
    double x, y;
    std::uint8_t button;
    std::optional<Rect> extra;
    std::optional<Action> want;
  };
  const Case cases[] = {
      {150, 150, 3, tray_icon, std::nullopt},             // inside the launcher
      {400, 300, 1, tray_icon, std::nullopt},             // its far corner, edges included
      {1210, 710, 1, tray_icon, Action(P{1})},            // on the tray icon
      {1224, 724, 2, tray_icon, Action(P{1})},            // the icon's edge
      {1210, 710, 1, std::nullopt, Action(P{2})},         // no icon stored
      {10, 10, 9, tray_icon, Action(P{2})},               // a side button elsewhere
      {10, 10, 4, tray_icon, std::nullopt},               // a wheel step
      {10, 10, 5, tray_icon, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(press_watch::classify(c.x, c.y, launcher, c.extra, c.button), c.want) << c.x << "," << c.y;
  // The launcher is gone but the watch not yet stopped: nothing.
  EXPECT_EQ(press_watch::classify(10, 10, std::nullopt, tray_icon, 1), std::nullopt);
}

TEST(Hotkeys, ChordsOfShortcuts) {
  settings::Shortcut s;  // Ctrl+Alt+Shift+2
  auto chord = hotkeys::chord_for(s);
  ASSERT_TRUE(chord);
  EXPECT_EQ(chord->keysym, std::uint32_t('2'));
  EXPECT_TRUE(chord->ctrl && chord->alt && chord->shift);
  EXPECT_FALSE(chord->super);
  s = settings::Shortcut{53, false, false, false, false};  // Escape alone
  chord = hotkeys::chord_for(s);
  ASSERT_TRUE(chord);
  EXPECT_EQ(chord->keysym, 0xff1bu);
  EXPECT_FALSE(chord->ctrl || chord->alt || chord->shift || chord->super);
  s = settings::Shortcut{0, true, false, false, true};  // command and control: Ctrl+Super+A
  chord = hotkeys::chord_for(s);
  ASSERT_TRUE(chord);
  EXPECT_EQ(chord->keysym, std::uint32_t('a'));
  EXPECT_TRUE(chord->ctrl && chord->super);
  EXPECT_FALSE(hotkeys::chord_for(settings::Shortcut{9999, true, false, false, false}));
}

}  // namespace
}  // namespace palvoro
