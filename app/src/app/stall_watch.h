#pragma once
// The stall watch: a thread that pings the UI thread once a second and
// writes to the log when it stops answering (with what it was doing) and
// again when it answers, with the length of the stall. It also keeps the
// log small. The ping only wakes the loop; the answer draws no frame.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

#include "base/src/condition.h"
#include "base/src/cancel.h"
#include "base/src/owned_thread.h"

namespace palvoro::app {

class StallWatch {
 public:
  struct Timing {
    std::chrono::milliseconds round{1000};
    std::chrono::milliseconds first_wait{1500};
    std::chrono::milliseconds later_wait{10000};
    int trim_every = 60;
  };
  // `ping` wakes the UI thread (from the watching thread); `log` writes a
  // line; `trim` trims the log.
  StallWatch(std::function<void()> ping, std::function<void(const std::string&)> log, std::function<void()> trim,
             Timing timing);
  StallWatch(std::function<void()> ping, std::function<void(const std::string&)> log, std::function<void()> trim)
      : StallWatch(std::move(ping), std::move(log), std::move(trim), Timing{}) {}
  ~StallWatch();
  StallWatch(const StallWatch&) = delete;
  StallWatch& operator=(const StallWatch&) = delete;

  // Called by the UI thread each time its loop wakes.
  void answer();

 private:
  void run(const CancelFlag& stop);
  std::function<void()> ping_;
  std::function<void(const std::string&)> log_;
  std::function<void()> trim_;
  Timing timing_;
  std::mutex mutex_;
  Condition cv_{"the stall watch's next look"};
  std::uint64_t asked_ = 0;
  std::uint64_t answered_ = 0;
  OwnedThread thread_;
};

// "The window stopped answering while {label}…" (or without the label).
std::string stall_line(const char* label);
// "…and answered again after {seconds} s." with one decimal.
std::string answered_line(double seconds);

}  // namespace palvoro::app
