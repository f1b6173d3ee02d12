// The command palette: a shortcut opens a centred panel over the dimmed
// window; typing narrows the catalogue to the best matches with the matched
// letters highlighted; Enter or a click hands the chosen command's id back.
// The kit knows nothing of what the commands do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/src/host/host.h"
#include "ui-kit/src/host/keys.h"

namespace palvoro::ui_kit::command_palette {

struct PaletteEntry {
  std::string id;
  std::string title;
  std::vector<std::string> keywords;
  std::optional<std::string> group;
  std::optional<std::string> hint;
  std::optional<std::string> icon;
  std::optional<Shortcut> shortcut;
};

struct PaletteState {
  std::string query;
  std::size_t selected = 0;
  bool scroll_to_selected = false;
  // The control that had the keyboard when the palette took it: it gets
  // it back when the palette closes.
  Id focus_before = 0;
  bool focus_taken = false;
};

struct PaletteResult {
  std::size_t entry = 0;
  std::vector<std::size_t> positions;  // matched title characters
  std::int32_t score = 0;
};

struct Match {
  std::int32_t score = 0;
  std::vector<std::size_t> positions;
};

struct CommandPalette {
  std::vector<PaletteEntry> entries;
  std::string placeholder = "Type a command or search…";
  Id id = make_id("ui_kit::command_palette");
  Shortcut shortcut = [] {
    Shortcut s;
    s.command = true;
    s.key = Key::K;
    return s;
  }();
  bool open = false;
};

CommandPalette make();
void push(CommandPalette& palette, PaletteEntry entry);
void clear(CommandPalette& palette);
void set_query(CommandPalette& palette, Host& host, std::string_view text);

bool is_word_start(const std::u32string& chars, std::size_t p);
// Fuzzy match of a query against a text: nothing, or a score and the
// matched character positions.
std::optional<Match> fuzzy_match(std::string_view query, std::string_view text);
std::optional<PaletteResult> score_entry(std::string_view query, const PaletteEntry& entry, std::size_t index);
// Catalogue order for a blank query, else the matches best first.
std::vector<PaletteResult> filter(std::string_view query, const std::vector<PaletteEntry>& entries);

// One frame; the id of the entry chosen in it, if any. Call every frame.
std::optional<std::string> show(CommandPalette& palette, Ui& ui);

}  // namespace palvoro::ui_kit::command_palette
