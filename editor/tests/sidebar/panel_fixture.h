#pragma once
// The editor window with the side panel, and a way to reach an item of a
// long tab the way a person does: the wheel over the panel until the item
// sits above the timeline.

#include <string>
#include <string_view>

#include "editor/src/cells/blocks.h"
#include "editor/tests/frame/frame_fixture.h"

namespace palvoro::test {

// A 20 s project with camera take 5 shown from `at_ms` for `length_ms`.
inline Project with_take(double at_ms, double length_ms) {
  Project p = Project::create("/nonexistent/recording", 20000, {});
  CameraTake take;
  take.id = 5;
  take.folder = "take-5";
  take.file_ms = 60000;
  take.pieces = {CameraPiece{at_ms, 0, length_ms, 1.0, std::nullopt}};
  p.camera_takes = {take};
  return p;
}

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
  // Scrolls the side panel down until an item that lies below it is drawn
  // in view, then as `in_view`.
  const ui_kit::AccessNode* scrolled_to(std::string_view label) {
    for (int i = 0; i < 40 && !node(label); ++i) {
      ui_kit::FrameInput in;
      in.pointer = {1100, 300};
      in.scroll = {0, -60.0f};
      frame(in);
      frame();
    }
    return in_view(label);
  }
  // A press at `from`, the pointer moved to `to` over `steps` frames, and a
  // release there.
  void drag(ui_kit::Vec2 from, ui_kit::Vec2 to, int steps) {
    ui_kit::FrameInput hover;
    hover.pointer = from;
    frame(hover);
    for (int i = 0; i <= steps; ++i) {
      ui_kit::FrameInput in;
      const float t = float(i) / float(steps);
      in.pointer = {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
      in.primary_down = true;
      frame(in);
    }
    ui_kit::FrameInput up;
    up.pointer = to;
    frame(up);
  }
  // The node of that name with the role, none without one.
  const ui_kit::AccessNode* node_with_role(std::string_view label, ui_kit::Role role) {
    for (const auto& a : host.access_nodes())
      if (a.label == label && a.role == role) return &a;
    return nullptr;
  }
  // Scrolls to the control of that name and clicks it (a row's label
  // carries the name too: the control is the other node).
  void click_control(std::string_view label) {
    const auto* n = scrolled_to(label);
    ASSERT_TRUE(n) << label;
    for (const auto& a : host.access_nodes())
      if (a.label == label && a.role != ui_kit::Role::Label) n = &a;
    click(n->rect.center());
    frame();
  }
  // The tab with "More settings" open and its section of that title opened.
  bool open_more_section(InspectorTab tab, std::string_view title) {
    editor.tab = tab;
    inspector::request_open_more(host, tab);
    frame();
    const auto* header = scrolled_to(title);
    if (!header) return false;
    // A group that starts open is shown already; a click would close it.
    if (header->selected) return true;
    click(header->rect.center());
    frame();
    return true;
  }
  // The newest undo step's label, empty without one.
  std::string head() {
    const std::string* l = editor.project->journal.head_label();
    return l ? *l : std::string();
  }
};

}  // namespace palvoro::test
