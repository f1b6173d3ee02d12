#pragma once
// What the application asks of its main window and of the loop that runs
// it. The program's loop implements it over the real window; tests use a
// recording stand-in, so the application can be run headless.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>
#include <optional>
#include <string>

#include "app/src/settings/settings.h"
#include "editor/src/session/editor_prefs.h"
#include "editor/src/prefs/editor_chrome.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::app {

class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual void set_visible(bool visible) = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual void set_inner_size(ui_kit::Vec2 size) = 0;
  // None while the window system does not know it.
  virtual std::optional<ui_kit::Vec2> inner_size() const = 0;
  virtual void focus() = 0;
  // Minimises the window while it shows; `restore` brings a window this
  // program minimised back. Nothing where the window system has no such
  // state.
  virtual void minimise() {}
  virtual void restore() {}
  // Closes the window for good: the loop ends and the exit step runs.
  virtual void close() = 0;
  // Another frame within `delay`, even without input.
  virtual void repaint_after(std::chrono::milliseconds delay) = 0;
  // The work between frames (`App::between_frames`) runs again within
  // `delay`, without drawing a frame when nothing else asks for one: for
  // timers whose work changes nothing the window shows. A loop that cannot
  // tell the two apart draws a frame.
  virtual void work_after(std::chrono::milliseconds delay) { repaint_after(delay); }
  // Flashes the taskbar entry until the window comes to the front.
  virtual void request_attention() = 0;
  // Whether one of this program's windows is the active window.
  virtual bool in_front() const = 0;
  // Whether the main window has a taskbar button (the window manager's skip-
  // taskbar state when false).
  virtual void set_taskbar_button(bool shown) { (void)shown; }
  // The window's content as drawn in the next frame (top-down RGBA rows),
  // handed once to `done`.
  using Picture = std::function<void(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height)>;
  virtual void request_screenshot(Picture done) = 0;
  // Files are being dragged over the window (the home screen's drop overlay).
  virtual bool files_hovering() const { return false; }
  // The outer rectangle (frame included) while the window shows; none where
  // the window system does not tell it.
  virtual std::optional<palvoro::editor::WindowBounds> outer_bounds() const { return std::nullopt; }
  // What the editor may change of the window's place and limits; none where
  // the window cannot be moved.
  virtual palvoro::editor_chrome::WindowChrome* chrome() { return nullptr; }
};

// Registers and releases system-wide shortcuts for the application.
class HotkeyRegistrar {
 public:
  virtual ~HotkeyRegistrar() = default;
  virtual bool add(int id, const settings::Shortcut& shortcut) = 0;
  virtual void remove(int id) = 0;
};

}  // namespace palvoro::app
