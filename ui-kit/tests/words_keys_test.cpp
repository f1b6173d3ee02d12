#include <gtest/gtest.h>

#include "ui-kit/src/host/keys.h"
#include "ui-kit/src/widgets/words.h"
#include "ui-kit/tests/host_script.h"

namespace palvoro::ui_kit {
namespace {

TEST(Words, RewritesPhrasesAndKeyGlyphs) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Reveal in Finder", "Show in File Explorer"},
      {"Open it in Finder.", "Open it in File Explorer."},
      {"Finders keepers", "Finders keepers"},
      {"macOSX", "macOSX"},
      {"Moved to the Trash.", "Moved to the Recycle Bin."},
      {"Empty the Trash.", "Empty the Recycle Bin."},
      {"Open System Settings › Privacy & Security › Screen", "Open Settings › Privacy & security › Screen"},
      {"Your Mac’s camera", "Your PC’s camera"},
      {"on your Mac and this Mac", "on your PC and this PC"},
      {"a Macintosh", "a Macintosh"},
      {"⌘Z", "Ctrl+Z"},
      {"⇧⌘P", "Ctrl+Shift+P"},
      {"⌥⌘←", "Ctrl+Alt+Left"},
      {"⌘,", "Ctrl+,"},
      {"⌘z", "Ctrl+Z"},
      {"⌘⌘⌃", "Ctrl"},
      {"⌘ click", "Ctrl click"},
      {"Press ⌘↩ to send", "Press Ctrl+Enter to send"},
      {"←", "←"},
      {"⌫", "Backspace"},
      {"↩ and ⌦", "Enter and Del"},
      {"⌘é", "Ctrl+É"},
      {"⎋ closes", "⎋ closes"},
  };
  for (const Case& c : cases) EXPECT_EQ(words::rewrite(c.in), c.out) << c.in;
  EXPECT_TRUE(words::needs_rewrite("Finders"));
  EXPECT_TRUE(words::needs_rewrite("macOSX"));
  EXPECT_FALSE(words::needs_rewrite("Nothing to change ← here"));
}

TEST(Words, UnchangedTextIsHandedBackAndLiteralsAreCachedByIdentity) {
  static const char plain[] = "Nothing to change";
  EXPECT_EQ(words::for_windows(plain).data(), plain);
  static const char a[] = "Open in Finder";
  static const char b[] = "Open in Finder";
  std::string_view ra = words::for_windows(a), rb = words::for_windows(b);
  EXPECT_EQ(ra, "Open in File Explorer");
  EXPECT_EQ(ra, rb);
  EXPECT_NE(ra.data(), rb.data());
  EXPECT_EQ(words::for_windows(a).data(), ra.data());
  EXPECT_EQ(words::for_windows_owned("⌘K to search"), "Ctrl+K to search");
  // Ill-formed bytes pass through without harm.
  EXPECT_EQ(words::rewrite("\xff⌘\xfe"), "\xff" "Ctrl\xfe");
}

TEST(Keys, LabelsAndShortcutText) {
  EXPECT_EQ(key_label(Key::Minus), "−");
  EXPECT_EQ(key_label(Key::Insert), "Insert");
  EXPECT_EQ(key_label(Key::PageDown), "PgDn");
  EXPECT_EQ(key_label(Key::F35), "F35");
  EXPECT_EQ(key_label(Key::Num7), "7");
  Shortcut both;
  both.command = true;
  both.ctrl = true;
  both.key = Key::S;
  EXPECT_EQ(shortcut_text(both), "Ctrl+S");
  Shortcut ask;
  ask.alt = ask.shift = true;
  ask.key = Key::K;
  EXPECT_EQ(shortcut_text(ask), "Alt+Shift+K");
  Shortcut mac;
  mac.mac_cmd = mac.shift = true;
  mac.key = Key::K;
  EXPECT_EQ(shortcut_keys(mac), (std::vector<std::string>{"Ctrl", "Shift", "K"}));
}

TEST(Keys, ConsumedShortcutIsGoneForLaterWidgets) {
  testing::HostScript s;
  Shortcut save;
  save.command = true;
  save.key = Key::S;
  bool first = false, second = false, plain_s_seen = false;
  s.key(Key::S);  // plain S does not match
  s.key(Key::S, true);
  s.frame([&](Ui& ui) {
    first = consume_shortcut(ui.host(), save);
    second = consume_shortcut(ui.host(), save);
    plain_s_seen = ui.host().key_pressed(Key::S);
  });
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  EXPECT_TRUE(plain_s_seen);
}

TEST(Keys, ActivityStackNestsAndPopsOnEmptySafely) {
  pop_activity();
  EXPECT_FALSE(current_activity());
  {
    ActivityScope window("drawing the window");
    push_activity("drawing the editor");
    EXPECT_EQ(current_activity(), "drawing the editor");
    pop_activity();
    EXPECT_EQ(current_activity(), "drawing the window");
  }
  EXPECT_FALSE(current_activity());
}

}  // namespace
}  // namespace palvoro::ui_kit
