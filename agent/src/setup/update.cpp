// Adding and removing the server's entry: the JSON transforms, the texts for
// setting an agent up by hand, and the safe update of a configuration file.

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "agent/src/setup/setup.h"
#include "agent/src/setup/toml.h"
#include "agent/src/wire/paths.h"
#include "base/src/fsutil.h"
#include "base/src/unicode.h"
#include "platform/src/file_lock.h"

namespace palvoro::setup {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAddJsonInvalid = "the config file isn't valid JSON (comments can't be kept); it was left unchanged";
constexpr std::string_view kRemoveJsonInvalid = "the config file isn't valid JSON";
constexpr std::string_view kConflict = "the configuration changed during setup; retry without losing those changes";
constexpr std::string_view kBusy = "another Palvoro setup is updating this configuration";
constexpr auto kLockWait = std::chrono::seconds(2);
constexpr auto kLockPoll = std::chrono::milliseconds(20);

constexpr UpdateOptions kWithToken{true};

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// The file name with its extension (what follows the last dot, unless that
// dot starts the name) replaced by `ext`.
fs::path with_extension(const fs::path& config, const std::string& ext) {
  const std::string name = config.filename().string();
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  return config.parent_path() / (stem + "." + ext);
}

// The whole file; none when it does not exist. A configuration may be a link
// into a dotfiles folder, so links are followed.
Result<std::optional<std::string>> read_config(const fs::path& path) {
  fsutil::ReadOptions options;
  options.max_bytes = kMaxConfigBytes;
  auto text = fsutil::read_file(path, options);
  if (!text) {
    if (text.error().kind() == ErrorKind::NotFound) return std::optional<std::string>();
    return fail(std::move(text.error()));
  }
  return std::optional<std::string>(std::move(*text));
}

// Where a chain of symbolic links at `path` ends: the file that a write must
// replace so that the link keeps pointing at it. Links may dangle; a
// relative link is read from the folder that holds it.
Result<fs::path> final_target(const fs::path& path) {
  fs::path at = path;
  // The system's own limit on links followed in one path lookup.
  constexpr int kMaxLinks = 40;
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::error_code ec;
    const fs::path target = fs::read_symlink(at, ec);
    if (ec) return fail(Error::from_code(ec, "reading the link " + at.string()));
    at = (target.is_absolute() ? target : at.parent_path() / target).lexically_normal();
  }
  return fail(Error::system(ELOOP, "following the link " + path.string()));
}

// Where the bytes stop being UTF-8, if they do.
std::optional<std::size_t> invalid_utf8_at(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t at = pos;
    const char32_t c = unicode::next_code_point(bytes, pos);
    if (c == unicode::kReplacement && bytes.substr(at, 3) != "\xEF\xBF\xBD") return at;
  }
  return std::nullopt;
}

