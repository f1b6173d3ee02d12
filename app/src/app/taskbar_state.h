#pragma once
// The main window's taskbar button, as the window manager keeps it: the
// skip-taskbar state of the window.

struct GLFWwindow;

namespace palvoro::app::taskbar_state {

// On a window not mapped yet: the state the window manager reads when it
// maps the window.
void write_skip(GLFWwindow* window);
// On a mapped window: asks the window manager to add or remove the state.
void ask_skip(GLFWwindow* window, bool skip);

}  // namespace palvoro::app::taskbar_state
