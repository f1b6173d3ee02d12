// Test helper: drives a host frame by frame with a scripted pointer, keys and
// a fake clock, and finds what a frame painted and described.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit::testing {

struct Script {
  Host host;
  FrameInput in;
  double t = 0;
  double step = 0.01;

  // Runs one frame; keys and typed text are used up by it.
  template <class F>
  auto frame(F&& body) {
    in.time = t;
    Ui ui = host.begin_frame(in);
    if constexpr (std::is_void_v<decltype(body(ui))>) {
      body(ui);
      host.end_frame();
      in.keys.clear();
      in.text.clear();
      t += step;
    } else {
      auto out = body(ui);
      host.end_frame();
      in.keys.clear();
      in.text.clear();
      t += step;
      return out;
    }
  }
  // A click at a point: move, press, release, over three frames; returns the
  // body's result of the release frame.
  template <class F>
  auto click(Vec2 at, F&& body) {
    in.pointer = at;
    frame(body);
    in.primary_down = true;
    frame(body);
    in.primary_down = false;
    return frame(body);
  }
  void press(Key k, bool shift = false) { in.keys.push_back({k, shift, false}); }

  std::vector<const Shape*> shapes(ShapeKind kind) const {
    std::vector<const Shape*> out;
    for (const Shape& s : host.shapes())
      if (s.kind == kind) out.push_back(&s);
    return out;
  }
  const Shape* text(std::string_view text) const {
    for (const Shape& s : host.shapes())
      if (s.kind == ShapeKind::Text && s.text == text) return &s;
    return nullptr;
  }
  std::vector<const AccessNode*> nodes(Role role) const {
    std::vector<const AccessNode*> out;
    for (const AccessNode& n : host.access_nodes())
      if (n.role == role) out.push_back(&n);
    return out;
  }
};

}  // namespace palvoro::ui_kit::testing
