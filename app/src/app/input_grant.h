#pragma once
// The one-time grant of the input devices, as the first-run guide offers it
// in a Wayland session where this account may not read them: the helper
// runs through pkexec on a thread of its own (the desktop's password dialog
// may stay up for long), and what came of it is said in plain words.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/src/thread.h"
#include "platform/src/input/input_grant.h"
#include "platform/src/input/input_monitor.h"

namespace palvoro::app {

class InputGrantRun {
 public:
  // Starts `platform::input::run_grant(helper)`; `wake` runs once it ended.
  static std::unique_ptr<InputGrantRun> start(std::filesystem::path helper, std::function<void()> wake);
  // Waits for the grant to end (the dialog answered or closed).
  ~InputGrantRun();
  // The outcome once the grant has ended.
  std::optional<platform::input::GrantResult> result();

 private:
  InputGrantRun() = default;
  std::mutex m_;
  std::optional<platform::input::GrantResult> result_;
  Thread thread_;
};

// The helper beside `program`.
std::filesystem::path grant_helper(const std::filesystem::path& program);

// What the guide says after a grant, given whether the devices can be read
// now.
std::string grant_words(const platform::input::GrantResult& result, platform::input::DeviceAccess now);

}  // namespace palvoro::app
