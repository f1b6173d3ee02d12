// Desktop input on X11: XInput2 raw events on the root window, keys turned
// into virtual key codes and text through xkbcommon, take hotkeys grabbed
// with XGrabKey.

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include "base/src/cancel.h"
#include "base/src/file.h"
#include "platform/src/input/input_monitor.h"
#include "platform/src/linux/x11_connection.h"
#include "platform/src/linux/input_backends.h"
#include "platform/src/linux/input_catch_up.h"
#include "platform/src/linux/x11_keys.h"
#include "platform/src/linux/xkb_keyboard.h"

namespace palvoro::platform::input {

VkMapping vk_for_keysym(xkb_keysym_t s) {
  if (s >= XKB_KEY_a && s <= XKB_KEY_z) return {static_cast<std::uint16_t>(0x41 + (s - XKB_KEY_a))};
  if (s >= XKB_KEY_A && s <= XKB_KEY_Z) return {static_cast<std::uint16_t>(0x41 + (s - XKB_KEY_A))};
  if (s >= XKB_KEY_0 && s <= XKB_KEY_9) return {static_cast<std::uint16_t>(0x30 + (s - XKB_KEY_0))};
  if (s >= XKB_KEY_KP_0 && s <= XKB_KEY_KP_9) return {static_cast<std::uint16_t>(0x60 + (s - XKB_KEY_KP_0))};
  if (s >= XKB_KEY_F1 && s <= XKB_KEY_F20) return {static_cast<std::uint16_t>(0x70 + (s - XKB_KEY_F1))};
  switch (s) {
    case XKB_KEY_BackSpace: return {0x08};
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab: return {0x09};
    case XKB_KEY_Clear:
    case XKB_KEY_KP_Begin: return {0x0C};
    case XKB_KEY_Return: return {0x0D};
    case XKB_KEY_KP_Enter: return {0x0D, true};
    case XKB_KEY_Shift_L: return {0xA0};
    case XKB_KEY_Shift_R: return {0xA1};
    case XKB_KEY_Control_L: return {0xA2};
    case XKB_KEY_Control_R: return {0xA3, true};
    case XKB_KEY_Alt_L:
    case XKB_KEY_Meta_L: return {0xA4};
    case XKB_KEY_Alt_R:
    case XKB_KEY_Meta_R:
    case XKB_KEY_ISO_Level3_Shift:
    case XKB_KEY_Mode_switch: return {0xA5, true};
    case XKB_KEY_Caps_Lock: return {0x14};
    case XKB_KEY_Super_L: return {0x5B, true};
    case XKB_KEY_Super_R: return {0x5C, true};
    case XKB_KEY_Menu: return {0x5D, true};
    case XKB_KEY_Escape: return {0x1B};
    case XKB_KEY_space: return {0x20};
    case XKB_KEY_Prior: return {0x21, true};
    case XKB_KEY_Next: return {0x22, true};
    case XKB_KEY_End: return {0x23, true};
    case XKB_KEY_Home: return {0x24, true};
    case XKB_KEY_Left: return {0x25, true};
    case XKB_KEY_Up: return {0x26, true};
    case XKB_KEY_Right: return {0x27, true};
    case XKB_KEY_Down: return {0x28, true};
    case XKB_KEY_Insert: return {0x2D, true};
    case XKB_KEY_Delete: return {0x2E, true};
    case XKB_KEY_KP_Prior: return {0x21};
    case XKB_KEY_KP_Next: return {0x22};
    case XKB_KEY_KP_End: return {0x23};
    case XKB_KEY_KP_Home: return {0x24};
    case XKB_KEY_KP_Left: return {0x25};
    case XKB_KEY_KP_Up: return {0x26};
    case XKB_KEY_KP_Right: return {0x27};
    case XKB_KEY_KP_Down: return {0x28};
    case XKB_KEY_KP_Insert: return {0x2D};
    case XKB_KEY_KP_Delete: return {0x2E};
    case XKB_KEY_KP_Multiply: return {0x6A};
    case XKB_KEY_KP_Add: return {0x6B};
    case XKB_KEY_KP_Subtract: return {0x6D};
    case XKB_KEY_KP_Decimal: return {0x6E};
    case XKB_KEY_KP_Divide: return {0x6F, true};
    case XKB_KEY_Num_Lock: return {0x90, true};
    case XKB_KEY_Scroll_Lock: return {0x91};
    case XKB_KEY_Pause: return {0x13};
    case XKB_KEY_Print: return {0x2C, true};
    case XKB_KEY_semicolon: return {0xBA};
    case XKB_KEY_equal: return {0xBB};
    case XKB_KEY_comma: return {0xBC};
    case XKB_KEY_minus: return {0xBD};
    case XKB_KEY_period: return {0xBE};
    case XKB_KEY_slash: return {0xBF};
    case XKB_KEY_grave: return {0xC0};
    case XKB_KEY_bracketleft: return {0xDB};
    case XKB_KEY_backslash: return {0xDC};
    case XKB_KEY_bracketright: return {0xDD};
    case XKB_KEY_apostrophe: return {0xDE};
    case XKB_KEY_less: return {0xE2};
    case XKB_KEY_XF86AudioMute: return {0xAD, true};
    case XKB_KEY_XF86AudioLowerVolume: return {0xAE, true};
    case XKB_KEY_XF86AudioRaiseVolume: return {0xAF, true};
    case XKB_KEY_XF86AudioNext: return {0xB0, true};
    case XKB_KEY_XF86AudioPrev: return {0xB1, true};
    case XKB_KEY_XF86AudioStop: return {0xB2, true};
    case XKB_KEY_XF86AudioPlay: return {0xB3, true};
    default: return {0xFF};  // a key with no virtual key of its own
  }
}

namespace {

class X11InputMonitor final : public InputMonitor {
 public:
  X11InputMonitor(x11::Connection conn) : conn_(std::move(conn)) {}
  ~X11InputMonitor() override = default;

