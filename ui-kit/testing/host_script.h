// A host driven frame by frame with a scripted pointer, keys and text.
#pragma once

#include <string>
#include <vector>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit::testing {

struct HostScript {
  Host host;
  FrameInput in;
  double t = 0;
  double step = 1.0 / 60;

  template <class F>
  void frame(F&& body) {
    in.time = t;
    Ui ui = host.begin_frame(in);
    body(ui);
    host.end_frame();
    in.keys.clear();
    in.text.clear();
    t += step;
  }
  // A press and a release over `at`, each frame running `body`.
  template <class F>
  void click(Vec2 at, F&& body) {
    in.pointer = at;
    in.primary_down = true;
    frame(body);
    in.primary_down = false;
    frame(body);
  }
  void key(Key k, bool ctrl = false, bool shift = false) {
    KeyPress p{k};
    p.ctrl = ctrl;
    p.shift = shift;
    in.keys.push_back(p);
  }
};

}  // namespace palvoro::ui_kit::testing
