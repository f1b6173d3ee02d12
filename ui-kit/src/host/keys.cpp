#include "ui-kit/src/host/keys.h"

#include <mutex>

namespace palvoro::ui_kit {

std::string_view key_label(Key key) {
  switch (key) {
    case Key::Down: return "↓";
    case Key::Left: return "←";
    case Key::Right: return "→";
    case Key::Up: return "↑";
    case Key::Escape: return "Esc";
    case Key::Tab: return "Tab";
    case Key::Backspace: return "Backspace";
    case Key::Enter: return "Enter";
    case Key::Space: return "Space";
    case Key::Delete: return "Del";
    case Key::Home: return "Home";
    case Key::End: return "End";
    case Key::PageUp: return "PgUp";
    case Key::PageDown: return "PgDn";
    case Key::Insert: return "Insert";
    case Key::Colon: return ":";
    case Key::Comma: return ",";
    case Key::Backslash: return "\\";
    case Key::Slash: return "/";
    case Key::Pipe: return "|";
    case Key::Questionmark: return "?";
    case Key::Exclamationmark: return "!";
    case Key::OpenBracket: return "[";
    case Key::CloseBracket: return "]";
    case Key::OpenCurlyBracket: return "{";
    case Key::CloseCurlyBracket: return "}";
    case Key::Backtick: return "`";
    case Key::Minus: return "−";  // the minus sign, not the hyphen
    case Key::Period: return ".";
    case Key::Plus: return "+";
    case Key::Equals: return "=";
    case Key::Semicolon: return ";";
    case Key::Quote: return "Quote";
    case Key::Copy: return "Copy";
    case Key::Cut: return "Cut";
    case Key::Paste: return "Paste";
    default: break;
  }
  static constexpr std::string_view kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                                  "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
  static constexpr std::string_view kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  static constexpr std::string_view kF[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",
                                            "F10", "F11", "F12", "F13", "F14", "F15", "F16", "F17", "F18",
                                            "F19", "F20", "F21", "F22", "F23", "F24", "F25", "F26", "F27",
                                            "F28", "F29", "F30", "F31", "F32", "F33", "F34", "F35"};
  int k = int(key);
  if (k >= int(Key::A) && k <= int(Key::Z)) return kLetters[k - int(Key::A)];
  if (k >= int(Key::Num0) && k <= int(Key::Num9)) return kDigits[k - int(Key::Num0)];
  if (k >= int(Key::F1) && k <= int(Key::F35)) return kF[k - int(Key::F1)];
  return "?";
}

std::vector<std::string> shortcut_keys(const Shortcut& s) {
  std::vector<std::string> out;
  if (s.ctrl || s.mac_cmd || s.command) out.emplace_back("Ctrl");
  if (s.alt) out.emplace_back("Alt");
  if (s.shift) out.emplace_back("Shift");
  out.emplace_back(key_label(s.key));
  return out;
}

std::string shortcut_text(const Shortcut& s) {
  std::string out;
  for (const std::string& k : shortcut_keys(s)) {
    if (!out.empty()) out += '+';
    out += k;
  }
  return out;
}

std::string accelerator_name(const Shortcut& s) {
  std::string out;
  if (s.ctrl || s.mac_cmd || s.command) out += "<Control>";
  if (s.alt) out += "<Alt>";
  if (s.shift) out += "<Shift>";
  switch (s.key) {
    case Key::Down: return out + "Down";
    case Key::Left: return out + "Left";
    case Key::Right: return out + "Right";
    case Key::Up: return out + "Up";
    case Key::Escape: return out + "Escape";
    case Key::Tab: return out + "Tab";
    case Key::Backspace: return out + "BackSpace";
    case Key::Enter: return out + "Return";
    case Key::Space: return out + "space";
    case Key::Delete: return out + "Delete";
    case Key::Home: return out + "Home";
    case Key::End: return out + "End";
    case Key::PageUp: return out + "Page_Up";
    case Key::PageDown: return out + "Page_Down";
    case Key::Insert: return out + "Insert";
    case Key::Colon: return out + "colon";
    case Key::Comma: return out + "comma";
    case Key::Backslash: return out + "backslash";
    case Key::Slash: return out + "slash";
    case Key::Pipe: return out + "bar";
    case Key::Questionmark: return out + "question";
    case Key::Exclamationmark: return out + "exclam";
    case Key::OpenBracket: return out + "bracketleft";
    case Key::CloseBracket: return out + "bracketright";
    case Key::OpenCurlyBracket: return out + "braceleft";
    case Key::CloseCurlyBracket: return out + "braceright";
    case Key::Backtick: return out + "grave";
    case Key::Minus: return out + "minus";
    case Key::Period: return out + "period";
    case Key::Plus: return out + "plus";
    case Key::Equals: return out + "equal";
    case Key::Semicolon: return out + "semicolon";
    case Key::Quote: return out + "apostrophe";
    case Key::Copy: return out + "XF86Copy";
    case Key::Cut: return out + "XF86Cut";
    case Key::Paste: return out + "XF86Paste";
    default: break;
  }
  const int k = int(s.key);
  if (k >= int(Key::A) && k <= int(Key::Z)) return out + char('a' + (k - int(Key::A)));
  // Digits and function keys are written as their labels.
  return out + std::string(key_label(s.key));
}

bool consume_shortcut(Host& host, const Shortcut& s) {
  // Ctrl, the other platform's command key and the command modifier all
  // mean Ctrl here; the other modifiers must match exactly.
  bool ctrl = s.ctrl || s.mac_cmd || s.command;
  return host.consume_command_key_if([&](const KeyPress& k) {
    return k.key == s.key && (k.ctrl || k.command) == ctrl && k.alt == s.alt && k.shift == s.shift;
  });
}

namespace {

std::mutex& activity_mutex() {
  static std::mutex m;
  return m;
}
std::vector<std::string_view>& activities() {
  static auto* v = new std::vector<std::string_view>();
  return *v;
}

}  // namespace

void push_activity(std::string_view label) {
  std::lock_guard lock(activity_mutex());
  activities().push_back(label);
}

void pop_activity() {
  std::lock_guard lock(activity_mutex());
  if (!activities().empty()) activities().pop_back();
}

std::optional<std::string_view> current_activity() {
  std::lock_guard lock(activity_mutex());
  if (activities().empty()) return std::nullopt;
  return activities().back();
}

}  // namespace palvoro::ui_kit
