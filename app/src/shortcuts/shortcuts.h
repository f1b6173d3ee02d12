#pragma once
// Global shortcut rules: the keys a shortcut may use and their names, the
// combinations refused because the system or ordinary applications use them,
// the slot defaults and the duplicate search.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/src/shortcuts/shortcut.h"

namespace palvoro::shortcuts {

// The keys a shortcut can use, named independently of the GUI toolkit; the
// toolkit's key events are mapped onto these where they are received.
enum class Key : std::uint8_t {
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  D0, D1, D2, D3, D4, D5, D6, D7, D8, D9,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18, F19, F20,
  Space, Enter, Tab, Backspace, Delete, Escape, Left, Right, Up, Down, Home, End, PageUp, PageDown,
  Minus, Equal, LeftBracket, RightBracket, Semicolon, Apostrophe, Comma, Period, Slash, Backslash, Grave,
};

struct KeyRow {
  std::string_view label;  // the stored label: a letter, "F5", "↩", "←" ...
  std::uint32_t code;      // the key numbering that shortcuts store
  Key key;
};

extern const std::array<KeyRow, 81> KEYS;

// The row of a key code, or null.
const KeyRow* find_key(std::uint32_t key_code);

// The name of a key as shown: the row's label with the glyphs of Enter, Tab,
// Backspace, Delete, Esc, Home, End, PgUp and PgDn spelled out; the arrows
// keep their glyphs. "?" for a code not in the table.
std::string key_name(std::uint32_t key_code);

// Modifier keys held with a key press, as the toolkit reports them.
struct Modifiers {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
};

// The shortcut a key press makes; nothing for a key without a row. The
// Windows (super) key never becomes part of a captured shortcut.
std::optional<Shortcut> from_key_press(Key key, Modifiers mods);

// Why the combination is refused, or nothing.
std::optional<std::string> reserved_reason(const Shortcut& s);

// The typing-key rule first, then `reserved_reason`; nothing when usable.
std::optional<std::string> shortcut_problem(const Shortcut& s);

// The parts of a shortcut's label: "Super", "Ctrl", "Alt", "Shift" for the set
// flags in that order, then the key's name.
std::vector<std::string> shortcut_label(const Shortcut& s);
// The label joined with "+": "Ctrl+Alt+Shift+2".
std::string shortcut_text(const Shortcut& s);

// Slots: 0 stop, 1 pause, 2 marker, 3 cancel, 4 restart, 5 prompter back,
// 6 prompter forward. Hot-key ids are the slot + 1.
using ShortcutSlot = std::uint8_t;
inline constexpr std::size_t kSlotCount = 7;
// The order in which slots are listed for registration and duplicates.
inline constexpr std::array<ShortcutSlot, kSlotCount> kSlotOrder{0, 1, 2, 4, 3, 5, 6};

Shortcut default_shortcut(ShortcutSlot slot);

// Every pair of list positions i < j whose shortcuts are both set and equal,
// as (slot at i, slot at j), in list order.
std::vector<std::pair<ShortcutSlot, ShortcutSlot>> duplicate_pairs(
    const std::vector<std::pair<ShortcutSlot, std::optional<Shortcut>>>& list);

}  // namespace palvoro::shortcuts
