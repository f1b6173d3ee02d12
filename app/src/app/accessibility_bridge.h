#pragma once
// The program's windows for assistive technology: after each frame of the
// main window and each paint of a capture window, the trees of every shown
// window go to the accessibility bus (only while something listens), and
// what assistive technology asks (press, focus, write words) is carried
// out at the start of the next frame as a click or typing would be.
//
// Everything here runs on the window thread, except the requests' queue,
// which the bus thread fills.

#include <functional>
#include <string>

#include "ui-kit/src/host/access_tree.h"

namespace palvoro::app::access_bridge {

// Joins the accessibility bus; without one nothing else here does anything.
// `wake` asks the window for a frame (from any thread).
void start(std::function<void()> wake, std::string version);
void stop();
// Whether assistive technology listens now.
bool listening();

struct MainWindow {
  std::string title;
  ui_kit::WindowPlacement placement;
  bool active = false;
  bool visible = false;
};

// Carries out the requests that came since the last frame: clicks and focus
// go to the host, typing into `input`.
void before_frame(ui_kit::Host& host, ui_kit::FrameInput& input);
// Takes the main window's tree from the frame just ended.
void after_frame(const ui_kit::Host& host, const MainWindow& window);
// Hands the windows over when anything changed since the last time.
void flush();
// Says a short text politely (a toast, the countdown, a take's start).
void announce(std::string text);

}  // namespace palvoro::app::access_bridge
