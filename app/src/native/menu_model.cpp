#include "app/src/native/menu_model.h"

#include <filesystem>
#include <string>
#include <utility>

namespace palvoro::app_menu {

namespace {

MenuEntry item(std::string label, std::optional<Action> action, std::optional<settings::Shortcut> shortcut = {},
               bool checked = false) {
  return MenuEntry{MenuEntry::Item{std::move(label), std::move(action), std::move(shortcut), checked}};
}

MenuEntry separator() { return MenuEntry{MenuEntry::Separator{}}; }

}  // namespace

std::vector<MenuEntry> build(const NativeStatus& s) {
  using namespace actions;
  std::vector<MenuEntry> out;
  if (s.recording) {
    out.push_back(item(s.paused ? "Recording paused" : "Recording…", std::nullopt));
    out.push_back(item("Stop Recording", StopRecording{}, s.record_shortcut));
    out.push_back(item(s.paused ? "Resume" : "Pause", TogglePause{}, s.pause_shortcut));
    out.push_back(item("Add Marker", s.paused ? std::nullopt : std::optional<Action>(AddMarker{}), s.marker_shortcut));
    out.push_back(item("Restart Take", RestartTake{}));
    if (s.film_self) out.push_back(item("New Recording…", NewRecording{}));
    out.push_back(item("Discard Recording…", ShortcutPressed{3}));
  } else {
    out.push_back(item("New Recording…", NewRecording{}, s.record_shortcut));
  }

  out.push_back(item("Speaker Notes", ToggleSpeakerNotes{}, std::nullopt, s.speaker_notes));
  out.push_back(separator());
  out.push_back(item("Projects…", ShowProjects{}));
  MenuEntry::Submenu recent{"Recent Projects", {}};
  for (const RecentEntry& r : s.recent) recent.entries.push_back(item(r.label, OpenRecent{r.path, r.kind}));
  if (s.recent.empty()) recent.entries.push_back(item("No Recent Projects", std::nullopt));
  recent.entries.push_back(separator());
  recent.entries.push_back(item("Show All Projects…", ShowProjects{}));
  out.push_back(MenuEntry{std::move(recent)});
  out.push_back(item("Open Project…", OpenProject{}));
  out.push_back(separator());
  if (s.agent_status) out.push_back(item(*s.agent_status, std::nullopt));
  if (s.agents_paused) out.push_back(item(*s.agents_paused ? "Resume Agents" : "Pause Agents", ToggleAgentsPaused{}));
  out.push_back(item("Connect an Agent…", ConnectAgent{}));
  out.push_back(separator());
  out.push_back(item("Settings…", OpenSettings{}));
  out.push_back(item("Permissions…", ShowPermissions{}));
  out.push_back(item("Palvoro Help", OpenHelp{0}));
  out.push_back(item("Send Feedback…", SendFeedback{}));
  if (!s.recording) {
    if (s.update_check_shown)
      out.push_back(item("Check for Updates…",
                         s.update_check_enabled ? std::optional<Action>(CheckForUpdates{}) : std::nullopt));
    if (s.update_version) out.push_back(item("Restart to Update (" + *s.update_version + ")", InstallUpdate{}));
  }
  out.push_back(separator());
  out.push_back(item("Quit Palvoro", Quit{}));
  return out;
}

}  // namespace palvoro::app_menu

namespace palvoro {

dock::Content dock_content(const NativeStatus& status) {
  dock::Content c;
  for (const RecentEntry& r : status.recent) {
    if (c.recent.size() == 8) break;
    c.recent.push_back({r.label, std::filesystem::path(r.path)});
  }
  auto task = [&](const char* title, const char* word) {
    c.tasks.push_back({title, std::string("palvoro://") + word});
  };
  if (status.recording && !status.paused) {
    task("Stop Recording", "stop-recording");
    task("Pause", "pause-recording");
    task("Add Marker", "add-marker");
  } else if (status.recording) {
    task("Stop Recording", "stop-recording");
    task("Resume", "pause-recording");
  } else {
    task("New Recording", "new-recording");
  }
  task("Projects", "open-projects");
  task("Settings", "settings");
  return c;
}

}  // namespace palvoro
