// The `Palvoro` program: start-up (log, crash record, one running copy), the
// main window, and the loop that runs the application object once per frame.

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <variant>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <cmath>
#include <cstdio>

#include "app/src/app/accessibility_bridge.h"
#include "app/src/app/app.h"
#include "app/src/app/app_log.h"
#include "app/src/app/light_screen.h"
#include "app/src/app/shell_integration.h"
#include "app/src/app/stall_watch.h"
#include "app/src/app/taskbar_state.h"
#include "app/src/app/window_focus.h"
#include "base/src/condition.h"
#include "base/src/held_frames.h"
#include "app/src/app/startup.h"
#include "app/src/native/actions.h"
#include "app/src/native/host.h"
#include "app/src/native/hotkeys.h"
#include "app/src/native/main_menu.h"
#include "app/src/native/popup_menu.h"
#include "platform/src/pipe/local_pipe.h"
#include "base/src/dirs.h"
#include "base/src/lazy_library.h"
#include "base/src/log.h"
#include "editor/src/projects/zip_package.h"
#include "editor/src/frame/playback.h"
#include "editor/src/prefs/editor_chrome.h"
#include "editor/src/common/window_icon.h"
#include "base/src/process_end.h"
#include "base/src/waits.h"
#include "base/src/thread.h"
#include "base/src/window_jobs.h"
#include "base/src/thread_teams.h"
#include "compositor/src/playback/program_rehearsal.h"
#include "editor/src/stage/stage.h"
#include "platform/src/host/session.h"
#include "platform/src/host/desktop_keybindings.h"
#include "platform/src/lifetime.h"
#include "app/src/app/portal_hotkeys.h"
#include "platform/src/process.h"
#include "ui-kit/src/host/window.h"
#include "updater/src/client/config.h"

namespace {

using namespace palvoro;
using Clock = std::chrono::steady_clock;

std::atomic<bool> g_wanted{true};  // something asked for a frame
// The stall watch's pings end the loop's wait like any wake-up, but are
// answered without a frame; so are the native event sources (a panel's
// timer, its window's events), whose handlers post an action when the
// application must hear of them.
std::atomic<std::uint32_t> g_pings{0};

void wake_for_sources() {
  ++g_pings;
  glfwPostEmptyEvent();
}

void wake_loop() {
  g_wanted = true;
  glfwPostEmptyEvent();
}

// Agent requests are answered without drawing a frame.
std::atomic<bool> g_agents{false};
void wake_for_agents() {
  g_agents = true;
  glfwPostEmptyEvent();
}

// Edit items of the main menu reach the kit's text field as the keys they
// stand for, in the next frame.
std::vector<ui_kit::KeyPress> g_menu_keys;

void inject_ctrl_key(char letter, bool shift) {
  if (letter < 'a' || letter > 'z') return;
  ui_kit::KeyPress k{static_cast<ui_kit::Key>(static_cast<int>(ui_kit::Key::A) + (letter - 'a'))};
  k.ctrl = true;
  k.shift = shift;
  g_menu_keys.push_back(k);
  wake_loop();
}

class GlfwWindowControl final : public app::WindowControl, public editor_chrome::WindowChrome {
 public:
  explicit GlfwWindowControl(GLFWwindow* w, ui_kit::Window* kit = nullptr) : w_(w), kit_(kit) {}
  bool files_hovering() const override { return kit_ && kit_->files_hovering(); }
  void set_visible(bool visible) override {
    ++own_changes_;
    if (visible) {
      if (!taskbar_button_) app::taskbar_state::write_skip(w_);
      show();
      shown_once_ = true;
      if (!taskbar_button_) app::taskbar_state::ask_skip(w_, true);
    } else {
      glfwHideWindow(w_);
    }
    visible_ = visible;
  }
  void set_taskbar_button(bool shown) override {
    if (taskbar_button_ == shown) return;
    taskbar_button_ = shown;
    if (visible_) app::taskbar_state::ask_skip(w_, !shown);
  }
  void set_title(const std::string& title) override {
    title_ = title;
    glfwSetWindowTitle(w_, title.c_str());
  }
  const std::string& title() const { return title_; }
  void set_inner_size(ui_kit::Vec2 size) override {
    ++own_changes_;
    glfwSetWindowSize(w_, int(size.x), int(size.y));
    keep_in_work_area(int(size.x), int(size.y));
  }
  std::optional<ui_kit::Vec2> inner_size() const override {
    // The size the window system last told (asking waits for its answer).
    auto [w, h] = kit_ ? kit_->size() : std::pair<int, int>{0, 0};
    if (!kit_) glfwGetWindowSize(w_, &w, &h);
    if (w <= 0 || h <= 0) return std::nullopt;
    return ui_kit::Vec2{float(w), float(h)};
  }
  void focus() override {
    if (!visible_) return;
    front_asked_ = app::window_focus::ask_front(w_);
    keyboard_wanted_ = true;
    keyboard_until_.reset();
    work_after(std::chrono::milliseconds(0));
  }
  // A window asked to the front takes the keyboard where the window manager
  // made it the active window (or nothing is active) but left the input
  // focus on no program's window: seen after a take, with the panels going.
  // Watched for a few seconds from when the window shows, as the window
  // manager and the panels going may move the focus more than once.
  void keep_keyboard() {
    if (!keyboard_wanted_) return;
    if (!visible_) {
      keyboard_wanted_ = false;
      return;
    }
    const auto now = Clock::now();
    if (now < next_keyboard_look_) {
      work_after(std::chrono::duration_cast<std::chrono::milliseconds>(next_keyboard_look_ - now));
      return;
    }
    using app::window_focus::Hold;
    const Hold hold = app::window_focus::take_keyboard(w_);
    if (hold != Hold::NotShown && !keyboard_until_) {
      keyboard_until_ = now + std::chrono::seconds(3);
      // Asked before it was mapped, the request may have gone unread: sent
      // again as it was, unless another window was made active since.
      if (hold == Hold::Elsewhere) (void)app::window_focus::ask_front_again(w_, front_asked_);
    }
    if (keyboard_until_ && now >= *keyboard_until_) {
      keyboard_wanted_ = false;
      return;
    }
    next_keyboard_look_ = now + std::chrono::milliseconds(200);
    work_after(std::chrono::milliseconds(200));
  }
  void minimise() override {
    ++own_changes_;
    if (visible_ && !glfwGetWindowAttrib(w_, GLFW_ICONIFIED)) glfwIconifyWindow(w_);
  }
  // Mapped again and activated: either brings a minimised window back, and
  // neither waits for the window manager to show it.
  void restore() override {
    ++own_changes_;
    if (!visible_ || !glfwGetWindowAttrib(w_, GLFW_ICONIFIED)) return;
    show();
    focus();
  }
  void close() override { closed_ = true; }
  void repaint_after(std::chrono::milliseconds delay) override {
    auto at = Clock::now() + delay;
    if (!next_ || at < *next_) next_ = at;
  }
  void work_after(std::chrono::milliseconds delay) override {
    auto at = Clock::now() + delay;
    if (!work_next_ || at < *work_next_) work_next_ = at;
  }
  void request_attention() override { glfwRequestWindowAttention(w_); }
  bool in_front() const override { return glfwGetWindowAttrib(w_, GLFW_FOCUSED) == GLFW_TRUE; }

