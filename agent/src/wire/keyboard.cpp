#include "agent/src/wire/keyboard.h"

#include <vector>

#include <fmt/format.h>

#include "base/src/unicode.h"

namespace palvoro::keyboard {
namespace {

struct Named {
  std::string_view name;
  std::uint16_t key;
};

constexpr Named kKeys[] = {
    // Letters.
    {"a", 0}, {"s", 1}, {"d", 2}, {"f", 3}, {"h", 4}, {"g", 5}, {"z", 6}, {"x", 7}, {"c", 8}, {"v", 9},
    {"b", 11}, {"q", 12}, {"w", 13}, {"e", 14}, {"r", 15}, {"y", 16}, {"t", 17}, {"o", 31}, {"u", 32},
    {"i", 34}, {"p", 35}, {"l", 37}, {"j", 38}, {"k", 40}, {"n", 45}, {"m", 46},
    // Digits.
    {"1", 18}, {"2", 19}, {"3", 20}, {"4", 21}, {"6", 22}, {"5", 23}, {"9", 25}, {"7", 26}, {"8", 28},
    {"0", 29},
    // Punctuation.
    {"=", 24}, {"-", 27}, {"minus", 27}, {"]", 30}, {"[", 33}, {"'", 39}, {";", 41}, {"\\", 42}, {",", 43},
    {"/", 44}, {".", 47}, {"`", 50},
    // Named keys.
    {"return", 36}, {"enter", 36}, {"tab", 48}, {"space", 49}, {"backspace", 51},
    // The key labelled Delete on this system's keyboards deletes forwards.
    {"delete", 117},
    {"escape", 53}, {"esc", 53},
    // Function keys.
    {"f1", 122}, {"f2", 120}, {"f3", 99}, {"f4", 118}, {"f5", 96}, {"f6", 97}, {"f7", 98}, {"f8", 100},
    {"f9", 101}, {"f10", 109}, {"f11", 103}, {"f12", 111}, {"f13", 105}, {"f14", 107}, {"f15", 113},
    {"f16", 106}, {"f17", 64}, {"f18", 79}, {"f19", 80}, {"f20", 90},
    // Movement.
    {"home", 115}, {"pageup", 116}, {"page_up", 116}, {"forwarddelete", 117}, {"forward_delete", 117},
    {"end", 119}, {"pagedown", 121}, {"page_down", 121}, {"left", 123}, {"right", 124}, {"down", 125},
    {"up", 126},
};

struct Alias {
  std::string_view name;
  std::string_view target;
};

constexpr Alias kAliases[] = {
    {"\u21A9", "return"}, {"\u23CE", "return"},   {"\u21E5", "tab"},      {"\u232B", "backspace"},
    {"\u238B", "escape"}, {"\u2190", "left"},     {"arrowleft", "left"},  {"leftarrow", "left"},
    {"\u2192", "right"},  {"arrowright", "right"}, {"rightarrow", "right"}, {"\u2191", "up"},
    {"arrowup", "up"},    {"uparrow", "up"},      {"\u2193", "down"},     {"arrowdown", "down"},
    {"downarrow", "down"},
};

struct Modifier {
  std::string_view word;
  std::uint64_t bit;
};

constexpr Modifier kModifiers[] = {
    {"cmd", kCommand},  {"command", kCommand}, {"meta", kCommand}, {"super", kCommand}, {"\u2318", kCommand},
    {"ctrl", kControl}, {"control", kControl}, {"\u2303", kControl},
    {"alt", kOption},   {"opt", kOption},      {"option", kOption}, {"\u2325", kOption},
    {"shift", kShift},  {"\u21E7", kShift},
    {"fn", kFn},
};

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The text in double quotes with quotes, backslashes and control characters
// escaped, as agents see it in messages.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = unicode::next_code_point(text, pos);
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          unicode::append_utf8(out, c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::optional<std::uint16_t> key_number(std::string_view name) {
  std::string n = ascii_lower(unicode::trim(name));
  for (const auto& a : kAliases) {
    if (n == a.name) {
      n = std::string(a.target);
      break;
    }
  }
  for (const auto& k : kKeys) {
    if (n == k.name) return k.key;
  }
  return std::nullopt;
}

tl::expected<KeyChord, std::string> parse_chord(std::string_view text) {
  const std::string_view chord = unicode::trim(text);
  if (chord.empty()) return tl::unexpected(std::string("an empty key"));

  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t plus = chord.find('+', start);
    if (plus == std::string_view::npos) {
      pieces.push_back(chord.substr(start));
      break;
    }
    pieces.push_back(chord.substr(start, plus - start));
    start = plus + 1;
  }
  // "cmd++" and a lone "+" name the plus key; "cmd+" keeps its empty piece.
  if (chord == "+" || (chord.size() >= 2 && chord.substr(chord.size() - 2) == "++")) {
    std::vector<std::string_view> kept;
    for (auto p : pieces) {
      if (!p.empty()) kept.push_back(p);
    }
    kept.push_back("plus");
    pieces = std::move(kept);
  }

  KeyChord out;
  bool have_key = false;
  for (const std::string_view raw : pieces) {
    const std::string_view piece = unicode::trim(raw);
    if (piece.empty()) continue;
    const std::string lower = ascii_lower(piece);
    bool modifier = false;
    for (const auto& m : kModifiers) {
      if (lower == m.word) {
        out.modifiers |= m.bit;
        modifier = true;
        break;
      }
    }
    if (modifier) continue;
    if (have_key) return tl::unexpected(quoted(chord) + " names two keys; press them one after another");
    have_key = true;
    if (lower == "plus") {
      out.key = 24;
      out.modifiers |= kShift;
      continue;
    }
    auto key = key_number(piece);
    if (!key) return tl::unexpected("no key named " + quoted(piece));
    out.key = *key;
  }
  if (!have_key) return tl::unexpected(quoted(chord) + " has no key, only modifiers");
  return out;
}

}  // namespace palvoro::keyboard