  Status init(std::string_view hotkey_letters) {
    xcb_connection_t* c = conn_.get();
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
    if (xi == nullptr || !xi->present) return fail(Error("the X server has no XInput extension"));
    xi_opcode_ = xi->major_opcode;
    x11::Reply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    if (!version || (version->major_version < 2) || (version->major_version == 2 && version->minor_version < 1)) {
      return fail(Error("the X server's XInput is older than 2.1"));
    }
    struct {
      xcb_input_event_mask_t head;
      std::uint32_t mask;
    } mask{};
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.head.mask_len = 1;
    mask.mask = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    if (x11::Reply<xcb_generic_error_t> err{
            xcb_request_check(c, xcb_input_xi_select_events_checked(c, conn_.root(), 1, &mask.head))}) {
      return fail(Error("selecting the raw input events failed"));
    }
    // The keyboard's layout.
    auto keyboard = XkbKeyboard::from_x11(c);
    if (!keyboard) return fail(std::move(keyboard.error()));
    keyboard_.emplace(std::move(*keyboard));
    // Keys held now.
    x11::Reply<xcb_query_keymap_reply_t> keys(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    if (keys) {
      for (int code = 8; code < 256; ++code) {
        if (keys->keys[code / 8] & (1 << (code % 8))) {
          keyboard_->mark_held(static_cast<xkb_keycode_t>(code));
        }
      }
    }
    // The take hotkeys, with and without Caps Lock and Num Lock.
    for (char letter : hotkey_letters) {
      const xkb_keysym_t sym = XKB_KEY_a + static_cast<xkb_keysym_t>(std::tolower(letter) - 'a');
      xkb_keymap* keymap = keyboard_->keymap();
      for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms) < 1 || syms[0] != sym) continue;
        const unsigned base = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;
        for (std::uint16_t extra : {0u, unsigned{XCB_MOD_MASK_LOCK}, unsigned{XCB_MOD_MASK_2},
                                    unsigned{XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2}}) {
          xcb_grab_key(c, 1, conn_.root(), static_cast<std::uint16_t>(base | extra), static_cast<xcb_keycode_t>(code), XCB_GRAB_MODE_ASYNC,
                       XCB_GRAB_MODE_ASYNC);
        }
        break;
      }
    }
    xcb_flush(c);
    wake_ = File(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_) return fail(Error::system(errno, "creating the wake-up event"));
    return ok();
  }

