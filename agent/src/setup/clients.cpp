// Where each client keeps its configuration, and reading the server's entry.

#include "agent/src/setup/setup.h"
#include "agent/src/setup/toml.h"
#include "agent/src/wire/paths.h"
#include "base/src/dirs.h"
#include "base/src/fsutil.h"
#include "base/src/unicode.h"

namespace palvoro::setup {
namespace fs = std::filesystem;
using wire::env;
using wire::same_path_components;

namespace {

struct ClientNames {
  Client client;
  std::string_view canonical;
  std::string_view display;
};

constexpr ClientNames kNames[] = {
    {Client::ClaudeCode, "claude", "Claude Code"}, {Client::Codex, "codex", "Codex"},
    {Client::ClaudeDesktop, "claude-desktop", "Claude Desktop"}, {Client::Cursor, "cursor", "Cursor"},
    {Client::VsCode, "vscode", "VS Code"},         {Client::Windsurf, "windsurf", "Windsurf"},
    {Client::GeminiCli, "gemini", "Gemini CLI"},
};

struct Accepted {
  std::string_view name;
  Client client;
};

constexpr Accepted kAccepted[] = {
    {"claude", Client::ClaudeCode},   {"claude-code", Client::ClaudeCode},
    {"codex", Client::Codex},         {"openai-codex", Client::Codex},
    {"desktop", Client::ClaudeDesktop}, {"claude-desktop", Client::ClaudeDesktop},
    {"cursor", Client::Cursor},       {"code", Client::VsCode},
    {"vscode", Client::VsCode},       {"vs-code", Client::VsCode},
    {"visual-studio-code", Client::VsCode}, {"windsurf", Client::Windsurf},
    {"gemini", Client::GeminiCli},    {"gemini-cli", Client::GeminiCli},
};

// The current user's home: `USERPROFILE`, or `HOME` when that is not set.
std::optional<std::string> current_home() {
  if (auto p = env("USERPROFILE")) return p;
  return env("HOME");
}

// The folders that environment variables name are the current user's; they
// are used only for that user's own home.
bool env_folders_usable(const fs::path& home) {
  auto cur = current_home();
  return cur && !cur->empty() && same_path_components(*cur, home);
}

std::optional<fs::path> env_folder(const char* name, const fs::path& home) {
  if (!env_folders_usable(home)) return std::nullopt;
  auto v = env(name);
  if (!v || v->empty()) return std::nullopt;
  return fs::path(*v);
}

fs::path codex_folder(const fs::path& home) {
  if (auto codex = env_folder("CODEX_HOME", home)) return *codex;
  return home / ".codex";
}

// The file's text, when it can be read whole and is UTF-8.
// A configuration may be a link into a dotfiles folder, so links are
// followed.
std::optional<std::string> read_text(const fs::path& path) {
  fsutil::ReadOptions options;
  options.max_bytes = kMaxConfigBytes;
  auto text = fsutil::read_file(path, options);
  if (!text || !unicode::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

// The entry as read from the client's file; none when the file or the entry
// cannot be read.
std::optional<EntryFields> read_entry(Client client, const fs::path& home) {
  auto text = read_text(config_path(client, home));
  if (!text) return std::nullopt;
  if (client == Client::Codex) return toml_entry_fields(*text);

  auto doc = json::parse(*text);
  if (!doc || !doc->is_object()) return std::nullopt;
  auto servers = doc->find(std::string(servers_key(client)));
  if (servers == doc->end() || !servers->is_object()) return std::nullopt;
  auto entry = servers->find("palvoro");
  if (entry == servers->end() || !entry->is_object()) return std::nullopt;
  EntryFields f;
  if (auto c = entry->find("command"); c != entry->end() && c->is_string()) f.command = c->get<std::string>();
  if (auto d = entry->find("disabled"); d != entry->end() && d->is_boolean() && d->get<bool>()) f.switched_off = true;
  if (auto e = entry->find("env"); e != entry->end() && e->is_object()) {
    if (auto t = e->find("PALVORO_AGENT_TOKEN"); t != e->end() && t->is_string()) f.token = t->get<std::string>();
  }
  return f;
}

}  // namespace

std::string_view canonical_name(Client client) { return kNames[static_cast<std::size_t>(client)].canonical; }
std::string_view display_name(Client client) { return kNames[static_cast<std::size_t>(client)].display; }

std::optional<Client> parse_client(std::string_view name) {
  std::string n(unicode::trim(name));
  for (char& c : n) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == ' ' || c == '_') c = '-';
  }
  for (const auto& a : kAccepted) {
    if (n == a.name) return a.client;
  }
  return std::nullopt;
}

std::string_view servers_key(Client client) {
  switch (client) {
    case Client::VsCode:
      return "servers";
    case Client::Codex:
      return "mcp_servers";
    default:
      return "mcpServers";
  }
}

fs::path roaming_dir(const fs::path& home) {
  if (auto appdata = env_folder("APPDATA", home)) return *appdata;
  if (!windows_layout("APPDATA")) {
    // Where these clients keep their settings on XDG systems.
    if (auto xdg = env_folder("XDG_CONFIG_HOME", home); xdg && xdg->is_absolute()) return *xdg;
    return home / ".config";
  }
  return home / "AppData" / "Roaming";
}

fs::path local_dir(const fs::path& home) {
  if (auto local = env_folder("LOCALAPPDATA", home)) return *local;
  return home / "AppData" / "Local";
}

fs::path config_path(Client client, const fs::path& home) {
  switch (client) {
    case Client::ClaudeCode:
      return home / ".claude.json";
    case Client::Codex:
      if (auto codex = env_folder("CODEX_HOME", home)) return *codex / "config.toml";
      return home / ".codex/config.toml";
    case Client::ClaudeDesktop:
      return roaming_dir(home) / "Claude" / "claude_desktop_config.json";
    case Client::Cursor:
      return home / ".cursor" / "mcp.json";
    case Client::VsCode:
      return roaming_dir(home) / "Code" / "User" / "mcp.json";
    case Client::Windsurf:
      return home / ".codeium" / "windsurf" / "mcp_config.json";
    case Client::GeminiCli:
      return home / ".gemini" / "settings.json";
  }
  return {};
}

std::optional<fs::path> find_app(Client client, const fs::path& home) {
  const fs::path local = local_dir(home);
  std::vector<fs::path> candidates;
  switch (client) {
    case Client::ClaudeDesktop:
      candidates = {local / "AnthropicClaude" / "claude.exe"};
      break;
    case Client::Cursor:
      candidates = {local / "Programs" / "cursor" / "Cursor.exe"};
      break;
    case Client::VsCode: {
      const fs::path program_files = env("ProgramFiles").value_or("C:\\Program Files");
      candidates = {local / "Programs" / "Microsoft VS Code" / "Code.exe",
                    program_files / "Microsoft VS Code" / "Code.exe"};
      break;
    }
    case Client::Windsurf:
      candidates = {local / "Programs" / "Windsurf" / "Windsurf.exe"};
      break;
    default:
      break;
  }
  for (const auto& c : candidates) {
    std::error_code ec;
    if (fs::exists(c, ec)) return c;
  }
  return std::nullopt;
}

bool is_present(Client client, const fs::path& home) {
  if (find_app(client, home)) return true;
  std::vector<fs::path> markers;
  switch (client) {
    case Client::ClaudeCode:
      markers = {home / ".claude.json", home / ".claude"};
      break;
    case Client::Codex:
      markers = {codex_folder(home)};
      break;
    case Client::ClaudeDesktop:
      markers = {roaming_dir(home) / "Claude"};
      break;
    case Client::Cursor:
      markers = {home / ".cursor"};
      break;
    case Client::VsCode:
      markers = {roaming_dir(home) / "Code"};
      break;
    case Client::Windsurf:
      markers = {home / ".codeium" / "windsurf"};
      break;
    case Client::GeminiCli: {
      // Gemini CLI writes its settings and history there on its first run;
      // an empty folder (another tool's, or one left behind) says nothing.
      std::error_code ec;
      const fs::path folder = home / ".gemini";
      return fs::is_directory(folder, ec) && !fs::is_empty(folder, ec) && !ec;
    }
  }
  for (const auto& m : markers) {
    std::error_code ec;
    if (fs::exists(m, ec)) return true;
  }
  return false;
}

bool has_claude_command(const fs::path& home) {
  std::vector<fs::path> folders;
  if (auto path = env("PATH")) {
#ifdef _WIN32
    constexpr char kSep = ';';
#else
    constexpr char kSep = ':';
#endif
    std::string_view rest(*path);
    for (;;) {
      const std::size_t at = rest.find(kSep);
      const std::string_view part = rest.substr(0, at);
      if (!part.empty()) folders.emplace_back(std::string(part));
      if (at == std::string_view::npos) break;
      rest.remove_prefix(at + 1);
    }
  }
  folders.push_back(home / ".local" / "bin");
  if (auto appdata = env("APPDATA")) folders.push_back(fs::path(*appdata) / "npm");
  // The npm launchers on Windows; the plain command elsewhere.
  static constexpr std::string_view kNames[] = {"claude.exe", "claude.cmd", "claude"};
  for (const auto& folder : folders) {
    for (const auto name : kNames) {
      std::error_code ec;
      if (fs::is_regular_file(folder / name, ec)) return true;
    }
  }
  return false;
}

bool is_valid_token(std::string_view token) {
  if (token.size() != 64) return false;
  for (const char c : token) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

bool entry_enabled(Client client, const fs::path& home) {
  auto f = read_entry(client, home);
  return f && f->command && !f->command->empty() && !f->switched_off;
}

bool entry_is_current(Client client, const fs::path& home, const fs::path& command) {
  if (!entry_enabled(client, home)) return false;
  auto f = read_entry(client, home);
  return f && f->command && same_path_components(fs::path(*f->command), command) && f->token &&
         is_valid_token(*f->token);
}

SetupStatus status(Client client, const fs::path& home, const fs::path& command) {
  if (entry_is_current(client, home, command)) return SetupStatus::Current;
  if (entry_enabled(client, home)) return SetupStatus::Outdated;
  return SetupStatus::Absent;
}

std::optional<std::string> configured_token(Client client, const fs::path& home) {
  auto f = read_entry(client, home);
  if (!f || !f->token || !is_valid_token(*f->token)) return std::nullopt;
  return f->token;
}

std::string_view next_step_sentence(Client client) {
  switch (client) {
    case Client::ClaudeCode: return "Start a new Claude Code session to use Palvoro.";
    case Client::Codex: return "Start a new Codex session to use Palvoro.";
    case Client::ClaudeDesktop:
      return "Quit Claude Desktop (its icon by the clock \u203a Quit) and open it again to use Palvoro.";
    case Client::Cursor: return "Quit Cursor and open it again to use Palvoro.";
    case Client::VsCode: return "Open Copilot Chat in Agent mode: Palvoro is among its tools.";
    case Client::Windsurf: return "Quit Windsurf and open it again to use Palvoro.";
    case Client::GeminiCli: return "Start a new Gemini CLI session to use Palvoro.";
  }
  return {};
}

}  // namespace palvoro::setup
