#pragma once
// The settings screen of the main window: a sidebar of pages, a header, and
// the shown page's sections in a scroll area of their own. Pages change the
// live `Settings` in place and ask the application for everything else
// (saving, folders, updates, the login item, links) through the frame's
// request list, which the application carries out after drawing.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/src/native/disk_usage.h"
#include "app/src/settings/settings.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::ai_view {
struct AiView;
}
namespace palvoro::share_view {
struct ShareView;
}

namespace palvoro::settings_view {

using storage::DiskUsage;

enum class SettingsPage : std::uint8_t { General, Recording, AiVoice, Agents, Sharing, Shortcuts, Storage, About };

struct PageInfo {
  SettingsPage page;
  std::string_view name;      // sidebar name and header title
  std::string_view icon;      // icon glyph
  std::string_view subtitle;  // under the header title
};
// The pages of the sidebar, in order.
const std::vector<PageInfo>& visible_pages();
const PageInfo& page_info(SettingsPage page);

// One request of a page to the application, carried out after the frame.
enum class RequestKind : std::uint8_t {
  SettingsChanged, ShortcutsChanged, ChooseRecordingsFolder, ShowRecordingsFolder, ClearRecent, ShowWelcomeAgain,
  ReviewPermissions, OpenHelp, ShowSettingsFile, OpenLink, SetOpenAtLogin, UpdatesChanged, CheckForUpdates,
  RestartToUpdate, ConnectAgentClient, CopyText,
  AddDesktopShortcuts,  // the global shortcuts as the desktop's own custom shortcuts (GNOME)
  RemoveInputAccess,    // takes back the input devices' grant
  Leave,  // Back (or Escape): to the screen the settings were opened from
};

struct SettingsRequest {
  RequestKind kind = RequestKind::SettingsChanged;
  std::uint8_t byte = 0;  // SetOpenAtLogin (1 on), ConnectAgentClient (index)
  std::string text;       // OpenLink, CopyText
  friend bool operator==(const SettingsRequest&, const SettingsRequest&) = default;

  static SettingsRequest of(RequestKind kind) { return {kind, 0, {}}; }
  static SettingsRequest open_link(std::string url) { return {RequestKind::OpenLink, 0, std::move(url)}; }
  static SettingsRequest copy_text(std::string text) { return {RequestKind::CopyText, 0, std::move(text)}; }
  static SettingsRequest set_open_at_login(bool on) { return {RequestKind::SetOpenAtLogin, std::uint8_t(on), {}}; }
  static SettingsRequest connect_agent(std::uint8_t index) { return {RequestKind::ConnectAgentClient, index, {}}; }
};
using RequestList = std::vector<SettingsRequest>;

// Adds the request unless an equal one is already in the list (used for
// `SettingsChanged` and `UpdatesChanged`: one save per frame).
void add_once(RequestList& list, SettingsRequest request);
inline void changed(RequestList& list) { add_once(list, SettingsRequest::of(RequestKind::SettingsChanged)); }

// The open-at-login entry as the application last read it.
enum class LoginItemState : std::uint8_t { Off, On, DisabledInTaskManager, OtherCopy, Unavailable };

struct UpdateStatus {
  std::string version;
  std::string build;
  std::optional<std::string> last_checked;
  std::optional<std::string> ready_version;
  std::optional<std::string> status;
  bool updates_available = false;
  bool can_check = false;
  bool installing = false;
  // Without the updater: why, and how this copy is updated. None: the build
  // has no update settings, and the page shows nothing about updates.
  std::optional<std::string> off_reason;
  // How the line names the ready build ("0.3.3 (build 952)"); the version
  // when none.
  std::optional<std::string> ready_label;
  // What became of installing the ready build (under way, refused, not
  // possible here): said under the row.
  std::optional<std::string> install_note;
  // Where no password dialog runs: the terminal commands that install it
  // (sudo, su, or one of each), under the note, each with a Copy button.
  std::vector<std::string> install_commands;
};

// How the global shortcuts reach the program: grabbed on the desktop (X11),
// bound by the desktop's portal, or, in a Wayland session without one, only
// through the desktop's own custom shortcuts (which the program can add on
// GNOME, and the person elsewhere).
enum class ShortcutRoad : std::uint8_t { Grabbed, Portal, Gnome, Other };

// The input devices' grant as the settings show it: given (its rule is in
// place), waiting on its password dialog, and how the last grant or removal
// ended.
struct InputGrantStatus {
  bool given = false;
  bool waiting = false;
  std::optional<std::string> said{};
  std::vector<std::string> commands{};  // to run in a terminal, where no password dialog runs
};

// What the application hands the screen besides the settings.
struct AppStatus {
  std::vector<std::uint8_t> failed_slots;  // shortcut slots whose global key failed to register
  ShortcutRoad shortcut_road = ShortcutRoad::Grabbed;
  std::optional<DiskUsage> disk_usage;     // none: not measured yet
  UpdateStatus update;
  LoginItemState login_item = LoginItemState::Off;
  std::filesystem::path settings_path;
  InputGrantStatus input_grant;
  bool tray = true;  // the desktop shows our tray icon
};

// The line under a page's title, as true on this desktop: without a
// shortcuts portal or X grabs, the shortcuts work only with our window in front.
std::string_view page_subtitle(SettingsPage page, const AppStatus& status);

// Page bodies drawn by other parts of the program (AI voice, agents,
// sharing); a page without one shows its header only.
struct PageContext {
  std::string version;
  std::function<void(ui_kit::Ui&, RequestList&)> ai_voice_page;
  std::function<void(ui_kit::Ui&, RequestList&)> sharing_page;
  // The five bodies of the Agents page, by section index 0 to 4.
  std::function<void(ui_kit::Ui&, int, RequestList&)> agents_section;
  // Whether the Agents page's last section, the recent activity, has lines.
  bool agents_activity = false;
};

struct SettingsView {
  std::optional<std::string> shortcut_message;
  std::optional<std::uint8_t> shortcut_message_slot;  // the row whose field refused it
  SettingsPage page = SettingsPage::General;
  // The AI voice page's state, made by the application when the page is
  // first drawn in this opening of the window (so keys are read anew).
  std::shared_ptr<ai_view::AiView> ai;
  // The Sharing page's state, made the same way.
  std::shared_ptr<share_view::ShareView> share;

  // A fresh state at General, or at the given page.
  static SettingsView create(std::optional<SettingsPage> page = std::nullopt);
};

// The sizes the application gives the window while the screen shows.
inline constexpr float kWindowWidth = 780;
inline constexpr float kWindowHeight = 580;
inline constexpr float kSidebarWidth = 196;

// Draws the screen for one frame over the whole of `ui` and returns the
// frame's requests, in the order they were made. Values of `settings` out
// of their ranges are repaired before anything is drawn.
RequestList draw(SettingsView& view, ui_kit::Ui& ui, settings::Settings& settings, const AppStatus& status,
                 const PageContext& context);

// The shown page's sections; called inside the content's scroll area.
void draw_page(ui_kit::Ui& ui, SettingsView& view, settings::Settings& settings, const AppStatus& status,
               const PageContext& context, RequestList& requests);

}  // namespace palvoro::settings_view