  void run(const std::function<void(const RawEvent&)>& handler) override {
    struct Ended {
      CatchUps& catch_ups;
      ~Ended() { catch_ups.ended(); }
    } ended{catch_ups_};
    xcb_connection_t* c = conn_.get();
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
    auto drain = [&] {
      while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
        handle(ev, handler);
        std::free(ev);
      }
    };
    while (!stopped_.is_cancelled()) {
      drain();
      if (const std::uint64_t ticket = catch_ups_.pending()) {
        // The server answers in order: once this reply is in, every event
        // it made before it is queued on the connection.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        drain();
        catch_ups_.served(ticket);
      }
      if (xcb_connection_has_error(c)) return;
      if (stopped_.is_cancelled()) return;
      ::poll(fds, 2, 500);
      if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        (void)!::read(wake_.fd(), &count, sizeof count);
      }
    }
  }

  void stop() override {
    stopped_.cancel();
    wake();
  }

  bool catch_up(std::chrono::milliseconds limit) override {
    return catch_ups_.ask([this] { wake(); }, limit);
  }

  std::array<bool, 256> keys_down() override { return keyboard_->held(); }

 private:
  void fill_pointer(RawEvent& e) {
    xcb_connection_t* c = conn_.get();
    x11::Reply<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(c, xcb_query_pointer(c, conn_.root()), nullptr));
    if (p) {
      e.x = p->root_x;
      e.y = p->root_y;
    }
  }

  void handle(xcb_generic_event_t* ev, const std::function<void(const RawEvent&)>& handler) {
    if ((ev->response_type & 0x7f) != XCB_GE_GENERIC) return;
    auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(ev);
    if (ge->extension != xi_opcode_) return;
    RawEvent e;
    switch (ge->event_type) {
      case XCB_INPUT_RAW_MOTION: {
        auto* m = reinterpret_cast<xcb_input_raw_motion_event_t*>(ev);
        e.kind = RawEvent::Kind::Motion;
        e.time_ms = m->time;
        fill_pointer(e);
        if (e.x == last_x_ && e.y == last_y_ && have_last_) return;  // a scroll valuator, not a move
        last_x_ = e.x;
        last_y_ = e.y;
        have_last_ = true;
        break;
      }
      case XCB_INPUT_RAW_BUTTON_PRESS:
      case XCB_INPUT_RAW_BUTTON_RELEASE: {
        auto* b = reinterpret_cast<xcb_input_raw_button_press_event_t*>(ev);
        const bool down = ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
        e.time_ms = b->time;
        fill_pointer(e);
        const std::uint32_t button = b->detail;
        if (button >= 4 && button <= 7) {
          if (!down) return;
          e.kind = RawEvent::Kind::Wheel;
          e.horizontal = button >= 6;
          e.wheel = (button == 4 || button == 7) ? 120 : -120;
          break;
        }
        e.kind = down ? RawEvent::Kind::ButtonDown : RawEvent::Kind::ButtonUp;
        e.button = button == 1 ? 0 : button == 3 ? 1 : 2;
        break;
      }
      case XCB_INPUT_RAW_KEY_PRESS:
      case XCB_INPUT_RAW_KEY_RELEASE: {
        auto* k = reinterpret_cast<xcb_input_raw_key_press_event_t*>(ev);
        const bool down = ge->event_type == XCB_INPUT_RAW_KEY_PRESS;
        const auto code = static_cast<xkb_keycode_t>(k->detail);
        const VkMapping m = keyboard_->vk_for(code);
        e.kind = down ? RawEvent::Kind::KeyDown : RawEvent::Kind::KeyUp;
        e.time_ms = k->time;
        e.vk = m.vk;
        e.extended = m.extended;
        keyboard_->key(code, down);
        e.caps_lock_on = keyboard_->caps_lock_on();
        if (down) e.text = keyboard_->text_for(code);
        break;
      }
      default:
        return;
    }
    if (handler) handler(e);
  }

  x11::Connection conn_;
  std::uint8_t xi_opcode_ = 0;
  std::optional<XkbKeyboard> keyboard_;
  void wake() {
    const std::uint64_t one = 1;
    if (wake_) (void)wake_.write_all(std::string_view(reinterpret_cast<const char*>(&one), sizeof one));
  }

  CancelFlag stopped_;
  File wake_;
  CatchUps catch_ups_;
  std::int32_t last_x_ = 0, last_y_ = 0;
  bool have_last_ = false;
};

}  // namespace

Result<std::unique_ptr<InputMonitor>> open_x11_input_monitor(std::string_view hotkey_letters) {
  auto conn = x11::Connection::open();
  if (!conn) return fail(std::move(conn.error()));
  auto monitor = std::make_unique<X11InputMonitor>(std::move(*conn));
  if (auto s = monitor->init(hotkey_letters); !s) return fail(std::move(s.error()));
  return std::unique_ptr<InputMonitor>(std::move(monitor));
}

std::optional<PointerState> x11_pointer_state() {
  auto conn = x11::Connection::open();
  if (!conn) return std::nullopt;
  xcb_connection_t* c = conn->get();
  x11::Reply<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(c, xcb_query_pointer(c, conn->root()), nullptr));
  if (!p) return std::nullopt;
  PointerState s;
  s.x = p->root_x;
  s.y = p->root_y;
  s.buttons = {(p->mask & XCB_BUTTON_MASK_1) != 0, (p->mask & XCB_BUTTON_MASK_3) != 0,
               (p->mask & XCB_BUTTON_MASK_2) != 0};
  return s;
}

}  // namespace palvoro::platform::input
