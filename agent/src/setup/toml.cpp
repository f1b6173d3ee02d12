// Codex's config.toml. Values are read with toml++; edits are a splice of our
// own over the text of the `mcp_servers.palvoro` table, so that every other
// byte (comments, order, spacing, other tables) stays as it was.

#include "agent/src/setup/toml.h"

#include <algorithm>

#include <fmt/format.h>

// The system's compiled toml++ library; set here rather than on the command
// line so that the precompiled header stays valid for this file.
#define TOML_HEADER_ONLY 0
#define TOML_SHARED_LIB 1
#include <toml++/toml.h>

#include "agent/src/setup/setup.h"
#include "base/src/unicode.h"

namespace palvoro::setup {
namespace fs = std::filesystem;

namespace toml_text {
namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view text) : t_(text) {}

  Result<std::vector<Stmt>> run() {
    std::vector<Stmt> out;
    std::vector<std::string> table;
    if (t_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
    while (!at_end()) {
      Stmt s;
      s.begin = out.empty() ? 0 : i_;
      skip_ws();
      const char c = peek();
      if (at_end() || c == '#' || c == '\r' || c == '\n') {
        s.kind = Stmt::Kind::Trivia;
        s.blank = c != '#';
      } else if (c == '[') {
        const bool array = peek(1) == '[';
        i_ += array ? 2 : 1;
        PV_TRY(key(s.key));
        skip_ws();
        if (peek() != ']' || (array && peek(1) != ']')) return fail_here("a table header's closing bracket");
        i_ += array ? 2 : 1;
        s.kind = array ? Stmt::Kind::ArrayTable : Stmt::Kind::Table;
        table = s.key;
      } else {
        PV_TRY(key(s.key));
        skip_ws();
        if (peek() != '=') return fail_here("'='");
        ++i_;
        skip_ws();
        s.kind = Stmt::Kind::KeyValue;
        s.table = table;
        s.value_begin = i_;
        PV_TRY(value(&s.entries, &s.inline_table));
        s.value_end = i_;
      }
      PV_TRY(line_end());
      s.end = i_;
      out.push_back(std::move(s));
    }
    return out;
  }

 private:
  bool at_end() const { return i_ >= t_.size(); }
  char peek(std::size_t k = 0) const { return i_ + k < t_.size() ? t_[i_ + k] : '\0'; }
  bool starts(std::string_view s) const { return t_.substr(i_, s.size()) == s; }

  tl::unexpected<Error> fail_here(std::string_view expected) const {
    return fail(Error(fmt::format("unexpected TOML text at byte {}, expected {}", i_, expected), ErrorKind::InvalidData));
  }

  void skip_ws() {
    while (!at_end() && (t_[i_] == ' ' || t_[i_] == '\t')) ++i_;
  }

  // White space, line breaks and comments, as arrays and inline tables allow.
  void skip_gaps() {
    for (;;) {
      while (!at_end() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\r' || t_[i_] == '\n')) ++i_;
      if (peek() != '#') return;
      while (!at_end() && t_[i_] != '\n') ++i_;
    }
  }

  // The rest of a line: white space, a comment, the line break.
  Status line_end() {
    skip_ws();
    if (peek() == '#') {
      while (!at_end() && t_[i_] != '\n') ++i_;
    }
    if (starts("\r\n")) {
      i_ += 2;
    } else if (peek() == '\n') {
      ++i_;
    } else if (!at_end()) {
      return fail_here("the end of the line");
    }
    return ok();
  }

  Status key(std::vector<std::string>& out) {
    for (;;) {
      skip_ws();
      std::string part;
      const char c = peek();
      if (c == '"') {
        PV_TRY_ASSIGN(part, basic_string());
      } else if (c == '\'') {
        PV_TRY_ASSIGN(part, literal_string());
      } else {
        const std::size_t b = i_;
        while (!at_end()) {
          const char k = t_[i_];
          const bool bare = (k >= 'A' && k <= 'Z') || (k >= 'a' && k <= 'z') || (k >= '0' && k <= '9') || k == '_' || k == '-';
          if (!bare) break;
          ++i_;
        }
        if (i_ == b) return fail_here("a key");
        part = std::string(t_.substr(b, i_ - b));
      }
      out.push_back(std::move(part));
      skip_ws();
      if (peek() != '.') return ok();
      ++i_;
    }
  }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // A one-line basic string, decoded; the cursor is on its opening quote.
  Result<std::string> basic_string() {
    ++i_;
    std::string out;
    for (;;) {
      if (at_end() || t_[i_] == '\n') return fail_here("a closing quote");
      const char c = t_[i_++];
      if (c == '"') return out;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      const char e = peek();
      ++i_;
      switch (e) {
        case 'b': out.push_back('\b'); break;
        case 't': out.push_back('\t'); break;
        case 'n': out.push_back('\n'); break;
        case 'f': out.push_back('\f'); break;
        case 'r': out.push_back('\r'); break;
        case 'e': out.push_back('\x1B'); break;
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case 'x':
        case 'u':
        case 'U': {
          const int digits = e == 'x' ? 2 : e == 'u' ? 4 : 8;
          std::uint32_t cp = 0;
          for (int d = 0; d < digits; ++d) {
            const int h = hex_value(peek());
            if (h < 0) return fail_here("a hexadecimal digit");
            cp = cp * 16 + static_cast<std::uint32_t>(h);
            ++i_;
          }
          unicode::append_utf8(out, static_cast<char32_t>(cp));
          break;
        }
        default:
          return fail_here("an escape");
      }
    }
  }

  Result<std::string> literal_string() {
    ++i_;
    const std::size_t b = i_;
    while (!at_end() && t_[i_] != '\'' && t_[i_] != '\n') ++i_;
    if (peek() != '\'') return fail_here("a closing quote");
    return std::string(t_.substr(b, i_++ - b));
  }

  // A multi-line string; the cursor is on its opening delimiter. A closing
  // run of up to five quotes ends it, the first two then belonging to it.
  Status multi_line(char quote, bool escapes) {
    i_ += 3;
    for (;;) {
      if (at_end()) return fail_here("the end of a multi-line string");
      if (escapes && t_[i_] == '\\') {
        i_ += 2;
        continue;
      }
      if (t_[i_] == quote && peek(1) == quote && peek(2) == quote) {
        std::size_t run = 3;
        while (run < 5 && peek(run) == quote) ++run;
        i_ += run;
        return ok();
      }
      ++i_;
    }
  }

  Status value(std::vector<InlineEntry>* entries, bool* inline_table) {
    const char c = peek();
    if (starts("\"\"\"")) return multi_line('"', true);
    if (starts("'''")) return multi_line('\'', false);
    if (c == '"') return basic_string().map([](auto&&) {});
    if (c == '\'') return literal_string().map([](auto&&) {});
    if (c == '[') return array();
    if (c == '{') {
      if (inline_table) *inline_table = true;
      return inline_tbl(entries);
    }
    // Numbers, booleans and dates; a date may hold a space.
    const std::size_t b = i_;
    while (!at_end() && std::string_view(",]}#\r\n").find(t_[i_]) == std::string_view::npos) ++i_;
    while (i_ > b && (t_[i_ - 1] == ' ' || t_[i_ - 1] == '\t')) --i_;
    if (i_ == b) return fail_here("a value");
    return ok();
  }

  Status array() {
    ++i_;
    for (;;) {
      skip_gaps();
      if (peek() == ']') break;
      PV_TRY(value(nullptr, nullptr));
      skip_gaps();
      if (peek() == ',') {
        ++i_;
        continue;
      }
      if (peek() != ']') return fail_here("',' or ']'");
    }
    ++i_;
    return ok();
  }

  Status inline_tbl(std::vector<InlineEntry>* entries) {
    ++i_;
    for (;;) {
      skip_gaps();
      if (peek() == '}') break;
      InlineEntry e;
      e.begin = i_;
      PV_TRY(key(e.key));
      skip_ws();
      if (peek() != '=') return fail_here("'='");
      ++i_;
      skip_ws();
      PV_TRY(value(nullptr, nullptr));
      e.end = i_;
      if (entries) entries->push_back(std::move(e));
      skip_gaps();
      if (peek() == ',') {
        ++i_;
        continue;
      }
      if (peek() != '}') return fail_here("',' or '}'");
    }
    ++i_;
    return ok();
  }

  std::string_view t_;
  std::size_t i_ = 0;
};

}  // namespace

Result<std::vector<Stmt>> scan(std::string_view text) { return Scanner(text).run(); }

}  // namespace toml_text