  void request_screenshot(Picture done) override { shot_ = std::move(done); }

  // The outer rectangle is the client area grown by the frame the window
  // manager draws (nothing without a window manager). A maximised window
  // tells the outer corner and inner size it had before it was maximised
  // (its own when it was never seen otherwise), marked maximised.
  // Read again when the window system said the window moved, changed size
  // or state, when this control changed it, and at least twice a second
  // (the frame the window manager draws can change without a word): each
  // read waits for several answers of the display, and every frame asks.
  std::optional<editor::WindowBounds> outer_bounds() const override {
    const auto now = Clock::now();
    const std::uint64_t serial = (kit_ ? kit_->placement_changes() : 0) + own_changes_;
    if (bounds_read_ && serial == bounds_serial_ && now - bounds_read_at_ < std::chrono::milliseconds(500))
      return *bounds_read_;
    bounds_read_ = read_outer_bounds();
    bounds_serial_ = serial;
    bounds_read_at_ = now;
    return *bounds_read_;
  }
  std::optional<editor::WindowBounds> read_outer_bounds() const {
    if (!glfwGetWindowAttrib(w_, GLFW_VISIBLE) || glfwGetWindowAttrib(w_, GLFW_ICONIFIED)) return std::nullopt;
    int x = 0, y = 0, w = 0, h = 0;
    glfwGetWindowPos(w_, &x, &y);
    glfwGetWindowSize(w_, &w, &h);
    if (w <= 0 || h <= 0) return std::nullopt;
    const Frame f = frame();
    if (glfwGetWindowAttrib(w_, GLFW_MAXIMIZED)) {
      // A manager may say it maximised the window before it grows it, and
      // the place above was read before the state: read after it, the place
      // is the grown one (the manager asks for both at once).
      glfwGetWindowPos(w_, &x, &y);
      glfwGetWindowSize(w_, &w, &h);
      // Maximised by the window manager since the last read (a double click
      // on the title bar, say): the window may have moved or grown just
      // before, between two frames, so where it was comes from the window
      // system's notices rather than from that read. So too for a window
      // maximised before any read found it otherwise (a loaded program
      // draws its first frame late, after the person's double click): it
      // restores to the last placement told of another size, with the frame
      // the manager draws now.
      const bool never_read = !restored_;
      if (!maximising_ && (seen_unmaximised_ || never_read) && kit_) {
        if (never_read) restored_frame_ = f;
        auto was = kit_->placement_before(w, h, placements_seen_);
        // A manager that grows the window before it says it maximised it
        // lets a read between the two take the grown size as the one to
        // restore to: that read found a size of its own, and where the
        // window was is then the size read before it, or else the last the
        // window system told of another size. A size that the last read
        // found unchanged was the window's before the maximise, even where
        // this read still finds it (a manager that says it first and grows
        // the window a moment later).
        const bool grown = restored_ && restored_resized_ && std::lround(restored_->width) == w &&
                           std::lround(restored_->height) == h;
        if (!was && grown && earlier_restored_) restored_ = earlier_restored_;
        else if (!was && grown) was = kit_->placement_before(w, h, 0);
        // What the window system told is the client area's place: its outer
        // corner is where the frame of the window not maximised stood (a
        // maximised window's frame is narrower).
        if (was)
          restored_ = editor::WindowBounds{float(was->x - restored_frame_.left), float(was->y - restored_frame_.top),
                                           float(was->width), float(was->height)};
      }
      maximising_ = false;
      seen_unmaximised_ = false;
      editor::WindowBounds before = restored_.value_or(
          editor::WindowBounds{float(x - f.left), float(y - f.top), float(w), float(h)});
      before.maximized = true;
      return before;
    }
    seen_unmaximised_ = true;
    placements_seen_ = kit_ ? kit_->placements_told() : 0;
    // Until the window manager has maximised the window, what it tells is
    // the place it leaves, not where restoring it goes.
    if (!maximising_) {
      const editor::WindowBounds now{float(x - f.left), float(y - f.top), float(w), float(h)};
      restored_resized_ = restored_ && (restored_->width != now.width || restored_->height != now.height);
      if (restored_resized_) earlier_restored_ = restored_;
      restored_ = now;
      restored_frame_ = f;
    }
    return editor::WindowBounds{float(x - f.left), float(y - f.top), float(w + f.left + f.right),
                                float(h + f.top + f.bottom)};
  }
  editor_chrome::WindowChrome* chrome() override { return this; }
  void set_min_inner_size(float width, float height) override {
    glfwSetWindowSizeLimits(w_, int(width), int(height), GLFW_DONT_CARE, GLFW_DONT_CARE);
  }
  // The frame the window manager will draw may not be known yet (a loaded
  // manager answers the request for it late): the window is moved with the
  // frame known now, and moved again once the manager tells another, so
  // that its frame, not its client area, stands at the corner asked for.
  void move_outer_to(float x, float y) override {
    ++own_changes_;
    const Frame f = frame();
    const std::pair<int, int> outer{int(std::lround(x)), int(std::lround(y))};
    glfwSetWindowPos(w_, outer.first + f.left, outer.second + f.top);
    moved_to_ = outer;
    corner_ = Corner{outer, f, std::nullopt};
  }
  void set_inner_size(float width, float height) override {
    ++own_changes_;
    glfwSetWindowSize(w_, int(std::lround(width)), int(std::lround(height)));
    keep_in_work_area(int(std::lround(width)), int(std::lround(height)));
    moved_to_.reset();
  }
  // Restoring the window takes it to the bounds asked for in this frame,
  // which may not have reached the window system yet.
  void maximize() override {
    ++own_changes_;
    if (!maximising_ && !glfwGetWindowAttrib(w_, GLFW_MAXIMIZED)) {
      if (asked_) restored_ = asked_;
      maximising_ = true;
    }
    // Asked while the window manager has not shown the window yet, the
    // state may reach it after it read the window's state to show it: it is
    // asked again once the window shows. Whether it shows is read before the
    // request, as the request reads it too: read after, a window the manager
    // showed in between would count as asked while shown, when the state
    // went only into a property the manager had already read.
    const bool shown = glfwGetWindowAttrib(w_, GLFW_VISIBLE);
    glfwMaximizeWindow(w_);
    if (!shown) maximise_once_shown_ = true;
  }
  // The loop hands the next presented frame's pixels to a waiting request.
  Picture take_screenshot_request() { return std::exchange(shot_, Picture()); }

