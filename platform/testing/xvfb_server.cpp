#include "platform/testing/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include <fmt/format.h>
#include <xcb/xcb.h>

#include "base/src/fsutil.h"

namespace palvoro::platform::testing {
namespace {

std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

pid_t spawn_quiet(std::vector<std::string> args) {
  auto argv = argv_of(args);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

void stop_child(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  kill(pid, SIGCONT);  // a helper a test stopped hears it too
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  pid = -1;
}

xcb_atom_t intern(xcb_connection_t* c, const std::string& name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
  xcb_atom_t a = XCB_ATOM_NONE;
  if (r) a = r->atom;
  std::free(r);
  return a;
}

// What a helper program announces once it is ready.
bool root_has_property(xcb_connection_t* c, xcb_window_t root, xcb_atom_t prop) {
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, root, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
  const bool has = r && r->type != XCB_ATOM_NONE;
  std::free(r);
  return has;
}

bool selection_owned(xcb_connection_t* c, xcb_atom_t selection) {
  xcb_get_selection_owner_reply_t* r = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  const bool owned = r && r->owner != XCB_WINDOW_NONE;
  std::free(r);
  return owned;
}

// Whether the root's window list property `name` holds `window`.
bool root_lists(xcb_connection_t* c, xcb_window_t root, const std::string& name, xcb_window_t window) {
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, intern(c, name), XCB_ATOM_WINDOW, 0, 4096), nullptr);
  bool listed = false;
  if (r && r->format == 32) {
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
    const int n = xcb_get_property_value_length(r) / 4;
    listed = std::find(ids, ids + n, window) != ids + n;
  }
  std::free(r);
  return listed;
}

// The manager announces itself before it is through starting, and a window
// mapped in that moment may never be shown (its map request goes unanswered
// and the window stays unmapped). Ready once it shows a small window of its
// own; the window is made again every half second until one shows, then
// destroyed, and the wait goes on until the manager lists it no more (a
// test's first look at the desktop finds only its own windows) and no
// window is named active.
std::function<bool(xcb_connection_t*, xcb_window_t)> shows_a_window() {
  struct Probe {
    xcb_window_t window = XCB_WINDOW_NONE;
    std::chrono::steady_clock::time_point made{};
    xcb_window_t shown = XCB_WINDOW_NONE;  // shown, then destroyed
  };
  auto probe = std::make_shared<Probe>();
  return [probe](xcb_connection_t* c, xcb_window_t root) {
    if (probe->shown != XCB_WINDOW_NONE) {
      if (root_lists(c, root, "_NET_CLIENT_LIST", probe->shown) ||
          root_lists(c, root, "_NET_CLIENT_LIST_STACKING", probe->shown))
        return false;
      // The manager leaves the gone window named active; the desktop starts
      // with none, as it did before the window was shown.
      if (root_lists(c, root, "_NET_ACTIVE_WINDOW", probe->shown)) {
        xcb_delete_property(c, root, intern(c, "_NET_ACTIVE_WINDOW"));
        xcb_flush(c);
        return false;
      }
      return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (probe->window != XCB_WINDOW_NONE) {
      xcb_get_window_attributes_reply_t* a =
          xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, probe->window), nullptr);
      const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(a);
      if (shown || now - probe->made > std::chrono::milliseconds(500)) {
        xcb_destroy_window(c, probe->window);
        xcb_flush(c);
        if (shown) probe->shown = probe->window;
        probe->window = XCB_WINDOW_NONE;
      }
      if (shown) return false;
    }
    if (probe->window == XCB_WINDOW_NONE) {
      probe->window = xcb_generate_id(c);
      xcb_create_window(c, XCB_COPY_FROM_PARENT, probe->window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        XCB_COPY_FROM_PARENT, 0, nullptr);
      xcb_map_window(c, probe->window);
      xcb_flush(c);
      probe->made = now;
    }
    return false;
  };
}

