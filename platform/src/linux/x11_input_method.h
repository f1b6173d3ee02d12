#pragma once
// The desktop's X input method (the server XMODIFIERS names with "@im="),
// spoken to over the panels' own XCB connection, so that text composed in
// it (an input method for Chinese, Japanese or Korean, or a compose helper)
// reaches a panel that takes typed text.
//
// A window that gets the keyboard focus gets an input context of its own;
// its key presses go to the method, which answers each with committed text
// or by handing the key back. Until the method answers the connection (or
// without one) keys are read as they come.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <xcb/xcb.h>

namespace palvoro::platform::x11 {

class InputMethod {
 public:
  struct Handlers {
    // A key press the method passed back (or never took): read it as a key.
    std::function<void(const xcb_key_press_event_t&)> key;
    // Text the method committed to a window, in UTF-8.
    std::function<void(xcb_window_t, const std::string&)> text;
  };

  // None when XMODIFIERS names no method ("@im=none" included) or the
  // library refuses the connection. A method that is not running yet is
  // waited for: it is connected to once it starts.
  static std::unique_ptr<InputMethod> open(xcb_connection_t* c, int screen, Handlers handlers);
  ~InputMethod();
  InputMethod(const InputMethod&) = delete;
  InputMethod& operator=(const InputMethod&) = delete;

  // True when the event belonged to the method's conversation (not for the
  // window it was sent to).
  bool filter(xcb_generic_event_t* event);
  // The window got or lost the keyboard focus.
  void focus_in(xcb_window_t window);
  void focus_out(xcb_window_t window);
  // True when the press went to the method; its answer comes through the
  // handlers.
  bool key_press(const xcb_key_press_event_t& event);
  // The window is going away.
  void forget(xcb_window_t window);
  // Whether the method answered the connection.
  bool connected() const;

  struct State;

 private:
  explicit InputMethod(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

// The name of the method XMODIFIERS asks for ("@im=NAME" among its
// modifiers), or empty when it names none or "none".
std::string input_method_name(const char* xmodifiers);

}  // namespace palvoro::platform::x11
