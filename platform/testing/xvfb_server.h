#pragma once
// A private Xvfb for one test: started on a display number the server picks
// itself, with RandR and MIT-SHM, and stopped (by its own process id) when
// the object goes. While it lives, DISPLAY names it and XAUTHORITY is unset;
// both are given back afterwards.
//
// Options add what window tests need: several RandR monitors on the one
// screen, a window manager (openbox), a compositing manager (xcompmgr) and a
// system tray (trayer). Each helper program is started after the server and
// waited for by what it announces on the display (the window manager's check
// window, the compositor's and the tray's selections); they are stopped, by
// their own process ids, before the server.

#include <memory>
#include <string>
#include <vector>
#include <sys/types.h>

#include "base/src/error.h"

namespace palvoro::platform::testing {

// One RandR monitor of the private server, in pixels of its screen.
struct XvfbMonitor {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool primary = false;
};

struct XvfbOptions {
  // The screen; grown to hold every monitor.
  int width = 1280;
  int height = 720;
  // Empty: the server's own single monitor.
  std::vector<XvfbMonitor> monitors;
  bool window_manager = false;  // openbox
  bool compositor = false;      // xcompmgr
  bool tray = false;            // trayer

  // Two monitors side by side: a primary 1920 × 1080 on the left and a
  // 1280 × 1024 on the right, tops aligned.
  static XvfbOptions two_monitors();
};

class XvfbServer {
 public:
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Fails with the reason when Xvfb is missing or does not come up within
  // 20 seconds; tests then skip with that reason.
  static Result<std::unique_ptr<XvfbServer>> start(int width = 1280, int height = 720);
  // As above with monitors and helper programs; fails with the reason when a
  // helper program is missing or does not announce itself within 20 seconds.
  static Result<std::unique_ptr<XvfbServer>> start(const XvfbOptions& options);

  const std::string& display() const { return display_; }

  // Runs an X client program (xrandr, xrdb, xdotool, ...) on this display and
  // waits for it; `input` goes to its standard input. The arguments are
  // passed as they are, without a shell.
  Status run(const std::vector<std::string>& args, const std::string& input = {}) const;

  // Alt+Tab as a person presses it, for a server with its window manager:
  // Alt is held until the window manager's switcher shows (it holds the
  // keyboard then), so that the release which ends the switch reaches the
  // window manager rather than the window in front. Fails when no switcher
  // shows within 30 seconds (Alt is let go then too).
  Status alt_tab() const;

  // Starts or stops the compositing manager while the server runs (tests
  // that compare a desktop with and without one).
  Status start_compositor();
  void stop_compositor();
  bool has_compositor() const { return compositor_pid_ > 0; }
  // The window manager's process (-1 without one): a test stops it for a
  // while to be a manager that answers late.
  pid_t window_manager_pid() const { return window_manager_pid_; }

 private:
  XvfbServer() = default;
  Status start_helper(const std::vector<std::string>& args, pid_t& pid);
  pid_t pid_ = -1;
  pid_t window_manager_pid_ = -1;
  pid_t compositor_pid_ = -1;
  pid_t tray_pid_ = -1;
  std::string display_;
  std::string openbox_config_;  // a copy of the system's with no window animations
  std::string old_display_;
  bool had_display_ = false;
  std::string old_xauthority_;
  bool had_xauthority_ = false;
};

}  // namespace palvoro::platform::testing
