#pragma once
// The administrator's side of installing an update: the small program
// `palvoro-install-update`, started through pkexec, installs exactly the
// bytes whose signature it checked itself. It opens the person's package
// once, without following a link, copies it from that one descriptor into a
// folder only the administrator can write, checks the copy's size and its
// Ed25519 signature against the update key of the installed program (a file
// the administrator owns, never the person's settings), and hands that copy
// to apt-get. Nothing the person's side says is trusted beyond which file to
// read: the size and signature it passes are checked against the copy.

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/src/error.h"

namespace palvoro::updater::install_helper {

// Where the helper is installed, and the polkit action that authorises it
// (its message names the update; the action's exec.path is this file).
inline constexpr const char* kHelperName = "palvoro-install-update";
inline constexpr const char* kHelperPath = "/usr/libexec/palvoro/palvoro-install-update";
inline constexpr const char* kPolkitAction = "app.palvoro.Palvoro.install-update";

// The helper's exit status. pkexec keeps 126 (the password dialog was
// closed) and 127 (not authorised) for itself, so none of these is either.
enum Exit : int {
  kInstalled = 0,
  kUsage = 2,         // the arguments aren't what the program passes
  kNotAdministrator = 3,
  kUnreadable = 4,    // the package couldn't be opened or read as a regular file
  kNotChecked = 5,    // the copy isn't the signed package: nothing was installed
  kNoKey = 6,         // the installed program's update key is missing or not the administrator's
  kNoRoom = 7,        // the administrator's copy couldn't be made
  kAptFailed = 8,     // apt-get ran and failed (its own lines came before)
  kNotPalvoro = 9,    // signed, but the package of another program: nothing was installed
  kNotNewer = 10,     // signed, but not newer than the installed Palvoro: nothing was installed
};

// The package's name in its control file; the helper installs no other.
inline constexpr const char* kPackageName = "palvoro";

// What the person's side passes: the package to read, and the size and
// signature the feed gave for it.
struct Request {
  std::filesystem::path package;
  std::uint64_t size = 0;
  std::string signature;
};

// The argument vector after the program's name: the package's absolute
// path, its size in decimal and its signature in base64.
std::vector<std::string> request_args(const Request& r);
Result<Request> parse_args(const std::vector<std::string>& args);

// The files and programs the helper uses: the system's. The tests' own
// build of the helper (never installed) takes a folder of stand-ins from
// PALVORO_INSTALL_HELPER_ROOT instead; the installed helper reads no
// setting from its environment.
struct Places {
  std::filesystem::path settings_file;  // the update settings with the key
  std::filesystem::path cache_dir;      // made 0700, owned by `owner`
  std::filesystem::path apt_get;
  std::filesystem::path dpkg_deb;    // reads the copy's control file
  std::filesystem::path dpkg_query;  // the installed version
  std::filesystem::path dpkg;        // compares versions
  uid_t owner = 0;  // who must own the settings file and the cache folder
};
Places system_places();
// The stand-ins under `root` (share/palvoro/update-settings.json,
// var/cache/palvoro and usr/bin/{apt-get,dpkg-deb,dpkg-query,dpkg}), owned
// by `owner`.
Places test_places(const std::filesystem::path& root, uid_t owner);

// Runs one installation: `read_as` is the person's account (pkexec's
// PKEXEC_UID, or sudo's SUDO_UID when the command was typed in a terminal)
// whose rights open the package (their own groups, not the helper's), none
// to open it with the helper's own. Lines for the person go to `out`; the result is the exit
// status.
int run(const Request& request, const Places& places, std::optional<uid_t> read_as, std::FILE* out);

// The line that tells the person's side the administrator's part has begun
// (the password was given).
inline constexpr const char* kStartedLine = "palvoro-install-update: checking the package";

}  // namespace palvoro::updater::install_helper