  bool closed() const { return closed_; }
  // Seconds the loop may sleep; 0 when a frame or the work between frames
  // is due.
  double wait_seconds() const {
    std::optional<Clock::time_point> at = next_;
    if (work_next_ && (!at || *work_next_ < *at)) at = work_next_;
    if (!at) return 10.0;
    const double s = std::chrono::duration<double>(*at - Clock::now()).count();
    return s <= 0 ? 0 : s;
  }
  bool due() const { return next_ && Clock::now() >= *next_; }
  bool work_due() const { return work_next_ && Clock::now() >= *work_next_; }
  // A frame runs the work step too: both deadlines are spent.
  void drew() {
    ++frames_;
    next_.reset();
    work_next_.reset();
    asked_.reset();
  }
  void worked() { work_next_.reset(); }
  // Checked on every turn of the loop: a window grown before the window
  // manager placed it is kept in the work area as soon as it shows.
  // A maximise asked before the window showed is asked again then, after
  // the window's bounds to restore to are in place.
  void place_once_shown() {
    if (visible_ && corner_) keep_corner();
    if (!visible_ || (!unplaced_size_ && !maximise_once_shown_)) return;
    // Minimised before it was seen shown: from then on the person has the
    // window in hand, and the size it has when it shows again stands.
    if (unplaced_size_ && glfwGetWindowAttrib(w_, GLFW_ICONIFIED)) {
      minimised_unplaced_ = true;
      return;
    }
    if (!glfwGetWindowAttrib(w_, GLFW_VISIBLE)) return;
    if (unplaced_size_) {
      auto [width, height] = *unplaced_size_;
      if (minimised_unplaced_) {
        int now_w = 0, now_h = 0;
        glfwGetWindowSize(w_, &now_w, &now_h);
        if (now_w > 0 && now_h > 0) width = now_w, height = now_h;
        minimised_unplaced_ = false;
      }
      keep_in_work_area(width, height);
    }
    if (std::exchange(maximise_once_shown_, false)) glfwMaximizeWindow(w_);
  }

 private:
  struct Frame {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Frame&) const = default;
  };
  // An outer corner this control moved the window to, with the frame it
  // was moved with; watched for a few seconds once the window shows.
  struct Corner {
    std::pair<int, int> outer;
    Frame frame;
    std::optional<Clock::time_point> until;
  };
  // Moves the window again when the window manager tells a frame other than
  // the one it was moved with, in the first seconds it shows (unless it is
  // maximised or minimised by then).
  void keep_corner() {
    if (!glfwGetWindowAttrib(w_, GLFW_VISIBLE)) return;
    const auto now = Clock::now();
    if (!corner_->until) corner_->until = now + std::chrono::seconds(3);
    if (now >= *corner_->until || glfwGetWindowAttrib(w_, GLFW_ICONIFIED) || glfwGetWindowAttrib(w_, GLFW_MAXIMIZED)) {
      corner_.reset();
      return;
    }
    // The manager's word on the frame wakes the loop, which comes here.
    const Frame f = frame();
    if (f == corner_->frame) return;
    // Where the manager shows the window at this moment may still be on its
    // way (a frame just made stands in the screen's corner): the corner
    // asked for is asked again with the frame now told.
    ++own_changes_;
    glfwSetWindowPos(w_, corner_->outer.first + f.left, corner_->outer.second + f.top);
    corner_.reset();
  }
  void show() {
    if (kit_) kit_->show_without_waiting();
    else glfwShowWindow(w_);
  }
  // Before the window is first shown the window system asks the manager
  // for the frame it will draw; once shown, what the manager last said is
  // read without waiting (the asking waits without end for a window being
  // minimised while other events keep coming).
  Frame frame() const {
    Frame f;
    if (!shown_once_ || !kit_) {
      glfwGetWindowFrameSize(w_, &f.left, &f.top, &f.right, &f.bottom);
      return f;
    }
    const ui_kit::Window::FrameExtents e = kit_->frame_extents();
    return Frame{e.left, e.top, e.right, e.bottom};
  }

