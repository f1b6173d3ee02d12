#include "agent/src/wire/identity.h"

#include <array>
#include <system_error>

#include <openssl/evp.h>

#include "agent/src/wire/messages.h"
#include "agent/src/wire/paths.h"
#include "base/src/dirs.h"
#include "base/src/fsutil.h"
#include "base/src/unicode.h"
#include "platform/src/file_lock.h"

namespace palvoro {
namespace fs = std::filesystem;
namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

struct NameRow {
  std::string_view name;
  std::string_view display;
};

constexpr NameRow kDisplayNames[] = {
    {"claude-code", "Claude Code"},
    {"claude code", "Claude Code"},
    {"claude-ai", "Claude"},
    {"claude", "Claude"},
    {"codex", "Codex"},
    {"codex-mcp-client", "Codex"},
    {"cursor", "Cursor"},
    {"windsurf", "Windsurf"},
    {"vscode", "VS Code"},
    {"visual studio code", "VS Code"},
    {"zed", "Zed"},
    {"gemini", "Gemini CLI"},
    {"terminal", "Terminal"},
};

constexpr NameRow kLabelNames[] = {
    {"cursor-vscode", "Cursor"},
    {"gemini-cli-mcp-client", "Gemini CLI"},
    {"local-agent-mode-palvoro", "Claude"},
};

}  // namespace

bool is_valid_credential(std::string_view credential) {
  if (credential.size() != 64) return false;
  for (const char c : credential) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::optional<std::string> credential_fingerprint(std::string_view credential) {
  if (!is_valid_credential(credential)) return std::nullopt;
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int len = 0;
  if (EVP_Digest(credential.data(), credential.size(), digest.data(), &len, EVP_sha256(), nullptr) != 1 || len != 32) {
    return std::nullopt;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

std::string agent_display_name(std::string_view name) {
  const std::string_view trimmed = unicode::trim(name);
  const std::string lower = ascii_lower(trimmed);
  for (const auto& row : kDisplayNames) {
    if (lower == row.name) return std::string(row.display);
  }
  if (trimmed.empty()) return "An agent";
  std::string out;
  std::size_t kept = 0;
  for (std::size_t pos = 0; pos < trimmed.size() && kept < 80;) {
    const char32_t c = unicode::next_code_point(trimmed, pos);
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) continue;
    unicode::append_utf8(out, c);
    ++kept;
  }
  return out;
}

std::string agent_label_display_name(std::string_view name) {
  const std::string lower = ascii_lower(unicode::trim(name));
  for (const auto& row : kLabelNames) {
    if (lower == row.name) return std::string(row.display);
  }
  return agent_display_name(name);
}

std::optional<std::pair<std::string_view, std::string_view>> split_installation_label(std::string_view label) {
  const std::size_t at = label.find(kInstallationMarker);
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair{label.substr(0, at), label.substr(at + kInstallationMarker.size())};
}

std::optional<std::string> installation_id_of_label(std::string_view label) {
  auto parts = split_installation_label(label);
  if (!parts || parts->second.empty() || parts->second.back() != ']') return std::nullopt;
  return std::string(parts->second.substr(0, parts->second.size() - 1));
}

std::string agent_label_base_name(std::string_view label) {
  auto parts = split_installation_label(label);
  return std::string(parts ? parts->first : label);
}

std::string agent_label_short(std::string_view label) {
  auto parts = split_installation_label(label);
  if (!parts) return std::string(label);
  return agent_label_display_name(parts->first) + " (" + std::string(unicode::first_chars(parts->second, 8)) + ")";
}

std::string AgentInfo::display_name() const { return agent_display_name(name); }

std::optional<std::string> AgentInfo::installation_label() const {
  auto fp = credential_fingerprint(credential);
  if (!fp) return std::nullopt;
  return agent_display_name(name) + std::string(kInstallationMarker) + *fp + "]";
}

namespace wire {

Result<std::string> new_terminal_key() { return random_hex_token(); }

std::string process_credential() {
  static const std::string credential = [] {
    if (auto token = env("PALVORO_AGENT_TOKEN"); token && unicode::is_valid_utf8(*token) && is_valid_credential(*token)) {
      return *token;
    }
    // Without the system's random generator the process has no credential
    // and its agents stay anonymous.
    return random_hex_token().value_or(std::string());
  }();
  return credential;
}

std::optional<fs::path> home_dir() {
  if (auto profile = env("USERPROFILE")) {
    if (profile->empty()) return std::nullopt;
    return fs::path(*profile);
  }
  auto home = env("HOME");
  if (!home || home->empty()) return std::nullopt;
  return fs::path(*home);
}

fs::path user_data_folder(const fs::path& home) {
  const auto current = home_dir();
  const bool own_home = current && same_path_components(*current, home);
  if (own_home) {
    if (auto appdata = env("APPDATA")) return fs::path(*appdata) / kProductFolder;
    if (!windows_layout("APPDATA")) return app_data_dir();
  }
  if (!windows_layout("APPDATA")) return home / ".local" / "share" / kProductFolder;
  return home / "AppData" / "Roaming" / kProductFolder;
}

Result<std::string> terminal_identity(const fs::path& home) {
  const fs::path folder = user_data_folder(home);
  if (auto made = create_private_dirs(folder); !made) {
    return fail(std::move(made.error()).context("creating " + folder.string()));
  }
  const fs::path path = folder / "agent-terminal.key";

  // Two agent servers that start at once: the second waits here until the
  // first has written its key, then reads it. The lock is taken on the key
  // file itself (created empty when missing); a key written meanwhile
  // replaces that file, and the path then names the new one.
  PV_TRY_ASSIGN(platform::FileLock lock, platform::FileLock::lock(path));

  // Anything longer than a credential is not one; read no more than that.
  fsutil::ReadOptions read_options;
  read_options.max_bytes = 64;
  read_options.follow_links = false;
  auto text = fsutil::read_file(path, read_options);
  if (!text) {
    std::error_code ec;
    if (text.error().kind() == ErrorKind::InvalidData && fs::is_regular_file(fs::symlink_status(path, ec))) {
      return fail("invalid terminal agent credential", ErrorKind::InvalidData);
    }
    return fail(std::move(text.error()));
  }
  const std::string stored = std::move(*text);
  if (!stored.empty()) {
    if (!is_valid_credential(stored)) return fail("invalid terminal agent credential", ErrorKind::InvalidData);
    return stored;
  }

  PV_TRY_ASSIGN(std::string key, new_terminal_key());
  // The key is a secret: the user's alone, whatever the umask.
  fsutil::AtomicOptions write_options;
  write_options.mode = 0600;
  write_options.exact_mode = true;
  PV_TRY(fsutil::write_atomic(path, key, write_options));
  return key;
}

}  // namespace wire
}  // namespace palvoro
