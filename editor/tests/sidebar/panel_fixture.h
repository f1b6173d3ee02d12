#pragma once
// The editor window with the side panel, and a way to reach an item of a
// long tab the way a person does: the wheel over the panel until the item
// sits above the timeline.

#include <string>
#include <string_view>

#include "editor/tests/frame/frame_fixture.h"

namespace palvoro::test {

class PanelFixture : public FrameFixture {
 protected:
  const ui_kit::AccessNode* node(std::string_view label) { return host.find_access(label); }
  // Scrolls the side panel until the item is in view above the timeline.
  const ui_kit::AccessNode* in_view(std::string_view label) {
    for (int i = 0; i < 6; ++i) frame();
    const auto* n = node(label);
    for (int i = 0; i < 60 && n && (n->rect.center().y > 470 || n->rect.center().y < 130); ++i) {
      ui_kit::FrameInput in;
      in.pointer = {1100, 300};
      in.scroll = {0, n->rect.center().y > 470 ? -60.0f : 60.0f};
      frame(in);
      for (int k = 0; k < 6; ++k) frame();
      n = node(label);
    }
    return n;
  }
  // Scrolls to the control of that name and clicks it (a row's label
  // carries the name too: the control is the other node).
  void click_control(std::string_view label) {
    const auto* n = in_view(label);
    ASSERT_TRUE(n) << label;
    for (const auto& a : host.access_nodes())
      if (a.label == label && a.role != ui_kit::Role::Label) n = &a;
    click(n->rect.center());
    frame();
  }
  // The newest undo step's label, empty without one.
  std::string head() {
    const std::string* l = editor.project->journal.head_label();
    return l ? *l : std::string();
  }
};

}  // namespace palvoro::test