  // A window grown to `width` × `height` (its inner size) is moved, and
  // made smaller where it must be, so that its frame stays inside the work
  // area of the display it is on: never under a panel or past the screen's
  // edge.
  void keep_in_work_area(int width, int height) {
    // A window just shown that the window manager has not placed yet still
    // stands where it was made, in the screen's corner: moved from there, it
    // would stay there. It is kept in the work area once the manager has
    // placed it and shows it. Asked before the place is read: a manager
    // places a window before it shows it.
    const bool placed = moved_to_ || glfwGetWindowAttrib(w_, GLFW_VISIBLE);
    // A move asked for just before may not have reached the window system;
    // its outer corner is the one asked for, whatever frame is known now.
    int x = 0, y = 0;
    glfwGetWindowPos(w_, &x, &y);
    const Frame f = frame();
    if (moved_to_) x = moved_to_->first + f.left, y = moved_to_->second + f.top;
    asked_ = editor::WindowBounds{float(x - f.left), float(y - f.top), float(width), float(height)};
    if (!placed) {
      unplaced_size_ = {width, height};
      return;
    }
    unplaced_size_.reset();
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    if (!monitors || count <= 0) return;
    const int cx = x + width / 2, cy = y + height / 2;
    int ax = 0, ay = 0, aw = 0, ah = 0;
    for (int i = 0; i < count; ++i) {
      int mx = 0, my = 0, mw = 0, mh = 0;
      glfwGetMonitorWorkarea(monitors[i], &mx, &my, &mw, &mh);
      if (mw <= 0 || mh <= 0) continue;
      const bool inside = cx >= mx && cx < mx + mw && cy >= my && cy < my + mh;
      if (inside || aw == 0) ax = mx, ay = my, aw = mw, ah = mh;
      if (inside) break;
    }
    if (aw <= 0 || ah <= 0) return;
    const int outer_w = width + f.left + f.right, outer_h = height + f.top + f.bottom;
    const int fit_w = std::min(outer_w, aw), fit_h = std::min(outer_h, ah);
    if (fit_w != outer_w || fit_h != outer_h)
      glfwSetWindowSize(w_, std::max(fit_w - f.left - f.right, 1), std::max(fit_h - f.top - f.bottom, 1));
    const int left = std::clamp(x - f.left, ax, ax + aw - fit_w), top = std::clamp(y - f.top, ay, ay + ah - fit_h);
    if (left != x - f.left || top != y - f.top) {
      glfwSetWindowPos(w_, left + f.left, top + f.top);
      if (corner_) *corner_ = Corner{{left, top}, f, corner_->until};
    }
    asked_ = editor::WindowBounds{float(left), float(top), float(fit_w - f.left - f.right), float(fit_h - f.top - f.bottom)};
  }

  GLFWwindow* w_;
  ui_kit::Window* kit_;
  std::string title_ = "Palvoro";
  bool taskbar_button_ = true;
  bool visible_ = false;
  bool shown_once_ = false;
  bool closed_ = false;
  std::optional<Clock::time_point> next_;
  std::optional<Clock::time_point> work_next_;  // the work between frames is due then
  bool keyboard_wanted_ = false;                     // asked to the front, the keyboard watched
  app::window_focus::FrontRequest front_asked_;      // the last request to the front
  std::optional<Clock::time_point> keyboard_until_;  // watched until then, from when it showed
  Clock::time_point next_keyboard_look_{};
  mutable std::optional<editor::WindowBounds> restored_;  // the last bounds seen while not maximised
  mutable std::optional<editor::WindowBounds> earlier_restored_;  // the last before it of another size
  mutable bool restored_resized_ = false;  // the read that took it found another size than the one before
  mutable Frame restored_frame_;           // the frame it was read with
  mutable bool maximising_ = false;                       // asked to maximise, not maximised yet
  mutable bool seen_unmaximised_ = false;                 // the last read found the window not maximised
  mutable std::uint64_t placements_seen_ = 0;             // the window system's placements told by then
  std::optional<editor::WindowBounds> asked_;             // outer corner and inner size asked for in this frame
  std::optional<std::pair<int, int>> moved_to_;           // the outer corner of a move asked for in this frame
  std::optional<Corner> corner_;                          // the last move's corner, until the frame is known
  std::optional<std::pair<int, int>> unplaced_size_;      // inner size to keep in the work area once placed
  bool minimised_unplaced_ = false;                       // ... minimised before that
  bool maximise_once_shown_ = false;                      // maximised before the window manager showed it
  std::uint64_t frames_ = 0;
  std::uint64_t own_changes_ = 0;  // placement changes this control made
  mutable std::optional<std::optional<editor::WindowBounds>> bounds_read_;
  mutable std::uint64_t bounds_serial_ = 0;
  mutable Clock::time_point bounds_read_at_{};
  Picture shot_;
};

// Global shortcuts are grabbed on the desktop by the native layer.
class DesktopHotkeys final : public app::HotkeyRegistrar {
 public:
  bool add(int id, const settings::Shortcut& shortcut) override {
    return hotkeys::register_key(std::uint32_t(id), shortcut);
  }
  void remove(int id) override { hotkeys::unregister(std::uint32_t(id)); }
};

// Every button counts: a quick secondary click is down for one poll only,
// and a frame that misses it opens no menu.
bool same_input(const ui_kit::FrameInput& a, const ui_kit::FrameInput& b) {
  return a.pointer == b.pointer && a.primary_down == b.primary_down && a.secondary_down == b.secondary_down &&
         a.middle_down == b.middle_down && !a.double_click && a.dropped_files.empty() && a.keys.empty() &&
         a.text.empty() && a.scroll == ui_kit::Vec2{} && a.screen == b.screen && a.shift_held == b.shift_held &&
         a.ctrl_held == b.ctrl_held && a.alt_held == b.alt_held;
}

std::atomic<bool> g_refresh{false};

// The program's arguments with relative paths that name something here made
// absolute: the running copy resolves them in its own folder.
std::vector<std::string> absolute_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> out = args;
  for (std::size_t i = 1; i < out.size(); ++i) {
    std::error_code ec;
    const std::filesystem::path p(out[i]);
    if (!out[i].empty() && out[i][0] != '-' && p.is_relative() && std::filesystem::exists(p, ec))
      out[i] = std::filesystem::absolute(p, ec).string();
  }
  return out;
}

