#pragma once
// The process-wide registry of live device monitors: the launcher's
// microphone level meter and the camera previews register while they may
// hold a capture device, so that a recording start can wait for them to let
// go before the recorder opens the same devices.

#include <chrono>
#include <cstdint>
#include <vector>

namespace palvoro::device_monitors {

// A new id, added to the live list. (`register` itself is a reserved word.)
std::uint64_t register_monitor();

// Removes every entry of `id` and wakes every waiter.
void unregister(std::uint64_t id);

// A copy of the live list.
std::vector<std::uint64_t> snapshot();

// True when none of `ids` is live before `timeout` has passed, false when
// the time ran out first.
bool wait_released(const std::vector<std::uint64_t>& ids, std::chrono::milliseconds timeout);

// How long a recording start waits for the monitors it saw.
inline constexpr std::chrono::milliseconds kStartWait{3000};

// Registers on construction and unregisters when it goes.
class Registration {
 public:
  Registration() : id_(register_monitor()) {}
  ~Registration() { unregister(id_); }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  std::uint64_t id() const { return id_; }

 private:
  std::uint64_t id_;
};

}  // namespace palvoro::device_monitors
