// The main menu's model, its rules against the application's state, and the
// keys that open it or run its items.

#include "app/src/app/menus.h"

#include <gtest/gtest.h>

#include "app/tests/app/app_fixture.h"

namespace palvoro::app {
namespace {

using main_menu::MainMenu;
using main_menu::MainMenuItem;
using main_menu::MainMenuState;
using popup_menu::Entry;

// The popup's rows of one menu as "label|shortcut|enabled" lines, separators
// as "-".
std::vector<std::string> rows(const std::vector<MainMenu>& bar, const std::string& menu, const MainMenuState& st,
                              std::vector<main_menu::RecentPath> recent = {}) {
  // build_popup needs this list as an argument; the rows are made from the entries alone, so it is
  // dropped on return.
  std::vector<main_menu::Pending> pending;
  const auto top = main_menu::build_popup(bar, recent, st, pending);
  std::vector<std::string> out;
  for (const Entry& e : top) {
    // The top entries are the menus themselves. A name that matches none gives an empty list, so a
    // caller that uses front() must name a menu that exists.
    if (e.label != menu) continue;
    for (const Entry& c : e.children) {
      if (c.kind == Entry::Kind::Separator) out.push_back("-");
      else out.push_back(c.label + "|" + c.shortcut + "|" + (c.enabled ? "on" : "off"));
    }
  }
  return out;
}

// End the prefix with the bar to match a whole label: "Select All|" does not match the row "Select
// All Clips|...", while "Select All" would.
bool has_row(const std::vector<std::string>& r, const std::string& prefix) {
  for (const std::string& s : r)
    if (s.rfind(prefix, 0) == 0) return true;
  return false;
}

// Returns every match instead of a yes or no, so a test can also catch a label shown twice.
std::vector<std::string> rows_starting(const std::vector<std::string>& r, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& s : r)
    if (s.rfind(prefix, 0) == 0) out.push_back(s);
  return out;
}

// Counts through submenus at any depth. Items with another kind of command, and entries that are
// neither item nor submenu, add nothing.
std::size_t editor_items(const std::vector<MainMenuItem>& items) {
  std::size_t n = 0;
  for (const MainMenuItem& mi : items) {
    if (const auto* it = std::get_if<MainMenuItem::Item>(&mi.entry))
      n += std::holds_alternative<main_menu::EditorCmd>(it->command) ? 1 : 0;
    else if (const auto* sub = std::get_if<MainMenuItem::Submenu>(&mi.entry))
      n += editor_items(sub->items);
  }
  return n;
}

TEST(Menus, TitlesAndKeyTexts) {
  struct Case {
    const char* title;
    const char* want;
  };
  // Only a space starts a new word, so the "s" of "Full-screen" stays small, and the double space
  // in "a  b" is kept.
  for (const Case& c : {Case{"Split at playhead", "Split At Playhead"}, Case{"Full-screen preview", "Full-screen Preview"},
                        Case{"a  b", "A  B"}, Case{"", ""}})
    EXPECT_EQ(menus::title_case(c.title), c.want) << c.title;
  EXPECT_EQ(menus::key_text(ui_kit::Key::S), "s");
  EXPECT_EQ(menus::key_text(ui_kit::Key::Comma), ",");
  EXPECT_EQ(menus::key_text(ui_kit::Key::Num7), "7");
  // Plus and Equals give the same text, so a shortcut on "=" cannot tell them apart by it.
  EXPECT_EQ(menus::key_text(ui_kit::Key::Plus), "=");
  EXPECT_EQ(menus::key_text(ui_kit::Key::Equals), "=");
  // A key text may be several bytes or unprintable; only nullopt means that the key has none.
  EXPECT_EQ(menus::key_text(ui_kit::Key::Left), "\xEF\x9C\x82");
  EXPECT_EQ(menus::key_text(ui_kit::Key::Delete), "\x7f");
  EXPECT_EQ(menus::key_text(ui_kit::Key::F5), std::nullopt);
  EXPECT_EQ(menus::key_text(ui_kit::Key::Tab), std::nullopt);
}

TEST(Menus, SevenMenusAndEveryEditorCommandIsInTheCatalogue) {
  const auto bar = menus::build(settings::shortcut_with_key(19));
  std::vector<std::string> labels;
  std::size_t commands = 0;
  for (const MainMenu& m : bar) {
    labels.push_back(m.label);
    // Counts the model before build_popup applies any state, so entries that a state would leave
    // out are counted too.
    commands += editor_items(m.items);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Palvoro", "File", "Edit", "View", "Record", "Window", "Help"}));
  // Editor settings; 13 of File (the demo export only with interactive
  // demos); 17 of Edit; 13 of View; the take of Record.
  EXPECT_EQ(commands, main_menu::interactive_demos_enabled() ? 47u : 46u);
}

TEST(Menus, TheRecordShortcutNeedsAOneCharacterKey) {
  MainMenuState idle;
  idle.idle = true;
  const auto with_digit = rows(menus::build(settings::shortcut_with_key(19)), "File", idle);
  EXPECT_EQ(with_digit.front(), "New Recording\u2026|Ctrl+Alt+Shift+2|on");
  const auto with_f9 = rows(menus::build(settings::shortcut_with_key(101)), "Record", idle);
  // The shortcut column is empty but the item stays enabled: a key that cannot be written here
  // does not take the command away.
  EXPECT_EQ(with_f9.front(), "New Recording\u2026||on");
  // "off" comes from the default state, where idle is false, and not from the missing shortcut;
  // the row above is on without one.
  const auto none = rows(menus::build(std::nullopt), "File", MainMenuState{});
  EXPECT_EQ(none.front(), "New Recording\u2026||off");  // no recording can start
}

TEST(Menus, RulesFollowTheState) {
  const auto bar = menus::build(settings::shortcut_with_key(19));
  // The same state is changed step by step to the end of the test, so each check also rests on the
  // flags set before it. The text field's focus, for one, is never taken back.
  MainMenuState st;  // nothing open, no text field, not idle
  auto edit = rows(bar, "Edit", st);
  // The editor's undo, disabled without an editor; not the text field's.
  auto undo = rows_starting(edit, "Undo|");
  // The editor's undo and the text field's share a label, so showing both would give two rows
  // here.
  ASSERT_EQ(undo.size(), 1u);
  EXPECT_NE(undo[0].find("|off"), std::string::npos);
  EXPECT_TRUE(has_row(edit, "Select All Clips|"));
  EXPECT_TRUE(has_row(edit, "Cut|Ctrl+X|off"));
  for (const std::string& r : rows(bar, "View", st)) {
    // A separator's row is just "-" and carries no on or off, and the Preview Quality row is not
    // held to the rule.
    if (r != "-" && r.find("Preview Quality") == std::string::npos) {
      EXPECT_NE(r.find("|off"), std::string::npos) << r;
    }
  }

  st.rich_edit_focused = true;
  edit = rows(bar, "Edit", st);
  undo = rows_starting(edit, "Undo|");
  ASSERT_EQ(undo.size(), 1u);
  // On with no editor open, because this undo belongs to the focused text field.
  EXPECT_EQ(undo[0], "Undo|Ctrl+Z|on");
  EXPECT_TRUE(has_row(edit, "Select All|Ctrl+A|on"));
  EXPECT_FALSE(has_row(edit, "Select All Clips"));

  const auto file = rows(bar, "File", st);
  EXPECT_TRUE(has_row(file, "Copy Project as Zip||off"));
  EXPECT_FALSE(has_row(file, "Hide"));
  // The desktop's hide roles are never shown; no update entry without an
  // updater.
  const auto app = rows(bar, "Palvoro", st);
  EXPECT_FALSE(has_row(app, "Hide Palvoro"));
  EXPECT_FALSE(has_row(app, "Check for Updates"));
  EXPECT_FALSE(has_row(app, "Restart to Update"));
  EXPECT_TRUE(has_row(app, "Settings\u2026|Ctrl+,|on"));

  st.has_project = true;
  st.recording = true;
  // Having a project is not enough: the zip stays off while a recording runs, and clearing that
  // one flag below turns it on.
  EXPECT_TRUE(has_row(rows(bar, "File", st), "Copy Project as Zip||off"));
  EXPECT_TRUE(has_row(rows(bar, "Record", st), "Stop Recording||on"));
  st.recording = false;
  EXPECT_TRUE(has_row(rows(bar, "File", st), "Copy Project as Zip||on"));
  st.update_check_shown = st.update_check_enabled = true;
  st.update_version = "2.1";
  st.idle = true;
  EXPECT_TRUE(has_row(rows(bar, "Palvoro", st), "Check for Updates\u2026||on"));
  EXPECT_TRUE(has_row(rows(bar, "Palvoro", st), "Restart to Update (2.1)||on"));
}

TEST(Menus, AnEmptyRecentListSaysSo) {
  const auto bar = menus::build(std::nullopt);
  std::vector<main_menu::Pending> pending;
  const auto top = main_menu::build_popup(bar, {}, MainMenuState{}, pending);
  for (const Entry& m : top) {
    if (m.label != "File") continue;
    for (const Entry& e : m.children)
      if (e.label == "Open Recent") {
        // An assertion that stops the test, since the next lines index the first child. The empty
        // list still gets one disabled row instead of an empty submenu.
        ASSERT_EQ(e.children.size(), 1u);
        EXPECT_EQ(e.children[0].label, "No recent projects");
        EXPECT_FALSE(e.children[0].enabled);
        // Leaves as soon as the submenu is checked; falling out of the loops means it was not
        // found, and that is the failure below.
        return;
      }
  }
  ADD_FAILURE() << "no Open Recent";
}

// Two entries claim the comma, one for the application's settings and one for the editor's. The
// state decides which answers, so that find_shortcut returns a single command.
TEST(Menus, CtrlCommaBelongsToOneSettingsEntry) {
  const auto bar = menus::build(std::nullopt);
  MainMenuState st;
  auto found = main_menu::find_shortcut(bar, st, ",", false);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, main_menu::MenuCommand(Action(actions::OpenSettings{})));
  st.editor_shown = true;
  found = main_menu::find_shortcut(bar, st, ",", false);
  ASSERT_TRUE(found);
  // std::get throws when the variant holds another command, so the kind is settled first.
  ASSERT_TRUE(std::holds_alternative<main_menu::EditorCmd>(*found));
  EXPECT_EQ(std::get<main_menu::EditorCmd>(*found).value,
            palvoro::EditorCommand::menu(palvoro::MenuCommand::EditorSettings).value());
  // The editor is still shown, but while it is busy the key goes back to the application's
  // settings instead of doing nothing.
  st.editor_busy = true;
  found = main_menu::find_shortcut(bar, st, ",", false);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, main_menu::MenuCommand(Action(actions::OpenSettings{})));
  EXPECT_EQ(main_menu::find_shortcut(bar, st, "q", false), main_menu::MenuCommand(Action(actions::Quit{})));
}

