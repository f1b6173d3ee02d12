#pragma once
// The main window's hold on the keyboard, as the X server keeps it.

struct GLFWwindow;

namespace palvoro::app::window_focus {

// Gives the mapped window the keyboard itself, for when the window manager
// made it the active window yet left the input focus elsewhere (on a
// window of its own). False while the window is not mapped yet.
bool take_keyboard(GLFWwindow* window);

}  // namespace palvoro::app::window_focus
