#pragma once
// The agents' words for keys: key numbers (the system's one numbering of the
// keys of an ANSI keyboard), modifier bits, and chords such as "cmd+s".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace palvoro {

// One parsed chord: any modifiers and exactly one key.
struct KeyChord {
  std::uint64_t modifiers = 0;
  std::uint16_t key = 0;

  bool operator==(const KeyChord&) const = default;
};

namespace keyboard {

inline constexpr std::uint64_t kShift = 0x20000;
inline constexpr std::uint64_t kControl = 0x40000;
inline constexpr std::uint64_t kOption = 0x80000;
inline constexpr std::uint64_t kCommand = 0x100000;
inline constexpr std::uint64_t kFn = 0x800000;

// The key number of a key name or glyph ("return", "⏎", "f13", "a", ...),
// case-insensitive for ASCII letters; none for an unknown name. Modifier
// words and "plus" are not key names.
std::optional<std::uint16_t> key_number(std::string_view name);

// Parses one chord. The error is a sentence that agents are shown as it is:
// "an empty key", "no key named \"x\"", "\"a+b\" names two keys; press them
// one after another" or "\"cmd+\" has no key, only modifiers".
tl::expected<KeyChord, std::string> parse_chord(std::string_view text);

}  // namespace keyboard
}  // namespace palvoro
