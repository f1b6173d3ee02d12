#pragma once
// The editor window the playing benchmarks draw into: opened at the given
// size, its EGL context shared with the preview's worker, no wait for the
// screen's refresh; and one editor frame drawn and presented in it.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <memory>

#include "base/src/error.h"
#include "editor/src/session/editor.h"
#include "editor/src/frame/frame.h"
#include "editor/src/stage/stage.h"
#include "ui-kit/src/host/window.h"

namespace palvoro::bench {

// `shared`: the preview draws into the window's share group; else apart
// from it, its frames handed over as pixels (as the program's window drawn
// on the processor has it).
inline Result<std::unique_ptr<ui_kit::Window>> open_editor_window(ui_kit::Host& host, const char* title,
                                                                  ui_kit::Vec2 size, bool shared = true) {
  auto window = ui_kit::Window::open(host, title, size);
  if (!window) return tl::unexpected(std::move(window.error()));
  if (auto [display, context] = (*window)->egl_share_group(); display && context && shared)
    stage::use_window_share_group({display, context});
  if (!shared) stage::use_window_share_group({});
  glfwMakeContextCurrent((*window)->handle());
  glfwSwapInterval(0);
  return std::move(*window);
}

}  // namespace palvoro::bench
