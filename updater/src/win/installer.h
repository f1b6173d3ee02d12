#pragma once
// Starting a downloaded installer: silently, detached, and not waited for.

#include <filesystem>
#include <string>
#include <vector>

#include "base/src/error.h"

namespace palvoro::updater {

struct InstallerCommand {
  std::filesystem::path program;
  std::vector<std::string> args;
};

// "/S", "/UPDATE", "/RELAUNCH" (when asked) and "/D=" with the install
// folder (a leading "\\?\" removed) as one last argument.
InstallerCommand installer_command(const std::filesystem::path& installer, const std::filesystem::path& install_dir,
                                   bool relaunch);

// Starts the installer as a process of its own with its standard streams on
// the null device (an argument vector, never a shell).
Status run_installer(const std::filesystem::path& installer, const std::filesystem::path& install_dir, bool relaunch);

class InstallerLauncher {
 public:
  virtual ~InstallerLauncher() = default;
  virtual Status run(const std::filesystem::path& installer, const std::filesystem::path& install_dir, bool relaunch) {
    return run_installer(installer, install_dir, relaunch);
  }
};

}  // namespace palvoro::updater
