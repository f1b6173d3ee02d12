/*
 * Runs drawing callbacks through a ui_kit host and plays input to them. Each frame passes one
 * input to the host, lets the callback draw into a child of the fixed area, and moves the time on
 * by 1/60 s. The host lives as long as the area, so what it remembers carries over between frames.
 */
#pragma once
// A headless host drawing one area a frame, and a person's click on a
// control found by its accessible name: hover, press, release.

#include <gtest/gtest.h>

#include <string_view>

#include "ui-kit/src/host/host.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro::test {

struct DrawnArea {
  explicit DrawnArea(ui_kit::Rect area, ui_kit::Ui::Flow flow = ui_kit::Ui::Flow::TopDown,
                     ui_kit::Vec2 screen = {800, 400}, ui_kit::Ui::Align align = ui_kit::Ui::Align::Start)
      : area(area), flow(flow), align(align), screen(screen) {
    ui_kit::install(host);
  }

  template <class F>
  void frame(F&& draw, ui_kit::FrameInput in = {}) {
    in.time = time;
    time += 1.0 / 60;
    in.screen = screen;
    ui_kit::Ui ui = host.begin_frame(in);
    ui_kit::Ui child = ui.child(area, flow, align);
    draw(child);
    host.end_frame();
  }

  // Calls draw four times, so a callback that reports a result must gather it, as with changed |=.
  // An unknown label fails and leaves this function before any press, but the calling test goes
  // on.
  template <class F>
  void click(F&& draw, std::string_view label) {
    frame(draw);
    const ui_kit::AccessNode* n = host.find_access(label);
    ASSERT_TRUE(n) << label;
    ui_kit::FrameInput hover;
    hover.pointer = n->rect.center();
    frame(draw, hover);
    ui_kit::FrameInput down = hover;
    down.primary_down = true;
    frame(draw, down);
    frame(draw, hover);
  }

  ui_kit::Host host;
  double time = 1;
  ui_kit::Rect area;
  ui_kit::Ui::Flow flow;
  ui_kit::Ui::Align align;
  ui_kit::Vec2 screen;
};

}  // namespace palvoro::test
