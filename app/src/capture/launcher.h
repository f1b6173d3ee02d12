#pragma once
// The launcher: the floating panel from which a person sets up and starts a
// recording. It keeps its own copy of the recording choices and posts every
// change whole; the program stores them and may push changes back.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/src/native/actions.h"
#include "app/src/native/canvas.h"
#include "app/src/native/displays.h"
#include "app/src/native/panel.h"

namespace palvoro::launcher {

using Clock = std::chrono::steady_clock;

struct CaptureDevice {
  std::string id;
  std::string name;
  friend bool operator==(const CaptureDevice&, const CaptureDevice&) = default;
};

enum class DeviceKind : std::uint8_t { iphone, ipad, other };

struct CableDevice {
  std::string id;
  std::string name;
  std::string model;
  DeviceKind kind = DeviceKind::other;
  friend bool operator==(const CableDevice&, const CableDevice&) = default;
};

struct DisplayInfo {
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct LauncherView {
  std::optional<settings::SavedArea> last_area;
  // The area of the take the desktop is asked to share now (one an agent
  // gave): nothing is left to select.
  std::optional<Rect> asked_area;
  // The start button takes no press before this: it came back under the
  // pointer that pressed Give up in its place, and a quick second press
  // would start a take no one asked for.
  Clock::time_point start_from{};
  actions::LauncherChoices choices;
  std::vector<CaptureDevice> microphones;
  std::vector<CaptureDevice> cameras;
  std::vector<CableDevice> devices;
  std::vector<DisplayInfo> displays;
  std::vector<std::string> keycaps;
  std::vector<settings::WindowSize> window_sizes;
  std::optional<std::string> notice;
  // A click on the notice opens the permissions page (the notice says what
  // a take cannot record and that it can be allowed there).
  bool notice_opens_permissions = false;
  // The desktop's own dialog picks the window of a Window take (Wayland):
  // no window of ours is chosen or resized beforehand.
  bool window_from_desktop = false;
  // The desktop is asking the person what to share (its own dialog): the
  // start button gives up instead.
  bool desktop_asking = false;
  // The shortcut that stops a take on this desktop, where our own bar
  // cannot show over what is recorded (Wayland): the launcher says above
  // its start button how a take is stopped there.
  std::optional<std::string> stop_ways;
  // Where the desktop shows that the screen is shared, with a way to stop
  // ("the screen-sharing indicator in the top bar"); empty where it shows
  // none.
  std::string sharing_indicator;
  std::optional<Clock::time_point> menu_closed_at;
  // The microphone meter: a reader that gives the loudest amplitude since
  // the last read, when the monitor runs.
  std::function<float()> level_reader;
  std::optional<Clock::time_point> level_read_at;
  float displayed_level = 0;
  Rect preview_rect, mic_row_rect, camera_row_rect, sound_hit_rect, window_size_row_rect;
  double content_height = 520;
  bool menu_open = false;
  std::uint8_t mic_consent = 0;
  std::uint8_t camera_consent = 0;
  std::weak_ptr<LauncherView> self;
};

class LauncherPanelView : public PanelView {
 public:
  explicit LauncherPanelView(std::shared_ptr<LauncherView> view) : view_(std::move(view)) {}
  void draw(Frame& frame) override;
  void on_command(std::uint32_t zone, ViewResponse& response) override;
  bool on_key(const KeyEvent& event, ViewResponse& response) override;
  bool can_drag_window() const override { return true; }

 private:
  std::shared_ptr<LauncherView> view_;
};

// What the launcher needs from the rest of the program; set once by it.
struct Services {
  // The monitor runs while its reader is held.
  struct MicMonitor {
    std::function<float()> level;  // reads and resets the loudest amplitude
  };
  // Starts a microphone level monitor (none: the default microphone).
  std::function<std::optional<MicMonitor>(const std::optional<std::string>& id)> start_mic_monitor;
  // Starts a live camera preview in the canvas; dropping the handle stops it.
  std::function<std::shared_ptr<void>(const std::optional<std::string>& id, const std::shared_ptr<Canvas>& canvas,
                                      const Rect& rect)>
      start_camera_preview;
  std::function<void(const std::shared_ptr<void>& preview, const Rect& rect)> move_camera_preview;
  std::function<std::vector<CableDevice>()> list_cable_devices;
  // Watches presses outside the panel (and on the anchor); the handle stops it.
  std::function<std::shared_ptr<void>(const std::shared_ptr<Panel>& panel, const std::optional<Rect>& anchor)>
      watch_presses;
  // The programs that own windows, for the sound menu.
  std::function<std::vector<settings::AudioApp>()> window_apps;
};
void set_services(Services services);

class Launcher {
 public:
  static std::unique_ptr<Launcher> open(LauncherView view, std::optional<Rect> anchor);
  ~Launcher();
  void pump();
  const PanelWindow<LauncherView>& window() const { return window_; }
  bool grows_up() const { return grows_up_; }

 private:
  Launcher() = default;
  PanelWindow<LauncherView> window_;
  std::shared_ptr<void> press_watch_;
  bool grows_up_ = true;
  std::optional<std::optional<std::string>> mic_for_;  // the id the monitor runs for
  std::shared_ptr<void> preview_;
  std::optional<std::optional<std::string>> preview_for_;
  Clock::time_point last_scan_;
};

// (menu open, time since the last menu closed).
std::pair<bool, std::optional<Clock::duration>> menu_state(const LauncherView& view);

// The frame for a content height: over the anchor (tray icon) or in the
// bottom-right corner of the work area V; `grows_up` tells which edge stays.
Rect place(const Rect& visible, const std::optional<Rect>& anchor, double height, bool* grows_up);

// ---- menus
std::vector<MenuItem> mic_menu(const std::shared_ptr<LauncherView>& view);
std::vector<MenuItem> camera_menu(const std::shared_ptr<LauncherView>& view);
std::vector<MenuItem> sound_menu(const std::shared_ptr<LauncherView>& view);
std::vector<MenuItem> window_size_menu(const std::shared_ptr<LauncherView>& view);
void menu_opened(LauncherView& view, ViewResponse& response);

// ---- pure rules
// How a take of `target` is stopped on a desktop that makes the recorded
// pictures itself: `shortcut` names the shortcut that stops it, `indicator`
// the desktop's own screen-sharing indicator (empty where it has none).
std::string stop_ways(settings::TargetKind target, const std::string& shortcut, const std::string& indicator);
// The same ways as one list ("a, b or c"): the control bar for a window or
// an area, the indicator, the shortcut.
std::string stop_ways_list(settings::TargetKind target, const std::string& shortcut, const std::string& indicator);
// The apps line under "System audio".
std::string apps_summary(const std::vector<settings::AudioApp>& apps);
// Lines of a notice wrapped to `width` (at most six).
std::vector<std::string> wrap_words(std::string_view text, double width, const std::function<double(std::string_view)>& measure);
// Key target moves: Left goes display → area → window → display.
settings::TargetKind target_left(settings::TargetKind t);
settings::TargetKind target_right(settings::TargetKind t);
// The name of the chosen device of a list (the first when none is chosen).
std::string chosen_name(const std::vector<CaptureDevice>& list, const std::optional<std::string>& id,
                        std::string_view fallback);

}  // namespace palvoro::launcher
