#pragma once
// The playing preview's own drawing screen, with a few rasteriser threads.

namespace palvoro::app {

// Starts it (gpu::start_light_screen) on a connection of its own to the X
// server, when the machine has more cores than the screen would have
// threads. Call it before the process starts any thread; without an X
// server, or where it cannot start, the preview draws on the first drawing
// screen as before.
void start_light_screen();

}  // namespace palvoro::app
