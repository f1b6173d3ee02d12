#pragma once
// What an agent can record: the displays, the windows a person would switch
// between (front to back), the microphones and cameras; and the window list
// that recording and driving look windows up in.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agent/src/wire/messages.h"
#include "app/src/native/displays.h"

namespace palvoro::agents {

namespace windows {

struct Entry {
  std::uint32_t id = 0;
  std::string title;
  std::string app;
  double x = 0, y = 0, width = 0, height = 0;  // desktop pixels, from the desktop's top-left corner
  std::uint32_t pid = 0;
};

// Windows of other programs that are shown and at least 40 points both
// ways, front to back; with `own`, this program's too.
std::vector<Entry> enumerate(bool own = false);
std::optional<Entry> find_by_id(std::uint32_t id);

}  // namespace windows

namespace record {

struct Targets {
  std::vector<Display> displays;
  std::vector<windows::Entry> windows;
  // The desktop picks a window in its own dialog as a take starts, and its
  // list here holds only the windows X knows (a Wayland desktop's XWayland
  // ones): record_start's "window": "ask" records the one the person picks.
  bool desktop_picks_windows = false;
  std::vector<std::pair<std::string, std::string>> microphones;  // id, name
  std::vector<std::pair<std::string, std::string>> cameras;
  // Each permission as the Permissions page shows it: "granted", "denied" or
  // "not asked yet".
  struct Permissions {
    std::string accessibility = "granted", camera = "granted", input_monitoring = "granted",
                microphone = "granted", screen_recording = "granted";
  } permissions;
};
// What the system has now.
Targets current_targets();
// What an agent is told where the desktop's list of windows is not whole.
inline constexpr const char* kWindowsFromDesktop =
    "This desktop lists only its X11 windows to apps (native Wayland windows are missing): give \"window\": \"ask\" "
    "to record the window the person picks in the desktop's own dialog.";
Reply list_targets(const Targets& targets, bool drive);

}  // namespace record
}  // namespace palvoro::agents
