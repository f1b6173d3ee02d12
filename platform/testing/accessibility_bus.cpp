/*
 * Runs a private accessibility bus out of ordinary child processes and asks them questions through
 * dbus-send. start() brings up the session bus, forks the launcher into its own runtime folder,
 * polls for the address, starts the registry and last of all exports AT_SPI_BUS_ADDRESS.
 * registered_events() works from the stored address, while EventRegistration reads the environment
 * variable, so it must be made after start() has succeeded. The destructors undo these steps and
 * wait for the children they end.
 */
#include "platform/testing/accessibility_bus.h"

#include <gio/gio.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace palvoro::platform::testing {
namespace {

constexpr const char* kLaunchers[] = {"/usr/libexec/at-spi-bus-launcher",
                                      "/usr/lib/at-spi2-core/at-spi-bus-launcher"};

// Runs `args` and gives back what it printed, or nothing when it could not
// run or failed.
std::optional<std::string> output_of(const std::vector<std::string>& args) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  // Built before the fork, so the child has nothing left to do but redirect and exec. The pointers
  // borrow from `args`, which outlives them.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buf[512];
  // Reads to end of file before waiting for the child: one that prints more than the pipe holds
  // would block in its write, and a wait placed first would never return.
  for (;;) {
    const ssize_t got = ::read(out[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buf, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A failed exec arrives here as exit status 127 and so counts as a failure, as does death by a
  // signal.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

// The string of a dbus-send reply (`   string "unix:path=…"`).
std::string reply_string(const std::string& reply) {
  const auto key = reply.find("string \"");
  if (key == std::string::npos) return {};
  // Skips the eight characters of `string "`, so a reply of `string "unix:path=/tmp/x"` gives
  // unix:path=/tmp/x. A missing closing quote gives an empty string, which start() takes as no
  // address yet.
  const auto start = key + 8;
  const auto end = reply.find('"', start);
  return end == std::string::npos ? std::string() : reply.substr(start, end - start);
}

}  // namespace

std::optional<std::string> AccessibilityBus::start() {
  std::string launcher;
  for (const char* candidate : kLaunchers) {
    // No break here: when both paths can be run, the later one is used.
    if (::access(candidate, X_OK) == 0) launcher = candidate;
  }
  if (launcher.empty()) return std::string("no accessibility bus launcher on this machine (at-spi2-core)");
  if (!session_.start()) return std::string("no session bus for the accessibility bus (dbus-daemon)");

  // A writable array, because mkdtemp puts the chosen name over the X characters.
  char dir_template[] = "/tmp/palvoro-a11y-XXXXXX";
  if (!::mkdtemp(dir_template)) return std::string("no private folder for the accessibility bus");
  runtime_dir_ = dir_template;

  // The launcher runs without a display, so it writes nothing on any X
  // server, and with its settings in memory.
  launcher_ = ::fork();
  if (launcher_ < 0) return std::string("the accessibility bus launcher could not start");
  if (launcher_ == 0) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::execl(launcher.c_str(), launcher.c_str(), "--launch-immediately", nullptr);
    ::_exit(127);
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (address_.empty()) {
    if (auto reply = output_of({"dbus-send", "--session", "--dest=org.a11y.Bus", "--type=method_call",
                                "--print-reply", "/org/a11y/bus", "org.a11y.Bus.GetAddress"})) {
      address_ = reply_string(*reply);
    }
    if (!address_.empty()) break;
    // Looked at after a failed try, so the launcher is asked at least once. A launcher that has
    // already exited ends the wait early.
    if (std::chrono::steady_clock::now() > deadline || ::waitpid(launcher_, nullptr, WNOHANG) == launcher_) {
      return std::string("no accessibility bus came up");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The registry now, so that the first reading of the bus finds it.
  if (!output_of({"dbus-send", "--bus=" + address_, "--dest=org.freedesktop.DBus", "--type=method_call",
                  "--print-reply", "/org/freedesktop/DBus", "org.freedesktop.DBus.StartServiceByName",
                  "string:org.a11y.atspi.Registry", "uint32:0"})) {
    return std::string("the accessibility registry did not start");
  }
  // Kept as an optional so that the destructor can tell a variable that was unset from one that
  // was empty.
  if (const char* old = std::getenv("AT_SPI_BUS_ADDRESS")) old_address_ = old;
  ::setenv("AT_SPI_BUS_ADDRESS", address_.c_str(), 1);
  set_ = true;
  return std::nullopt;
}

std::vector<std::string> AccessibilityBus::registered_events() const {
  std::vector<std::string> out;
  if (address_.empty()) return out;
  const auto reply = output_of({"dbus-send", "--bus=" + address_, "--dest=org.a11y.atspi.Registry",
                                "--type=method_call", "--print-reply", "/org/a11y/atspi/registry",
                                "org.a11y.atspi.Registry.GetRegisteredEvents"});
  if (!reply) return out;
  // Each registration is a struct of two strings: the name, then the event.
  std::vector<std::string> strings;
  for (std::size_t at = reply->find("string \""); at != std::string::npos; at = reply->find("string \"", at)) {
    const std::size_t start = at + 8, end = reply->find('"', start);
    if (end == std::string::npos) break;
    strings.push_back(reply->substr(start, end - start));
    // Goes on behind the closing quote; otherwise the search would find the same string again.
    at = end + 1;
  }
  // Joins the strings in twos: ":1.5", "object:", ":1.6", "focus:" become ":1.5 object:" and ":1.6
  // focus:". A last string without a partner is dropped.
  for (std::size_t i = 0; i + 1 < strings.size(); i += 2) out.push_back(strings[i] + " " + strings[i + 1]);
  return out;
}

AccessibilityBus::~AccessibilityBus() {
  if (set_) {
    if (old_address_) ::setenv("AT_SPI_BUS_ADDRESS", old_address_->c_str(), 1);
    else ::unsetenv("AT_SPI_BUS_ADDRESS");
  }
  // The launcher stops the bus it started; the registry ends with its bus.
  if (launcher_ > 0) {
    ::kill(launcher_, SIGTERM);
    while (::waitpid(launcher_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  // The launcher has been waited for by now. The error_code form keeps a failed removal from
  // throwing out of the destructor.
  if (!runtime_dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(runtime_dir_, ec);
  }
}

// An early return leaves reader_ at -1 and ok_ false, so the destructor has nothing to do.
EventRegistration::EventRegistration(std::vector<std::string> events) : events_(std::move(events)) {
  const char* address = std::getenv("AT_SPI_BUS_ADDRESS");
  if (!address || !*address) return;
  // Its own process: a program counts only other processes as readers.
  int in[2], out[2];
  // Close-on-exec matters here: a reader that inherited the write end of its own input would never
  // see that input end.
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  std::vector<std::string> args{PALVORO_EVENT_READER_PATH};
  args.insert(args.end(), events_.begin(), events_.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  if (pid < 0) {
    ::close(in[1]);
    ::close(out[0]);
    return;
  }
  reader_ = pid;
  to_reader_ = in[1];
  std::string said;
  char c = 0;
  // Blocks until the reader has written a line or closed its output. If the exec fails, the pipe
  // ends at once, `said` stays empty and ok_ is false.
  for (;;) {
    const ssize_t got = ::read(out[0], &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || c == '\n') break;
    said.push_back(c);
  }
  ::close(out[0]);
  ok_ = said == "ready";
}

EventRegistration::~EventRegistration() {
  if (reader_ <= 0) return;
  ::close(to_reader_);
  // The close above ends the reader's standard input; this then waits until the process is gone.
  while (::waitpid(reader_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace palvoro::platform::testing
