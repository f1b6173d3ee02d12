#pragma once
// What the updater knows of this copy of the program and of the backend it
// asks: the build's update configuration, the running version and build,
// the operating system's version and the per-user updates folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/src/error.h"

namespace palvoro::updater {

// Fixed for a build. The values come from the build's update settings file
// (see `load_config`), never from the program text, so the backend's access
// token is not compiled in.
struct UpdateConfig {
  std::string feed_url;                   // base address + "/functions/v1/appcast"
  std::string update_key;                 // base64 of the 32-byte Ed25519 public key
  std::optional<std::string> events_url;  // base address + "/functions/v1/update-events"
  std::optional<std::string> access_token;  // sent as "apikey"; never shown or logged
};

// What the backend is told about this copy.
struct Environment {
  std::string build;    // 1 to 9 digits, "0" when the build has none
  std::string version;  // three dot-separated numbers
  std::string os;       // `os_version`; empty when unknown
  std::string arch = "x86_64";
  std::optional<std::string> device;
};

// The name of this operating system in feed requests and event reports, and
// the suffix of the user agent of feed and download requests.
std::string_view platform_name();
std::string user_agent_with_platform();  // "Palvoro/<version> (<system>)"
std::string user_agent();                // "Palvoro/<version>"

// The program file an updatable copy runs from, and the file name of the
// package kept for an offered build: the package's own version, the display
// version and the build ("palvoro_0.3.3+952_amd64.deb"; a display version
// holds only digits and dots).
std::string_view program_file_name();
std::string package_file_name(std::string_view version, std::uint64_t build);

// How a build is named to the person: the display version and the build,
// "0.3.3 (build 952)", since one version may have many builds; the version
// alone when it is the build number itself or no build is known.
std::string version_label(std::string_view version, std::string_view build);

// Reads an update settings file: a JSON object with "base_url" (required),
// "update_key" (required) and "access_token" (optional). The feed and
// events addresses are made from the base address.
Result<UpdateConfig> load_config(const std::filesystem::path& file);
// The same from the file's text; `source` names it in errors.
Result<UpdateConfig> parse_config(std::string_view text, const std::string& source);
inline constexpr std::uint64_t kMaxSettingsFileSize = 64 * 1024;

// Where the update settings of an installed copy live (its data folder); the
// install helper reads the update key from there, as the administrator.
inline constexpr const char* kInstalledSettingsFile = "/usr/share/palvoro/update-settings.json";

// The configuration of this build: the update settings file named by the
// build ("update-settings.json" beside the program in a build tree, in the
// data folder of an installed copy), read when present. None when the build
// has no update settings.
std::optional<UpdateConfig> built_in_config(const std::filesystem::path& program_dir);

// The version text and the build number text fixed when the program was built.
std::pair<std::string, std::string> app_version();
// The same rule on any build text: trimmed, 1 to 9 ASCII digits, else "0".
std::string build_text(std::string_view raw);

// The operating system's version as "major.minor.build[.revision]", read
// from the kernel release ("6.1.0-18-amd64" gives "6.1.0.18"); empty when it
// cannot be read.
std::string os_version();
std::string os_version_from_release(std::string_view release);

// The package manager's list of the files the "palvoro" package installed.
inline constexpr const char* kPackageFiles = "/var/lib/dpkg/info/palvoro.list";
// The package manager's record of what is installed.
inline constexpr const char* kPackageStatus = "/var/lib/dpkg/status";

// The build of the palvoro package installed now, from its version
// ("<version>+<build>") in the package manager's record; none when it
// isn't installed, or its version names no build.
std::optional<std::uint64_t> installed_package_build(const std::filesystem::path& status_file = kPackageStatus);

// Whether the program file is one that the package installed (listed in
// `package_files`): only such a copy is updated by installing the package.
bool installed_from_package(const std::filesystem::path& program,
                            const std::filesystem::path& package_files = kPackageFiles);

// "<LOCALAPPDATA>/Palvoro/Updates" when that variable is set (empty: none),
// else "Updates" in the per-user data folder.
std::optional<std::filesystem::path> updates_dir();

// An unsigned 64-bit decimal with an optional leading "+".
std::optional<std::uint64_t> parse_u64(std::string_view s);

}  // namespace palvoro::updater