// Takes the one-instance lock; false when another copy holds it and has been
// handed this start's arguments.
bool take_lock_or_hand_over(const std::vector<std::string>& args, app::LockOutcome& lock) {
  lock = app::take_instance_lock(app_data_dir());
  // The running copy makes the cache folder its owner's alone, as the lock
  // did the data folder, before anything writes there.
  if (lock.kind != app::LockOutcome::Kind::HeldElsewhere) (void)open_cache_dir();
  if (lock.kind == app::LockOutcome::Kind::LockFailed) {
    app::log_line(fmt::format("Couldn't take the one-instance lock ({}); starting anyway.", lock.error));
  } else if (lock.kind == app::LockOutcome::Kind::HeldElsewhere) {
    app::log_line("Palvoro is already running: handing over to it and quitting.");
    auto handed = absolute_arguments(args);
    handed.erase(handed.begin());
    (void)host::send_hand_over(app::hand_over_pipe(), handed);
    return false;
  }
  return true;
}

// A second start hands its arguments over through this pipe.
void listen_for_second_start() {
  if (auto st = platform::pipe::prepare_folder(app::hand_over_pipe(), true); !st) {
    app::log_line("Couldn't listen for a second start: " + st.error().to_string());
  } else if (auto listener = platform::pipe::Listener::create(app::hand_over_pipe()); listener) {
    host::serve_hand_over(std::move(*listener));
  } else {
    app::log_line("Couldn't listen for a second start: " + listener.error().to_string());
  }
}

// What the native main menu needs of the window.
void set_menu_hooks(GLFWwindow* handle, ui_kit::Host& host) {
  main_menu::WindowHooks hooks;
  hooks.client_origin = [handle]() -> std::optional<std::pair<std::int32_t, std::int32_t>> {
    int x = 0, y = 0;
    glfwGetWindowPos(handle, &x, &y);
    return std::pair{std::int32_t(x), std::int32_t(y)};
  };
  hooks.minimise = [handle] { glfwIconifyWindow(handle); };
  hooks.close = [handle] {
    glfwSetWindowShouldClose(handle, GLFW_TRUE);
    wake_loop();
  };
  hooks.repaint = wake_loop;
  hooks.field_focused = [&host] { return host.text_field_active(); };
  hooks.edit_field = [](std::uint8_t code) {
    static constexpr char kKeys[] = {'z', 'z', 'x', 'c', 'v', 'a'};
    if (code >= 7 && code <= 12) inject_ctrl_key(kKeys[code - 7], code == 8);
  };
  hooks.inject_key = inject_ctrl_key;
  main_menu::set_window_hooks(std::move(hooks));
}

// The frame loop: waits for input or a wake-up, lets the application step,
// and draws only when something may have changed.
// `after_first_frame` is called once the first frame is drawn (shown, or
// built when the window starts hidden), `each_turn` on every turn of the
// loop once it is.
void run_frames(ui_kit::Window& window, GlfwWindowControl& control, ui_kit::Host& host, app::App& application,
                app::StallWatch& stall_watch, const std::function<void()>& after_first_frame,
                const std::function<void()>& each_turn) {
  GLFWwindow* handle = window.handle();
  ui_kit::FrameInput last;
  bool first = true;
  bool first_drawn = false;
  bool window_gone = false;
  Clock::time_point last_frame_started{};
  // This thread runs the frames: it never waits, between frames either.
  waits::mark_window_thread();
  while (!control.closed()) {
    const double wait = first ? 0 : host::wait_seconds(control.wait_seconds());
    const auto waited_from = Clock::now();
    ui_kit::FrameInput input = window.poll(wait);
    // A worker's result is in: the kit's wake-up says so, even when a ping
    // ended the same wait; a wait ended early by anything but a ping counts
    // as well.
    const bool early = wait > 0 && std::chrono::duration<double>(Clock::now() - waited_from).count() < wait - 0.001;
    const bool pinged = g_pings.exchange(0) > 0;
    const bool woken = ui_kit::Window::take_wake() || (early && !pinged);
    stall_watch.answer();
    host::dispatch();
    if (first_drawn) each_turn();
    app::access_bridge::flush();
    control.place_once_shown();
    control.keep_keyboard();
    if (!g_menu_keys.empty()) {
      input.keys.insert(input.keys.end(), g_menu_keys.begin(), g_menu_keys.end());
      g_menu_keys.clear();
    }
    app::access_bridge::before_frame(host, input);
    // Another program destroyed the window: nothing can be shown or asked
    // any more, so the program ends as at the session's end (the edits kept,
    // and said at the next start).
    if (window.gone() && !window_gone) {
      window_gone = true;
      app::log_line("The window was destroyed by another program; ending with the edits kept.");
      application.end_session();
      g_wanted = true;
    }
    if (glfwWindowShouldClose(handle)) {
      glfwSetWindowShouldClose(handle, GLFW_FALSE);
      application.close_requested();
      g_wanted = true;
    }
    // A playing frame drawn late is shown at once: waiting for the next
    // refresh would let its successor's time come first.
    const bool at_once = ui_kit::Window::take_wake_at_once();
    const bool asked = first || at_once || g_wanted.exchange(false) || g_refresh.exchange(false) || control.due() ||
                       !same_input(input, last);
    // A worker's wake-up (a preview frame, a decoded picture) is shown with
    // the next frame the display can show, not at once: wake-ups that come
    // faster than its refresh rate are gathered into one frame.
    if (!asked && woken) {
      const auto next_allowed =
          last_frame_started + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(window.refresh_interval()));
      if (Clock::now() < next_allowed) {
        control.repaint_after(std::chrono::ceil<std::chrono::milliseconds>(next_allowed - Clock::now()));
        if (g_agents.exchange(false)) application.agent_step();
        continue;
      }
    }
    // Only a timer of the work between frames is due (the recording pump
    // while a take runs): the work runs and nothing is drawn; what it
    // changes on the window asks for a frame of its own.
    if (!asked && !woken && control.work_due()) {
      control.worked();
      application.between_frames();
      if (g_agents.exchange(false)) application.agent_step();
      continue;
    }
    if (!asked && !woken) {
      if (g_agents.exchange(false)) application.agent_step();
      continue;
    }
    g_agents = false;
    first = false;
    held_frames::hold();  // a test hook; nothing waits unless it is set
    const auto frame_started = Clock::now();
    last_frame_started = frame_started;
    // The deadline is spent; what this frame asks for sets the next one.
    control.drew();
    ui_kit::Ui root = host.begin_frame(input);
    application.logic();
    application.ui(root);
    host.end_frame();
    if (app::access_bridge::listening() && !window_gone) {
      app::access_bridge::MainWindow shown;
      shown.title = control.title();
      shown.visible = glfwGetWindowAttrib(handle, GLFW_VISIBLE) && !glfwGetWindowAttrib(handle, GLFW_ICONIFIED);
      shown.active = control.in_front();
      int x = 0, y = 0, w = 0, h = 0, fw = 0, fh = 0;
      glfwGetWindowPos(handle, &x, &y);
      glfwGetWindowSize(handle, &w, &h);
      glfwGetFramebufferSize(handle, &fw, &fh);
      shown.placement.origin = {float(x), float(y)};
      shown.placement.scale = w > 0 && fw > 0 ? float(fw) / float(w) : 1.f;
      shown.placement.size = input.screen;
      app::access_bridge::after_frame(host, shown);
    }
    // An animation is drawn at the display's rate at most, counted from the
    // start of this frame: the swap does not wait for the display everywhere.
    if (host.repaint_requested()) {
      const std::chrono::duration<double> left =
          std::chrono::duration<double>(window.refresh_interval()) - (Clock::now() - frame_started);
      control.repaint_after(left.count() > 0 ? std::chrono::ceil<std::chrono::milliseconds>(left)
                                             : std::chrono::milliseconds(0));
    }
    // A request that came in while the frame was built is answered before
    // the frame is shown, and one that came in while it was shown right
    // after: neither waits for the next frame.
    if (g_agents.exchange(false)) application.agent_step();
    if (!window_gone && glfwGetWindowAttrib(handle, GLFW_VISIBLE)) {
      auto shot = control.take_screenshot_request();
      if (shot) window.capture_next_frame();
      window.present(application.clear_color(input.dark));
      if (shot) {
        int w = 0, h = 0;
        auto pixels = window.read_pixels(w, h);
        shot(std::move(pixels), std::uint32_t(w), std::uint32_t(h));
      }
    }
    (void)frame::give_back_heap_after_frame(host);
    if (g_agents.exchange(false)) application.agent_step();
    last = input;
    if (!first_drawn) {
      first_drawn = true;
      after_first_frame();
    }
  }
}

