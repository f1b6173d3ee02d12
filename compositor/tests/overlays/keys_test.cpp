/*
 * Checks how key presses become labels and typed text, and what the shortcut overlay shows at a
 * given time. Presses are built by key_press from optional characters, a key code, modifiers and a
 * time in seconds. The overlay tests hand the whole list to overlay_at, which must answer for the
 * time asked: presses later in the list do not count yet.
 */
#include "compositor/src/overlays/keys.h"

#include <gtest/gtest.h>

#include "compositor/src/overlays/shortcuts.h"

namespace palvoro {
namespace {

using keys::Modifiers;
using keys::Press;

// The order is cmd, ctrl, opt, shift; the tables below pass 0 and 1 in that order.
Modifiers mods(bool cmd, bool ctrl, bool opt, bool shift) { return Modifiers{cmd, ctrl, opt, shift}; }

TEST(KeyLabels, NamesLabelsAndKeycaps) {
  struct Case {
    std::optional<std::string> chars;
    std::int64_t code;
    Modifiers m;
    std::string name, compact;
    std::vector<std::string> keycaps;
  };
  // The compact label uses symbols and the keycaps use words, so codes 36 and 76 differ in the
  // first but are both "Enter" in the second. An unknown code with no characters or only blanks
  // gives "?", while code -1 stands for modifiers alone and has an empty name.
  const Case cases[] = {
      {"p", 35, mods(0, 1, 0, 1), "P", "\u2303\u21E7P", {"Ctrl", "Shift", "P"}},
      {std::nullopt, 36, mods(1, 0, 0, 0), "\u21A9", "\u2318\u21A9", {"Super", "Enter"}},
      {std::nullopt, 76, mods(0, 0, 0, 0), "\u2324", "\u2324", {"Enter"}},
      {"s", 1, mods(1, 0, 0, 0), "S", "\u2318S", {"Super", "S"}},
      {std::nullopt, 999, mods(0, 0, 0, 0), "?", "?", {"?"}},
      {"  ", 999, mods(0, 0, 0, 0), "?", "?", {"?"}},
      {"\u00e9", 999, mods(0, 0, 0, 0), "\u00c9", "\u00c9", {"\u00c9"}},
      {std::nullopt, -1, mods(0, 1, 0, 0), "", "\u2303", {"Ctrl"}},
      {std::nullopt, 96, mods(0, 0, 0, 0), "F5", "F5", {"F5"}},
      {std::nullopt, 90, mods(0, 0, 0, 0), "F20", "F20", {"F20"}},
      {std::nullopt, 116, mods(0, 0, 0, 0), "\u21DE", "\u21DE", {"PgUp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const Press p = keys::key_press(c.chars, c.code, c.m, 0);
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(keys::compact_label(p), c.compact);
    EXPECT_EQ(keys::keycap_labels(p), c.keycaps);
  }
}

TEST(KeyLabels, TypedCharacters) {
  EXPECT_EQ(keys::typed_characters(std::nullopt, 65, mods(0, 0, 0, 1)), ">");
  EXPECT_EQ(keys::typed_characters(std::nullopt, 0, mods(0, 0, 0, 1)), "A");
  // Control characters are ignored and the text comes from the code and Shift instead, as if no
  // characters had been given.
  EXPECT_EQ(keys::typed_characters(std::string("\x01"), 0, mods(0, 0, 0, 0)), "a");
  EXPECT_EQ(keys::typed_characters(std::string("\xC2\x85"), 18, mods(0, 0, 0, 1)), "!");  // U+0085 is a control
  EXPECT_EQ(keys::typed_characters(std::string("\u00e9"), 14, mods(0, 0, 0, 0)), "\u00e9");
  // A key that types nothing gives no value rather than an empty string.
  EXPECT_EQ(keys::typed_characters(std::nullopt, 53, mods(0, 0, 0, 0)), std::nullopt);
}

TEST(KeyLabels, WhichPressesAreShortcuts) {
  struct Case {
    std::int64_t code;
    Modifiers m;
    bool shortcut;
  };
  // Shift alone does not turn a typing key into a shortcut (code 0 is just "A"), but it does count
  // with 48 or F5. F5 needs no modifier at all, and a modifier key pressed by itself (56) is no
  // shortcut.
  for (const Case& c : {Case{0, mods(0, 0, 0, 1), false}, Case{49, mods(0, 0, 0, 1), false},
                        Case{48, mods(0, 0, 0, 1), true}, Case{96, mods(0, 0, 0, 1), true},
                        Case{0, mods(0, 1, 0, 0), true}, Case{96, mods(0, 0, 0, 0), true},
                        Case{-2, mods(0, 0, 0, 0), true}, Case{-1, mods(0, 0, 0, 0), true},
                        Case{56, mods(0, 0, 0, 1), false}, Case{0, mods(0, 0, 0, 0), false}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(keys::is_shortcut(keys::key_press(std::nullopt, c.code, c.m, 0)), c.shortcut);
  }
}

// Ctrl is held by default, so at(t, 8) is Ctrl C and at(t, 9) is Ctrl V.
Press at(double t, std::int64_t code, Modifiers m = mods(0, 1, 0, 0), std::optional<std::string> chars = {}) {
  return keys::key_press(chars, code, m, t);
}

ShortcutStyle on() {
  ShortcutStyle s;
  s.enabled = true;
  return s;
}

TEST(ShortcutOverlay, RepeatsCountUpAndPulse) {
  const std::vector<Press> presses = {at(1.0, 8), at(1.5, 8), at(2.0, 8)};
  const ShortcutStyle st = on();
  // The fade-in takes 0.14 s and eases out: half way leaves (1 - 0.5)^3 = 0.125 missing. The count
  // is still 1 because the presses at 1.5 and 2.0 lie ahead.
  auto v = shortcuts::overlay_at(presses, st, 1.0 + 0.07);  // half of the fade-in
  ASSERT_TRUE(v);
  EXPECT_EQ(v->content.count, 1u);
  EXPECT_NEAR(v->opacity, 1 - 0.125, 1e-9);
  v = shortcuts::overlay_at(presses, st, 2.0);
  EXPECT_EQ(v->content.count, 3u);
  EXPECT_NEAR(v->scale, 0.97, 1e-9);  // the press pulse starts
  v = shortcuts::overlay_at(presses, st, 2.1);
  EXPECT_NEAR(v->scale, 1.0, 1e-9);
  // Gone after hold plus fade-out; nothing more than 60 s later.
  EXPECT_FALSE(shortcuts::overlay_at(presses, st, 2.0 + 1.1 + 0.24 + 0.001));
  EXPECT_FALSE(shortcuts::overlay_at(presses, st, 70));
  // Fading: halfway through the fade-out.
  v = shortcuts::overlay_at(presses, st, 2.0 + 1.1 + 0.12);
  EXPECT_NEAR(v->opacity, 0.5, 1e-9);
  EXPECT_NEAR(v->offset, 3, 1e-9);
}

TEST(ShortcutOverlay, NewAppearancesContinueTheCountOrPopInOverTheOldOne) {
  const ShortcutStyle st = on();
  // Again after fading out but within groupMs: a new appearance with count 2.
  std::vector<Press> again = {at(1.0, 8), at(2.9, 8)};
  auto v = shortcuts::overlay_at(again, st, 3.0);
  EXPECT_EQ(v->content.count, 2u);
  // A different shortcut cuts the visible one off and pops in.
  std::vector<Press> other = {at(1.0, 8), at(1.5, 9)};
  // Ctrl C would hold until 2.1, so the new shortcut replaces it at full opacity and only its size
  // animates.
  v = shortcuts::overlay_at(other, st, 1.5);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->content.labels, (std::vector<std::string>{"Ctrl", "V"}));
  EXPECT_EQ(v->opacity, 1);
  EXPECT_NEAR(v->scale, 0.92, 1e-9);
  // A hidden shortcut never shows and cuts nothing off.
  ShortcutStyle hidden = on();
  // Shortcuts are hidden by their compact label, not by their keycap words.
  hidden.hidden = {"\u2303V"};
  v = shortcuts::overlay_at(other, hidden, 1.6);
  EXPECT_EQ(v->content.labels, (std::vector<std::string>{"Ctrl", "C"}));
  // Only modifiers: nothing.
  std::vector<Press> mods_only = {at(1.0, 56, mods(0, 0, 0, 1))};
  EXPECT_FALSE(shortcuts::overlay_at(mods_only, st, 1.05));
}

TEST(ShortcutOverlay, TypingGrowsOneTextAndShortensIt) {
  ShortcutStyle st = on();
  // Plain letters are no shortcuts, so this test needs single keys switched on.
  st.show_single_keys = true;
  std::vector<Press> typing;
  const std::string word = "hello";
  for (std::size_t i = 0; i < word.size(); ++i) {
    // The given characters win over code 0, which would type "a".
    typing.push_back(at(1.0 + 0.1 * double(i), 0, mods(0, 0, 0, 0), std::string(1, word[i])));
  }
  typing.push_back(at(1.6, 51, mods(0, 0, 0, 0)));  // backspace
  auto v = shortcuts::overlay_at(typing, st, 1.45);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->content.typing);
  EXPECT_EQ(v->content.text, "hello");
  // The backspace at 1.6 has now happened, where at 1.45 it was still ahead.
  EXPECT_EQ(shortcuts::overlay_at(typing, st, 1.65)->content.text, "hell");
  // A pause over 1.5 s starts a new text.
  typing.push_back(at(3.2, 0, mods(0, 0, 0, 0), std::string("x")));
  EXPECT_EQ(shortcuts::overlay_at(typing, st, 3.3)->content.text, "x");

  // Backspace removes what the reader sees as one character: the thumb and its skin tone are two
  // code points and go together.
  EXPECT_EQ(shortcuts::type_key("a\U0001F44D\U0001F3FD", at(0, 51, mods(0, 0, 0, 0))), "a");
  EXPECT_EQ(shortcuts::type_key("a", at(0, 117, mods(0, 0, 0, 0))), "a");
  EXPECT_EQ(shortcuts::type_key("a", at(0, 36, mods(0, 0, 0, 0))), "a\u21A9");
  // At most 22 characters are shown. Longer text loses its beginning, so the newest typing stays
  // visible: the ellipsis plus the last 21.
  EXPECT_EQ(shortcuts::display_text(std::string(23, 'x')), "\u2026" + std::string(21, 'x'));
  EXPECT_EQ(shortcuts::display_text(std::string(22, 'x')), std::string(22, 'x'));
}

TEST(ShortcutOverlay, DistinctShortcutsInOrderOfFirstPress) {
  const std::vector<Press> p = {at(1, 8), at(2, 9), at(3, 8), at(4, 0, mods(0, 0, 0, 0), std::string("a"))};
  // Repeats add to the count of the first entry instead of making a new one, and the plain "a" is
  // left out.
  EXPECT_EQ(shortcuts::distinct_shortcuts(p),
            (std::vector<std::pair<std::string, std::uint32_t>>{{"\u2303C", 2}, {"\u2303V", 1}}));
}

}  // namespace
}  // namespace palvoro
