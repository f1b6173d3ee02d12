#pragma once
// The one-time grant that lets the person at the computer read the input
// devices in a Wayland session: a udev rule that tags every input event node
// for the seat's active user (the desktop's login manager then gives that
// user read access, as it does for sound cards and cameras). That access is
// the account's, so every program the person runs may read every keyboard
// and mouse, not Palvoro alone; it can be taken back. The rule is installed
// and removed by a small helper program run as the administrator through
// polkit (`pkexec`), with a fixed content and a fixed path; the devices
// already plugged in are told again so that the change applies at once.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/error.h"

namespace palvoro::platform::input {

inline constexpr const char* kAccessRulePath = "/etc/udev/rules.d/70-palvoro-input.rules";
// The helper program's file name, installed with the program.
inline constexpr const char* kGrantHelperName = "palvoro-input-access";

// What the helper is asked to do: the one word of its command line.
enum class GrantVerb : std::uint8_t { Grant, Remove };
std::string_view verb_word(GrantVerb verb);

// The rule file's whole content.
std::string_view access_rule();

// Whether the rule is in place (the grant was given and not taken back).
bool access_rule_present(const std::filesystem::path& rule_path = kAccessRulePath);

// The helper's own work, as the administrator: writes the rule to `rule_path`
// (atomically, mode 0644), then asks udev to read its rules again, to tell
// the input devices again and to finish doing so. Fails with what went wrong.
Status install_access_rule(const std::filesystem::path& rule_path = kAccessRulePath);

// Takes the grant back, as the administrator: deletes the rule (a missing one
// is no failure), takes the access that the login manager gave on its account
// off the input event nodes under `device_dir`, and has udev tell the devices
// again, so that only the access other rules give (a game controller's) comes
// back. Fails with what went wrong.
Status remove_access_rule(const std::filesystem::path& rule_path = kAccessRulePath,
                          const std::filesystem::path& device_dir = "/dev/input");

// The polkit action of each verb (the helper's policy file names both).
std::string_view polkit_action(GrantVerb verb);

// What came of it. Every end of pkexec's own is told apart, as the update's
// installation tells them.
enum class GrantOutcome : std::uint8_t {
  Granted,
  Cancelled,         // the password dialog was closed
  NotAllowed,        // this account may not act as the administrator
  NoAgent,           // the desktop runs no password dialog
  PasswordRejected,  // the password wasn't accepted, or its prompt was closed
  PolkitNotRunning,  // nobody can be asked for the password
  NoPkexec,          // this computer has no pkexec
  Failed,            // the helper failed
};
struct GrantResult {
  GrantOutcome outcome = GrantOutcome::Failed;
  std::string detail;  // the helper's own last line, for a failure
  // NoAgent: the lines that run the helper from a terminal instead, in the
  // form this computer can run (both where that can't be told).
  std::vector<std::string> terminal_commands;
};

// The command line of the grant or its removal: pkexec, the helper's
// absolute path and the verb, nothing else.
std::vector<std::string> grant_command(const std::filesystem::path& helper, GrantVerb verb = GrantVerb::Grant);

// Runs the helper through pkexec and waits for it (the desktop's password
// dialog included): `pkexec` found on PATH, started with `grant_command`'s
// argument vector and no shell. `Granted` is also the outcome of a removal
// that was done. Once `stop` is set while the dialog is still up, pkexec is
// ended, which closes the dialog, and the outcome is `Cancelled`; a helper
// already running as the administrator cannot be signalled and is let end.
GrantResult run_grant(const std::filesystem::path& helper, GrantVerb verb = GrantVerb::Grant,
                      const CancelFlag* stop = nullptr);

}  // namespace palvoro::platform::input
