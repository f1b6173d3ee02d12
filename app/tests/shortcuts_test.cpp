/*
 * Checks the key table, the display text of shortcuts, the rules that refuse a combination, and
 * the search for slots that share one. Most shortcuts are built with make from a key code and
 * modifier letters, and results are compared with literal texts, so a reworded sentence or key
 * name has to be changed here too. The table test goes both ways: from a row's key to a shortcut,
 * and from its code back to the row.
 */
#include "app/src/shortcuts/shortcuts.h"

#include <set>

#include <gtest/gtest.h>

#include "base/testing/testing.h"

namespace palvoro::shortcuts {
namespace {

constexpr const char* kTyping = "Add Ctrl or Alt so it doesn't get in the way of typing";
constexpr const char* kApps = "Apps use this shortcut";
constexpr const char* kUndo = "Apps use this for Undo and Redo";
constexpr const char* kAltGr = "Ctrl+Alt types characters on many keyboards (it's AltGr there)";
constexpr const char* kWin = "The desktop uses the Super key for its own shortcuts";
constexpr const char* kClose = "The desktop uses this to close windows";
constexpr const char* kSwitch = "The desktop uses this to switch apps and windows";
constexpr const char* kStart = "The desktop uses this for its menus and system monitor";
constexpr const char* kSecurity = "The desktop uses this to log out or lock the screen";
constexpr const char* kMenus = "The desktop uses this for window menus and input sources";

// "C" Ctrl, "A" Alt, "S" Shift, "W" Win.
Shortcut make(std::uint32_t code, std::string_view mods) {
  Shortcut s;
  s.key_code = code;
  // command holds Ctrl, option holds Alt, and control holds the Super key rather than Ctrl. The
  // letters may come in any order: "WAS" and "SAW" give the same shortcut.
  s.command = mods.find('C') != std::string_view::npos;
  s.option = mods.find('A') != std::string_view::npos;
  s.shift = mods.find('S') != std::string_view::npos;
  s.control = mods.find('W') != std::string_view::npos;
  return s;
}

TEST(ShortcutKeys, TableHasEightyOneDistinctKeysThatCaptureBack) {
  std::set<std::uint32_t> codes;
  std::set<Key> keys;
  for (const auto& row : KEYS) {
    codes.insert(row.code);
    keys.insert(row.key);
    auto s = from_key_press(row.key, Modifiers{true, false, true});
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, make(row.code, "CS"));
    // Compares addresses, so the loop has to take its rows by reference. Two rows with the same
    // code would fail here, because find_key can return only one of them.
    EXPECT_EQ(find_key(row.code), &row);
  }
  EXPECT_EQ(codes.size(), 81u);
  EXPECT_EQ(keys.size(), 81u);
  // The modifier given here must not end up in control, which stands for Super.
  EXPECT_EQ(from_key_press(Key::Escape, Modifiers{false, true, false})->control, false);
}

TEST(ShortcutKeys, NamesAndLabels) {
  // Code 0 is a real key, A, so zero can't serve as a mark for an empty shortcut. Codes outside
  // the table, such as 10 and 114, are shown as "?".
  const struct {
    const char* name;
    std::uint32_t code;
    const char* key;
  } cases[] = {
      {"letter", 0, "A"},        {"digit", 19, "2"},         {"function", 90, "F20"},    {"space", 49, "Space"},
      {"enter", 36, "Enter"},    {"tab", 48, "Tab"},         {"backspace", 51, "Backspace"}, {"delete", 117, "Delete"},
      {"escape", 53, "Esc"},     {"home", 115, "Home"},      {"end", 119, "End"},        {"page up", 116, "PgUp"},
      {"page down", 121, "PgDn"}, {"left", 123, "←"},        {"down", 125, "↓"},         {"backslash", 42, "\\"},
      {"grave", 50, "`"},        {"not in the table", 10, "?"}, {"insert", 114, "?"},
  };
  test::for_each_case(cases, [](const auto& c) { EXPECT_EQ(key_name(c.code), c.key); });

  EXPECT_EQ(shortcut_text(default_shortcut(0)), "Ctrl+Alt+Shift+2");
  EXPECT_EQ(shortcut_text(make(126, "CAS")), "Ctrl+Alt+Shift+↑");
  EXPECT_EQ(shortcut_label(make(51, "WAS")), (std::vector<std::string>{"Super", "Alt", "Shift", "Backspace"}));
  EXPECT_EQ(shortcut_text(make(96, "")), "F5");
}

TEST(ShortcutRules, ProblemsOfCombinations) {
  // The cases also fix which rule wins. Super outranks the others: Super+Ctrl+Alt+Shift+2 is
  // refused, though without Super it is a default. Ctrl+Alt+Z gets the AltGr sentence, not the
  // Undo one. Adding Shift lifts the refusal of Ctrl+Alt+Delete but not that of Ctrl+S. Code 10,
  // which has no row, counts as a typing key: refused alone and with Ctrl+Alt, allowed with
  // Ctrl+Alt+Shift.
  const struct {
    const char* name;
    Shortcut shortcut;
    const char* problem;  // null: allowed
  } cases[] = {
      {"Ctrl+Alt+2", make(19, "CA"), kAltGr},
      {"Ctrl+S", make(1, "C"), kApps},
      {"Ctrl+Shift+S", make(1, "CS"), kApps},
      {"Ctrl+Shift+A", make(0, "CS"), nullptr},
      {"Ctrl+Z", make(6, "C"), kUndo},
      {"Ctrl+Shift+Z", make(6, "CS"), kUndo},
      {"Ctrl+Shift+Y", make(16, "CS"), kUndo},
      {"Ctrl+Alt+Z", make(6, "CA"), kAltGr},
      {"Alt+A", make(0, "A"), nullptr},
      {"Shift+A", make(0, "S"), kTyping},
      {"A", make(0, ""), kTyping},
      {"F", make(3, ""), kTyping},
      {"F5", make(96, ""), nullptr},
      {"Shift+F5", make(96, "S"), nullptr},
      {"Ctrl+comma", make(43, "C"), kApps},
      {"Alt+F4", make(118, "A"), kClose},
      {"Ctrl+F4", make(118, "C"), kClose},
      {"Ctrl+Alt+F4", make(118, "CA"), nullptr},
      {"Alt+Shift+F4", make(118, "AS"), nullptr},
      {"Alt+Tab", make(48, "A"), kSwitch},
      {"Alt+Shift+Tab", make(48, "AS"), kSwitch},
      {"Ctrl+Alt+Tab", make(48, "CA"), nullptr},
      {"Ctrl+Alt+Delete", make(117, "CA"), kSecurity},
      {"Ctrl+Alt+Shift+Delete", make(117, "CAS"), nullptr},
      {"Ctrl+Delete", make(117, "C"), nullptr},
      {"Ctrl+Shift+Escape", make(53, "CS"), kStart},
      {"Ctrl+Alt+Escape", make(53, "CA"), kStart},
      {"Ctrl+Alt+Shift+Escape", make(53, "CAS"), nullptr},
      {"Ctrl+Space", make(49, "C"), kMenus},
      {"Alt+Space", make(49, "A"), kMenus},
      {"Alt+Shift+Space", make(49, "AS"), kMenus},
      {"Ctrl+Alt+Space", make(49, "CA"), kAltGr},
      {"Ctrl+Shift+Space", make(49, "CS"), nullptr},
      {"Ctrl+Alt+Up", make(126, "CA"), nullptr},
      {"Ctrl+Alt+slash", make(44, "CA"), kAltGr},
      {"Win+F5", make(96, "W"), kWin},
      {"Win+Ctrl+Alt+Shift+2", make(19, "WCAS"), kWin},
      {"unknown code alone", make(10, ""), kTyping},
      {"unknown code with Ctrl+Alt", make(10, "CA"), kAltGr},
      {"unknown code with Ctrl+Alt+Shift", make(10, "CAS"), nullptr},
  };
  test::for_each_case(cases, [](const auto& c) {
    auto problem = shortcut_problem(c.shortcut);
    // Null needs its own branch, since building a std::string from a null pointer is undefined.
    if (c.problem) {
      EXPECT_EQ(problem, std::optional<std::string>(c.problem));
    } else {
      EXPECT_EQ(problem, std::nullopt);
    }
  });
  // The defaults have to pass the same rules, so a new default or a stricter rule is checked
  // against each slot here.
  for (ShortcutSlot slot = 0; slot < kSlotCount; ++slot) EXPECT_EQ(shortcut_problem(default_shortcut(slot)), std::nullopt);
}

TEST(ShortcutRules, DefaultsAndDuplicates) {
  EXPECT_EQ(default_shortcut(3), make(51, "CAS"));
  EXPECT_EQ(default_shortcut(6), make(125, "CAS"));

  const Shortcut p = make(35, "CAS");
  std::vector<std::pair<ShortcutSlot, std::optional<Shortcut>>> list = {
      {0, default_shortcut(0)}, {1, p}, {2, std::nullopt}, {4, p}, {3, std::nullopt}, {5, p}, {6, make(35, "CA")},
  };
  using Pairs = std::vector<std::pair<ShortcutSlot, ShortcutSlot>>;
  // Three slots holding p give three pairs, each with the earlier slot first. The empty slots 2
  // and 3 don't count as equal, and slot 6 has the same key without Shift, so it matches nothing.
  EXPECT_EQ(duplicate_pairs(list), (Pairs{{1, 4}, {1, 5}, {4, 5}}));
}

}  // namespace
}  // namespace palvoro::shortcuts
