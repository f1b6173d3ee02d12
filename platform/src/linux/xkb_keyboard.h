#pragma once
// A keyboard layout and its live state through xkbcommon, turning key codes
// (X and evdev numbering: evdev code + 8) into the virtual keys the recording
// stores and the text each key types. Shared by the X11 and the input-device
// monitors.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <xkbcommon/xkbcommon.h>

#include "base/src/error.h"
#include "platform/src/linux/x11_keys.h"

typedef struct xcb_connection_t xcb_connection_t;

namespace palvoro::platform::input {

class XkbKeyboard {
 public:
  // The X server's core keyboard (on Wayland, XWayland's, which follows the
  // session's layout).
  static Result<XkbKeyboard> from_x11(xcb_connection_t* c);
  // A layout by its names; empty names take xkbcommon's defaults (the
  // XKB_DEFAULT_* variables, else a US layout).
  static Result<XkbKeyboard> from_names(const char* layout = nullptr, const char* variant = nullptr);

  XkbKeyboard(XkbKeyboard&&) noexcept = default;
  XkbKeyboard& operator=(XkbKeyboard&&) noexcept = default;
  ~XkbKeyboard();

  VkMapping vk_for(xkb_keycode_t code) const;
  // A key went down or up: the live state and the held table follow it.
  void key(xkb_keycode_t code, bool down);
  // Marks a key held before we watched (its modifiers are not applied).
  void mark_held(xkb_keycode_t code) { held_[vk_for(code).vk] = true; }
  // Caps Lock as the keyboard's light shows it when we start watching.
  void set_caps_lock(bool on);
  bool caps_lock_on() const;
  // The text a key types with Shift, AltGr and Caps Lock as they are (Ctrl
  // and Alt not applied); nothing for a key that types none.
  std::optional<std::string> text_for(xkb_keycode_t code) const;
  const std::array<bool, 256>& held() const { return held_; }
  xkb_keymap* keymap() const { return keymap_.get(); }

 private:
  XkbKeyboard() = default;
  xkb_mod_mask_t mod_bit(const char* name) const;

  struct Deleter {
    void operator()(xkb_context* c) const { xkb_context_unref(c); }
    void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
    void operator()(xkb_state* s) const { xkb_state_unref(s); }
  };
  std::unique_ptr<xkb_context, Deleter> context_;
  std::unique_ptr<xkb_keymap, Deleter> keymap_;
  std::unique_ptr<xkb_state, Deleter> live_;
  std::array<bool, 256> held_{};
};

}  // namespace palvoro::platform::input
