#pragma once
// Keys heard by assistive technology before a window acts on them. A
// screen reader has commands of its own (reading the line, where am I,
// stopping its speech) on keys pressed in any window: each of our windows
// hands every key it gets, pressed and released, to the program's listener
// first, and acts on a pressed key only when the listener says that nobody
// took it.
//
// The listener is the program's accessibility bridge; with none set (no
// accessibility bus), every key goes straight to its window.

#include <cstdint>
#include <functional>
#include <string>

namespace palvoro::platform::accessibility {

// A key as the desktop names it: its keysym and X keycode, the modifiers
// held as the key went (X's bits: Shift 1, Lock 2, Control 4, Mod1 (Alt) 8,
// Mod2 (Num Lock) 16, Mod4 (Super) 64), and its text: what it types, or,
// for a key that types nothing printable, its keysym's name ("KP_Enter",
// "Tab", "Control_L").
struct KeyEvent {
  bool pressed = true;
  std::uint32_t keysym = 0;
  std::uint32_t keycode = 0;
  std::uint32_t modifiers = 0;
  std::uint32_t time_ms = 0;  // never 0: readers take a key without a time for a copy of another
  std::string text;
  bool is_text = false;  // `text` is what it types
};

enum ModifierBit : std::uint32_t {
  kShiftMask = 1u << 0,
  kLockMask = 1u << 1,
  kControlMask = 1u << 2,
  kAltMask = 1u << 3,
  kNumLockMask = 1u << 4,
  kSuperMask = 1u << 6,
};

// The event of a key from its keysym: its text or name, and `time_ms` when
// it is 0 (a window that has no time of the key's own).
KeyEvent key_event(bool pressed, std::uint32_t keysym, std::uint32_t keycode, std::uint32_t modifiers,
                   std::uint32_t time_ms = 0);

// Sets the listener (empty: none). It is called on the thread of the window
// the key came to, and should answer within a bound.
void set_key_listener(std::function<bool(const KeyEvent&)> listener);
// Whether a listener is set: a window need not look up a key's symbol
// otherwise.
bool keys_heard();
// Hands a key to the listener: true when assistive technology took it, and
// the window must then leave it (and what it types) alone.
bool key_taken(const KeyEvent& key);

}  // namespace palvoro::platform::accessibility
