// A key's text or name for assistive technology, from its keysym by
// xkbcommon's tables. See platform/src/accessibility/keys.h.

#include <xkbcommon/xkbcommon.h>

#include <atomic>
#include <chrono>

#include "platform/src/accessibility/keys.h"

namespace palvoro::platform::accessibility {

namespace {

// Milliseconds of a steady clock, each later than the one before, so that
// two keys never read as one.
std::uint32_t next_key_time() {
  static std::atomic<std::uint32_t> last{0};
  const auto now = std::uint32_t(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
  std::uint32_t prev = last.load();
  std::uint32_t next = 0;
  do {
    next = now > prev ? now : prev + 1;
    if (next == 0) next = 1;
  } while (!last.compare_exchange_weak(prev, next));
  return next;
}

// The characters of Unicode's space separators.
bool is_blank(std::uint32_t ch) {
  return ch == 0x20 || ch == 0xa0 || ch == 0x1680 || (ch >= 0x2000 && ch <= 0x200a) || ch == 0x202f ||
         ch == 0x205f || ch == 0x3000;
}

}  // namespace

KeyEvent key_event(bool pressed, std::uint32_t keysym, std::uint32_t keycode, std::uint32_t modifiers,
                   std::uint32_t time_ms) {
  KeyEvent k;
  k.pressed = pressed;
  k.keysym = keysym;
  k.keycode = keycode;
  k.modifiers = modifiers;
  k.time_ms = time_ms != 0 ? time_ms : next_key_time();
  // A key that types a visible character is told by it; any other (a
  // modifier, the keypad's Enter, Tab, a control character) by its name.
  // Space and the other blanks type text but are told by their names too
  // ("space", "nobreakspace"), as desktop toolkits tell them: readers act
  // on "space" (choosing an item, opening a dialog) and on no blank.
  const std::uint32_t ch = xkb_keysym_to_utf32(keysym);
  if (is_blank(ch)) {
    char name[64] = {};
    if (xkb_keysym_get_name(keysym, name, sizeof name) > 0) k.text = name;
    k.is_text = true;
    return k;
  }
  if (ch > 0x20 && ch != 0x7f && !(ch >= 0x80 && ch < 0xa0)) {
    char buf[8] = {};
    if (xkb_keysym_to_utf8(keysym, buf, sizeof buf) > 0) {
      k.text = buf;
      k.is_text = true;
      return k;
    }
  }
  char name[64] = {};
  if (xkb_keysym_get_name(keysym, name, sizeof name) > 0) k.text = name;
  return k;
}

}  // namespace palvoro::platform::accessibility
