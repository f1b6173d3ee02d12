/*
 * Lets a test reach an already running headless desktop, steer its portal over D-Bus and put a
 * coloured window on it. `from_environment` gathers the addresses the rest depends on; portal
 * calls open their own bus connection, so they do not need `enter` to have changed this process's
 * environment. The portal's log is read afresh for each count, and its path also names the lock
 * file. The window is a child process that takes colours on its stdin and answers in lines on its
 * stdout, so `start` and `show` wait for a line before they report success.
 */
#include "platform/testing/wayland_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <gio/gio.h>

extern char** environ;

namespace palvoro::platform::testing {

namespace {
std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Tells the test portal back end which pointer modes to offer, restarts the
// portal front end (it reads them only as it starts) and checks that it
// offers them.
Status set_cursor_modes(const std::string& address, const std::string& restart, std::uint32_t modes) {
  GError* err = nullptr;
  // The message bus flag makes GLib say Hello, which gives the connection the unique name that
  // calls through a bus need.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err);
  auto failed = [&](const char* step) {
    Error e(err ? err->message : "no answer");
    g_clear_error(&err);
    return fail(e.context(step));
  };
  if (!bus) return failed("reaching the test desktop's bus");
  GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.impl.portal.desktop.palvorotest",
                                            "/org/freedesktop/portal/desktop", "org.palvoro.TestPortal",
                                            "OfferCursorModes", g_variant_new("(u)", modes), nullptr,
                                            G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &err);
  if (!r) {
    g_object_unref(bus);
    return failed("asking the test portal for other pointer modes");
  }
  g_variant_unref(r);
  if (restart.empty()) {
    g_object_unref(bus);
    return fail(Error("the test desktop gives no way to restart its portal"));
  }
  pid_t pid = -1;
  std::string program = restart;
  char* argv[] = {program.data(), nullptr};
  // -1 does not read as a normal exit, so a program that could not be spawned takes the same
  // failure path as one that exits nonzero.
  int status = -1;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    g_object_unref(bus);
    return fail(Error("the portal front end did not come back"));
  }
  // Success is judged by what the new front end publishes: a failed read or a value of another
  // type leaves 0, so asking for 2 then fails with "pointer modes 0".
  std::uint32_t offered = 0;
  {
    r = g_dbus_connection_call_sync(bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                    "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", "org.freedesktop.portal.ScreenCast", "AvailableCursorModes"),
                                    G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    if (r) {
      GVariant* v = nullptr;
      g_variant_get(r, "(v)", &v);
      if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) offered = g_variant_get_uint32(v);
      g_variant_unref(v);
      g_variant_unref(r);
    }
  }
  g_object_unref(bus);
  if (offered != modes) return fail(Error("the portal kept offering pointer modes " + std::to_string(offered)));
  return ok();
}
// Calls a method of the test portal's own interface.
Status call_test_portal(const std::string& address, const char* method, GVariant* args) {
  GError* err = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err);
  GVariant* r = bus ? g_dbus_connection_call_sync(bus, "org.freedesktop.impl.portal.desktop.palvorotest",
                                                  "/org/freedesktop/portal/desktop", "org.palvoro.TestPortal", method,
                                                  args, nullptr, G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &err)
                    : nullptr;
  // `args` arrives floating and the call would have consumed it; without a bus no call is made, so
  // it is sunk and released here.
  if (!bus && args) g_variant_unref(g_variant_ref_sink(args));
  if (bus) g_object_unref(bus);
  if (!r) {
    Error e(err ? err->message : "no answer");
    g_clear_error(&err);
    return fail(e.context(std::string("asking the test portal to ") + method));
  }
  g_variant_unref(r);
  return ok();
}

}  // namespace

Status WaylandDesktop::play_next_answer(bool cancel, std::chrono::milliseconds delay) const {
  return call_test_portal(bus, "PlayNextStart",
                          g_variant_new("(su)", cancel ? "cancel" : "grant", static_cast<guint32>(delay.count())));
}

Status WaylandDesktop::stop_sharing() const { return call_test_portal(bus, "CloseSessions", nullptr); }