// How long the quit waits, once the person's work is kept, for the jobs it
// told to stop.
constexpr std::chrono::milliseconds kEndingBound{1500};

// Ends the process at once, with what is written so far flushed: the jobs
// still running are left to the process's end.
[[noreturn]] void end_now(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

// The bound of the quit's last steps: should one of them still wait at
// `deadline` (a join of a thread inside a step that cannot be interrupted),
// the program ends without it. The person's work is kept before it is set.
class QuitBound {
 public:
  QuitBound(Clock::time_point deadline, int status) {
    auto t = Thread::spawn("quit-bound", [this, deadline, status] {
      std::unique_lock lock(mutex_);
      if (done_cv_.wait_until(lock, deadline, [&] { return done_; })) return;
      app::log_line("The quit's last steps did not end in time; ending without them.");
      end_now(status);
    });
    if (t) thread_ = std::move(*t);
  }
  ~QuitBound() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }
  QuitBound(const QuitBound&) = delete;
  QuitBound& operator=(const QuitBound&) = delete;

 private:
  std::mutex mutex_;
  Condition done_cv_{"the quit's last steps"};
  bool done_ = false;
  Thread thread_;
};

// Where the program draws on the processor's driver (a graphics card's
// driver keeps its own cache of what it made), a program on the projects
// screen makes the driver's code for what a project's preview draws once
// the person moves toward a project (its card under the pointer or holding
// the keyboard's focus), that project's first, so that it plays without
// making it; a screen nobody moves on costs nothing. It runs on what every
// other thread leaves, so that what the person does goes first. A start on
// a take or a project opens a preview that prepares itself, and the
// preparation stops as soon as a project or a take opens.
class StartPreparation {
 public:
  StartPreparation(app::App& application, bool on_processor, std::shared_ptr<std::atomic<bool>> libraries_loaded)
      : application_(application), on_processor_(on_processor), libraries_loaded_(std::move(libraries_loaded)) {}

  // The first frame shows: the preparation is wanted if it shows the
  // projects screen.
  void first_frame_shown() {
    if (on_processor_ && on_projects_screen()) state_ = State::Waiting;
  }
  // Each step of the loop: starts once the libraries are loaded and the
  // person moves toward a project, ends as the projects screen goes.
  void step() {
    if (state_ == State::Waiting && libraries_loaded_->load()) {
      if (!on_projects_screen()) {
        state_ = State::Ended;
        return;
      }
      const std::optional<std::filesystem::path> approached = application_.approached_project();
      if (!approached) {
        if (!told_waiting_) log::line("app", "the driver's code is prepared once a project is approached");
        told_waiting_ = true;
        return;
      }
      state_ = driver_code_.start({*approached}) ? State::Running : State::Ended;
    } else if (state_ == State::Running && !on_projects_screen()) {
      driver_code_.let_end();
      state_ = State::Ended;
    }
  }
  // The quit: it gives the processor up at once, and is ended behind the
  // window afterwards.
  void cancel() { driver_code_.cancel(); }
  void let_end() { driver_code_.let_end(); }

 private:
  enum class State : std::uint8_t { NotWanted, Waiting, Running, Ended };
  bool on_projects_screen() const {
    return application_.screen().kind == app::ScreenKind::Projects && !application_.editor() &&
           std::holds_alternative<app::rec::Idle>(application_.recording());
  }

