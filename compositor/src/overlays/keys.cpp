/*
 * Turns a key code, with the characters recorded for it if there are some, into a name, typed
 * text, labels and a shortcut verdict. The key_press functions gather name and text into a Press,
 * which the label functions and is_shortcut then read. Names prefer the code while typed text
 * prefers the recorded characters, and both fall back on the same character table.
 */
#include "compositor/src/overlays/keys.h"

#include <algorithm>
#include <array>

#include "base/src/unicode.h"
#include "compositor/src/scene/recording.h"

namespace palvoro::keys {

namespace {

// US-ANSI characters of key codes 0..92; 0 where a code types nothing.
constexpr std::array<char, 93> kAnsi = {
    'a', 's', 'd', 'f', 'h', 'g', 'z', 'x', 'c', 'v', 0,   'b', 'q', 'w', 'e', 'r',  // 0..15
    'y', 't', '1', '2', '3', '4', '6', '5', '=', '9', '7', '-', '8', '0', ']', 'o',  // 16..31
    'u', '[', 'i', 'p', 0,   'l', 'j', '\'', 'k', ';', '\\', ',', '/', 'n', 'm', '.',  // 32..47
    0,   ' ', '`', 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 48..63
    0,   '.', 0,   '*', 0,   '+', 0,   0,   0,   0,   0,   '/', 0,   0,   '-', 0,    // 64..79
    0,   '=', '0', '1', '2', '3', '4', '5', '6', '7', 0,   '8', '9'};               // 80..92

// The two strings pair up by position, so they must keep equal length and order: '2' finds '@'.
// Characters in neither group, such as space, come back unchanged.
char shifted(char c) {
  if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
  static constexpr std::string_view from = "',-./0123456789;=[\\]`";
  static constexpr std::string_view to = "\"<_>?)!@#$%^&*(:+{|}~";
  const auto i = from.find(c);
  return i == std::string_view::npos ? c : to[i];
}

}  // namespace

std::optional<char> character_for_code(std::int64_t code) {
  // The range is tested before the table is read, since a negative code cast to size_t would index
  // far outside it. Code 10 is in range but holds 0, so it also gives none.
  if (code < 0 || code >= std::int64_t(kAnsi.size()) || kAnsi[std::size_t(code)] == 0) return std::nullopt;
  return kAnsi[std::size_t(code)];
}

// Fixed names come first, then function keys, then the character table in upper case. Code 49 thus
// reads "Space" and not a blank.
std::optional<std::string> name_for_code(std::int64_t code) {
  switch (code) {
    case -2:
    case 63: return "fn";
    // An empty name differs from none: key_name returns it instead of "?", and keycap_labels then
    // shows the modifiers alone.
    case -1: return "";
    case 36: return "\u21A9";
    case 48: return "\u21E5";
    case 49: return "Space";
    case 51: return "\u232B";
    case 53: return "esc";
    case 57: return "\u21EA";
    case 71: return "clear";
    case 76: return "\u2324";
    case 114: return "help";
    case 115: return "\u2196";
    case 116: return "\u21DE";
    case 117: return "\u2326";
    case 119: return "\u2198";
    case 121: return "\u21DF";
    case 123: return "\u2190";
    case 124: return "\u2192";
    case 125: return "\u2193";
    case 126: return "\u2191";
    default: break;
  }
  // The position gives the number: 122 comes first and is F1, 111 is twelfth and is F12.
  // Reordering the list renames keys.
  static constexpr std::int64_t kF[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                        103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
  for (std::size_t i = 0; i < std::size(kF); ++i) {
    if (kF[i] == code) return "F" + std::to_string(i + 1);
  }
  if (auto c = character_for_code(code)) {
    char u = *c >= 'a' && *c <= 'z' ? char(*c - 'a' + 'A') : *c;
    return std::string(1, u);
  }
  return std::nullopt;
}

KeyClass class_of(std::int64_t code) {
  switch (code) {
    // Must come before the table lookup at the end, which would class the space as a Character.
    case 49: return KeyClass::Space;
    case 36:
    case 76: return KeyClass::Return;
    case 51:
    case 117: return KeyClass::Delete;
    case 48: return KeyClass::Tab;
    case 115:
    case 116:
    case 119:
    case 121:
    case 123:
    case 124:
    case 125:
    case 126: return KeyClass::Navigation;
    case 53: return KeyClass::Escape;
    case 64:
    case 79:
    case 80:
    case 90:
    case 113:
    case 114:
    case 118:
    case 120:
    case 122: return KeyClass::Function;
    default: break;
  }
  // The codes listed above for Function are the ones outside this range.
  if (code >= 96 && code <= 111) return KeyClass::Function;
  if (character_for_code(code)) return KeyClass::Character;
  return KeyClass::Other;
}

// The code decides first, so the name doesn't depend on case or layout: code 0 is "A" whatever was
// recorded. Recorded characters serve codes without a name, and blank ones end in "?".
std::string key_name(const std::optional<std::string>& characters, std::int64_t code) {
  if (auto n = name_for_code(code)) return *n;
  if (characters && !unicode::trim(*characters).empty()) return unicode::to_upper(*characters);
  return "?";
}

// Recorded characters win here because they reflect the layout in use. One control character
// rejects the whole string: Control+C recorded as U+0003 with code 8 falls back to "c" from the
// table. With no table entry either, the press typed nothing.
std::optional<std::string> typed_characters(const std::optional<std::string>& characters, std::int64_t code,
                                            const Modifiers& modifiers) {
  if (characters && !characters->empty()) {
    bool clean = true;
    for (char32_t c : unicode::code_points(*characters)) {
      if (c < 32 || (c >= 127 && c <= 159)) {
        clean = false;
        break;
      }
    }
    if (clean) return *characters;
  }
  if (auto c = character_for_code(code)) return std::string(1, modifiers.shift ? shifted(*c) : *c);
  return std::nullopt;
}

Press key_press(const std::optional<std::string>& characters, std::int64_t code, const Modifiers& modifiers,
                double time) {
  return Press{key_name(characters, code), typed_characters(characters, code, modifiers), time, code, modifiers};
}

// Modifier names other than these four are ignored, and the caller's time is used in place of the
// recorded one.
Press key_press(const KeyPress& recorded, double time) {
  Modifiers m;
  for (const std::string& name : recorded.modifiers) {
    if (name == "command") m.command = true;
    else if (name == "control") m.control = true;
    else if (name == "option") m.option = true;
    else if (name == "shift") m.shift = true;
  }
  return key_press(recorded.characters, recorded.key_code, m, time);
}

// Names not in the list, such as "A" or "F5", pass through unchanged.
std::string windows_word(std::string_view name) {
  static const std::pair<std::string_view, std::string_view> kWords[] = {
      {"fn", "Fn"},          {"help", "Insert"},    {"\u21A9", "Enter"}, {"\u2324", "Enter"},
      {"\u21E5", "Tab"},     {"\u232B", "Backspace"}, {"\u2326", "Del"}, {"esc", "Esc"},
      {"\u2196", "Home"},    {"\u2198", "End"},     {"\u21DE", "PgUp"},  {"\u21DF", "PgDn"},
      {"\u21EA", "Caps Lock"}};
  for (const auto& [n, w] : kWords) {
    if (n == name) return std::string(w);
  }
  return std::string(name);
}

// The modifier order is fixed, so the same combination gives the same string however its modifiers
// were recorded, and labels can be compared as text.
std::string compact_label(const Press& p) {
  std::string out;
  if (p.modifiers.control) out += "\u2303";
  if (p.modifiers.option) out += "\u2325";
  if (p.modifiers.shift) out += "\u21E7";
  if (p.modifiers.command) out += "\u2318";
  return out + p.name;
}

// Uses its own order, with Super first. A press of code -1 with command and shift gives just
// "Super" and "Shift".
std::vector<std::string> keycap_labels(const Press& p) {
  std::vector<std::string> out;
  if (p.modifiers.command) out.push_back("Super");
  if (p.modifiers.control) out.push_back("Ctrl");
  if (p.modifiers.option) out.push_back("Alt");
  if (p.modifiers.shift) out.push_back("Shift");
  if (!p.name.empty()) out.push_back(windows_word(p.name));
  return out;
}

// The order of tests matters. Codes 54 to 63 are refused before modifiers are looked at, so they
// don't count even with command held, while -1 and -2 are accepted earlier. Function keys count
// alone. Shift by itself counts only with keys that don't type: Shift+Tab does, Shift+A doesn't.
bool is_shortcut(const Press& p) {
  if (p.key_code == -1 || p.key_code == -2) return true;
  if (p.key_code >= 54 && p.key_code <= 63) return false;
  const KeyClass k = class_of(p.key_code);
  if (k == KeyClass::Function) return true;
  if (p.modifiers.command || p.modifiers.control || p.modifiers.option) return true;
  return p.modifiers.shift && k != KeyClass::Character && k != KeyClass::Space;
}

}  // namespace palvoro::keys
