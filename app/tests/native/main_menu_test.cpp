/*
 * Checks how a menu description and a MainMenuState turn into popup rows, shortcut matches, a
 * popup position and finally a command that runs. menus() supplies one shared set of menus, and
 * labels() flattens a built popup into text so a test can compare or search plain strings.
 * Building also fills a list of Pending entries, which ties a chosen row back to its command or
 * recent path. The last test works through installed window hooks instead, so it puts fakes in
 * place and clears them before it ends.
 */
#include "app/src/native/main_menu.h"

#include <gtest/gtest.h>

namespace palvoro::main_menu {
namespace {

// The parameter order differs from the field order of MainMenuItem::Item, where enabled_by comes
// last, so the initialiser reorders them; swapping two of these bytes would still compile. With
// the defaults a row has no shortcut, no check mark and enabling code 0, which is on in each state
// tested.
MainMenuItem item(std::string label, MenuCommand cmd, std::uint8_t enabled_by = 0,
                  std::optional<MenuShortcut> shortcut = {}, std::uint8_t shown_when = 0,
                  std::uint8_t checked_by = 255) {
  return MainMenuItem{MainMenuItem::Item{std::move(label), std::move(shortcut), std::move(cmd), shown_when,
                                         checked_by, enabled_by}};
}
// shortcut_label prints `command` as "Ctrl" and `option` as "Alt", so ctrl("h", true) reads
// "Ctrl+Alt+H".
MenuShortcut ctrl(std::string key, bool alt = false, bool shift = false) {
  MenuShortcut s;
  s.key = std::move(key);
  s.command = true;
  s.option = alt;
  s.shift = shift;
  return s;
}
MainMenuItem sep() { return MainMenuItem{MainMenuItem::Separator{}}; }

// A small version of the application's menus.
std::vector<MainMenu> menus() {
  // The last flag of each MainMenu decides its place in the popup: true gives a submenu with
  // indented rows, false puts the rows at the top level behind a separator. Some entries clash,
  // and the tests depend on it: the two Undo rows differ in shown_when (2 for the editor, 1 for a
  // focused text field), and Settings and Editor Settings share Ctrl+comma.
  return {
      MainMenu{"Palvoro",
               {item("Settings…", Action(actions::OpenSettings{}), 0, ctrl(",")),
                item("Check for Updates…", Action(actions::CheckForUpdates{}), 11),
                item("Restart to Update", Action(actions::InstallUpdate{}), 12), sep(),
                item("Hide", Standard{4}, 0, ctrl("h")),
                item("Quit Palvoro", Action(actions::Quit{}), 0, ctrl("q"))},
               true},
      MainMenu{"Edit",
               {item("Undo", EditorCmd{38}, 5, ctrl("z"), 2), item("Redo", EditorCmd{39}, 6, ctrl("z", false, true), 2),
                item("Undo", Standard{7}, 10, ctrl("z"), 1), item("Select All", Standard{12}, 10, ctrl("a"), 1),
                item("Editor Settings", EditorCmd{19}, 4, ctrl(",")), item("Demo Export", EditorCmd{128}, 4),
                item("Help", Action(actions::OpenHelp{0}), 0, ctrl("h", true))},
               true},
      MainMenu{"File", {MainMenuItem{MainMenuItem::OpenRecent{}}, item("Minimize", Standard{3}, 3, ctrl("m"))}, false},
      MainMenu{"Record", {item("Speaker Notes", Action(actions::ToggleSpeakerNotes{}), 0, {}, 0, 0)}, false},
  };
}

std::vector<std::string> labels(const std::vector<popup_menu::Entry>& entries, const std::string& indent = "") {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    if (e.kind == popup_menu::Entry::Kind::Separator) {
      out.push_back(indent + "-");
      continue;
    }
    // Only the label goes inside the parentheses of a disabled row; the check mark stays in front
    // and the shortcut follows after a tab.
    std::string row = indent + (e.checked ? "[x] " : "") + (e.enabled ? e.label : "(" + e.label + ")");
    if (!e.shortcut.empty()) row += "\t" + e.shortcut;
    out.push_back(row);
    for (auto& c : labels(e.children, indent + "  ")) out.push_back(c);
  }
  return out;
}

TEST(MainMenu, PopupForAnEditorWithoutFocusedField) {
  MainMenuState st;
  st.editor_shown = true;
  st.can_undo = true;
  st.undo_label = "Cut & Trim";
  // The shown flag alone lists the update row, but greyed.
  st.update_check_shown = true;
  st.speaker_notes = true;
  std::vector<Pending> pending;
  const auto got = labels(build_popup(menus(), {}, st, pending));
  // The whole list is compared, so rows that must be absent count too: Hide, Restart to Update
  // while update_version is empty, and the Standard Undo and Select All, which need a focused
  // field.
  const std::vector<std::string> want = {
      "Palvoro",
      "  Settings…",  // the editor's settings command owns Ctrl+, while it takes commands
      "  (Check for Updates…)",
      "  -",
      "  Quit Palvoro\tCtrl+Q",
      "Edit",
      "  Undo Cut & Trim\tCtrl+Z",
      "  (Redo)\tCtrl+Shift+Z",
      "  Editor Settings\tCtrl+,",
      "  Demo Export",  // interactive demos are offered unless the variable turns them off
      "  Help\tCtrl+Alt+H",
      "-",
      "Open Recent",
      "  (No recent projects)",
      "(Minimize)\tCtrl+M",
      "-",
      "[x] Speaker Notes",
  };
  EXPECT_EQ(got, want);
  // Ids are indexes into the pending commands, in menu order.
  EXPECT_EQ(std::get<MenuCommand>(pending[0]), MenuCommand(Action(actions::OpenSettings{})));
}

TEST(MainMenu, FocusedFieldShowsStandardEditItemsAndUpdateLabel) {
  MainMenuState st;
  st.rich_edit_focused = true;
  st.update_version = "4.2";
  st.idle = true;
  std::vector<Pending> pending;
  // A recent row is labelled with the last part of its path, extension included; "/" has no such
  // part and is shown as it is.
  const auto got = labels(build_popup(menus(), {{"/home/a/Trip & Co.palvoro", 1}, {"/", 0}}, st, pending));
  EXPECT_NE(std::find(got.begin(), got.end(), "  Restart to Update (4.2)"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "  Undo\tCtrl+Z"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "  Select All\tCtrl+A"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "  Trip & Co.palvoro"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "  /"), got.end());
  EXPECT_EQ(std::find(got.begin(), got.end(), "  Check for Updates…"), got.end());
  // Settings keeps its shortcut when no editor is showing.
  EXPECT_NE(std::find(got.begin(), got.end(), "  Settings…\tCtrl+,"), got.end());
  // The recent rows carry their path and kind.
  bool found = false;
  // A Pending entry is either a command or a RecentPath, so get_if passes over the commands.
  // Finding the path is not enough: its kind must be 1 as well.
  for (const Pending& p : pending)
    if (const auto* r = std::get_if<RecentPath>(&p); r && r->path == "/home/a/Trip & Co.palvoro") found = r->kind == 1;
  EXPECT_TRUE(found);
}

TEST(MainMenu, EnablingCodes) {
  MainMenuState none;
  MainMenuState all;
  // Sets flags together that pull against each other, such as idle and recording. Code 9 is
  // therefore off here yet on for idle_project, which sets fewer flags: a flag can turn a command
  // off as well as on.
  all.idle = all.recording = all.main_window_shown = all.editor_shown = true;
  all.can_undo = all.can_redo = all.can_save = all.editor_condition = all.has_project = true;
  all.rich_edit_focused = all.update_check_shown = all.update_check_enabled = true;
  all.update_version = "1";
  // Differs from `all` in one flag, so the codes whose second and third columns differ (4 to 8 and
  // 12) are the ones a busy editor blocks.
  MainMenuState editor_busy = all;
  editor_busy.editor_busy = true;
  MainMenuState idle_project = none;
  idle_project.has_project = true;
  idle_project.idle = true;
  idle_project.update_version = "1";
  // code: none, all, editor busy, idle with a project
  const bool want[13][4] = {
      {1, 1, 1, 1}, {0, 1, 1, 1}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0},
      {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}, {0, 1, 1, 0}, {0, 0, 0, 0}, {0, 1, 0, 1},
  };
  const MainMenuState* states[4] = {&none, &all, &editor_busy, &idle_project};
  // The code is cast to int in the failure message because a uint8_t would be streamed as a
  // character.
  for (std::uint8_t code = 0; code < 13; ++code)
    for (int s = 0; s < 4; ++s) EXPECT_EQ(enabled(code, *states[s]), want[code][s]) << int(code) << " " << s;
  // A code past the end of the table is disabled even with everything switched on.
  EXPECT_FALSE(enabled(13, all));
}

