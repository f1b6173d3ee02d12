#pragma once
// Installing a downloaded update: the system's package manager installs the
// package as the administrator, asked for through the desktop's own
// authorisation (`pkexec`, which shows the password dialog), and the new
// program is started once it is in place.

#include <filesystem>
#include <string>
#include <vector>

#include "base/src/error.h"

namespace palvoro::updater {

struct InstallerCommand {
  std::filesystem::path program;
  std::vector<std::string> args;
};

// `pkexec` with "/usr/bin/apt-get", "install", "-y" and the package's
// absolute path (so apt reads it as a file, never as a package name or an
// option).
InstallerCommand installer_command(const std::filesystem::path& pkexec, const std::filesystem::path& package);

// The program started after a successful installation: the program file in
// the install folder with "--after" and this process's id, so that the new
// copy waits for this one to end.
InstallerCommand relaunch_command(const std::filesystem::path& install_dir, long pid);

// A refusal: the person closed the password dialog (pkexec's 126) or the
// system would not let this account install (127). The package stays good.
bool is_refusal(const Error& e);

// Runs the installation and waits for it (the password dialog included),
// with an argument vector and no shell; its standard input is the null
// device. Fails with a refusal (`is_refusal`), with the package manager's
// last line of output, or with the system's error when `pkexec` could not
// be started. With `relaunch`, a successful installation starts the new
// program (a failed start of it is one line on standard error).
Status run_installer(const std::filesystem::path& pkexec, const std::filesystem::path& package,
                     const std::filesystem::path& install_dir, bool relaunch);

class InstallerLauncher {
 public:
  // `pkexec` is looked up on PATH unless it is a path.
  explicit InstallerLauncher(std::filesystem::path pkexec = "pkexec") : pkexec_(std::move(pkexec)) {}
  virtual ~InstallerLauncher() = default;
  // Blocks until the installation has ended; the updater calls it on a
  // thread of its own.
  virtual Status run(const std::filesystem::path& package, const std::filesystem::path& install_dir, bool relaunch) {
    return run_installer(pkexec_, package, install_dir, relaunch);
  }

 private:
  std::filesystem::path pkexec_;
};

}  // namespace palvoro::updater
