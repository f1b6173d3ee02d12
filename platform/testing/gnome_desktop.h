#pragma once
// The real GNOME desktop that scripts/test.d/gnome_shell.sh starts (GNOME
// Shell headless, with GNOME's own portal back end and its dialog), as the
// end-to-end tests reach it, and a person at it: the desktop's own remote
// desktop service gives eyes (a stream of the monitor) and hands (pointer,
// buttons, keys), which reach every window, the portal's dialog included.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/src/error.h"

namespace palvoro::platform::testing {

struct GnomeDesktop {
  std::string bus;          // the session bus address
  std::string runtime;      // its XDG_RUNTIME_DIR
  std::string wayland;      // the Wayland socket's name in `runtime`
  std::string x_display;    // XWayland's DISPLAY
  std::string x_authority;  // and its XAUTHORITY
  std::string user;         // who the session runs as
  pid_t namespace_pid = 0;  // a process in the session's mount namespace
  std::string dir;          // the desktop's shared folder (lock, logs)

  // From PALVORO_GNOME_*; nothing (the test skips) when the desktop is not
  // running.
  static std::optional<GnomeDesktop> from_environment();
  // The message of a test that skips without it.
  static const char* skip_message();

  // The command that runs `argv` in the session, as its user, with this
  // environment (the session's display, bus and runtime folder are added).
  std::vector<std::string> inside(const std::vector<std::string>& argv,
                                  const std::vector<std::string>& env) const;
  // Gives a folder (and what is in it) to the session's user, so that a
  // program run inside may write there.
  Status give(const std::string& folder) const;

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
};

// A picture of the desktop as packed BGRA rows.
struct DesktopPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;
  const std::uint8_t* at(int x, int y) const {
    return bgra.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  }
};
Status write_png(const DesktopPicture& picture, const std::string& path);

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  int cx() const { return x + width / 2; }
  int cy() const { return y + height / 2; }
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// The portal's "Screen Share" dialog as it shows on a picture: its window,
// the header bar's two buttons and the rows to choose from (monitors, or
// windows), top to bottom.
struct ShareDialog {
  Rect window;
  Rect cancel;
  Rect share;
  bool share_enabled = false;  // Share presses: a choice is made
  bool focused = false;        // the dialog has the keyboard (else another window has)
  std::vector<Rect> rows;
};
std::optional<ShareDialog> find_share_dialog(const DesktopPicture& picture);

class Person {
 public:
  ~Person();
  Person(const Person&) = delete;
  Person& operator=(const Person&) = delete;

  // Sits down at the desktop: a remote desktop session with a stream of its
  // monitor, the pointer drawn into the pictures.
  // With `eyes` false the stream is left to another reader (node()).
  static Result<std::unique_ptr<Person>> sit_down(const GnomeDesktop& desktop, bool eyes = true);

  // A picture newer than any looked at before (waits at most 10 s).
  Result<DesktopPicture> look();
  // Looks until `seen` holds for a picture, at most `limit`; the picture.
  template <class F>
  std::optional<DesktopPicture> look_until(F seen, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      auto p = look();
      if (p && seen(*p)) return std::move(*p);
      if (!p && closed()) return std::nullopt;
    }
    return std::nullopt;
  }

  Status move(int x, int y);
  Status click(int x, int y);
  // Presses at the first place, moves to the second holding the button and
  // lets go there.
  Status drag(int x0, int y0, int x1, int y1);
  Status press_key(std::uint32_t keysym);
  // Presses the keys in order and lets them go in the other order (a
  // chord: Alt, then Tab).
  Status press_chord(const std::vector<std::uint32_t>& keysyms);
  // Whether the desktop ended the session (the shell's stop button).
  bool closed() const;
  // The stream's PipeWire node, for another reader of the same pictures.
  std::uint32_t node() const;

  // Waits, seeing the desktop, for the portal's dialog; then, after `think`
  // (a person reading it), chooses `row` and presses Share, or Cancel.
  // Fails when no dialog showed within `limit`.
  Status answer_share_dialog(std::size_t row, bool share, std::chrono::milliseconds think,
                             std::chrono::milliseconds limit = std::chrono::seconds(60));
  // The same, the row chosen by reading the dialog as it shows after
  // `think` (the row's index, or why none fits).
  using RowChoice = std::function<Result<std::size_t>(const DesktopPicture&, const ShareDialog&)>;
  Status answer_share_dialog(const RowChoice& choose, std::chrono::milliseconds think,
                             std::chrono::milliseconds limit = std::chrono::seconds(60));
  // The dialog seen last (for a test's message).
  std::optional<ShareDialog> last_dialog() const { return last_dialog_; }
  // The picture it was seen on last.
  const DesktopPicture& last_dialog_picture() const { return last_dialog_picture_; }

  struct Impl;

 private:
  Person() = default;
  std::unique_ptr<Impl> impl_;
  std::optional<ShareDialog> last_dialog_;
  DesktopPicture last_dialog_picture_;
};

}  // namespace palvoro::platform::testing
