#pragma once
// The one-time grant that lets the person at the computer read the input
// devices in a Wayland session: a udev rule that tags every input event node
// for the seat's active user (the desktop's login manager then gives that
// user read access, as it does for sound cards and cameras). The rule is
// installed by a small helper program run as the administrator through
// polkit (`pkexec`), with a fixed content and a fixed path; the devices
// already plugged in are told again so that the access applies at once.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"

namespace palvoro::platform::input {

inline constexpr const char* kAccessRulePath = "/etc/udev/rules.d/70-palvoro-input.rules";
// The helper program's file name, beside the program.
inline constexpr const char* kGrantHelperName = "palvoro-input-access";

// The rule file's whole content.
std::string_view access_rule();

// The helper's own work, as the administrator: writes the rule to `rule_path`
// (atomically, mode 0644), then asks udev to read its rules again, to tell
// the input devices again and to finish doing so. Fails with what went wrong.
Status install_access_rule(const std::filesystem::path& rule_path = kAccessRulePath);

enum class GrantOutcome : std::uint8_t { Granted, Cancelled, Refused, NoPolkit, Failed };
struct GrantResult {
  GrantOutcome outcome = GrantOutcome::Failed;
  std::string detail;  // the helper's own last line, for a failure
};

// The command line of the grant: pkexec and the helper's absolute path,
// nothing else.
std::vector<std::string> grant_command(const std::filesystem::path& helper);

// Runs the grant and waits for it (the desktop's password dialog included):
// `pkexec` found on PATH, started with `grant_command`'s argument vector and
// no shell.
GrantResult run_grant(const std::filesystem::path& helper);

}  // namespace palvoro::platform::input
