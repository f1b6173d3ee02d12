#pragma once
// The main window's hold on the keyboard, as the X server and the window
// manager keep it.

struct GLFWwindow;

namespace palvoro::app::window_focus {

// Asks the window manager to make the window the active one, with a time
// of the X server's own (a request without one may be refused or put
// behind the person's last input).
void ask_front(GLFWwindow* window);

enum class Hold {
  NotShown,    // not mapped yet
  Elsewhere,   // another window is active, or has the keyboard: left alone
  Held,        // the window has the keyboard
  Taken,       // the window took the keyboard itself just now
};

// The keyboard for a window asked to the front. When the window manager
// named it the active window but left the input focus on no window of a
// program (its own check window, the root, none), or when nothing is active
// and nothing has the keyboard, the window takes the input focus itself:
// seen after a take, with the capture panels going, Tab then went nowhere.
// A window the window manager gave the front to instead keeps it.
Hold take_keyboard(GLFWwindow* window);

}  // namespace palvoro::app::window_focus
