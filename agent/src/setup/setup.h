#pragma once
// Setting up AI coding agents ("clients") so that they start the agent
// server: where each client keeps its configuration, reading the state of
// the server's entry `palvoro` there, and adding or removing that entry
// without losing the file's other settings or a change another program makes
// at the same time.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/src/error.h"
#include "base/src/function_ref.h"
#include "base/src/json/json.h"

namespace palvoro::setup {

// The clients, numbered 0 to 6 in this order.
enum class Client : std::uint8_t { ClaudeCode, Codex, ClaudeDesktop, Cursor, VsCode, Windsurf, GeminiCli };
inline constexpr std::array<Client, 7> kClients = {Client::ClaudeCode, Client::Codex,    Client::ClaudeDesktop,
                                                    Client::Cursor,     Client::VsCode,   Client::Windsurf,
                                                    Client::GeminiCli};

// The state of a client's entry.
enum class SetupStatus : std::uint8_t {
  Absent,    // no usable entry, or switched off
  Outdated,  // switched on, but another program path or no valid token
  Current,   // switched on, this program, a valid token
};

// "claude", "codex", "claude-desktop", "cursor", "vscode", "windsurf", "gemini".
std::string_view canonical_name(Client client);
// "Claude Code", "Codex", "Claude Desktop", "Cursor", "VS Code", "Windsurf", "Gemini CLI".
std::string_view display_name(Client client);

// The client a person or a stored setting names: trimmed, A-Z lower-cased,
// spaces and "_" read as "-", then compared with the accepted names.
std::optional<Client> parse_client(std::string_view name);

// The member of a JSON configuration that holds the servers ("servers" for
// VS Code, else "mcpServers"); Codex's TOML uses "mcp_servers".
std::string_view servers_key(Client client);

// The client's configuration file for a home folder.
std::filesystem::path config_path(Client client, const std::filesystem::path& home);
// The folder where clients keep their per-user settings (the roaming
// application-data folder; the XDG configuration folder where no Windows
// variable lays out the folders).
std::filesystem::path roaming_dir(const std::filesystem::path& home);
// The folder of per-user installed programs.
std::filesystem::path local_dir(const std::filesystem::path& home);

// The client's installed desktop program, for Claude Desktop, Cursor, VS
// Code and Windsurf; none for the others and when none is found.
std::optional<std::filesystem::path> find_app(Client client, const std::filesystem::path& home);
// Whether the client seems installed for this home.
bool is_present(Client client, const std::filesystem::path& home);
// Whether Claude Code's `claude` command can be found.
bool has_claude_command(const std::filesystem::path& home);

// Exactly 64 characters, each 0-9, a-f or A-F.
bool is_valid_token(std::string_view token);

// Reading an entry never fails: whatever cannot be read or understood counts
// as no entry.
bool entry_enabled(Client client, const std::filesystem::path& home);
bool entry_is_current(Client client, const std::filesystem::path& home, const std::filesystem::path& command);
SetupStatus status(Client client, const std::filesystem::path& home, const std::filesystem::path& command);
// The valid token that the client's entry carries, exactly as stored.
std::optional<std::string> configured_token(Client client, const std::filesystem::path& home);

// What an update did beyond the new text.
struct UpdateReport {
  // The file that was written: the configuration, or the end of the links it
  // is (a configuration kept in a dotfiles folder stays a link).
  std::filesystem::path path;
  // The mode the file had when it let others read it and was narrowed to its
  // owner because our token went in.
  std::optional<unsigned> narrowed_from;
};

// Puts the entry into the client's configuration (creating the file and its
// folder when needed), keeping a valid token it already carries. The file
// ends up readable by its owner alone.
Status add(Client client, const std::filesystem::path& home, const std::filesystem::path& command,
           UpdateReport* report = nullptr);
// Takes the entry out; a missing file is left missing.
Status remove(Client client, const std::filesystem::path& home);

// The JSON transform of `add`: the whole new file text, keys sorted,
// two-space indent, ending in a line break.
Result<std::string> add_json_entry(Client client, std::string_view text, const std::filesystem::path& command);
// The TOML transform of `add`: only the `mcp_servers.palvoro` table changes.
Result<std::string> add_toml_entry(std::string_view text, const std::filesystem::path& command);
// The transforms of `remove`.
Result<std::string> remove_json_entry(Client client, std::string_view text);
Result<std::string> remove_toml_entry(std::string_view text);

// {"args": [], "command": command}.
json::Value server_entry(const std::filesystem::path& command);
// The four lines of Codex's table: header, command, start-up and tool time-outs.
std::string codex_table_text(const std::filesystem::path& command);

// What the person does next once the client is set up: "Start a new Claude
// Code session to use Palvoro.", and so on.
std::string_view next_step_sentence(Client client);

// What to add by hand for a client; never fails.
std::string setup_text(Client client, const std::filesystem::path& command);
// `add_json_entry` with Cursor's layout, for agents that are not a client.
Result<std::string> generic_json(std::string_view text, const std::filesystem::path& command);
// A request to paste into an agent's chat so that it adds the server itself.
std::string agent_prompt(const std::filesystem::path& command);

// A fresh agent token: 32 random bytes as 64 lower-case hexadecimal digits.
Result<std::string> new_token();

// The lock file and the temporary file of an update of `config`.
std::filesystem::path lock_path(const std::filesystem::path& config);
std::filesystem::path temp_path(const std::filesystem::path& config);

// Configuration files larger than this are not read.
inline constexpr std::uint64_t kMaxConfigBytes = std::uint64_t{256} << 20;

struct UpdateOptions {
  // The new text holds the agent's token: a file that others may read is
  // narrowed to its owner.
  bool holds_token = false;
};

// Replaces `path` with `transform` of its text under the lock file, unless
// it changed meanwhile; the update that `add` and `remove` run. A `path`
// that is a symbolic link is followed to the file it ends at, which is the
// one replaced. A new file is created owner-only (0600); an existing one
// keeps its mode, narrowed to the owner when it holds a token.
Status safe_update(const std::filesystem::path& path,
                   FunctionRef<Result<std::string>(std::string_view text)> transform,
                   const UpdateOptions& options = {}, UpdateReport* report = nullptr);

}  // namespace palvoro::setup
