/*
 * Runs a dbus-daemon of its own in a temporary folder and points DBUS_SESSION_BUS_ADDRESS of this
 * process at it. The destructor puts the variable back, stops the daemon and removes the folder,
 * and it copes with a start() that gave up at any step, since each part is undone only if its
 * member was set.
 */
#include "platform/testing/private_bus.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace palvoro::platform::testing {

bool PrivateBus::start() {
  // The bus's own configuration: a service folder of its own and empty, so
  // that no service installed on this machine (a desktop portal, say) is
  // started on it and answers in place of the test's own.
  char folder[] = "/tmp/palvoro-bus-XXXXXX";
  // mkdtemp replaces the X's in place, so folder then holds the real path.
  if (::mkdtemp(folder) == nullptr) return false;
  folder_ = folder;
  const std::string config = folder_ + "/bus.conf";
  {
    std::ofstream f(config);
    f << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n  <type>session</type>\n  <listen>unix:dir=" << folder_ << "</listen>\n"
         "  <auth>EXTERNAL</auth>\n  <servicedir>" << folder_ << "/services</servicedir>\n"
         "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
    if (!f) return false;
  }
  std::filesystem::create_directories(folder_ + "/services");
  const std::string config_arg = "--config-file=" + config;
  int out[2];
  if (::pipe(out) != 0) return false;
  // If fork fails, or the exec does and the child leaves with 127, no write end stays open: the
  // read below meets end of file, the address stays empty and start() returns false.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::execlp("dbus-daemon", "dbus-daemon", config_arg.c_str(), "--nofork", "--print-address", nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  // Reading up to the newline also waits for the daemon, which prints its address once it listens.
  char ch;
  while (::read(out[0], &ch, 1) == 1 && ch != '\n') address_ += ch;
  ::close(out[0]);
  if (address_.empty()) return false;
  // An unset variable leaves old_address_ empty, so the destructor unsets it again rather than
  // setting it to an empty string.
  if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) old_address_ = old;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  set_ = true;
  return true;
}

PrivateBus::~PrivateBus() {
  if (set_) {
    if (old_address_) ::setenv("DBUS_SESSION_BUS_ADDRESS", old_address_->c_str(), 1);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  if (!folder_.empty()) {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
}

}  // namespace palvoro::platform::testing
