// A row of the recorded shortcuts: the keys a combination names, and the
// switch that hides it from the video or shows it again.
#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "editor/src/sidebar/shortcut_rows.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

// Covers both the splitting and the order of the keys. A lone modifier gives one key, and "F5"
// stays whole instead of falling apart into "F" and "5".
TEST(RecordedShortcutRow, KeysOfACombination) {
  struct Case {
    std::string_view combo;
    std::vector<std::string> keys;
  };
  // The third combination is written Shift, Alt, Ctrl and must come out as Ctrl, Alt, Shift, so
  // the order of the keys does not simply follow the text.
  const Case cases[] = {
      {"\u2303\u21E7P", {"Ctrl", "Shift", "P"}},
      {"\u2318\u2303K", {"Super", "Ctrl", "K"}},
      {"\u21E7\u2325\u2303Z", {"Ctrl", "Alt", "Shift", "Z"}},
      {"\u2303", {"Ctrl"}},
      {"F5", {"F5"}},
  };
  for (const Case& c : cases) EXPECT_EQ(recorded_shortcuts::combo_keys(c.combo), c.keys) << c.combo;
}

TEST(RecordedShortcutRow, TheSwitchHidesAndShowsTheCombination) {
  ui_kit::Host host;
  ui_kit::install(host);
  const std::string combo = "\u2303S";
  // Another combination is hidden from the start, which shows that the switch leaves foreign
  // entries alone.
  std::vector<std::string> hidden = {"\u2303Z"};
  double t = 1;
  bool changed = false;
  // Each frame overwrites `changed`, so after a press it holds the answer of the release frame.
  const auto frame = [&](ui_kit::Vec2 pointer, bool down) {
    ui_kit::FrameInput in;
    in.time = t += 1.0 / 60;
    in.screen = {400, 200};
    in.pointer = pointer;
    in.primary_down = down;
    ui_kit::Ui ui = host.begin_frame(in);
    ui_kit::Ui column = ui.child({{10, 10}, {330, 190}});
    changed = recorded_shortcuts::row(column, combo, 3, hidden);
    host.end_frame();
  };
  // The first frame brings the labels up to date with `hidden`; then the pointer arrives, presses
  // and releases at the same spot.
  const auto press = [&](std::string_view label) {
    frame({0, 0}, false);
    const auto* n = host.find_access(label);
    ASSERT_TRUE(n) << label;
    const ui_kit::Vec2 at = n->rect.center();
    frame(at, false);
    frame(at, true);
    frame(at, false);
  };
  frame({0, 0}, false);
  EXPECT_TRUE(host.find_access("Ctrl"));
  EXPECT_TRUE(host.find_access("S"));
  const char* folder = std::getenv("PALVORO_UI_GALLERY");
  TempDir dir{"shortcut-row"};
  EXPECT_TRUE(ui_kit::testing::write_frame_png(
      host, 400, 200, ((folder ? std::filesystem::path(folder) : dir.path()) / "shortcut-row.png").string()));
  press("Hide \u2303S");
  EXPECT_TRUE(changed);
  EXPECT_EQ(hidden, (std::vector<std::string>{"\u2303Z", "\u2303S"}));
  // Shown hidden, the switch takes every entry of it out.
  hidden.push_back(combo);
  // The list now holds ⌃Z, ⌃S, ⌃S, and one click must leave just ⌃Z.
  frame({0, 0}, false);
  const auto* shown = host.find_access("Show \u2303S");
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->selected);
  press("Show \u2303S");
  EXPECT_EQ(hidden, (std::vector<std::string>{"\u2303Z"}));
}

}  // namespace
}  // namespace palvoro::test