TEST(MainMenu, ShortcutLabels) {
  MenuShortcut s = ctrl("z", false, true);
  EXPECT_EQ(shortcut_label(s), "Ctrl+Shift+Z");
  // The key is one three-byte UTF-8 character that gets a name, "Up". Modifiers come out in a
  // fixed order, Super, Ctrl, Alt, then the key.
  s = MenuShortcut{"\xEF\x9C\x80", true, false, true, true};
  EXPECT_EQ(shortcut_label(s), "Super+Ctrl+Alt+Up");
  const std::pair<const char*, const char*> keys[] = {{"\b", "Backspace"}, {"\r", "Enter"}, {"\x1b", "Esc"},
                                                      {" ", "Space"},      {"\x7f", "Delete"}, {",", ","}};
  for (auto [k, name] : keys) EXPECT_EQ(shortcut_label(MenuShortcut{k}), name);
}

TEST(MainMenu, ShortcutRouting) {
  MainMenuState st;
  st.main_window_shown = true;
  const auto m = menus();
  EXPECT_EQ(find_shortcut(m, st, "q", false), MenuCommand(Action(actions::Quit{})));
  EXPECT_FALSE(find_shortcut(m, st, "q", true));  // Ctrl+Alt+Q is not Quit
  EXPECT_EQ(find_shortcut(m, st, "h", true), MenuCommand(Action(actions::OpenHelp{0})));
  // A never-shown standard item still takes its key.
  EXPECT_EQ(find_shortcut(m, st, "h", false), MenuCommand(Standard{4}));
  EXPECT_EQ(find_shortcut(m, st, ",", false), MenuCommand(Action(actions::OpenSettings{})));
  // Once the editor shows, its own command wins the comma although Settings stands earlier in the
  // list. This matches the popup, where Settings then loses its shortcut text.
  st.editor_shown = true;
  EXPECT_EQ(find_shortcut(m, st, ",", false), MenuCommand(EditorCmd{19}));
  EXPECT_EQ(find_shortcut(m, st, "m", false), MenuCommand(Standard{3}));
  // Minimize is enabled by code 3, which needs the main window here; a disabled item does not take
  // its key.
  st.main_window_shown = false;
  EXPECT_FALSE(find_shortcut(m, st, "m", false));
}

