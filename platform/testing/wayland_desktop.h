#pragma once
// The headless GNOME desktop that scripts/test.d/wayland.sh starts, as the
// tests of the Wayland road reach it: its session bus, Wayland socket and
// XWayland display, and a native GTK window of one colour on it
// (programs/gtk_colour.cpp).

#include <sys/types.h>

#include <chrono>
#include <cstdint>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "base/testing/testing.h"

namespace palvoro::platform::testing {

struct WaylandDesktop {
  std::string bus;           // the session bus address
  std::string runtime;       // its XDG_RUNTIME_DIR
  std::string wayland;       // the Wayland socket, a full path
  std::string x_display;     // XWayland's DISPLAY
  std::string x_authority;   // and its XAUTHORITY
  std::string portal_log;    // "asked" / "restored" lines of the test portal
  std::string restart_portal;  // restarts the portal front end (see offer_cursor_modes)

  // From PALVORO_WAYLAND_*; nothing (the test skips) when the desktop is
  // not running.
  static std::optional<WaylandDesktop> from_environment();
  // The message of a test that skips without it.
  static const char* skip_message();

  // Makes this process a client of that desktop, as a program started in
  // its session would be, for as long as the result lives.
  std::vector<std::unique_ptr<palvoro::test::ScopedEnv>> enter() const;

  // One test at a time on the desktop (its windows and pointer are
  // shared): held until the result goes; waits for the test before.
  class Lock {
   public:
    explicit Lock(int fd) : fd_(fd) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock();

   private:
    int fd_;
  };
  std::unique_ptr<Lock> lock() const;

  // How many times the test portal asked (rather than restored an answer).
  int portal_asked() const;
  // How many questions whose answer was played after a while were put.
  int portal_waited() const;
  // How many screen sessions the test portal started, asked or restored.
  int portal_sessions() const;
  // The person's answer to the next question on the desktop's dialog: after
  // `delay`, granting or cancelling.
  Status play_next_answer(bool cancel, std::chrono::milliseconds delay) const;
  // The person stops sharing from the desktop's own indicator: every screen
  // cast ends and its portal session says Closed.
  Status stop_sharing() const;

  // The desktop offers only these pointer modes to screen casts (portal
  // bits: 1 hidden, 2 embedded in the pictures, 4 beside them) until the
  // result goes; then all three again. Waits until the portal says so.
  class CursorModes {
   public:
    CursorModes(std::string bus, std::string restart) : bus_(std::move(bus)), restart_(std::move(restart)) {}
    CursorModes(const CursorModes&) = delete;
    CursorModes& operator=(const CursorModes&) = delete;
    ~CursorModes();

   private:
    std::string bus_, restart_;
  };
  Result<std::unique_ptr<CursorModes>> offer_cursor_modes(std::uint32_t modes) const;
};

class ColourWindow {
 public:
  ~ColourWindow();
  ColourWindow(const ColourWindow&) = delete;
  ColourWindow& operator=(const ColourWindow&) = delete;

  // Starts the window on `desktop` (maximised when asked) and waits for its
  // first frame.
  static Result<std::unique_ptr<ColourWindow>> start(const WaylandDesktop& desktop, bool maximised);
  // The same, then filled with "#rrggbb".
  static Result<std::unique_ptr<ColourWindow>> start(const WaylandDesktop& desktop, bool maximised,
                                                     const std::string& colour);

  // Fills the window with "#rrggbb" and waits until that frame was drawn.
  Status show(const std::string& colour);
  // Waits, at most 30 s, for a line starting with `prefix`; gives the line.
  std::optional<std::string> wait_for_line_starting(const std::string& prefix);

 private:
  ColourWindow() = default;
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string unread_;
};

}  // namespace palvoro::platform::testing
