#pragma once
// How raw mouse and keyboard messages become input events: click counts,
// dragging, wheel deltas, the modifier list, the take hotkeys and the
// characters of a key. The recorder feeds these from its hooks or from
// polling; they hold only the state the rules need and touch no system.

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/function_ref.h"
#include "recording-format/src/input_events.h"

namespace palvoro::events {

// Virtual keys the rules look at.
namespace vk {
inline constexpr std::uint16_t kShift = 0x10, kControl = 0x11, kMenu = 0x12, kCapital = 0x14;
inline constexpr std::uint16_t kLeftWin = 0x5B, kRightWin = 0x5C;
inline constexpr std::uint16_t kLeftShift = 0xA0, kRightShift = 0xA1;
inline constexpr std::uint16_t kLeftControl = 0xA2, kRightControl = 0xA3;
inline constexpr std::uint16_t kLeftMenu = 0xA4, kRightMenu = 0xA5;
}  // namespace vk

// Shift, Ctrl and Alt in their plain, left and right forms, Caps Lock and
// both Windows keys.
bool is_modifier_vk(std::uint16_t key);

// Wheel movement of one wheel message: 30 per notch of 120; a vertical turn
// away from the user is positive, a tilt to the right negative.
struct WheelDelta {
  double x = 0;
  double y = 0;
};
WheelDelta wheel_delta(std::int16_t delta, bool horizontal);

// The text a key typed, as written in "characters": none when empty or when
// it holds a control character (below 32, or 127 to 159).
std::optional<std::string> typed_characters(std::string_view text);

// Mouse messages of the low-level hook.
class MouseHookRules {
 public:
  // The system's double-click limits: time in ms, width and height in
  // physical pixels.
  struct DoubleClick {
    std::uint32_t time_ms = 500;
    std::int32_t width = 4;
    std::int32_t height = 4;
  };

  explicit MouseHookRules(DoubleClick limits) : limits_(limits) {}

  input::MouseMove move(double x, double y) const;

  // A press or release at a physical point (px, py) and logical point (x, y),
  // at the message's time in ms.
  InputEventKind button(MouseButton button, bool down, std::uint32_t time_ms, std::int32_t px, std::int32_t py,
                        double x, double y);

  input::Scroll wheel(std::int16_t delta, bool horizontal, double x, double y) const;

 private:
  DoubleClick limits_;
  std::array<bool, 3> held_{};
  std::array<std::int64_t, 3> counts_{};
  std::optional<MouseButton> last_button_;
  std::uint32_t last_time_ = 0;
  std::int32_t last_px_ = 0;
  std::int32_t last_py_ = 0;
};

// The pointer sampled every few milliseconds when the hooks are unavailable.
class PointerPollRules {
 public:
  // Forget the previous sample: the next one gives no event.
  void restart() { has_previous_ = false; }

  // One sample: position in logical units, buttons held (left, right, other)
  // and its time in ms. Gives a move when the position changed, then a press
  // or release per changed button in the order left, right, other.
  std::vector<InputEventKind> sample(double x, double y, std::array<bool, 3> buttons, double time_ms);

 private:
  bool has_previous_ = false;
  double x_ = 0, y_ = 0;
  std::array<bool, 3> buttons_{};
  std::array<std::int64_t, 3> counts_{};
  std::optional<MouseButton> last_button_;
  double last_time_ = 0, last_x_ = 0, last_y_ = 0;
};

// Key messages of the low-level hook.
class KeyHookRules {
 public:
  struct Outcome {
    std::optional<InputEventKind> event;  // what to write, if anything
    std::optional<char> take_command;     // 'S', 'R', 'P', 'N' or 'M': a take hotkey, not written
  };

  // One key message. `caps_lock_on` is Caps Lock's toggle state after the
  // message. `type_text`, asked only for a press of an ordinary key when
  // characters are recorded, returns the key's text or none (no text, a
  // dead key).
  Outcome message(std::uint16_t key, bool down, bool extended, bool caps_lock_on, bool record_characters,
                  FunctionRef<std::optional<std::string>()> type_text);

  // The modifier list for the current key states.
  std::vector<std::string> modifiers(bool caps_lock_on) const;

 private:
  bool take_hotkey(std::uint16_t key) const;

  std::bitset<256> down_;
  std::bitset<256> swallowed_;  // take hotkeys pressed; their release is not written either
};

}  // namespace palvoro::events