  app::App& application_;
  const bool on_processor_;
  std::shared_ptr<std::atomic<bool>> libraries_loaded_;
  State state_ = State::NotWanted;
  bool told_waiting_ = false;
  player::DriverCodePreparation driver_code_;
};

// --help and --version answer on standard output, an unknown option on
// standard error, and none of them starts anything: the status to end with,
// or none when the program starts.
std::optional<int> answer_command_line(int argc, char** argv) {
  const auto [version, build] = updater::app_version();
  if (auto answer = app::command_line_answer(std::vector<std::string>(argv, argv + argc), version, build)) {
    std::FILE* to = answer->status == 0 ? stdout : stderr;
    std::fputs(answer->text.c_str(), to);
    return std::fflush(to) == 0 ? answer->status : 1;
  }
  return std::nullopt;
}

// The process's first settings, the log and the start's announcement;
// gives the program's version.
std::string begin_process(thread_teams::Settled teams) {
  // Before any thread starts: large freed blocks go back to the system.
  frame::set_heap_policy();
  // SIGTERM, SIGINT and SIGHUP (the terminal it was started from closed)
  // end the program as the session's end does: through
  // the quit flow, which finishes a running recording into a project.
  host::block_quit_signals();

  app::redirect_stderr_to_log();
  app::keep_logged_lines_in_file();
  const auto [version, build] = updater::app_version();
  app::announce_start(version, build);
  if (teams == thread_teams::Settled::AlreadyLoaded)
    log::line("app", "the OpenMP library was loaded at start: its thread teams keep the settings of the environment");
  return version;
}

// Still before any thread starts: the screens drawn on the processor, each
// with its own share of the rasteriser's threads.
void start_screens() {
  // The playing preview's screen, with a few rasteriser threads, on a
  // connection of its own to the X server.
  app::start_light_screen();
  // And the screens the driver's code is prepared on, with none.
  app::start_preparation_screens();
  // And the first screen, under a CPU quota, with a thread a usable core.
  app::start_first_screen();
}

void install_link_parser() {
  host::set_link_parser([](std::string_view text) -> std::optional<std::pair<std::uint8_t, std::uint8_t>> {
    auto parsed = link::parse_or_unknown(text);
    if (!parsed) return std::nullopt;
    return std::pair{parsed->command, parsed->argument};
  });
}

// The window opens hidden; the first screen shows it, and a start in the
// background never maps it at all.
void hint_main_window() {
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, "palvoro");
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "palvoro");
}

// The opened window's share group, size limits, icon and refresh.
void prepare_main_window(ui_kit::Window& window) {
  // On a graphics card the editor's preview draws into textures this
  // window paints. Drawn on the processor, the contexts of one screen draw
  // one at a time: a preview on the window's screen (a rebuild after every
  // edit, a frame of a playing video) would hold up the window's own
  // frames behind it, for seconds while an export takes the processor. The
  // preview then draws on a screen of its own and hands its frames over as
  // pixels, and the window's screen draws the window alone.
  if (auto [display, context] = window.egl_share_group(); display && context && !window.draws_on_processor())
    stage::use_window_share_group({display, context});
  GLFWwindow* handle = window.handle();
  glfwSetWindowSizeLimits(handle, 560, 420, GLFW_DONT_CARE, GLFW_DONT_CARE);
  if (auto icon = app_icon::shared(); icon->width > 0) {
    GLFWimage image{int(icon->width), int(icon->height), const_cast<unsigned char*>(icon->rgba.data())};
    glfwSetWindowIcon(handle, 1, &image);
  }
  window.on_refresh([](GLFWwindow*) { g_refresh = true; });
}

// On Wayland the desktop binds the global shortcuts through its portal;
// X grabs reach only while one of our windows has the focus there.
std::unique_ptr<app::PortalHotkeys> open_portal_hotkeys(DesktopHotkeys& desktop_hotkeys) {
  std::unique_ptr<app::PortalHotkeys> portal_hotkeys;
  if (platform::session::is_wayland())
    portal_hotkeys =
        app::PortalHotkeys::open(&desktop_hotkeys, actions::post, app_data_dir() / "desktop-shortcuts.txt");
  return portal_hotkeys;
}

// The native event sources, the accessibility bus, the standard handlers
// and the second start's pipe.
void start_services(const std::string& version) {
  host::start(wake_loop, wake_for_sources);
  // Screen readers find the program on the accessibility bus; without
  // one nothing changes.
  app::access_bridge::start(wake_loop, version);
  host::install_standard_handlers(nullptr);
  listen_for_second_start();
}

app::AppOptions app_options(GlfwWindowControl& control, DesktopHotkeys& desktop_hotkeys,
                            app::PortalHotkeys* portal_hotkeys, const std::vector<std::string>& args,
                            std::vector<app::LaunchRequest>& launch) {
  app::AppOptions options;
  options.window = &control;
  options.hotkeys = portal_hotkeys ? static_cast<app::HotkeyRegistrar*>(portal_hotkeys) : &desktop_hotkeys;
  if (platform::session::is_wayland())
    options.shortcut_road = portal_hotkeys                                    ? settings_view::ShortcutRoad::Portal
                            : platform::desktop_keybindings::gnome_available() ? settings_view::ShortcutRoad::Gnome
                                                                               : settings_view::ShortcutRoad::Other;
  options.tray = true;
  options.args = args;
  options.launch = std::move(launch);
  options.data_dir = app_data_dir();
  options.wake = wake_loop;
  options.agent_wake = wake_for_agents;
  // A face met while the editor draws is baked without holding the
  // window: a full atlas takes a good part of a second on a busy machine.
  options.bake_fonts_in_background = true;
  options.zip_project = [](const std::filesystem::path& project) {
    return palvoro::home::zip_project(project, palvoro::home::project_zips_folder());
  };
  return options;
}

