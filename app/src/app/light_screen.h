#pragma once
// The drawing screens of the preview and of the windows, with a few
// rasteriser threads each.

namespace palvoro::app {

// Starts the playing preview's own screen (gpu::start_light_screen) on a
// connection of its own to the X server, when the machine has more cores
// than the screen would have threads. Call it before the process starts any
// thread; without an X server, or where it cannot start, the preview draws
// on the first drawing screen as before.
void start_light_screen();

// Starts the first drawing screen with a rasteriser thread for each core
// the process may use, where its CPU quota grants fewer cores than the
// processors it may run on (the driver's own count is one a processor),
// and the screens of their own an export's drawing workers take with as
// many. Call it before the process starts any thread; elsewhere it does
// nothing.
void start_first_screen();

// Opens the screens the driver's code is prepared on, one a device
// (gpu::start_own_screens), shading on the threads that draw. Call it
// before the process starts any thread; without an X server they open later
// with one rasteriser thread a core, or not at all.
void start_preparation_screens();

// Starts the screen the windows draw on (gpu::start_window_screen) with as
// few threads, once the window system is up and before it opens a window or
// the process starts a thread. Without it that screen has one thread a core,
// each woken for every pass of every window frame.
void start_window_screen();

}  // namespace palvoro::app
