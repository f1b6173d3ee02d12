/*
 * Builds the installer's argument vector and starts it as a detached process, reporting only
 * whether the start worked.
 */
#include "updater/src/win/installer.h"

#include "platform/src/process.h"

namespace palvoro::updater {

InstallerCommand installer_command(const std::filesystem::path& installer, const std::filesystem::path& install_dir,
                                   bool relaunch) {
  std::string folder = install_dir.string();
  // "\\?\C:\Palvoro" becomes "C:\Palvoro"; other paths stay as they are.
  if (folder.starts_with("\\\\?\\")) folder.erase(0, 4);
  InstallerCommand c;
  c.program = installer;
  c.args = {"/S", "/UPDATE"};
  if (relaunch) c.args.emplace_back("/RELAUNCH");
  // Added after "/RELAUNCH" so that it stays last; a folder with spaces remains one argument.
  c.args.push_back("/D=" + folder);
  return c;
}

Status run_installer(const std::filesystem::path& installer, const std::filesystem::path& install_dir, bool relaunch) {
  const InstallerCommand c = installer_command(installer, install_dir, relaunch);
  return platform::start_detached(c.program, c.args);
}

}  // namespace palvoro::updater
