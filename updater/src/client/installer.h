#pragma once
// Installing a downloaded update: the install helper
// (`palvoro-install-update`, beside the program's other internal programs)
// installs the package as the administrator, asked for through the
// desktop's own authorisation (`pkexec`, which shows the password dialog
// with the helper's own polkit message); the new program is started once
// it is in place.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "platform/src/authority/pkexec.h"
#include "updater/src/install/install_helper.h"

namespace palvoro::updater {

struct InstallerCommand {
  std::filesystem::path program;
  std::vector<std::string> args;
};

// `pkexec` with the helper's absolute path and the request's arguments (the
// package's absolute path, its size and its signature).
InstallerCommand installer_command(const std::filesystem::path& pkexec, const std::filesystem::path& helper,
                                   const install_helper::Request& request);

// The install helper of a copy installed in `install_dir` (the folder of its
// program file): `../libexec/palvoro/palvoro-install-update` from there, the
// path its polkit action names when the program is in /usr/bin.
std::filesystem::path install_helper_for(const std::filesystem::path& install_dir);

// The program started after a successful installation: the program file in
// the install folder with "--after" and this process's id, so that the new
// copy waits for this one to end.
InstallerCommand relaunch_command(const std::filesystem::path& install_dir, long pid);

// What became of an installation. pkexec ends with 127 for several causes;
// its own words on its error output, and polkit asked afterwards, tell them
// apart.
enum class InstallOutcome : std::uint8_t {
  Installed,
  Dismissed,         // the password dialog was closed (pkexec's 126)
  NotAllowed,        // this account may not act as the administrator (pkexec's 127)
  NoPkexec,          // this computer has no pkexec
  NotChecked,        // the administrator's copy wasn't the signed package: nothing installed
  Failed,            // the helper or apt-get failed
  NoAgent,           // the desktop runs no password dialog (no polkit authentication agent)
  PasswordRejected,  // a password would do, but the one given wasn't accepted (or its prompt was closed)
  NoPolkit,          // polkit isn't running, so nobody can be asked
  Refused,           // signed, but another program's package or not newer: nothing installed
  NoHelper,          // this copy's install helper is missing (a damaged installation)
};
struct InstallResult {
  InstallOutcome outcome = InstallOutcome::Failed;
  std::string detail;  // the helper's or apt-get's last line, or the system's error
  // NoAgent: the commands that install the same checked package from a
  // terminal, ready to paste: the one this computer can run, or a sudo one
  // and an su one where that can't be told.
  std::vector<std::string> terminal_commands;
};

// What pkexec's end says: its exit status, whether the helper had begun
// (its first line was seen) and pkexec's own error output. `could_ask`
// answers whether polkit would let this account in with a password (asked
// only for a refusal pkexec does not explain).
InstallOutcome pkexec_outcome(int code, bool helper_started, const std::string& output,
                              const std::function<std::optional<bool>()>& could_ask);

// The lines a person pastes into a terminal to install the package where no
// password dialog runs: sudo or su (or both, as `how` says) with the helper
// and the request's arguments, each quoted for the shell.
std::vector<std::string> terminal_install_commands(const std::filesystem::path& helper,
                                                   const install_helper::Request& request,
                                                   platform::authority::TerminalAdmin how);

// Runs the installation and waits for it (the password dialog included),
// with an argument vector and no shell; its standard input is the null
// device. `started` (may be empty) hears when the helper has begun, that is
// once the password was given. With `relaunch`, a successful installation
// starts the new program (a failed start of it is one line on standard
// error).
InstallResult run_installer(const std::filesystem::path& pkexec, const std::filesystem::path& helper,
                            const install_helper::Request& request, const std::filesystem::path& install_dir,
                            bool relaunch, const std::function<void()>& started = {});

class InstallerLauncher {
 public:
  // `pkexec` is looked up on PATH unless it is a path; the helper is the
  // install folder's (`install_helper_for`) unless one is given.
  explicit InstallerLauncher(std::filesystem::path pkexec = "pkexec", std::filesystem::path helper = {})
      : pkexec_(std::move(pkexec)), helper_(std::move(helper)) {}
  virtual ~InstallerLauncher() = default;
  // Blocks until the installation has ended; the updater calls it on a
  // thread of its own.
  virtual InstallResult run(const install_helper::Request& request, const std::filesystem::path& install_dir,
                            bool relaunch, const std::function<void()>& started) {
    return run_installer(pkexec_, helper_.empty() ? install_helper_for(install_dir) : helper_, request, install_dir,
                         relaunch, started);
  }

 private:
  std::filesystem::path pkexec_;
  std::filesystem::path helper_;
};

}  // namespace palvoro::updater