// A POSIX shell word that stands for `s` exactly: bare when every character
// is harmless, in double quotes when only a space needs them, else in single
// quotes.
std::string shell_word(const std::string& s) {
  auto safe = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._-+,:=@%").find(c) != std::string_view::npos ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  if (!s.empty() && std::all_of(s.begin(), s.end(), safe)) return s;
  if (!s.empty() && std::all_of(s.begin(), s.end(), [&](char c) { return safe(c) || c == ' '; })) {
    return "\"" + s + "\"";
  }
  std::string out = "'";
  for (const char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

std::string json_file_text(const json::Value& v) { return json::dump_pretty(v) + "\n"; }

}  // namespace

fs::path lock_path(const fs::path& config) { return with_extension(config, "palvoro-lock"); }

fs::path temp_path(const fs::path& config) {
  return with_extension(config, "palvoro-" + std::to_string(::getpid()) + ".tmp");
}

Result<std::string> new_token() { return wire::random_hex_token(); }

json::Value server_entry(const fs::path& command) {
  json::Value v = json::Value::object();
  v["command"] = command.string();
  v["args"] = json::Value::array();
  return v;
}

Result<std::string> add_json_entry(Client client, std::string_view text, const fs::path& command) {
  json::Value doc = json::Value::object();
  if (!is_blank(text)) {
    auto parsed = json::parse(text);
    if (!parsed) return fail(std::move(parsed.error()).context(std::string(kAddJsonInvalid)));
    doc = std::move(*parsed);
  }
  if (!doc.is_object()) return fail("the config file isn't a JSON object");
  const std::string key(servers_key(client));
  auto servers = doc.find(key);
  if (servers == doc.end()) {
    doc[key] = json::Value::object();
  } else if (!servers->is_object()) {
    return fail(key + " must be an object; the configuration was left unchanged");
  }
  json::Value& list = doc[key];

  std::string token;
  if (auto old = list.find("palvoro"); old != list.end() && old->is_object()) {
    if (auto env = old->find("env"); env != old->end() && env->is_object()) {
      if (auto t = env->find("PALVORO_AGENT_TOKEN"); t != env->end() && t->is_string() && is_valid_token(t->get<std::string>())) {
        token = t->get<std::string>();
      }
    }
  }
  if (token.empty()) {
    PV_TRY_ASSIGN(token, new_token());
  }

  json::Value entry = server_entry(command);
  if (client == Client::ClaudeCode || client == Client::VsCode) entry["type"] = "stdio";
  entry["env"] = json::Value::object();
  entry["env"]["PALVORO_AGENT_TOKEN"] = token;
  list["palvoro"] = std::move(entry);
  return json_file_text(doc);
}

Result<std::string> remove_json_entry(Client client, std::string_view text) {
  if (is_blank(text)) return std::string(text);
  auto parsed = json::parse(text);
  if (!parsed) return fail(std::move(parsed.error()).context(std::string(kRemoveJsonInvalid)));
  json::Value& doc = *parsed;
  if (!doc.is_object()) return std::string(text);
  auto servers = doc.find(std::string(servers_key(client)));
  if (servers == doc.end() || !servers->is_object() || !servers->contains("palvoro")) return std::string(text);
  servers->erase("palvoro");
  return json_file_text(doc);
}

Result<std::string> generic_json(std::string_view text, const fs::path& command) {
  return add_json_entry(Client::Cursor, text, command);
}

std::string setup_text(Client client, const fs::path& command) {
  Result<std::string> text;
  if (client == Client::ClaudeCode) {
    auto token = new_token();
    if (token) {
      text = "claude mcp remove --scope user palvoro\nclaude mcp add palvoro --scope user --env PALVORO_AGENT_TOKEN=" +
             *token + " -- " + shell_word(command.string());
    } else {
      text = fail(std::move(token.error()));
    }
  } else if (client == Client::Codex) {
    text = add_toml_entry("", command);
  } else {
    text = add_json_entry(client, "", command);
  }
  if (!text) return "Couldn't prepare setup: " + text.error().to_string() + ". Try Settings \u203A Agents \u203A Add again.";
  return *text;
}

std::string agent_prompt(const fs::path& command) {
  auto json = add_json_entry(Client::Cursor, "", command);
  const std::string body = json ? *json : "(couldn't prepare it: " + json.error().to_string() + ")";
  return "Please add Palvoro's MCP server to your MCP settings. It is a local stdio server; keep its env exactly as "
         "given, it is how Palvoro recognises you:\n\n" +
         body +
         "\nThen tell me when to restart you (or start a new session) so its tools load, and call its status tool to "
         "check it works.";
}

Status safe_update(const fs::path& path, FunctionRef<Result<std::string>(std::string_view text)> transform,
                   const UpdateOptions& options, UpdateReport* report) {
  const fs::path folder = path.parent_path();
  if (auto made = wire::create_private_dirs(folder); !made) {
    return fail(std::move(made.error()).context("creating " + folder.string()));
  }

  // The lock file sits beside the name the client reads, so that every
  // setup of this client meets the same lock; it is the user's alone.
  const fs::path lock_file = lock_path(path);
  if (!fsutil::exists_no_follow(lock_file)) {
    fsutil::WriteOptions lock_options;
    lock_options.mode = 0600;
    lock_options.exact_mode = true;
    PV_TRY(fsutil::write_file(lock_file, "", lock_options));
  }

  const auto give_up = std::chrono::steady_clock::now() + kLockWait;
  platform::FileLock lock;
  for (;;) {
    auto taken = platform::FileLock::try_lock(lock_file);
    if (taken) {
      lock = std::move(*taken);
      break;
    }
    if (!platform::is_already_locked(taken.error()) || std::chrono::steady_clock::now() >= give_up) {
      return fail(std::move(taken.error()).context(std::string(kBusy)));
    }
    std::this_thread::sleep_for(kLockPoll);
  }

  // A configuration that is a link (a dotfiles set-up) is updated where the
  // link points, so the link stays and its target gets the entry.
  PV_TRY_ASSIGN(const fs::path target, final_target(path));
  if (target != path) {
    const fs::path target_folder = target.parent_path();
    if (auto made = wire::create_private_dirs(target_folder); !made) {
      return fail(std::move(made.error()).context("creating " + target_folder.string()));
    }
  }

  PV_TRY_ASSIGN(const std::optional<std::string> first, read_config(target));
  const std::string before = first.value_or(std::string());
  if (auto bad = invalid_utf8_at(before)) {
    return fail(Error("invalid utf-8 sequence at byte " + std::to_string(*bad), ErrorKind::InvalidData)
                    .context("the existing configuration is not UTF-8; it was left unchanged"));
  }
  PV_TRY_ASSIGN(const std::string after, transform(before));

  // A new file may hold the agent's token, so it is the user's alone. An
  // existing file keeps its mode, except that one others may read loses
  // those rights when our token goes in.
  fsutil::AtomicOptions write_options;
  write_options.mode = 0600;
  write_options.exact_mode = true;
  write_options.temp = temp_path(target);
  struct stat st {};
  if (first && ::stat(target.c_str(), &st) == 0) {
    const unsigned old_mode = st.st_mode & 07777;
    write_options.mode = old_mode;
    if (options.holds_token && (old_mode & 077) != 0) {
      write_options.mode = old_mode & 0700;
      if (report) report->narrowed_from = old_mode;
    }
  }

  // Another program may have written the file since it was read: its change
  // wins.
  PV_TRY_ASSIGN(const std::optional<std::string> second, read_config(target));
  if (second.has_value() != first.has_value() || (second && *second != before)) {
    return fail(std::string(kConflict));
  }

  // The new text goes to a file of its own first; the configuration is
  // replaced by one rename, or not at all.
  if (auto written = fsutil::write_atomic(target, after, write_options); !written) {
    if (report) report->narrowed_from.reset();
    return fail(std::move(written.error()));
  }
  if (report) report->path = target;
  return ok();
}

Status add(Client client, const fs::path& home, const fs::path& command, UpdateReport* report) {
  const fs::path path = config_path(client, home);
  std::error_code ec;
  if (client == Client::ClaudeCode && !fs::exists(path, ec) && !has_claude_command(home)) {
    return fail("Claude Code isn't installed (there's no `claude` command)");
  }
  if (client == Client::Codex) {
    return safe_update(
        path, [&](std::string_view text) { return add_toml_entry(text, command); }, kWithToken, report);
  }
  return safe_update(
      path, [&](std::string_view text) { return add_json_entry(client, text, command); }, kWithToken, report);
}

Status remove(Client client, const fs::path& home) {
  const fs::path path = config_path(client, home);
  if (!fsutil::exists(path)) return ok();
  if (client == Client::Codex) return safe_update(path, [](std::string_view text) { return remove_toml_entry(text); });
  return safe_update(path, [&](std::string_view text) { return remove_json_entry(client, text); });
}

}  // namespace palvoro::setup
