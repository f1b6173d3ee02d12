#include "platform/src/linux/xkb_keyboard.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>

namespace palvoro::platform::input {

Result<XkbKeyboard> XkbKeyboard::from_x11(xcb_connection_t* c) {
  XkbKeyboard k;
  k.context_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  if (!k.context_) return fail(Error("xkbcommon could not start"));
  std::uint8_t base_event = 0, base_error = 0;
  if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &base_event, &base_error)) {
    return fail(Error("the X server has no XKB extension"));
  }
  const std::int32_t device = xkb_x11_get_core_keyboard_device_id(c);
  k.keymap_.reset(xkb_x11_keymap_new_from_device(k.context_.get(), c, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!k.keymap_) return fail(Error("the keyboard layout could not be read"));
  k.live_.reset(xkb_x11_state_new_from_device(k.keymap_.get(), c, device));
  if (!k.live_) return fail(Error("the keyboard state could not be read"));
  return k;
}

Result<XkbKeyboard> XkbKeyboard::from_names(const char* layout, const char* variant) {
  XkbKeyboard k;
  k.context_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  if (!k.context_) return fail(Error("xkbcommon could not start"));
  xkb_rule_names names{};
  names.layout = layout;
  names.variant = variant;
  k.keymap_.reset(xkb_keymap_new_from_names(k.context_.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!k.keymap_) return fail(Error("the keyboard layout could not be compiled"));
  k.live_.reset(xkb_state_new(k.keymap_.get()));
  if (!k.live_) return fail(Error("the keyboard state could not be made"));
  return k;
}

XkbKeyboard::~XkbKeyboard() = default;

VkMapping XkbKeyboard::vk_for(xkb_keycode_t code) const {
  const xkb_keysym_t* syms = nullptr;
  if (xkb_keymap_key_get_syms_by_level(keymap_.get(), code, 0, 0, &syms) < 1) return {0xFF};
  return vk_for_keysym(syms[0]);
}

void XkbKeyboard::key(xkb_keycode_t code, bool down) {
  xkb_state_update_key(live_.get(), code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
  held_[vk_for(code).vk] = down;
}

xkb_mod_mask_t XkbKeyboard::mod_bit(const char* name) const {
  const xkb_mod_index_t i = xkb_keymap_mod_get_index(keymap_.get(), name);
  return i == XKB_MOD_INVALID ? 0 : (1u << i);
}

void XkbKeyboard::set_caps_lock(bool on) {
  const auto depressed = xkb_state_serialize_mods(live_.get(), XKB_STATE_MODS_DEPRESSED);
  const auto latched = xkb_state_serialize_mods(live_.get(), XKB_STATE_MODS_LATCHED);
  auto locked = xkb_state_serialize_mods(live_.get(), XKB_STATE_MODS_LOCKED);
  const xkb_mod_mask_t caps = mod_bit(XKB_MOD_NAME_CAPS);
  locked = on ? (locked | caps) : (locked & ~caps);
  const auto group = xkb_state_serialize_layout(live_.get(), XKB_STATE_LAYOUT_EFFECTIVE);
  xkb_state_update_mask(live_.get(), depressed, latched, locked, 0, 0, group);
}

bool XkbKeyboard::caps_lock_on() const {
  return xkb_state_mod_name_is_active(live_.get(), XKB_MOD_NAME_CAPS, XKB_STATE_MODS_LOCKED) > 0;
}

std::optional<std::string> XkbKeyboard::text_for(xkb_keycode_t code) const {
  std::unique_ptr<xkb_state, Deleter> typing(xkb_state_new(keymap_.get()));
  if (!typing) return std::nullopt;
  xkb_mod_mask_t depressed = 0, locked = 0;
  if (held_[0xA0] || held_[0xA1]) depressed |= mod_bit(XKB_MOD_NAME_SHIFT);
  if (held_[0xA5]) depressed |= mod_bit("Mod5");
  if (caps_lock_on()) locked |= mod_bit(XKB_MOD_NAME_CAPS);
  const auto group = xkb_state_serialize_layout(live_.get(), XKB_STATE_LAYOUT_EFFECTIVE);
  xkb_state_update_mask(typing.get(), depressed, 0, locked, 0, 0, group);
  char buf[64] = {};
  const int n = xkb_state_key_get_utf8(typing.get(), code, buf, sizeof buf);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace palvoro::platform::input