// 7 is 1 + 2 + 4, all three modes. This restarts the front end once more and blocks until that is
// done; a destructor cannot return the status, so it is dropped.
WaylandDesktop::CursorModes::~CursorModes() { (void)set_cursor_modes(bus_, restart_, 7); }

Result<std::unique_ptr<WaylandDesktop::CursorModes>> WaylandDesktop::offer_cursor_modes(std::uint32_t modes) const {
  PV_TRY(set_cursor_modes(bus, restart_portal, modes));
  return std::make_unique<CursorModes>(bus, restart_portal);
}

std::optional<WaylandDesktop> WaylandDesktop::from_environment() {
  WaylandDesktop d;
  d.bus = env_or_empty("PALVORO_WAYLAND_BUS");
  d.runtime = env_or_empty("PALVORO_WAYLAND_RUNTIME");
  const std::string name = env_or_empty("PALVORO_WAYLAND_DISPLAY");
  d.x_display = env_or_empty("PALVORO_WAYLAND_X_DISPLAY");
  d.x_authority = env_or_empty("PALVORO_WAYLAND_XAUTHORITY");
  d.portal_log = env_or_empty("PALVORO_WAYLAND_PORTAL_LOG");
  d.restart_portal = env_or_empty("PALVORO_WAYLAND_RESTART_PORTAL");
  // These four decide whether the tests skip. Without `restart_portal` the desktop still counts as
  // running, and `offer_cursor_modes` fails instead.
  if (d.bus.empty() || d.runtime.empty() || name.empty() || d.x_display.empty()) return std::nullopt;
  // A full path lets clients find the socket without XDG_RUNTIME_DIR, which `enter` leaves alone.
  d.wayland = d.runtime + "/" + name;
  return d;
}

const char* WaylandDesktop::skip_message() {
  return "no headless Wayland desktop (scripts/test starts one through scripts/test.d/wayland.sh)";
}

std::vector<std::unique_ptr<palvoro::test::ScopedEnv>> WaylandDesktop::enter() const {
  std::vector<std::unique_ptr<palvoro::test::ScopedEnv>> env;
  auto set = [&](const char* name, std::optional<std::string> value) {
    env.push_back(std::make_unique<palvoro::test::ScopedEnv>(name, std::move(value)));
  };
  set("DBUS_SESSION_BUS_ADDRESS", bus);
  set("WAYLAND_DISPLAY", wayland);
  set("XDG_SESSION_TYPE", std::string("wayland"));
  set("DISPLAY", x_display);
  set("XAUTHORITY", x_authority);
  return env;
}

WaylandDesktop::Lock::~Lock() {
  if (fd_ >= 0) ::close(fd_);  // the lock goes with the descriptor
}

std::unique_ptr<WaylandDesktop::Lock> WaylandDesktop::lock() const {
  const std::string path = portal_log + ".lock";
  // Close-on-exec keeps started programs from inheriting the descriptor: a copy in a child would
  // hold the lock after this one is closed.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  return std::make_unique<Lock>(fd);
}

namespace {

// Compares whole lines, so "asked again" would not count as "asked"; a log that cannot be opened
// counts 0.
int lines_in(const std::string& path, const std::string& wanted) {
  std::ifstream in(path);
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line == wanted;
  return n;
}

}  // namespace

int WaylandDesktop::portal_asked() const { return lines_in(portal_log, "asked"); }
int WaylandDesktop::portal_waited() const { return lines_in(portal_log, "waiting"); }

int WaylandDesktop::portal_sessions() const { return lines_in(portal_log, "asked") + lines_in(portal_log, "restored"); }

