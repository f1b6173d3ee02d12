#pragma once
// Names and labels of recorded key presses: the key's name, the text it
// typed, a compact label that identifies a shortcut, and the keycap words
// drawn into the video. Key codes are the recording's virtual key codes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>


namespace palvoro {

struct KeyPress;  // the recording's key press (scene)

namespace keys {

struct Modifiers {
  bool command = false;
  bool control = false;
  bool option = false;
  bool shift = false;
  bool operator==(const Modifiers&) const = default;
};

enum class KeyClass { Character, Space, Return, Delete, Tab, Navigation, Escape, Function, Other };

// One key press of the overlay's list (output time in seconds).
struct Press {
  std::string name;
  std::optional<std::string> characters;
  double time = 0;
  std::int64_t key_code = 0;
  Modifiers modifiers;
};

std::optional<std::string> name_for_code(std::int64_t code);
std::optional<char> character_for_code(std::int64_t code);
KeyClass class_of(std::int64_t code);

std::string key_name(const std::optional<std::string>& characters, std::int64_t code);
std::optional<std::string> typed_characters(const std::optional<std::string>& characters, std::int64_t code,
                                            const Modifiers& modifiers);
Press key_press(const std::optional<std::string>& characters, std::int64_t code, const Modifiers& modifiers,
                double time);
// From the recording's press: its modifier names ("command", "control",
// "option", "shift") and source time; `time` is the output time in seconds.
Press key_press(const KeyPress& recorded, double time);

std::string windows_word(std::string_view name);
std::string compact_label(const Press& press);
std::vector<std::string> keycap_labels(const Press& press);

// Whether a press counts as a shortcut (rather than typing or a lone modifier).
bool is_shortcut(const Press& press);

}  // namespace keys
}  // namespace palvoro
