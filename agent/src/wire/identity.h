#pragma once
// Who calls: installation credentials (64 hexadecimal digits that stay the
// same for one installation of an agent), their SHA-256 fingerprints, the
// installation labels that hold a fingerprint instead of the secret, and the
// display names of agent clients.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/src/error.h"

namespace palvoro {

// The text between a label's display name and its fingerprint.
inline constexpr std::string_view kInstallationMarker = " [installation:";

// Exactly 64 characters, each 0-9, a-f or A-F.
bool is_valid_credential(std::string_view credential);

// SHA-256 of the credential's characters as 64 lower-case hexadecimal
// digits; none when the credential is not valid.
std::optional<std::string> credential_fingerprint(std::string_view credential);

// The display name of an agent client's name ("claude-code" gives "Claude
// Code"); an unknown name is shown trimmed, without control characters and
// cut to 80 characters, and a blank one as "An agent".
std::string agent_display_name(std::string_view name);
// The same, knowing three more client names that stored labels may hold.
std::string agent_label_display_name(std::string_view name);

// A label split at the first marker: the name part and what follows the
// marker; none without a marker.
std::optional<std::pair<std::string_view, std::string_view>> split_installation_label(std::string_view label);
// The fingerprint inside a label; none without a marker, with nothing after
// it, or without the closing "]".
std::optional<std::string> installation_id_of_label(std::string_view label);
// The name part of a label, or the whole label without a marker.
std::string agent_label_base_name(std::string_view label);
// "Name (12345678)" for lists; a label without the marker stays as it is.
std::string agent_label_short(std::string_view label);

namespace wire {

// A new credential from the system's random generator.
Result<std::string> new_terminal_key();

// This process's credential, made once: `PALVORO_AGENT_TOKEN` when it holds
// a valid credential, else a random one.
std::string process_credential();

// `USERPROFILE` when set (none when empty), else `HOME` (none when unset or
// empty).
std::optional<std::filesystem::path> home_dir();

// The per-user data folder for a home folder: `APPDATA`/Palvoro when that is
// set and `home` is the current user's home; the XDG data folder when no
// Windows variable lays out the folders; else home/AppData/Roaming/Palvoro.
std::filesystem::path user_data_folder(const std::filesystem::path& home);

// The command line's credential, kept in "agent-terminal.key" in the user
// data folder: read, or made on first use. The file is private to the user
// and locked while it is read or written, so two processes starting at once
// agree on one key. A file that holds anything but one credential fails with
// "invalid terminal agent credential" and is left as it is.
Result<std::string> terminal_identity(const std::filesystem::path& home);

}  // namespace wire
}  // namespace palvoro
