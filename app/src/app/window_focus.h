#pragma once
// The main window's hold on the keyboard, as the X server and the window
// manager keep it.

struct GLFWwindow;

namespace palvoro::app::window_focus {

// A request to the front as it was sent: the X server's time when it was
// asked, and the window that was active then (0 for none).
struct FrontRequest {
  unsigned long time = 0;
  unsigned long active_before = 0;
};

// Asks the window manager to make the window the active one, with a time
// of the X server's own (a request without one may be refused or put
// behind the person's last input).
FrontRequest ask_front(GLFWwindow* window);

// Sends `asked` again, with its own time, while the window that was active
// when it was asked still is: a request sent before the window was mapped
// may have gone unread. Once any other window was made active since (the
// window manager's answer, a window of this program opened after it, the
// person's choice) it is left alone: asked again with a time of now, the old
// request would take the front from a later one. True when sent again.
bool ask_front_again(GLFWwindow* window, const FrontRequest& asked);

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