namespace {

using toml_text::Stmt;
const std::vector<std::string> kServersPath{"mcp_servers"};
const std::vector<std::string> kEntryPath{"mcp_servers", "palvoro"};

Result<toml::table> parse_toml(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& e) {
    const auto& where = e.source().begin;
    return fail(Error(fmt::format("{} at line {} column {}", e.description(), where.line, where.column),
                      ErrorKind::InvalidData)
                    .context("the config file isn't valid TOML; it was left unchanged"));
  }
}

const toml::table* entry_table(const toml::table& doc) {
  const toml::node* servers = doc.get("mcp_servers");
  if (!servers || !servers->is_table()) return nullptr;
  const toml::node* entry = servers->as_table()->get("palvoro");
  return entry ? entry->as_table() : nullptr;
}

std::optional<std::string> entry_token(const toml::table& doc) {
  const toml::table* entry = entry_table(doc);
  if (!entry) return std::nullopt;
  const toml::node* env = entry->get("env");
  if (!env || !env->is_table()) return std::nullopt;
  const toml::node* token = env->as_table()->get("PALVORO_AGENT_TOKEN");
  if (!token || !token->is_string()) return std::nullopt;
  return token->as_string()->get();
}

bool starts_with(const std::vector<std::string>& path, const std::vector<std::string>& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

std::vector<std::string> full_key(const Stmt& s) {
  std::vector<std::string> k = s.table;
  k.insert(k.end(), s.key.begin(), s.key.end());
  return k;
}

bool is_header(const Stmt& s) { return s.kind == Stmt::Kind::Table || s.kind == Stmt::Kind::ArrayTable; }

// Where a header's table ends: after its last key/value, or after the header
// itself. Comments and blank lines that follow belong to what comes next.
std::size_t content_end(const std::vector<Stmt>& stmts, std::size_t header) {
  std::size_t end = stmts[header].end;
  for (std::size_t k = header + 1; k < stmts.size() && !is_header(stmts[k]); ++k) {
    if (stmts[k].kind == Stmt::Kind::KeyValue) end = stmts[k].end;
  }
  return end;
}

struct Edit {
  std::size_t begin;
  std::size_t end;
  std::string text;
};

std::string apply(std::string_view text, std::vector<Edit> edits) {
  // Insertions sort before removals that start at the same place.
  std::sort(edits.begin(), edits.end(),
            [](const Edit& a, const Edit& b) { return a.begin != b.begin ? a.begin < b.begin : a.end < b.end; });
  std::string out;
  std::size_t at = 0;
  for (const auto& e : edits) {
    if (e.begin > at) out.append(text.substr(at, e.begin - at));
    out += e.text;
    at = std::max(at, e.end);
  }
  out.append(text.substr(at));
  return out;
}

bool has_non_white_space(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") != std::string_view::npos;
}

// A line break before text inserted at `pos` when the line there is unfinished.
std::string line_break_before(std::string_view text, std::size_t pos) {
  return pos > 0 && text[pos - 1] != '\n' ? "\n" : "";
}

Error not_edited() {
  return Error("the edited configuration did not read back as expected", ErrorKind::InvalidData)
      .context("the config file isn't valid TOML; it was left unchanged");
}

}  // namespace

