#include "app/src/app/light_screen.h"

#include <cstdlib>

#include "base/src/cores.h"
#include "compositor/src/export/draw_workers.h"
#include "compositor/src/playback/program_rehearsal.h"
#include "gpu/src/gpu.h"

// After our headers: their macros (Status, None, Bool...) would meet our names.
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>

namespace palvoro::app {

namespace {

// A 960 × 540 stage drawn at 60 frames a second keeps four threads busy at
// most; each of a screen's threads is woken for every pass.
constexpr unsigned kThreads = 4;

// Only where the process may use more cores than that.
bool worth_it() { return usable_cores() > kThreads && std::getenv("DISPLAY"); }

}  // namespace

void start_light_screen() {
  if (!worth_it()) return;
  XInitThreads();
  Display* x = XOpenDisplay(nullptr);
  if (!x) return;
  if (!palvoro::gpu::start_light_screen(x, kThreads)) XCloseDisplay(x);
}

void start_first_screen() {
  // Under a CPU quota the driver would still start a rasteriser thread for
  // each processor the process may run on.
  const unsigned cores = usable_cores();
  if (cores >= cores::affinity_cores()) return;
  (void)palvoro::gpu::start_first_screen(cores);
  // And the screens of their own an export's workers take, as many threads.
  (void)palvoro::gpu::start_own_screens_with_threads(exporting::default_draw_workers(), cores);
}

void start_preparation_screens() { (void)palvoro::gpu::start_own_screens(player::code_preparation_devices()); }

void start_window_screen() {
  // A playing editor's window frame is a few small passes (the playhead,
  // the time, the controls about them; the preview's picture is put as
  // pixels): woken for each, one thread a core costs more than they draw.
  // The window's first frame, drawn whole, comes no later on four.
  if (!worth_it()) return;
  if (Display* x = glfwGetX11Display()) (void)palvoro::gpu::start_window_screen(x, kThreads);
}

}  // namespace palvoro::app
