#include "platform/testing/private_bus.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace palvoro::platform::testing {

namespace {

// A session bus like the desktop's, but with `services` as its only service
// folder.
bool write_config(const std::string& path, const std::string& services) {
  const char* tmp = std::getenv("TMPDIR");
  std::ofstream out(path);
  out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:tmpdir="
      << (tmp && *tmp ? tmp : "/tmp")
      << "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <servicedir>"
      << services
      << "</servicedir>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
  return static_cast<bool>(out.flush());
}

}  // namespace

bool PrivateBus::start() {
  char dir_template[] = "/tmp/palvoro-bus-XXXXXX";
  if (!::mkdtemp(dir_template)) return false;
  dir_ = dir_template;
  std::error_code ec;
  std::filesystem::create_directory(dir_ + "/services", ec);
  const std::string config = dir_ + "/bus.conf";
  if (ec || !write_config(config, dir_ + "/services")) return false;
  const std::string config_arg = "--config-file=" + config;
  int out[2];
  if (::pipe(out) != 0) return false;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::execlp("dbus-daemon", "dbus-daemon", config_arg.c_str(), "--nofork", "--print-address", nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  char ch;
  while (::read(out[0], &ch, 1) == 1 && ch != '\n') address_ += ch;
  ::close(out[0]);
  if (address_.empty()) return false;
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
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

}  // namespace palvoro::platform::testing