TEST(MainMenu, Placement) {
  // Edges are scaled first: 100 × 1.5 = 150 for x, and the bottom 32 × 1.5 = 48 plus a gap of 2
  // gives y = 50. The scaled anchor itself becomes the area the popup must keep clear.
  const auto p = placement(Anchor{100, 0, 140, 32}, 1.5);
  EXPECT_EQ(p.x, 150);
  EXPECT_EQ(p.y, 50);
  ASSERT_TRUE(p.exclude);
  EXPECT_EQ(*p.exclude, (popup_menu::PixelRect{150, 0, 210, 48}));
  const auto f10 = placement(std::nullopt, 2);
  EXPECT_EQ(f10.x, 8);
  EXPECT_EQ(f10.y, 8);
  EXPECT_FALSE(f10.exclude);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN edges count as 0, which leaves just the gap of 2 for y. The huge right edge is held at the
  // int32 maximum, since converting an out-of-range double to an integer is undefined in C++.
  const auto bad = placement(Anchor{nan, nan, 1e300, nan}, 1);
  EXPECT_EQ(bad.x, 0);
  EXPECT_EQ(bad.y, 2);
  EXPECT_EQ(bad.exclude->right, std::numeric_limits<std::int32_t>::max());
}

TEST(MainMenu, RunCommand) {
  actions::Capture capture;
  std::vector<std::string> seen;
  bool focused = false;
  WindowHooks h;
  h.minimise = [&] { seen.push_back("minimise"); };
  // Reads the local by reference, so changing `focused` later redirects the commands that follow
  // without installing the hooks again.
  h.field_focused = [&] { return focused; };
  h.edit_field = [&](std::uint8_t code) { seen.push_back("field " + std::to_string(code)); };
  h.inject_key = [&](char k, bool shift) { seen.push_back(std::string("key ") + k + (shift ? " shift" : "")); };
  set_window_hooks(h);
  run_command(Action(actions::ZipProject{}));
  // The code is wider than one byte, so it shows that the posted EditorCommand keeps the full
  // value.
  run_command(EditorCmd{0x0126});
  run_command(Standard{3});
  // With no field focused, standard edit commands turn into key presses: 8 becomes z with shift
  // and 10 becomes c. After the switch below, 12 goes to edit_field with its code instead.
  run_command(Standard{8});
  run_command(Standard{10});
  focused = true;
  run_command(Standard{12});
  // Expected to leave no trace in either list.
  run_command(Standard{1});
  EXPECT_EQ(capture.take(), (std::vector<Action>{actions::ZipProject{}, actions::EditorCommand{0x0126}}));
  EXPECT_EQ(seen, (std::vector<std::string>{"minimise", "key z shift", "key c", "field 12"}));
  // The hooks refer to `seen` and `focused`, which die with this test, so they must not stay
  // installed for a later one.
  set_window_hooks({});
}

}  // namespace
}  // namespace palvoro::main_menu
