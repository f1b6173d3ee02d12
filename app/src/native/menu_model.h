#pragma once
// The tray menu as data: rebuilt from the application's latest status every
// time it opens, so it offers exactly what makes sense at that moment. Each
// entry carries the action that choosing it posts; the menu changes nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/src/native/actions.h"
#include "app/src/native/os.h"
#include "app/src/settings/settings.h"

namespace palvoro {

struct RecentEntry {
  std::string label;  // the path's last component, or the whole path
  std::string path;
  std::uint8_t kind = 0;
  friend bool operator==(const RecentEntry&, const RecentEntry&) = default;
};

// What the application tells the tray about itself.
struct NativeStatus {
  bool recording = false;  // a recording is under way, paused included
  double elapsed = 0;      // seconds, pauses excluded
  std::vector<RecentEntry> recent;
  std::optional<std::string> update_version;
  std::optional<std::string> agent_status;
  std::optional<settings::Shortcut> record_shortcut;
  std::optional<settings::Shortcut> pause_shortcut;
  std::optional<settings::Shortcut> marker_shortcut;
  bool paused = false;
  bool speaker_notes = false;
  bool update_check_shown = false;
  bool update_check_enabled = false;
  bool film_self = false;
  bool menu_bar_timer = true;  // the recording time beside the tray icon and in its tooltip
  std::optional<bool> agents_paused;  // none: the agents' pause control is not offered
  bool hide_taskbar_button = false;   // the application's own; the tray does not read it
  friend bool operator==(const NativeStatus&, const NativeStatus&) = default;
};

// What the program's entry in the desktop's launcher offers (its actions,
// as the dock shows them on a right click): the first 8 recent projects,
// then the link tasks for the recording state ("Stop Recording", "Pause" and
// "Add Marker" while a take runs, "Stop Recording" and "Resume" while it is
// paused, "New Recording" otherwise), then "Projects" and "Settings".
dock::Content dock_content(const NativeStatus& status);

struct MenuEntry {
  struct Item {
    std::string label;                           // plain text; "&" is shown as it is
    std::optional<Action> action;                // none: shown greyed
    std::optional<settings::Shortcut> shortcut;  // shown after the label
    bool checked = false;
    friend bool operator==(const Item&, const Item&) = default;
  };
  struct Separator {
    friend bool operator==(const Separator&, const Separator&) = default;
  };
  struct Submenu {
    std::string label;
    std::vector<MenuEntry> entries;
    friend bool operator==(const Submenu&, const Submenu&) = default;
  };
  std::variant<Item, Separator, Submenu> entry;
  friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

namespace app_menu {

// The tray menu for this status. Pure.
std::vector<MenuEntry> build(const NativeStatus& status);

}  // namespace app_menu
}  // namespace palvoro