// The window manager has handled everything sent to it before this probe's
// request: it answers a request for the frame a new window of the probe's
// would get (_NET_REQUEST_FRAME_EXTENTS) by writing the extents on it, in
// the order it reads its events.
std::function<bool(xcb_connection_t*, xcb_window_t)> answers_in_order() {
  auto window = std::make_shared<xcb_window_t>(XCB_WINDOW_NONE);
  return [window](xcb_connection_t* c, xcb_window_t root) {
    const xcb_atom_t extents = intern(c, "_NET_FRAME_EXTENTS");
    if (*window != XCB_WINDOW_NONE) {
      if (!root_has_property(c, *window, extents)) return false;
      xcb_destroy_window(c, *window);
      xcb_flush(c);
      return true;
    }
    *window = xcb_generate_id(c);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, *window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = *window;
    m.type = intern(c, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
    xcb_flush(c);
    return false;
  };
}

// Waits until `ready` holds or the helper exits. What the helpers announce
// are properties and selections of the root window, so the wait wakes on the
// root's notices (property changes, and the server's answer to each check)
// rather than counting polls: a loaded machine only makes it slower. Two
// minutes without the announcement means the helper is stuck.
Status wait_for(const std::string& what, pid_t& pid, const std::function<bool(xcb_connection_t*, xcb_window_t)>& ready) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return fail("cannot reach the private X server to wait for " + what);
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  Status result = fail(what + " did not come up within two minutes");
  while (std::chrono::steady_clock::now() < deadline) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
    if (ready(c, root)) {
      result = ok();
      break;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;  // reaped
      result = fail(what + " is not installed or ended at once");
      break;
    }
    // A selection owner announces itself with a client message or a
    // property; either wakes this. The timeout only looks after the helper's
    // life.
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    ::poll(&fd, 1, 100);
    if (xcb_connection_has_error(c)) {
      result = fail("the private X server went away while waiting for " + what);
      break;
    }
  }
  xcb_disconnect(c);
  return result;
}

}  // namespace

XvfbOptions XvfbOptions::two_monitors() {
  XvfbOptions o;
  o.monitors = {{0, 0, 1920, 1080, true}, {1920, 0, 1280, 1024, false}};
  return o;
}

Result<std::unique_ptr<XvfbServer>> XvfbServer::start(const XvfbOptions& options) {
  int width = options.width;
  int height = options.height;
  if (!options.monitors.empty()) {
    width = height = 1;
    for (const auto& m : options.monitors) {
      width = std::max(width, m.x + m.width);
      height = std::max(height, m.y + m.height);
    }
  }
  PV_TRY_ASSIGN(auto server, start(width, height));
  int n = 0;
  for (const auto& m : options.monitors) {
    // Physical sizes at 96 dots an inch.
    std::string geometry = fmt::format("{}/{}x{}/{}+{}+{}", m.width, m.width * 254 / 960, m.height,
                                       m.height * 254 / 960, m.x, m.y);
    std::string name = fmt::format("{}PV-{}", m.primary ? "*" : "", ++n);
    PV_TRY(server->run({"xrandr", "--setmonitor", name, geometry, "none"}));
  }
  if (options.window_manager) {
    // The system's settings without the iconify animation, so that a
    // minimised window is gone from the screen once the window manager says
    // so (a picture taken then never catches its shrinking frame).
    std::vector<std::string> openbox{"openbox"};
    if (auto rc = fsutil::read_file("/etc/xdg/openbox/rc.xml")) {
      std::string text = std::move(*rc);
      const std::string on = "<animateIconify>yes</animateIconify>";
      if (const auto at = text.find(on); at != std::string::npos) text.replace(at, on.size(), "<animateIconify>no</animateIconify>");
      const char* tmp = std::getenv("TMPDIR");
      const std::string path =
          fmt::format("{}/palvoro-openbox-{}-{}.xml", tmp && *tmp ? tmp : "/tmp", getpid(), server->display_.substr(1));
      if (fsutil::write_atomic(path, text)) {
        server->openbox_config_ = path;
        openbox = {"openbox", "--config-file", path};
      }
    }
    PV_TRY(server->start_helper(openbox, server->window_manager_pid_));
    PV_TRY(wait_for("openbox", server->window_manager_pid_, [](xcb_connection_t* c, xcb_window_t root) {
      return root_has_property(c, root, intern(c, "_NET_SUPPORTING_WM_CHECK")) &&
             root_has_property(c, root, intern(c, "_NET_WORKAREA"));
    }));
    PV_TRY(wait_for("openbox to show windows", server->window_manager_pid_, shows_a_window()));
    // The server's keyboard takes the keymap of the synthetic keyboard at
    // the first synthetic key, and the window manager then lets go of its
    // key bindings and takes them again: a key pressed in between (Alt+Tab
    // as a test's first key) reaches no binding and goes to the window in
    // front. That first key is a Shift pressed here, and the desktop is
    // ready once the window manager has answered a request sent after it.
    PV_TRY(server->run({"xdotool", "key", "shift"}));
    PV_TRY(wait_for("openbox to take its key bindings again", server->window_manager_pid_, answers_in_order()));
  }
  if (options.compositor) PV_TRY(server->start_compositor());
  if (options.tray) {
    PV_TRY(server->start_helper({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                                 "120", "--height", "24"},
                                server->tray_pid_));
    PV_TRY(wait_for("trayer", server->tray_pid_, [](xcb_connection_t* c, xcb_window_t) {
      return selection_owned(c, intern(c, "_NET_SYSTEM_TRAY_S0"));
    }));
  }
  return server;
}