TEST(Menus, AnAltTapOpensTheMenuOnlyWhenShortAndAlone) {
  using Frame = menus::KeyRouter::Frame;
  // One frame of input, filled by position: {0.3, false} is Alt up at 0.3 s with the window
  // focused, and {0.1, true, false, true} is Alt held while some other input arrives.
  struct Step {
    double t;
    bool alt, ctrl = false, other = false, focused = true;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool opens;
  };
  // The tap is judged on release: 0.3 s after the press still opens the menu, 0.9 s does not.
  // Losing the focus spoils a tap even when it is back by the release.
  const std::vector<Case> cases = {
      {"a short tap", {{0, true}, {0.1, true}, {0.3, false}}, true},
      {"held too long", {{0, true}, {0.9, false}}, false},
      {"a key meanwhile", {{0, true}, {0.1, true, false, true}, {0.2, false}}, false},
      {"Ctrl joins", {{0, true}, {0.1, true, true}}, false},
      {"Alt with Ctrl from the start", {{0, true, true}, {0.1, false}}, false},
      {"the window lost the focus", {{0, true}, {0.1, true, false, false, false}, {0.2, false}}, false},
      {"started unfocused", {{0, true, false, false, false}, {0.2, false}}, false},
  };
  for (const Case& c : cases) {
    // The router remembers the press from one frame to the next, so each case needs a fresh one.
    menus::KeyRouter router;
    bool opened = false;
    for (const Step& s : c.steps) {
      Frame f;
      f.time = s.t;
      f.alt_held = s.alt;
      f.ctrl_held = s.ctrl;
      f.other_input = s.other;
      f.focused = s.focused;
      // alt_tap must stand first: with opened on the left, the || would skip the call once it is
      // true, and the router would miss the remaining frames.
      opened = router.alt_tap(f) || opened;
    }
    EXPECT_EQ(opened, c.opens) << c.what;
  }
}

