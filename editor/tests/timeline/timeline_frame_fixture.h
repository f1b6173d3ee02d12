#pragma once
// An editor frame driven with scripted pointer input over the timeline:
// frames at a point, clicks and secondary clicks, rows found by their
// accessibility labels.

#include <string>
#include <string_view>

#include "editor/src/timeline/view.h"
#include "editor/tests/frame/frame_fixture.h"

namespace palvoro::test {

class TimelineFrameFixture : public FrameFixture {
 protected:
  ui_kit::FrameInput at(ui_kit::Vec2 p, bool down, bool secondary = false) {
    ui_kit::FrameInput in;
    in.pointer = p;
    in.primary_down = down;
    in.secondary_down = secondary;
    return in;
  }
  // A point at output time `ms` in the middle of a lane's body.
  ui_kit::Vec2 on(std::string_view lane, double ms) {
    for (const auto& r : editor.timeline->rows)
      if (r.id == lane) return {editor.timeline->vp.x_of(ms), r.body.center().y};
    ADD_FAILURE() << "no lane " << lane;
    return {};
  }
  // Hover, a secondary press and its release: the item's menu opens.
  void open_menu(ui_kit::Vec2 p) {
    frame(at(p, false));
    frame(at(p, false, true));
    frame(at(p, false));
  }
  const ui_kit::AccessNode* node(const std::string& label) {
    for (const auto& n : host.access_nodes())
      if (n.label == label) return &n;
    return nullptr;
  }
  // A primary click on the row with this label.
  void press(const std::string& label) {
    const ui_kit::AccessNode* n = node(label);
    ASSERT_NE(n, nullptr) << label;
    const ui_kit::Vec2 c = n->rect.center();
    frame(at(c, false));
    frame(at(c, true));
    frame(at(c, false));
    frame();
  }
};

}  // namespace palvoro::test
