#pragma once
// Pointer and keyboard input made up by the program, as if a person gave
// it: absolute pointer motion, button presses, wheel clicks and keys, sent
// into the desktop's input stream. Also the two facts an input driver checks
// between steps: where the pointer really is and which window is in front.
//
// On Linux: the XTest extension on one X connection per object; keys are
// found in the server's keymap, and a character no key types goes through a
// spare key code, mapped for the one press and given back after.
//
// Every record sent is kept (`sent`), so a test can compare what the driver
// meant to do with what a window received.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/src/error.h"

namespace palvoro::platform::input {

struct SentRecord {
  enum class Kind : std::uint8_t { Motion, ButtonDown, ButtonUp, KeyDown, KeyUp };
  Kind kind = Kind::Motion;
  std::int32_t x = 0;  // Motion: physical pixels on the desktop
  std::int32_t y = 0;
  std::uint8_t button = 0;   // X button number: 1 left, 3 right, 4-7 the wheel
  std::uint32_t keysym = 0;  // keys: the key symbol pressed or released

  bool operator==(const SentRecord&) const = default;
};

// The window in front (the window manager's active window) and its process.
struct FrontWindow {
  std::uint32_t window = 0;
  std::uint32_t pid = 0;  // 0 when the window names none
};

// Key symbols the driver uses by name.
inline constexpr std::uint32_t kKeysymShiftL = 0xffe1;
inline constexpr std::uint32_t kKeysymControlL = 0xffe3;
inline constexpr std::uint32_t kKeysymAltL = 0xffe9;
inline constexpr std::uint32_t kKeysymSuperL = 0xffeb;
inline constexpr std::uint32_t kKeysymReturn = 0xff0d;
inline constexpr std::uint32_t kKeysymTab = 0xff09;

class SyntheticInput {
 public:
  virtual ~SyntheticInput() = default;

  // Fails when there is no display or it lacks the XTest extension. On
  // Wayland the pointer and keyboard granted with the take's stream serve
  // when there are some; otherwise the desktop is asked for them.
  static Result<std::unique_ptr<SyntheticInput>> open();

  // Each fails when the server refused the request.
  virtual Status move(std::int32_t x, std::int32_t y) = 0;
  // Moves the pointer by (dx, dy) from wherever it is: a person's hand that
  // moved it meanwhile stays in where it ends, where a place sent would put
  // it back. Only where moves_by() says the desktop can.
  virtual bool moves_by() const { return false; }
  virtual Status move_by(double dx, double dy) {
    (void)dx;
    (void)dy;
    return fail("this desktop moves the pointer only to places", ErrorKind::Unsupported);
  }
  virtual Status button(std::uint8_t button, bool down) = 0;
  // A key by its symbol; fails when no key of the keymap carries it (modifier
  // and named keys always have one).
  virtual Status key(std::uint32_t keysym, bool down) = 0;
  // Presses and releases the key that types `c` (with Shift when the symbol
  // is on its shifted level), through a spare key code when no key has it.
  virtual Status type_character(char32_t c) = 0;
  // Waits until the server has handled everything sent so far.
  virtual Status flush() = 0;
  // Where the recorded window lies on the desktop, when pointer places go
  // on a stream of that window alone (its places are the window's own).
  virtual void place_window_stream(std::int32_t /*x*/, std::int32_t /*y*/) {}

  // The real pointer position in physical pixels.
  virtual std::optional<std::pair<std::int32_t, std::int32_t>> pointer() = 0;
  // Every place the desktop reported the pointer at since `mark` (then moved
  // on to now), oldest first: where the desktop reports the pointer as a
  // stream, each place it passed between two looks, not only where it is.
  // Elsewhere, where it is now.
  virtual std::vector<std::pair<std::int32_t, std::int32_t>> pointer_places(std::uint64_t& mark) {
    (void)mark;
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    if (auto p = pointer()) out.push_back(*p);
    return out;
  }
  virtual std::optional<FrontWindow> front_window() = 0;
  // Asks the window manager to put `window` in front.
  virtual void activate(std::uint32_t window) = 0;

  virtual const std::vector<SentRecord>& sent() const = 0;
};

// Seconds since the person last used the mouse or keyboard (the X server's
// screen saver clock); none when it cannot be read.
std::optional<double> idle_seconds();

// The key symbol of a character (Latin-1 as itself, the rest as Unicode
// symbols; line feed and tab as Return and Tab).
std::uint32_t keysym_of_character(char32_t c);

}  // namespace palvoro::platform::input
