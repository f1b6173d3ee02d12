#pragma once
// Input events of a recording ("events.ndjson"): one `InputEvent` per line,
// all sessions in one file, in writing order.
//
// Positions are logical desktop coordinates (the space of the displays'
// bounds); key codes follow the key numbering of `events::key_code_from_vk`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/error.h"
#include "base/src/json/json.h"

namespace palvoro {

enum class MouseButton : std::uint8_t { Left, Right, Other };  // Other: middle and side buttons
PV_JSON(MouseButton);

namespace input {

struct MouseMove {
  double x = 0;
  double y = 0;
  bool dragging = false;  // a button was held
  bool operator==(const MouseMove&) const = default;
};
struct MouseDown {
  double x = 0;
  double y = 0;
  MouseButton button = MouseButton::Left;
  std::int64_t click_count = 1;
  bool operator==(const MouseDown&) const = default;
};
struct MouseUp {
  double x = 0;
  double y = 0;
  MouseButton button = MouseButton::Left;
  std::int64_t click_count = 1;  // the count of the press it ends
  bool operator==(const MouseUp&) const = default;
};
struct Scroll {
  double x = 0;
  double y = 0;
  double delta_x = 0;  // 30 per wheel notch
  double delta_y = 0;
  bool operator==(const Scroll&) const = default;
};
struct KeyDown {
  std::int64_t key_code = 0;
  std::vector<std::string> modifiers;     // held after the event, in modifier order
  std::optional<std::string> characters;  // the text typed, when recorded
  bool is_repeat = false;
  bool operator==(const KeyDown&) const = default;
};
struct KeyUp {
  std::int64_t key_code = 0;
  std::vector<std::string> modifiers;
  bool operator==(const KeyUp&) const = default;
};
struct ModifiersChanged {
  std::vector<std::string> modifiers;
  bool operator==(const ModifiersChanged&) const = default;
};
struct CursorChanged {
  std::string cursor_id;  // key of the image in the cursors file
  bool operator==(const CursorChanged&) const = default;
};

}  // namespace input

using InputEventKind = std::variant<input::MouseMove, input::MouseDown, input::MouseUp, input::Scroll, input::KeyDown,
                                    input::KeyUp, input::ModifiersChanged, input::CursorChanged>;

struct InputEvent {
  double unix_ms = 0;     // wall clock, informative
  double process_ms = 0;  // the recording clock
  InputEventKind kind;
  bool operator==(const InputEvent&) const = default;
};
// An event is an object whose "type" names its kind, beside the times and the
// kind's fields; nothing else reads as an event.
PV_JSON(InputEvent);

// The line of an event as it is appended: compact JSON, keys in writing
// order, "characters" always present, non-finite numbers as null, then a line
// feed.
std::string input_event_line(const InputEvent& event);

inline constexpr std::string_view kEventsFile = "events.ndjson";

// Modifier names, in the order they are listed.
inline constexpr std::string_view kModifierNames[] = {"shift", "control", "option", "command", "capsLock"};
// Readers also accept "fn"; it is never written.
inline constexpr std::string_view kModifierFn = "fn";

namespace events {

// The key code of a virtual key, or none for keys outside the key table; the
// extended flag tells the keypad's Enter (76) from the main Enter (36).
std::optional<std::int64_t> key_code_from_vk(std::uint16_t vk, bool extended);

// The key code written for a virtual key: its table code, else 512 + vk.
std::int64_t key_code_for_vk(std::uint16_t vk, bool extended);

inline constexpr std::int64_t kUnlistedKeyBase = 512;

// The key code written for a key typed into a password field: it tells that a
// key was typed and nothing of which.
inline constexpr std::int64_t kHiddenKeyCode = -1;

// Whether a key code may be written while a password field has the focus:
// keys that type no text (Enter, Tab, Backspace, Escape, Delete, arrows, Home,
// End, Page Up/Down, function keys) reveal nothing of what was typed.
bool is_non_text_key(std::int64_t key_code);

}  // namespace events
}  // namespace palvoro
