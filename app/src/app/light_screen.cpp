#include "app/src/app/light_screen.h"

#include <cstdlib>
#include <thread>

#include "gpu/src/gpu.h"

// After our headers: its macros (Status, None, Bool...) would meet their names.
#include <X11/Xlib.h>

namespace palvoro::app {

void start_light_screen() {
  // A 960 × 540 stage drawn at 60 frames a second keeps four threads busy
  // at most; each of a screen's threads is woken for every pass.
  constexpr unsigned kThreads = 4;
  if (std::thread::hardware_concurrency() <= kThreads || !std::getenv("DISPLAY")) return;
  XInitThreads();
  Display* x = XOpenDisplay(nullptr);
  if (!x) return;
  if (!palvoro::gpu::start_light_screen(x, kThreads)) XCloseDisplay(x);
}

}  // namespace palvoro::app
