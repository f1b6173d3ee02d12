#pragma once
// The one-time grant of the input devices, as the first-run guide offers it
// in a Wayland session where this account may not read them, and its
// removal, offered by the guide and the settings wherever it was given: the
// helper runs through pkexec behind the window (the desktop's password
// dialog may stay up for long), and what came of it is said in plain words.

#include <filesystem>
#include <string>

#include "platform/src/input/input_grant.h"
#include "platform/src/input/input_monitor.h"

namespace palvoro::app {

// The helper installed with `program`.
std::filesystem::path grant_helper(const std::filesystem::path& program);

// What the guide and the settings say after a grant or its removal, given
// whether the devices can be read now.
std::string grant_words(const platform::input::GrantResult& result, platform::input::DeviceAccess now,
                        platform::input::GrantVerb verb = platform::input::GrantVerb::Grant);


}  // namespace palvoro::app
