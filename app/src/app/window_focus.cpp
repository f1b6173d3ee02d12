// Xlib stays in this file: its macros clash with the program's own names.

#include "app/src/app/window_focus.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>

namespace palvoro::app::window_focus {

bool take_keyboard(GLFWwindow* window) {
  Display* d = glfwGetX11Display();
  const Window x = window ? glfwGetX11Window(window) : 0;
  if (!d || !x) return false;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, x, &a) || a.map_state != IsViewable) return false;
  XSetInputFocus(d, x, RevertToParent, CurrentTime);
  XFlush(d);
  return true;
}

}  // namespace palvoro::app::window_focus
