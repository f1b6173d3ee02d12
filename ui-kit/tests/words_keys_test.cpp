/*
 * Pins how text written for a Mac desktop is reworded for this one, and how keys are named and
 * matched. The word tests compare whole outputs of words::rewrite, then check the cached lookup,
 * which must give the same wording from storage that stays put. The key tests build Shortcut
 * values by hand, and one plays scripted presses through a frame, where consuming a shortcut
 * changes what later code in that frame sees.
 */
#include <gtest/gtest.h>

#include "ui-kit/src/host/keys.h"
#include "ui-kit/src/widgets/words.h"
#include "ui-kit/testing/host_script.h"

namespace palvoro::ui_kit {
namespace {

TEST(Words, RewritesPhrasesAndKeyGlyphs) {
  // The near misses count as much as the hits: "Finders", "macOSX" and "a Macintosh" hold a Mac
  // word inside a longer one and must come out untouched. A lone "←" stays an arrow, though after
  // ⌥⌘ it becomes "Left".
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Open it in Finder.", "Open it in the file manager."},
      {"Finders keepers", "Finders keepers"},
      {"macOSX", "macOSX"},
      {"Moved to the Trash.", "Moved to the Trash."},
      {"Finder’s Put Back restores it.", "Restore it from the Trash."},
      {"Finder’s Put Back restores them.", "Restore them from the Trash."},
      {"Open System Settings › Privacy & Security › Screen", "Open Settings › Privacy › Screen"},
      {"Keys stay in the macOS Keychain.", "Keys stay in the system keyring (Secret Service)."},
      {"Your Mac’s camera", "Your computer’s camera"},
      {"on your Mac and this Mac", "on your computer and this computer"},
      {"Heard between your words, right on this Mac", "Heard between your words, right on this computer"},
      {"With its recording, so it opens on any Mac", "With its recording, so it opens on any computer"},
      {"a Macintosh", "a Macintosh"},
      {"⌘Z", "Ctrl+Z"},
      {"⇧⌘P", "Ctrl+Shift+P"},
      {"⌥⌘←", "Ctrl+Alt+Left"},
      {"⌘,", "Ctrl+,"},
      {"⌘z", "Ctrl+Z"},
      {"⌘⌘⌃", "Ctrl"},
      {"⌃⌥⌘S stop · ⌃⌥⌘R retake", "Ctrl+Alt+Shift+S stop · Ctrl+Alt+Shift+R retake"},
      {"⌘ click", "Ctrl click"},
      {"Press ⌘↩ to send", "Press Ctrl+Enter to send"},
      {"←", "←"},
      {"⌫", "Backspace"},
      {"↩ and ⌦", "Enter and Del"},
      {"⌘é", "Ctrl+É"},
      {"⎋ closes", "⎋ closes"},
  };
  // ⌘ and ⌃ both become Ctrl and repeats collapse, so "⌘⌘⌃" gives one "Ctrl". Where both stand
  // before a key, as in "⌃⌥⌘S", Shift joins in and the result is "Ctrl+Alt+Shift+S".
  for (const Case& c : cases) EXPECT_EQ(words::rewrite(c.in), c.out) << c.in;
  // The quick test may say yes too often: "Finders" passes it although rewrite leaves that text as
  // it is. A plain arrow must not trigger it.
  EXPECT_TRUE(words::needs_rewrite("Finders"));
  EXPECT_TRUE(words::needs_rewrite("macOSX"));
  EXPECT_FALSE(words::needs_rewrite("Nothing to change ← here"));
  // The Trash is this desktop's own name for it: such a text is handed back.
  EXPECT_FALSE(words::needs_rewrite("Moved to the Trash."));
}

// Every text the program words for the other desktop comes out in this
// desktop's words, never in a third desktop's.
TEST(Words, SpeaksThisDesktopsWords) {
  const char* texts[] = {
      "System Settings › Privacy & Security › Screen Recording",
      "System Settings › General › Login Items",
      "Open System Settings",
      "Allow it in System Settings.",
      "Finder’s Put Back restores it.",
      "Finder's Put Back restores it.",
      "Reveal in Finder",
      "Open the folder in Finder",
      "a Finder window",
      "Moved 3 projects to the Trash",
      "Also move its recording to the Trash",
      "Palvoro lives in your menu bar",
      "Open it from the menu bar",
      "the Dock icon",
      "Menu bar and Dock",
      "built natively for the Mac",
      "Apple’s (macOS 26) or whisper",
      "Two recognisers; both run on this Mac",
      "the macOS desktop picture",
      "your Mac's desktop picture",
      "Stored in the macOS Keychain",
      "Mac recordings",
      "Include app and Mac details",
      "your Mac's disk",
      "Your Mac's camera",
      "the Mac’s sound",
      "This Mac",
      "a Mac",
      "macOS",
  };
  // Matched as case-sensitive substrings, so "Finder" also catches a leftover "Finder's".
  const char* foreign[] = {"Windows", "PC", "File Explorer", "Recycle Bin", "Credential Manager", "Finder",
                           "Mac",     "Keychain", "Win+",          "Dock"};
  for (const char* t : texts) {
    std::string out = words::rewrite(t);
    for (const char* f : foreign) EXPECT_EQ(out.find(f), std::string::npos) << t << " → " << out;
  }
  // The loop only proves that foreign words are absent; these lines fix the full sentences.
  EXPECT_EQ(words::rewrite("Stored in the macOS Keychain"), "Stored in the system keyring (Secret Service)");
  EXPECT_EQ(words::rewrite("Heard right on this Mac"), "Heard right on this computer");
  EXPECT_EQ(words::rewrite("A timer next to the menu-bar icon while you record."),
            "A timer next to the tray icon while you record.");
}

TEST(Words, UnchangedTextIsHandedBackAndLiteralsAreCachedByIdentity) {
  // Static arrays, because the cache goes by address: each keeps its address for the whole run,
  // and two named arrays stay distinct although their text is equal, which two bare literals need
  // not.
  static const char plain[] = "Nothing to change";
  EXPECT_EQ(words::in_desktop_words(plain).data(), plain);
  static const char a[] = "Open in Finder";
  static const char b[] = "Open in Finder";
  std::string_view ra = words::in_desktop_words(a), rb = words::in_desktop_words(b);
  EXPECT_EQ(ra, "Open in the file manager");
  EXPECT_EQ(ra, rb);
  EXPECT_NE(ra.data(), rb.data());
  // Asking again with the same address must return the very same storage, not an equal copy.
  EXPECT_EQ(words::in_desktop_words(a).data(), ra.data());
  EXPECT_EQ(words::in_desktop_words_owned("⌘K to search"), "Ctrl+K to search");
  // Ill-formed bytes pass through without harm.
  EXPECT_EQ(words::rewrite("\xff⌘\xfe"), "\xff" "Ctrl\xfe");
}

TEST(Words, MediaResultCodesNeverReachAPerson) {
  // A code in brackets goes together with its brackets, also when it is repeated in lower case; a
  // bare one turns into "a media error". Longer hex numbers and those with another beginning stay,
  // such as a window's id.
  const std::pair<const char*, const char*> cases[] = {
      {"clip.mov can't be read: opening the file failed: The media format is not supported. (0xC00D36C4) (0xc00d36c4)",
       "clip.mov can't be read: opening the file failed: The media format is not supported."},
      {"opening Front Cam failed: 0xC00D3EA3", "opening Front Cam failed: a media error"},
      {"window 0x1c00007 and 0xC00D36C4FF stay", "window 0x1c00007 and 0xC00D36C4FF stay"},
      {"ends at (0x1234)", "ends at (0x1234)"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(words::without_codes(in), out) << in;
}

TEST(Keys, LabelsAndShortcutText) {
  EXPECT_EQ(key_label(Key::Minus), "−");
  EXPECT_EQ(key_label(Key::Insert), "Insert");
  EXPECT_EQ(key_label(Key::PageDown), "PgDn");
  EXPECT_EQ(key_label(Key::F35), "F35");
  EXPECT_EQ(key_label(Key::Num7), "7");
  // Command and ctrl name the same key here, so setting both must still print a single "Ctrl".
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
    // Asked after both consume calls: taking Ctrl+S out must leave the plain S press of the same
    // frame in place.
    plain_s_seen = ui.host().key_pressed(Key::S);
  });
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  EXPECT_TRUE(plain_s_seen);
}

TEST(Keys, ActivityStackNestsAndPopsOnEmptySafely) {
  // A pop without a push must do nothing, and the stack must be empty before the scope below
  // opens.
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