std::string toml_string(std::string_view s) {
  const bool literal = std::none_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '\'' || (u < 0x20 && c != '\t') || u == 0x7F;
  });
  if (literal) return "'" + std::string(s) + "'";
  std::string out = "\"";
  for (const char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{:04X}", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
          out.push_back(c);
        }
    }
  }
  out += '"';
  return out;
}

std::optional<EntryFields> toml_entry_fields(std::string_view text) {
  auto doc = parse_toml(text);
  if (!doc) return std::nullopt;
  const toml::table* entry = entry_table(*doc);
  if (!entry) return std::nullopt;
  EntryFields f;
  if (const toml::node* c = entry->get("command"); c && c->is_string()) f.command = c->as_string()->get();
  if (const toml::node* e = entry->get("enabled"); e && e->is_boolean() && !e->as_boolean()->get()) {
    f.switched_off = true;
  }
  f.token = entry_token(*doc);
  return f;
}

std::string codex_table_text(const fs::path& command) {
  return "[mcp_servers.palvoro]\ncommand = " + toml_string(command.string()) +
         "\nstartup_timeout_sec = 30\ntool_timeout_sec = 600\n";
}

Result<std::string> add_toml_entry(std::string_view text, const fs::path& command) {
  PV_TRY_ASSIGN(toml::table doc, parse_toml(text));
  const toml::node* servers = doc.get("mcp_servers");
  if (servers && !servers->is_table()) return fail("mcp_servers must be a table");
  std::string token;
  if (auto t = entry_token(doc); t && is_valid_token(*t)) {
    token = *t;
  } else {
    PV_TRY_ASSIGN(token, new_token());
  }
  PV_TRY_ASSIGN(std::vector<Stmt> stmts, toml_text::scan(text));

  // Tokens are hexadecimal digits: a basic string needs no escapes.
  const std::string table = codex_table_text(command) + "env = { PALVORO_AGENT_TOKEN = \"" + token + "\" }\n";
  std::vector<Edit> edits;
  std::optional<std::size_t> entry_header;   // the old `[mcp_servers.palvoro]`, whose place the table takes
  std::optional<std::size_t> servers_end;    // after the last other `[mcp_servers...]` table
  std::optional<std::size_t> inline_servers;  // `mcp_servers = { ... }`
  for (std::size_t k = 0; k < stmts.size(); ++k) {
    const Stmt& s = stmts[k];
    if (is_header(s)) {
      if (starts_with(s.key, kEntryPath)) {
        if (!entry_header && s.kind == Stmt::Kind::Table && s.key == kEntryPath) {
          entry_header = k;
          edits.push_back({s.begin, content_end(stmts, k), table});
        } else {
          edits.push_back({s.begin, content_end(stmts, k), ""});
        }
      } else if (starts_with(s.key, kServersPath)) {
        servers_end = content_end(stmts, k);
      }
    } else if (s.kind == Stmt::Kind::KeyValue && !starts_with(s.table, kEntryPath)) {
      if (starts_with(full_key(s), kEntryPath)) {
        edits.push_back({s.begin, s.end, ""});  // dotted keys or an inline `palvoro`
      } else if (s.table.empty() && s.key == kServersPath && s.inline_table) {
        inline_servers = k;
      }
    }
  }

  if (!entry_header) {
    const bool decorate = has_non_white_space(text);
    if (inline_servers) {
      // An inline `mcp_servers` cannot take a table: it becomes a standard
      // table with the same entries, written after everything else.
      const Stmt& s = stmts[*inline_servers];
      edits.push_back({s.begin, s.end, ""});
      std::string tail = line_break_before(text, text.size());
      bool any = false;
      for (const auto& e : s.entries) {
        if (!e.key.empty() && e.key[0] == "palvoro") continue;
        if (!any) tail += std::string(decorate ? "\n" : "") + "[mcp_servers]\n";
        any = true;
        tail += std::string(text.substr(e.begin, e.end - e.begin)) + "\n";
      }
      tail += std::string(decorate ? "\n" : "") + table;
      edits.push_back({text.size(), text.size(), tail});
    } else {
      const std::size_t at = servers_end.value_or(text.size());
      edits.push_back({at, at, line_break_before(text, at) + (decorate ? "\n" : "") + table});
    }
  }

  std::string out = apply(text, std::move(edits));
  // The splice must give a document that reads back with the new entry.
  auto check = parse_toml(out);
  if (!check) return fail(not_edited());
  const toml::table* entry = entry_table(*check);
  const toml::node* cmd = entry ? entry->get("command") : nullptr;
  if (!cmd || !cmd->is_string() || cmd->as_string()->get() != command.string() || entry_token(*check) != token) {
    return fail(not_edited());
  }
  return out;
}

