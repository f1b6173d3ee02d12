#pragma once
// A private D-Bus session bus for one test: a dbus-daemon of its own, named
// by DBUS_SESSION_BUS_ADDRESS while the object lives (the old value is
// given back afterwards), stopped by its own process id. Its only service
// folder is its own, so nothing installed on the machine starts on it.

#include <sys/types.h>

#include <optional>
#include <string>

namespace palvoro::platform::testing {

class PrivateBus {
 public:
  PrivateBus() = default;
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  ~PrivateBus();

  // False when dbus-daemon is missing or does not print its address; tests
  // then skip.
  bool start();
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
  std::string folder_;  // its configuration, socket and service folder
  std::optional<std::string> old_address_;
  bool set_ = false;
};

}  // namespace palvoro::platform::testing
