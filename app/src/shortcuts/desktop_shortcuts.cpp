#include "app/src/shortcuts/desktop_shortcuts.h"

#include <algorithm>

#include <fmt/format.h>

namespace palvoro::shortcuts {

namespace {

// The portal's shortcut ids: the slot's link where it has one.
constexpr std::array<std::string_view, kSlotCount> kIds{
    "stop-recording", "pause-recording", "add-marker", "cancel-recording", "restart-recording", "notes-back",
    "notes-forward"};

constexpr std::array<std::string_view, kSlotCount> kDescriptions{
    "Start / stop recording", "Pause / resume", "Add marker", "Cancel recording", "Restart take",
    "Notes back a line", "Notes forward a line"};

}  // namespace

std::optional<std::string_view> key_symbol_name(std::uint32_t key_code) {
  static constexpr std::array<std::string_view, 26> kLetters{"a", "b", "c", "d", "e", "f", "g", "h", "i",
                                                             "j", "k", "l", "m", "n", "o", "p", "q", "r",
                                                             "s", "t", "u", "v", "w", "x", "y", "z"};
  static constexpr std::array<std::string_view, 10> kDigits{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  static constexpr std::array<std::string_view, 20> kF{"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",
                                                       "F8",  "F9",  "F10", "F11", "F12", "F13", "F14",
                                                       "F15", "F16", "F17", "F18", "F19", "F20"};
  const KeyRow* row = find_key(key_code);
  if (!row) return std::nullopt;
  const auto k = static_cast<std::uint8_t>(row->key);
  if (row->key >= Key::A && row->key <= Key::Z) return kLetters[k - static_cast<std::uint8_t>(Key::A)];
  if (row->key >= Key::D0 && row->key <= Key::D9) return kDigits[k - static_cast<std::uint8_t>(Key::D0)];
  if (row->key >= Key::F1 && row->key <= Key::F20) return kF[k - static_cast<std::uint8_t>(Key::F1)];
  switch (row->key) {
    case Key::Space: return "space";
    case Key::Enter: return "Return";
    case Key::Tab: return "Tab";
    case Key::Backspace: return "BackSpace";
    case Key::Delete: return "Delete";
    case Key::Escape: return "Escape";
    case Key::Left: return "Left";
    case Key::Right: return "Right";
    case Key::Up: return "Up";
    case Key::Down: return "Down";
    case Key::Home: return "Home";
    case Key::End: return "End";
    case Key::PageUp: return "Page_Up";
    case Key::PageDown: return "Page_Down";
    case Key::Minus: return "minus";
    case Key::Equal: return "equal";
    case Key::LeftBracket: return "bracketleft";
    case Key::RightBracket: return "bracketright";
    case Key::Semicolon: return "semicolon";
    case Key::Apostrophe: return "apostrophe";
    case Key::Comma: return "comma";
    case Key::Period: return "period";
    case Key::Slash: return "slash";
    case Key::Backslash: return "backslash";
    case Key::Grave: return "grave";
    default: return std::nullopt;
  }
}

std::optional<std::string> portal_trigger(const Shortcut& s) {
  const auto key = key_symbol_name(s.key_code);
  if (!key) return std::nullopt;
  std::string out;
  if (s.command) out += "CTRL+";
  if (s.option) out += "ALT+";
  if (s.shift) out += "SHIFT+";
  if (s.control) out += "LOGO+";
  out += *key;
  return out;
}

std::optional<std::string> gnome_accelerator(const Shortcut& s) {
  const auto key = key_symbol_name(s.key_code);
  if (!key) return std::nullopt;
  std::string out;
  if (s.command) out += "<Control>";
  if (s.option) out += "<Alt>";
  if (s.shift) out += "<Shift>";
  if (s.control) out += "<Super>";
  out += *key;
  return out;
}

std::optional<std::string_view> slot_link(ShortcutSlot slot) {
  if (slot > 4) return std::nullopt;
  return kIds[slot];
}

std::string_view slot_id(ShortcutSlot slot) { return kIds[std::min<std::size_t>(slot, kSlotCount - 1)]; }
std::string_view slot_description(ShortcutSlot slot) {
  return kDescriptions[std::min<std::size_t>(slot, kSlotCount - 1)];
}

std::vector<platform::desktop_keybindings::Keybinding> gnome_keybindings(
    const std::array<std::optional<Shortcut>, kSlotCount>& slots, const std::string& program) {
  std::vector<platform::desktop_keybindings::Keybinding> out;
  out.push_back({"start-recording", "Palvoro: Start recording", {program, "palvoro://start-recording"}, ""});
  static constexpr std::array<std::string_view, 5> kNames{"Palvoro: Stop recording", "Palvoro: Pause / resume",
                                                          "Palvoro: Add marker", "Palvoro: Cancel recording",
                                                          "Palvoro: Restart take"};
  for (ShortcutSlot slot : kSlotOrder) {
    const auto link = slot_link(slot);
    if (!link) continue;
    const auto& chord = slots[slot];
    std::string binding = chord ? gnome_accelerator(*chord).value_or("") : "";
    out.push_back({std::string(*link), std::string(kNames[slot]),
                   {program, fmt::format("palvoro://{}", *link)}, std::move(binding)});
  }
  return out;
}

}  // namespace palvoro::shortcuts