// Through the application: Ctrl+Q runs the menu's Quit and leaves the key to
// no one else; the state the rules read follows the recording and settings.
class MenuApp : public testing::AppTest {};

TEST_F(MenuApp, CtrlQQuitsAndTheStateFollowsTheApplication) {
  write_settings(onboarded());
  App& a = make_app();
  frame();
  MainMenuState st = a.menu_state();
  EXPECT_TRUE(st.idle);
  EXPECT_TRUE(st.main_window_shown);
  EXPECT_FALSE(st.editor_shown);
  EXPECT_FALSE(st.has_project);
  EXPECT_FALSE(st.speaker_notes);

  a.handle_action(actions::ToggleSpeakerNotes{});
  EXPECT_TRUE(a.menu_state().speaker_notes);

  ui_kit::KeyPress q{ui_kit::Key::Q};
  q.ctrl = true;
  frame({q});
  // The menu has used the key up within this frame, so code that asks the host afterwards does not
  // see it.
  EXPECT_FALSE(host.key_pressed(ui_kit::Key::Q));
  frame();
  EXPECT_TRUE(a.quit_request().has_value());
  // A requested quit ends idle, which by the rules tested above also turns New Recording off.
  EXPECT_FALSE(a.menu_state().idle);
}

}  // namespace
}  // namespace palvoro::app
