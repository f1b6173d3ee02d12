#pragma once
// The one-time grant of the input devices, as the first-run guide offers it
// in a Wayland session where this account may not read them, and its
// removal, offered by the guide and the settings wherever it was given: the
// helper runs through pkexec on a thread of its own (the desktop's password
// dialog may stay up for long), and what came of it is said in plain words.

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
  // Starts `platform::input::run_grant(helper, verb)`; `wake` runs once it
  // ended.
  static std::unique_ptr<InputGrantRun> start(std::filesystem::path helper, platform::input::GrantVerb verb,
                                              std::function<void()> wake);
  // Waits for the grant to end (the dialog answered or closed).
  ~InputGrantRun();
  // The outcome once the grant has ended.
  std::optional<platform::input::GrantResult> result();
  platform::input::GrantVerb verb() const { return verb_; }

 private:
  InputGrantRun() = default;
  std::mutex m_;
  std::optional<platform::input::GrantResult> result_;
  platform::input::GrantVerb verb_ = platform::input::GrantVerb::Grant;
  Thread thread_;
};

// The helper installed with `program`.
std::filesystem::path grant_helper(const std::filesystem::path& program);

// What the guide and the settings say after a grant or its removal, given
// whether the devices can be read now.
std::string grant_words(const platform::input::GrantResult& result, platform::input::DeviceAccess now,
                        platform::input::GrantVerb verb = platform::input::GrantVerb::Grant);


}  // namespace palvoro::app
