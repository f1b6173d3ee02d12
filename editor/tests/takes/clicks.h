#pragma once
// A person's click for headless kit frames: the pointer arrives, the button
// goes down, then up (with a double-click flag when asked), and one quiet
// frame follows so that the click's effects are drawn.

#include "ui-kit/src/host/host.h"

namespace palvoro::test {

template <class Frame>
void click_at(Frame&& frame, ui_kit::Vec2 at, bool twice = false) {
  ui_kit::FrameInput in;
  in.pointer = at;
  frame(in);
  in.primary_down = true;
  frame(in);
  in.primary_down = false;
  in.double_click = twice;
  frame(in);
  in.double_click = false;
  frame(in);
}

}  // namespace palvoro::test