Result<std::string> remove_toml_entry(std::string_view text) {
  PV_TRY_ASSIGN(toml::table doc, parse_toml(text));
  const toml::node* servers = doc.get("mcp_servers");
  if (!servers || !servers->is_table() || !servers->as_table()->contains("palvoro")) return std::string(text);
  PV_TRY_ASSIGN(std::vector<Stmt> stmts, toml_text::scan(text));

  std::vector<Edit> edits;
  for (std::size_t k = 0; k < stmts.size(); ++k) {
    const Stmt& s = stmts[k];
    if (is_header(s) && starts_with(s.key, kEntryPath)) {
      // Blank lines before the header go with it; comments stay.
      std::size_t begin = s.begin;
      std::size_t j = k;
      while (j > 0 && stmts[j - 1].kind == Stmt::Kind::Trivia && stmts[j - 1].blank) --j;
      if (j == 0 || stmts[j - 1].kind != Stmt::Kind::Trivia) begin = stmts[j].begin;
      edits.push_back({begin, content_end(stmts, k), ""});
    } else if (s.kind == Stmt::Kind::KeyValue && !starts_with(s.table, kEntryPath)) {
      if (starts_with(full_key(s), kEntryPath)) {
        edits.push_back({s.begin, s.end, ""});
      } else if (s.table.empty() && s.key == kServersPath && s.inline_table) {
        std::string kept;
        for (const auto& e : s.entries) {
          if (!e.key.empty() && e.key[0] == "palvoro") continue;
          kept += (kept.empty() ? "" : ", ") + std::string(text.substr(e.begin, e.end - e.begin));
        }
        edits.push_back({s.value_begin, s.value_end, kept.empty() ? "{}" : "{ " + kept + " }"});
      }
    }
  }

  std::string out = apply(text, std::move(edits));
  auto check = parse_toml(out);
  if (!check || entry_table(*check)) return fail(not_edited());
  return out;
}

}  // namespace palvoro::setup
