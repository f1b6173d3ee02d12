#pragma once
// Section bodies of the General, Storage, Shortcuts and About pages, and the
// small pieces they share (the open-at-login row, the page buttons, the
// version line, the program's mark).

#include <optional>
#include <string>
#include <string_view>

#include "app/src/settings/settings.h"
#include "app/src/ui/settings_view/rows.h"
#include "app/src/ui/settings_view/settings_view.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::settings_view {

// "Palvoro 0.3.3 (120) · Not checked yet", and the other states.
std::string version_line(const UpdateStatus& status);

}  // namespace palvoro::settings_view

namespace palvoro::general_pane {

using settings_view::RequestList;

// The hint of the open-at-login row for a state.
std::string open_at_login_hint(settings_view::LoginItemState state, bool tray = true);

void startup_section(ui_kit::Ui& ui, settings_view::LoginItemState state, bool tray, RequestList& requests,
                     bool& launcher_on_start);
void menu_bar_section(ui_kit::Ui& ui, RequestList& requests, settings::Settings& s, bool tray);
void after_recording_section(ui_kit::Ui& ui, RequestList& requests, settings::Settings& s);
void new_projects_section(ui_kit::Ui& ui, RequestList& requests, settings::Settings& s);
void updates_section(ui_kit::Ui& ui, RequestList& requests, settings::Settings& s, const settings_view::UpdateStatus& status);
void setup_section(ui_kit::Ui& ui, RequestList& requests, const settings_view::InputGrantStatus& input_grant);
void page(ui_kit::Ui& ui, settings::Settings& s, const settings_view::AppStatus& status, RequestList& requests);

}  // namespace palvoro::general_pane

namespace palvoro::storage_pane {

// The folder as shown: the home folder's prefix written "~".
std::string display_path(const std::filesystem::path& folder);
// "in 1 recording", "in 0 recordings".
std::string recordings_text(std::uint64_t count);
// "3 projects in the tray menu's list."
std::string recent_hint(std::size_t count);

void page(ui_kit::Ui& ui, settings::Settings& s, const settings_view::AppStatus& status,
          settings_view::RequestList& requests);
void usage_display(ui_kit::Ui& ui, const storage::DiskUsage& usage);

}  // namespace palvoro::storage_pane

namespace palvoro::shortcuts_pane {

struct SlotText {
  std::string_view title;
  std::string_view explanation;
};
const SlotText& slot_text(std::uint8_t slot);

inline constexpr const char* kUsedTwice = "Used twice: give one of them another shortcut.";
inline constexpr const char* kTaken = "Another app already uses it: pick another.";

// The slot's stored value as the field edits it.
std::optional<settings::Shortcut> slot_value(const settings::Settings& s, std::uint8_t slot);
void set_slot_value(settings::Settings& s, std::uint8_t slot, std::optional<settings::Shortcut> value);

void page(ui_kit::Ui& ui, settings_view::SettingsView& view, settings::Settings& s, const settings_view::AppStatus& status,
          settings_view::RequestList& requests);

}  // namespace palvoro::shortcuts_pane

namespace palvoro::about_pane {

// The program's mark: the tile with the logo from 40 points, the small
// play mark below.
void paint_app_mark(ui_kit::Ui& ui, ui_kit::Rect rect);
void page(ui_kit::Ui& ui, const settings_view::AppStatus& status, const settings_view::PageContext& context,
          settings_view::RequestList& requests);

}  // namespace palvoro::about_pane