ColourWindow::~ColourWindow() {
  // The child is asked to end and then reaped, so no zombie stays behind. `out_` closes only after
  // that, so a last line written on the way out does not meet a broken pipe.
  if (in_ >= 0) ::close(in_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (out_ >= 0) ::close(out_);
}

Result<std::unique_ptr<ColourWindow>> ColourWindow::start(const WaylandDesktop& desktop, bool maximised) {
  int out[2], in[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) {
    return fail(Error::system(errno).context("starting the colour window"));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The dup2 copies survive exec while the close-on-exec originals do not. The child therefore
  // holds no write end of its own stdin and sees it end when the parent closes `in_`.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  std::vector<std::string> env_text;
  // Old values are removed first, since a lookup usually takes the first match. The comparison
  // starts at the first letter, so "DISPLAY=" does not catch "WAYLAND_DISPLAY=" and both are
  // listed.
  for (char** e = environ; *e; ++e) {
    static constexpr const char* kDropped[] = {"GDK_BACKEND=", "WAYLAND_DISPLAY=", "DISPLAY=", "XDG_RUNTIME_DIR=",
                                               "DBUS_SESSION_BUS_ADDRESS=", "GSETTINGS_BACKEND="};
    bool drop = false;
    for (const char* d : kDropped) drop = drop || std::strncmp(*e, d, std::strlen(d)) == 0;
    if (!drop) env_text.emplace_back(*e);
  }
  // A native Wayland client of the test desktop, nothing of X.
  env_text.emplace_back("GDK_BACKEND=wayland");
  env_text.emplace_back("WAYLAND_DISPLAY=" + desktop.wayland);
  env_text.emplace_back("XDG_RUNTIME_DIR=" + desktop.runtime);
  env_text.emplace_back("DBUS_SESSION_BUS_ADDRESS=" + desktop.bus);
  env_text.emplace_back("GSETTINGS_BACKEND=memory");
  env_text.emplace_back("NO_AT_BRIDGE=1");
  std::vector<char*> envp;
  // Pointers are taken only after the last string is in, because growth of `env_text` would move
  // the strings.
  for (auto& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = PALVORO_GTK_COLOUR_PATH;
  std::string flag = "--maximize";
  char* argv[] = {program.data(), maximised ? flag.data() : nullptr, nullptr};
  // Owned before the spawn, so every later failed return closes the pipes and ends the child
  // through the destructor.
  std::unique_ptr<ColourWindow> w(new ColourWindow());
  const int rc = ::posix_spawn(&w->pid_, program.c_str(), &actions, nullptr, argv, envp.data());
  // With the parent's copy of the write end closed, a child that dies ends the stream at once
  // instead of leaving `wait_for_line_starting` to run out its time.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(in[0]);
  w->out_ = out[0];
  w->in_ = in[1];
  if (rc != 0) {
    // A failed spawn leaves the pid undefined; -1 keeps the destructor from signalling some other
    // process.
    w->pid_ = -1;
    return fail(Error::system(rc).context("starting " + program));
  }
  if (!w->wait_for_line_starting("ready")) return fail(Error("the colour window did not show within 30 s"));
  return w;
}

Result<std::unique_ptr<ColourWindow>> ColourWindow::start(const WaylandDesktop& desktop, bool maximised,
                                                          const std::string& colour) {
  PV_TRY_ASSIGN(std::unique_ptr<ColourWindow> w, start(desktop, maximised));
  // If the colour is not confirmed, `w` is destroyed on the way out and its window goes with it.
  PV_TRY(w->show(colour));
  return w;
}

std::optional<std::string> ColourWindow::wait_for_line_starting(const std::string& prefix) {
  // One deadline covers the whole call, so a run of other lines or interrupted polls cannot extend
  // it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    // Lines that do not match are dropped for good, while text after the match stays for the next
    // call. Waiting for "ready" with "ready\nsho" buffered returns "ready" and keeps "sho", which
    // the next read completes.
    for (std::size_t nl; (nl = unread_.find('\n')) != std::string::npos;) {
      std::string got = unread_.substr(0, nl);
      unread_.erase(0, nl + 1);
      if (got.rfind(prefix, 0) == 0) return got;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[512];
    const ssize_t got = ::read(out_, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    unread_.append(buf, static_cast<std::size_t>(got));
  }
}

Status ColourWindow::show(const std::string& colour) {
  const std::string line = colour + "\n";
  if (::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    return fail(Error::system(errno).context("telling the colour window"));
  }
  // Answers to earlier colours are skipped on the way: after "#00ff00" is sent, "shown #ff0000"
  // does not end the wait.
  if (!wait_for_line_starting("shown " + colour)) return fail(Error("the colour window did not draw " + colour));
  return ok();
}

}  // namespace palvoro::platform::testing