// What the first screen does not need waits for its first frame, then
// runs on a thread of its own: the desktop entry that makes this
// program the palvoro:// links' handler (it runs the desktop's tools)
// and the libraries the program loads on first use (the editor's, the
// export's, speech, network), so that their first use does not wait.
void after_first_frame(StartPreparation& preparation, WindowJobs& after_start,
                       const std::shared_ptr<std::atomic<bool>>& libraries_loaded) {
  preparation.first_frame_shown();
  const bool started = after_start.run("after-start", AtQuit::Abandon, [libraries_loaded](const CancelFlag&) {
    if (auto program = platform::current_program()) app::register_url_scheme(*program);
    (void)lazy_libraries::load_all();
    libraries_loaded->store(true);
    wake_loop();
  });
  if (!started) {
    if (auto program = platform::current_program()) app::register_url_scheme(*program);
    libraries_loaded->store(true);
  }
}

// How the quit ends: the bound its last steps get, the watch that holds
// them to it, and whether the jobs told to stop ended by then.
struct QuitEnding {
  Clock::time_point by{};
  std::optional<QuitBound> bound;
  bool jobs_ended = true;
};

// The quit waits, each wait bounded: for the person's work to be kept,
// then for the jobs told to stop, up to `ending.by`.
void quit_in_order(app::App& application, StartPreparation& preparation, int status, QuitEnding& ending) {
  waits::process_ending("the quit");
  // The quit: nothing waits on the desktop any more, and the preparation
  // gives the processor up; then what keeps the person's work (a running
  // take finished into a project, the open project and the settings
  // saved) runs before anything else ends.
  platform::end_waits();
  preparation.cancel();
  // No job behind the window answers any more, and those that are not the
  // person's work are told to stop, so that they give the processor up.
  window_jobs::begin_quit();
  application.on_exit();
  // The person's work that any part of the program runs behind the
  // window (a take made into a project) is waited for whole.
  window_jobs::finish_kept_work();
  // From here on the jobs nobody waits for are told to stop and ended
  // behind the window; one inside a step that cannot be interrupted (a
  // driver's compile, one recognition) gets until `ending.by`, after
  // which the program ends without it.
  ending.by = Clock::now() + kEndingBound;
  ending.bound.emplace(ending.by + kEndingBound / 4, status);
  preparation.let_end();
  ui_kit::Window::on_connection_lost({});
  app::access_bridge::stop();
  host::stop();
  // The jobs that the quit told to stop, and those inside a step that
  // cannot be interrupted, get until the same bound.
  ending.jobs_ended = window_jobs::end_by(ending.by);
}

// The window's life: opened, run frame by frame until the quit, and quit
// in order. Gives the status to end with at once when the window cannot
// open; `ending` says how the quit ended.
std::optional<int> run_window(const std::vector<std::string>& args, std::vector<app::LaunchRequest>& launch,
                              const std::string& version, int status, QuitEnding& ending) {
  if (!ui_kit::Window::start_window_system()) {
    std::fprintf(stderr, "Error: the window system could not be started (is DISPLAY set?)\n");
    return 1;
  }
  // Still before any thread: the windows' screen, with as few threads.
  app::start_window_screen();
  hint_main_window();
  ui_kit::Host host;
  auto window = ui_kit::Window::open(host, "Palvoro", {780, 580});
  if (!window) {
    std::fprintf(stderr, "Error: %s\n", window.error().to_string().c_str());
    return 1;
  }
  prepare_main_window(**window);
  GLFWwindow* handle = (*window)->handle();
  GlfwWindowControl control(handle, window->get());
  DesktopHotkeys desktop_hotkeys;
  std::unique_ptr<app::PortalHotkeys> portal_hotkeys = open_portal_hotkeys(desktop_hotkeys);
  start_services(version);

  app::AppOptions options = app_options(control, desktop_hotkeys, portal_hotkeys.get(), args, launch);
  app::App application(host, std::move(options));
  // The display gone for good: what the session's end keeps is kept
  // before the program ends.
  ui_kit::Window::on_connection_lost([&application] { application.keep_edits_for_session_end(); });
  app::StallWatch stall_watch(
      [] {
        ++g_pings;
        glfwPostEmptyEvent();
      }, [](const std::string& l) { app::log_line(l); },
                              [] { app::trim_log(); });

  set_menu_hooks(handle, host);
  // The capture panels' menus (the launcher's choosers, the picker's saved
  // areas) open in the program's one popup window.
  popup_menu::install_for_panels();

  // Shared: the thread that loads the libraries may outlive this scope at
  // the quit.
  auto libraries_loaded = std::make_shared<std::atomic<bool>>(false);
  // Loading a library cannot be interrupted: the quit gives it until its
  // bound, then ends without it.
  WindowJobs after_start;
  StartPreparation preparation(application, (*window)->draws_on_processor(), libraries_loaded);
  run_frames(
      **window, control, host, application, stall_watch,
      [&] { after_first_frame(preparation, after_start, libraries_loaded); }, [&] { preparation.step(); });
  quit_in_order(application, preparation, status, ending);
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // First, while the process has its one thread and before the recogniser
  // or the speech engine is loaded: their OpenMP teams wait asleep, at the
  // cores we may use.
  const auto teams = thread_teams::settle();
  if (auto answered = answer_command_line(argc, argv)) return *answered;
  const std::string version = begin_process(teams);

  std::vector<std::string> args(argv, argv + argc);
  app::wait_for_previous_copy(args);

  app::LockOutcome lock;
  if (!take_lock_or_hand_over(args, lock)) return 0;
  start_screens();

  install_link_parser();
  auto launch = app::launch_requests(args);

  int status = 0;
  QuitEnding ending;
  if (auto failed = run_window(args, launch, version, status, ending)) return *failed;
  // What still runs behind the window at the bound (a job, an ending handed
  // to the retiring thread, a worker) is left to the process's end: its
  // thread is never joined nor what it uses freed under it.
  if (!ending.jobs_ended || !process_end::background_ended_by(ending.by)) {
    app::log_line("Ending without waiting longer for work behind the window.");
    end_now(status);
  }
  platform::shut_down();
  glfwTerminate();
  lock.lock.unlock();
  ending.bound.reset();
  return status;
}