Status XvfbServer::start_helper(const std::vector<std::string>& args, pid_t& pid) {
  stop_child(pid);
  pid = spawn_quiet(args);
  if (pid < 0) {
    pid = -1;
    return fail(Error::system(errno, "starting " + args[0]));
  }
  return ok();
}

Status XvfbServer::start_compositor() {
  if (compositor_pid_ > 0) return ok();
  PV_TRY(start_helper({"xcompmgr"}, compositor_pid_));
  Status up = wait_for("xcompmgr", compositor_pid_, [](xcb_connection_t* c, xcb_window_t) {
    return selection_owned(c, intern(c, "_NET_WM_CM_S0"));
  });
  if (!up) stop_child(compositor_pid_);
  return up;
}

void XvfbServer::stop_compositor() {
  if (compositor_pid_ <= 0) return;
  stop_child(compositor_pid_);
  // The selection goes with the compositor's connection; wait until the
  // server has seen it go so that callers find no compositor.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (!xcb_connection_has_error(c)) {
    const xcb_atom_t sel = intern(c, "_NET_WM_CM_S0");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (selection_owned(c, sel) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  xcb_disconnect(c);
}

Result<std::unique_ptr<XvfbServer>> XvfbServer::start(int width, int height) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return fail(Error::system(errno, "making a pipe for Xvfb"));
  std::vector<std::string> args = {"Xvfb",     "-displayfd", "3", "-noreset", "-nolisten", "tcp",
                                   "+extension", "RANDR",    "+extension", "MIT-SHM", "-screen", "0",
                                   fmt::format("{}x{}x24", width, height)};
  auto argv = argv_of(args);
  pid_t pid = fork();
  if (pid < 0) {
    int e = errno;
    close(fds[0]);
    close(fds[1]);
    return fail(Error::system(e, "starting Xvfb"));
  }
  if (pid == 0) {
    dup2(fds[1], 3);  // dup2 clears close-on-exec on the copy
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execvp("Xvfb", argv.data());
    _exit(127);
  }
  close(fds[1]);
  auto server = std::unique_ptr<XvfbServer>(new XvfbServer());
  server->pid_ = pid;
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (number.empty() || number.back() != '\n') {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[32];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    number.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (number.empty() || number.back() != '\n') {
    return fail("Xvfb is not installed or did not start");  // the destructor stops it
  }
  number.pop_back();
  server->display_ = ":" + number;
  if (const char* d = std::getenv("DISPLAY")) {
    server->had_display_ = true;
    server->old_display_ = d;
  }
  if (const char* a = std::getenv("XAUTHORITY")) {
    server->had_xauthority_ = true;
    server->old_xauthority_ = a;
  }
  setenv("DISPLAY", server->display_.c_str(), 1);
  unsetenv("XAUTHORITY");
  return server;
}

XvfbServer::~XvfbServer() {
  stop_child(tray_pid_);
  stop_child(compositor_pid_);
  stop_child(window_manager_pid_);
  if (!openbox_config_.empty()) unlink(openbox_config_.c_str());
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (!display_.empty()) {
    if (had_display_) setenv("DISPLAY", old_display_.c_str(), 1); else unsetenv("DISPLAY");
    if (had_xauthority_) setenv("XAUTHORITY", old_xauthority_.c_str(), 1);
  }
}

Status XvfbServer::alt_tab() const {
  xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return fail("cannot connect to " + display_);
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &events);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  Status pressed = run({"xdotool", "keydown", "alt", "key", "Tab"});
  // The switcher: the window manager's own window of that class, mapped.
  auto switcher = [c](xcb_window_t w) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
    const std::string cls = r ? std::string(static_cast<const char*>(xcb_get_property_value(r)),
                                            static_cast<std::size_t>(xcb_get_property_value_length(r)))
                              : std::string();
    std::free(r);
    return cls.find("FOCUS_CYCLE_POPUP") != std::string::npos;
  };
  bool shown = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (pressed && !shown && std::chrono::steady_clock::now() < deadline) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      if ((e->response_type & 0x7F) == XCB_MAP_NOTIFY && switcher(reinterpret_cast<xcb_map_notify_event_t*>(e)->window))
        shown = true;
      std::free(e);
    }
    if (shown || xcb_connection_has_error(c)) break;
    // Or the window manager holds the keyboard (the switch has begun): a
    // grab of ours is refused as taken. The look asks with a time long past,
    // which the server refuses before granting anything: a grab of ours
    // granted, even for a moment, would move the keyboard's last grab time
    // past the key press, and the window manager's own grab, asked with the
    // press's time after it, would then be refused and the switch never
    // begin.
    constexpr xcb_timestamp_t kLongAgo = 1;
    xcb_grab_keyboard_reply_t* g = xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, root, kLongAgo, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    if (g && g->status == XCB_GRAB_STATUS_ALREADY_GRABBED) shown = true;
    else if (g && g->status == XCB_GRAB_STATUS_SUCCESS) xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    std::free(g);
    if (shown) break;
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    ::poll(&p, 1, 20);
  }
  xcb_disconnect(c);
  Status released = run({"xdotool", "keyup", "alt"});
  if (!pressed) return pressed;
  if (!shown) return fail("the window manager's switcher did not show for Alt+Tab, nor took the keyboard");
  return released;
}

Status XvfbServer::run(const std::vector<std::string>& args, const std::string& input) const {
  if (args.empty()) return fail("no program to run", ErrorKind::InvalidInput);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return fail(Error::system(errno, "making a pipe"));
  std::vector<std::string> copy = args;
  auto argv = argv_of(copy);
  pid_t pid = fork();
  if (pid < 0) {
    int e = errno;
    close(fds[0]);
    close(fds[1]);
    return fail(Error::system(e, "starting " + args[0]));
  }
  if (pid == 0) {
    dup2(fds[0], 0);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[0]);
  Status written = fsutil::write_all(fds[1], input);
  close(fds[1]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!written) return fail(written.error().context("feeding " + args[0]));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return fail(fmt::format("{} failed (status {})", args[0], status));
  }
  return ok();
}

}  // namespace palvoro::platform::testing
