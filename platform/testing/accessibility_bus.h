#pragma once
// An accessibility bus of one test's own: a private session bus, the
// accessibility bus launcher on it, and the registry started on the bus the
// launcher brings up, named by AT_SPI_BUS_ADDRESS while the object lives (the
// old value is given back afterwards).
//
// Every focus change of every program on a bus is announced to every reader
// of it, so tests that read the focus cannot share one bus with other tests
// that show windows (a file chooser, another test's form) at the same time.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/testing/private_bus.h"

namespace palvoro::platform::testing {

class AccessibilityBus {
 public:
  AccessibilityBus() = default;
  AccessibilityBus(const AccessibilityBus&) = delete;
  AccessibilityBus& operator=(const AccessibilityBus&) = delete;
  ~AccessibilityBus();

  // Why no bus could be started here (the launcher or dbus-daemon missing,
  // or no bus came up within 10 seconds), or nothing once it answers;
  // tests then skip with the reason.
  std::optional<std::string> start();
  const std::string& address() const { return address_; }
  // The registrations for events the registry holds, each as the client's
  // bus name, a space and the event ("object:state-changed:"); nothing when
  // the registry does not answer.
  std::vector<std::string> registered_events() const;

 private:
  PrivateBus session_;
  pid_t launcher_ = -1;
  std::string runtime_dir_;
  std::string address_;
  std::optional<std::string> old_address_;
  bool set_ = false;
};

// A screen reader's registration for events with the registry of the bus
// AT_SPI_BUS_ADDRESS names, as one makes when it starts ("object:",
// "focus:"), taken back when the object goes. It is made by a process of its
// own, as a reader's is: programs on the bus then know that someone else
// listens.
class EventRegistration {
 public:
  explicit EventRegistration(std::vector<std::string> events);
  EventRegistration(const EventRegistration&) = delete;
  EventRegistration& operator=(const EventRegistration&) = delete;
  ~EventRegistration();
  // Whether the registry took every registration.
  bool ok() const { return ok_; }

 private:
  pid_t reader_ = -1;   // the process that holds the registration
  int to_reader_ = -1;  // closed to let it go
  std::vector<std::string> events_;
  bool ok_ = false;
};

}  // namespace palvoro::platform::testing
