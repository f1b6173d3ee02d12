#pragma once
// A global keyboard shortcut as the settings store it, with its JSON form.

#include <cstdint>

#include "base/src/json/json.h"

namespace palvoro::shortcuts {

// `key_code` uses the key numbering of the shortcut table (shortcuts.h); on
// this platform `command` is Ctrl, `option` Alt, `shift` Shift and `control`
// the Windows (super) key. An empty record is Ctrl+Alt+Shift+2, the
// start-or-stop default.
struct Shortcut {
  std::uint32_t key_code = 19;
  bool command = true;
  bool option = true;
  bool shift = true;
  bool control = false;
  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// Ctrl+Alt+Shift with the given key.
constexpr Shortcut shortcut_with_key(std::uint32_t key_code) {
  Shortcut s;
  s.key_code = key_code;
  return s;
}

PV_JSON(Shortcut);

}  // namespace palvoro::shortcuts
