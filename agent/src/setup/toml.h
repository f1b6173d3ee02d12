#pragma once
// Codex's config.toml: reading the server's entry, and the statement scanner
// behind the text splice that edits only the `mcp_servers.palvoro` table.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"

namespace palvoro::setup {

// What the status functions read of an entry, JSON or TOML alike.
struct EntryFields {
  std::optional<std::string> command;  // when a string
  bool switched_off = false;           // TOML `enabled` = false, JSON `disabled` = true
  std::optional<std::string> token;    // env.PALVORO_AGENT_TOKEN when a string
};

// The entry `mcp_servers.palvoro` of a TOML text; none when the text does
// not parse or holds no such table.
std::optional<EntryFields> toml_entry_fields(std::string_view text);

// A TOML string holding `s`: a literal string when it can be one, else a
// basic string with escapes.
std::string toml_string(std::string_view s);

namespace toml_text {

// One `key = value` of an inline table.
struct InlineEntry {
  std::vector<std::string> key;
  std::size_t begin = 0;  // the raw "key = value" text
  std::size_t end = 0;
};

// One statement of a TOML document. Statements cover the text without gaps.
struct Stmt {
  enum class Kind { Trivia, Table, ArrayTable, KeyValue };
  Kind kind = Kind::Trivia;
  std::size_t begin = 0;  // from the start of its first line ...
  std::size_t end = 0;    // ... to after its line feed (or the end of the text)
  std::vector<std::string> key;    // a header's path, or a key/value's key
  std::vector<std::string> table;  // a key/value's table (the header above it)
  std::size_t value_begin = 0;     // a key/value's value
  std::size_t value_end = 0;
  bool inline_table = false;       // the value is an inline table ...
  std::vector<InlineEntry> entries;  // ... with these entries
  bool blank = false;              // trivia of white space only
};

// Splits a TOML document (already known to parse) into statements.
Result<std::vector<Stmt>> scan(std::string_view text);

}  // namespace toml_text
}  // namespace palvoro::setup
