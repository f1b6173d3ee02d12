#pragma once
// The main window's menu, shown as one popup: from the title bar's menu
// button (below it), F10 or a tap of Alt. Each item is shown, enabled and
// checked from a state record the application supplies; most commands become
// actions, editor commands the `EditorCommand` action, and the standard edit
// items act on the kit's focused text field, else the key goes into the
// kit's input as if typed. A handful of Ctrl shortcuts answer from the same
// model, as menu accelerators do.
//
// The menu is never shown inside the GUI's frame: the application stores a
// request and posts the host's main-menu message; the popup opens from the
// host's dispatch.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/src/native/actions.h"
#include "app/src/native/popup_menu.h"

namespace palvoro::main_menu {

// Special keys: U+F700..U+F703 (up, down, left, right), "\b", "\r", "\x1b",
// " ", "\x7f".
struct MenuShortcut {
  std::string key;
  bool command = false;  // Ctrl
  bool shift = false;
  bool option = false;   // Alt
  bool control = false;  // Super
  bool operator==(const MenuShortcut&) const = default;
};

struct EditorCmd {
  std::uint16_t value = 0;  // code byte (low), payload byte (high)
  std::uint8_t code() const { return std::uint8_t(value & 0xFF); }
  bool operator==(const EditorCmd&) const = default;
};

// 3 Minimize, 6 Close Window, 7 Undo, 8 Redo, 9 Cut, 10 Copy, 11 Paste,
// 12 Select All; 0, 1, 2, 4, 5 are never shown.
struct Standard {
  std::uint8_t code = 0;
  bool operator==(const Standard&) const = default;
};

using MenuCommand = std::variant<Action, EditorCmd, Standard>;

struct MainMenuItem {
  struct Item {
    std::string label;
    std::optional<MenuShortcut> shortcut;
    MenuCommand command;
    std::uint8_t shown_when = 0;  // 0 always, 1 with a focused text field, 2 without
    std::uint8_t checked_by = 255;  // 0 speaker notes, 1 highlight area, 2 control bar
    std::uint8_t enabled_by = 0;
  };
  struct Separator {};
  struct Submenu {
    std::string label;
    std::vector<MainMenuItem> items;
  };
  struct OpenRecent {};
  std::variant<Item, Separator, Submenu, OpenRecent> entry;
};

struct MainMenu {
  std::string label;
  std::vector<MainMenuItem> items;
  bool as_submenu = true;
};

struct RecentPath {
  std::string path;
  std::uint8_t kind = 0;
};

struct MainMenuState {
  std::optional<std::string> undo_label, redo_label, update_version;
  bool recording = false;
  bool idle = false;
  bool main_window_shown = false;
  bool editor_shown = false;
  bool editor_busy = false;
  bool can_undo = false, can_redo = false, can_save = false;
  bool editor_condition = false;
  bool has_project = false;
  bool speaker_notes = false, highlight_area = false, control_bar = false;
  bool rich_edit_focused = false;  // a text field of the kit has the keyboard focus
  bool update_check_shown = false, update_check_enabled = false;
};

// The title bar's menu button: GUI points in the main window's client area.
struct Anchor {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// What the main window lends the menu; set by the application.
struct WindowHooks {
  double pixels_per_point = 1.0;
  // The client area's top-left corner in desktop pixels; none when the main
  // window is not an X window we can place against (nothing is shown then).
  std::function<std::optional<std::pair<std::int32_t, std::int32_t>>()> client_origin;
  std::function<void()> minimise;
  std::function<void()> close;
  std::function<void()> repaint;
  // Whether a text field of the kit has the focus now, and acting on it
  // (codes 7 to 12).
  std::function<bool()> field_focused;
  std::function<void(std::uint8_t code)> edit_field;
  // Typing a key into the kit's input: the letter with Ctrl (and Shift).
  std::function<void(char letter, bool shift)> inject_key;
};
void set_window_hooks(WindowHooks hooks);

// Stores the request (replacing one not yet shown). The caller then posts
// `host::kMainMenu`.
void request(std::vector<MainMenu> menus, std::vector<RecentPath> recent, MainMenuState state,
             std::optional<Anchor> anchor);
// The host's main-menu handler: shows the pending request.
std::optional<std::intptr_t> on_show_request(std::uintptr_t w, std::intptr_t l);
void show_pending();
void run_command(const MenuCommand& command);

std::string shortcut_label(const MenuShortcut& shortcut);
std::optional<MenuCommand> find_shortcut(const std::vector<MainMenu>& menus, const MainMenuState& state,
                                         std::string_view key, bool alt, bool shift = false);
// --- the popup's content, shared with tests ----------------------------------

// A chosen row: a command, or a recent project.
using Pending = std::variant<MenuCommand, RecentPath>;
// The popup's entries; ids are 1-based indexes into `pending`.
std::vector<popup_menu::Entry> build_popup(const std::vector<MainMenu>& menus, const std::vector<RecentPath>& recent,
                                           const MainMenuState& state, std::vector<Pending>& pending);
bool enabled(std::uint8_t code, const MainMenuState& state);
// The anchor in client pixels: the menu's corner and the rectangle it must
// not cover; without an anchor (8, 8) and none.
popup_menu::Placement placement(const std::optional<Anchor>& anchor, double pixels_per_point);
// Whether interactive demos are offered (unless PALVORO_INTERACTIVE_DEMOS turns them off; read once).
bool interactive_demos_enabled();

}  // namespace palvoro::main_menu
