#include <gtest/gtest.h>

#include <imgui.h>

#include <unordered_map>

#include "ui-kit/src/host/host.h"
#include "ui-kit/src/host/mesh.h"

namespace palvoro::ui_kit {
namespace {

// Drives a host frame by frame with a scripted pointer and keys.
struct Script {
  Host host;
  FrameInput in;
  double t = 0;

  template <class F>
  void frame(F&& body) {
    in.time = t;
    Ui ui = host.begin_frame(in);
    body(ui);
    host.end_frame();
    in.keys.clear();
    in.text.clear();
    t += 1.0 / 60;
  }
  void press(Key k, bool shift = false) { in.keys.push_back({k, shift, false}); }
};

Rect button_rect(int i) { return Rect::from_size({10, 10.0f + 40 * i}, {100, 30}); }

TEST(Host, ClickNeedsPressAndReleaseOnTheSameWidget) {
  Script s;
  int clicks[2] = {0, 0};
  auto body = [&](Ui& ui) {
    for (int i = 0; i < 2; ++i) {
      Response r = ui.interact(button_rect(i), ui.id("b" + std::to_string(i)), Sense::Click);
      if (r.clicked) ++clicks[i];
    }
  };
  s.in.pointer = {50, 25};
  s.frame(body);
  s.in.primary_down = true;
  s.frame(body);
  s.in.primary_down = false;
  s.frame(body);
  EXPECT_EQ(clicks[0], 1);
  // Pressed on the first, released over the second: no click anywhere.
  s.in.primary_down = true;
  s.frame(body);
  s.in.pointer = {50, 65};
  s.frame(body);
  s.in.primary_down = false;
  s.frame(body);
  EXPECT_EQ(clicks[0], 1);
  EXPECT_EQ(clicks[1], 0);
}

TEST(Host, TheWidgetOnTopTakesThePress) {
  Script s;
  int clicks[2] = {0, 0};
  auto body = [&](Ui& ui) {
    // A small button drawn over a large clickable row.
    if (ui.interact(Rect::from_size({0, 0}, {300, 40}), ui.id("row"), Sense::Click).clicked) ++clicks[0];
    if (ui.interact(Rect::from_size({250, 10}, {40, 20}), ui.id("switch"), Sense::Click).clicked) ++clicks[1];
  };
  s.in.pointer = {260, 20};
  s.frame(body);
  s.in.primary_down = true;
  s.frame(body);
  s.in.primary_down = false;
  s.frame(body);
  EXPECT_EQ(clicks[0], 0);
  EXPECT_EQ(clicks[1], 1);
  s.in.pointer = {100, 20};
  s.frame(body);
  s.in.primary_down = true;
  s.frame(body);
  s.in.primary_down = false;
  s.frame(body);
  EXPECT_EQ(clicks[0], 1);
}

// A quick secondary click right after the pointer jumped onto a widget (the
// move, the press and the release in one poll) is seen over that widget, a
// frame later, and asks for that frame.
TEST(Host, ASecondaryPressAfterAJumpIsSeenOverTheWidgetItJumpedTo) {
  Script s;
  int menus = 0;
  bool was_down = false;
  auto body = [&](Ui& ui) {
    (void)ui.interact(button_rect(0), ui.id("top"), Sense::Click);
    const Response r = ui.interact(button_rect(2), ui.id("card"), Sense::Click);
    const bool down = ui.host().input().secondary_down;
    if (r.hovered && down && !was_down) ++menus;
    was_down = down;
  };
  s.in.pointer = button_rect(0).center();
  s.frame(body);
  s.frame(body);
  s.in.pointer = button_rect(2).center();
  s.in.secondary_down = true;
  s.frame(body);
  EXPECT_TRUE(s.host.repaint_requested()) << "the held press asks for the next frame";
  s.in.secondary_down = false;  // the window let go of the release already
  s.frame(body);
  s.frame(body);
  EXPECT_EQ(menus, 1);
  // Pressed where the pointer already was: seen at once.
  s.in.secondary_down = true;
  s.frame(body);
  EXPECT_EQ(menus, 2);
  s.in.secondary_down = false;
  s.frame(body);
}

TEST(Host, HoverRespectsTheClip) {
  Script s;
  bool hovered = true;
  s.in.pointer = {90, 20};
  s.frame([&](Ui& ui) {
    Ui c = ui.child(ui.max_rect());
    c.set_clip({{0, 0}, {60, 600}});
    hovered = c.interact(button_rect(0), c.id("b"), Sense::Click).hovered;
  });
  EXPECT_FALSE(hovered);
}

TEST(Host, DragReportsDeltasAfterTheThresholdAndNoClick) {
  Script s;
  std::vector<Response> seen;
  auto body = [&](Ui& ui) { seen.push_back(ui.interact(button_rect(0), ui.id("d"), Sense::ClickAndDrag)); };
  s.in.pointer = {20, 20};
  s.frame(body);
  s.in.primary_down = true;
  s.frame(body);  // press
  s.in.pointer = {21, 20};
  s.frame(body);  // under the threshold
  s.in.pointer = {30, 24};
  s.frame(body);  // drag starts
  s.in.pointer = {200, 30};
  s.frame(body);  // still dragged outside the widget
  s.in.primary_down = false;
  s.frame(body);  // released
  ASSERT_EQ(seen.size(), 6u);
  // The press is settled once the frame knows every widget under the pointer.
  EXPECT_FALSE(seen[1].pressed);
  EXPECT_TRUE(seen[2].pressed);
  EXPECT_FALSE(seen[2].dragged);
  EXPECT_TRUE(seen[3].drag_started);
  EXPECT_EQ(seen[3].drag_delta, (Vec2{9, 4}));
  EXPECT_TRUE(seen[4].dragged);
  EXPECT_EQ(seen[4].drag_delta, (Vec2{170, 6}));
  EXPECT_TRUE(seen[5].drag_stopped);
  for (const auto& r : seen) EXPECT_FALSE(r.clicked);
}

TEST(Host, TabWalksTheFocusOrderAndSpaceOrEnterActivates) {
  Script s;
  std::vector<int> clicks(3, 0);
  std::vector<bool> by_key(3, false);
  auto body = [&](Ui& ui) {
    for (int i = 0; i < 3; ++i) {
      Response r = ui.interact(button_rect(i), ui.id("b" + std::to_string(i)), Sense::Click);
      if (r.clicked) ++clicks[std::size_t(i)];
      if (r.clicked_by_key) by_key[std::size_t(i)] = true;
      AccessNode n;
      n.id = r.id;
      n.role = Role::Button;
      n.label = "b" + std::to_string(i);
      ui.access(n);
    }
  };
  s.frame(body);
  EXPECT_EQ(s.host.focused(), 0u);
  s.press(Key::Tab);
  s.frame(body);
  s.frame(body);
  EXPECT_TRUE(s.host.find_access("b0")->focused);
  s.press(Key::Tab);
  s.frame(body);
  s.press(Key::Space);
  s.frame(body);
  EXPECT_EQ(clicks, (std::vector<int>{0, 1, 0}));
  EXPECT_TRUE(by_key[1]);
  s.press(Key::Tab);
  s.press(Key::Tab);  // wraps to the first
  s.frame(body);
  s.press(Key::Enter);
  s.frame(body);
  EXPECT_EQ(clicks, (std::vector<int>{1, 1, 0}));
  s.press(Key::Tab, /*shift=*/true);  // back from the first wraps to the last
  s.frame(body);
  s.frame(body);
  EXPECT_TRUE(s.host.find_access("b2")->focused);
  EXPECT_FALSE(s.host.find_access("b0")->focused);
}

// A header laid out from the right is walked by Tab from the left, like
// the rest of the window; a row nested in it keeps its place among them.
TEST(Host, TabWalksARowLaidOutFromTheRightLeftToRight) {
  Script s;
  s.in.screen = {400, 100};
  std::vector<std::string> order;
  auto body = [&](Ui& ui) {
    auto button = [&](Ui& area, const std::string& name) {
      const Rect r = area.allocate({40, 20});
      Response resp = area.interact(r, area.id(name), Sense::Click);
      if (resp.has_focus) order.push_back(name);
    };
    Ui left = ui.child(Rect::from_size({0, 0}, {150, 30}), Ui::Flow::LeftToRight);
    button(left, "a");
    button(left, "b");
    Ui right = ui.child(Rect::from_size({150, 0}, {250, 30}), Ui::Flow::RightToLeft);
    button(right, "e");  // the rightmost, made first
    right.layout(Ui::Flow::LeftToRight, Ui::Align::Start, [&](Ui& row) { button(row, "d"); });
    button(right, "c");
  };
  for (int i = 0; i < 6; ++i) {
    s.press(Key::Tab);
    s.frame(body);
  }
  s.frame(body);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d", "e", "a"}));
}

// Tab passes over what only the pointer drags (a trim handle, a resize
// edge), and over what the pointer drags and tells a reader nothing (the
// band that moves the window): the focus never rests where no key works or
// nothing is heard. A clip that is also clicked and has a record of its own
// is a stop.
TEST(Host, TabPassesOverDraggedWidgetsThatPublishNothing) {
  Script s;
  std::vector<std::string> order;
  auto body = [&](Ui& ui) {
    auto widget = [&](int i, const std::string& name, Sense sense, bool published) {
      Response r = ui.interact(button_rect(i), ui.id(name), sense);
      if (r.has_focus) order.push_back(name);
      if (!published) return;
      AccessNode n;
      n.id = r.id;
      n.role = Role::Button;
      n.label = name;
      ui.access(n);
    };
    widget(0, "edge", Sense::Drag, false);
    widget(1, "move band", Sense::ClickAndDrag, false);
    widget(2, "button", Sense::Click, true);
    widget(3, "named handle", Sense::Drag, true);
    widget(4, "clip", Sense::ClickAndDrag, true);
    widget(5, "field", Sense::Text, false);
  };
  for (int i = 0; i < 5; ++i) {
    s.press(Key::Tab);
    s.frame(body);
  }
  s.frame(body);
  EXPECT_EQ(order, (std::vector<std::string>{"button", "clip", "field", "button", "clip"}));
}

// Radios recorded one after another are one Tab stop, landing on the
// chosen one; the arrows move within them, stopping at either end, and
// press the one they reach; a control that presses says it takes Space and Enter, and one in
// a set takes the arrows, so a shortcut on those keys leaves them to it.
TEST(Host, RadiosAreOneTabStopAndTheArrowsMoveAndPressWithin) {
  Script s;
  int chosen = 1;
  std::vector<Id> ids(5);
  auto body = [&](Ui& ui) {
    ids[0] = ui.interact(button_rect(0), ui.id("before"), Sense::Click).id;
    for (int i = 0; i < 3; ++i) {
      Response r = ui.interact(button_rect(1 + i), ui.id("radio" + std::to_string(i)), Sense::Click);
      if (r.clicked) chosen = i;
      ids[std::size_t(1 + i)] = r.id;
      ui.access({r.id, Role::RadioButton, "radio" + std::to_string(i), {}, chosen == i, chosen == i, false, false, {}});
    }
    ids[4] = ui.interact(button_rect(4), ui.id("after"), Sense::Click).id;
    (void)ui.interact(button_rect(5), ui.id("label"), Sense::Hover);
  };
  s.frame(body);
  EXPECT_FALSE(s.host.focus_takes_key(Key::Space)) << "nothing has the focus";
  s.press(Key::Tab);
  s.frame(body);
  EXPECT_EQ(s.host.focused(), ids[0]);
  EXPECT_TRUE(s.host.focus_takes_key(Key::Space));
  EXPECT_TRUE(s.host.focus_takes_key(Key::Enter));
  EXPECT_FALSE(s.host.focus_takes_key(Key::Left)) << "a plain button leaves the arrows";
  s.press(Key::Tab);
  s.frame(body);
  EXPECT_EQ(s.host.focused(), ids[2]) << "Tab lands on the chosen radio";
  EXPECT_TRUE(s.host.focus_takes_key(Key::Right));
  struct Step {
    Key key;
    int focused;
    int chosen;
  };
  for (Step st : {Step{Key::Down, 3, 2}, Step{Key::Right, 3, 2}, Step{Key::Left, 2, 1}, Step{Key::Up, 1, 0},
                  Step{Key::Left, 1, 0}, Step{Key::Right, 2, 1}}) {
    s.press(st.key);
    s.frame(body);
    s.frame(body);  // the press lands in the frame after the move
    EXPECT_EQ(s.host.focused(), ids[std::size_t(st.focused)]);
    EXPECT_EQ(chosen, st.chosen);
  }
  s.press(Key::Tab);
  s.frame(body);
  EXPECT_EQ(s.host.focused(), ids[4]) << "the next Tab leaves the set";
  s.press(Key::Tab, true);
  s.frame(body);
  EXPECT_EQ(s.host.focused(), ids[2]) << "Shift+Tab comes back to the chosen one";
  s.press(Key::Tab, true);
  s.frame(body);
  EXPECT_EQ(s.host.focused(), ids[0]);
}

// The widget the keyboard moves the focus to tells where it is drawn, in
// the frame it first draws with the focus, so a scroll area can show it.
TEST(Host, TheWidgetTabReachesSaysWhereItIs) {
  Script s;
  auto body = [&](Ui& ui) {
    for (int i = 0; i < 2; ++i) (void)ui.interact(button_rect(i), ui.id("b" + std::to_string(i)), Sense::Click);
  };
  s.frame(body);
  EXPECT_FALSE(s.host.focus_stepped_to());
  s.press(Key::Tab);
  s.press(Key::Tab);
  s.frame(body);
  s.frame(body);
  ASSERT_TRUE(s.host.focus_stepped_to());
  EXPECT_EQ(*s.host.focus_stepped_to(), button_rect(1)) << "two Tabs in one frame go two steps";
  s.frame(body);
  EXPECT_FALSE(s.host.focus_stepped_to()) << "only in the frame it arrives";
}

TEST(Host, AConsumedKeyIsNotSeenByLaterWidgets) {
  Script s;
  bool later_saw_escape = true;
  bool tab_moved = false;
  Id first = 0;
  auto body = [&](Ui& ui) {
    first = ui.interact(button_rect(0), ui.id("a"), Sense::Click).id;
    // A text field that keeps Tab for itself.
    EXPECT_TRUE(ui.host().consume_key(Key::Escape));
    ui.host().consume_key(Key::Tab);
    later_saw_escape = ui.host().key_pressed(Key::Escape);
    EXPECT_FALSE(ui.host().consume_key(Key::Escape));
  };
  s.press(Key::Escape);
  s.press(Key::Tab);
  s.frame(body);
  tab_moved = s.host.focused() == first;
  EXPECT_FALSE(later_saw_escape);
  EXPECT_FALSE(tab_moved);
}

TEST(Host, TypedMemoryKeepsValuesPerIdAndType) {
  Host h;
  Id a = make_id("a"), b = make_id("b");
  h.put<int>(a, 4);
  EXPECT_EQ(*h.get<int>(a), 4);
  EXPECT_EQ(h.get<float>(a), nullptr);  // another type counts as absent
  EXPECT_EQ(h.get<int>(b), nullptr);
  h.get_or<int>(b, 7) += 1;
  EXPECT_EQ(*h.get<int>(b), 8);
  h.get_or<std::string>(a, "x");  // replaces the int
  EXPECT_EQ(h.get<int>(a), nullptr);
  h.forget(a);
  EXPECT_EQ(h.get<std::string>(a), nullptr);
  EXPECT_NE(make_id("a"), make_id("a", 5));
}

TEST(Host, LayoutsPlaceItemsByFlowAlignAndSpacing) {
  Script s;
  s.in.screen = {300, 200};
  std::vector<Rect> got;
  s.frame([&](Ui& ui) {
    ui.set_spacing({4, 10});
    got.push_back(ui.allocate({50, 20}));  // top-down
    got.push_back(ui.allocate({60, 20}));
    ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
      got.push_back(row.allocate({30, 10}));
      got.push_back(row.allocate({30, 30}));
    });
    ui.layout(Ui::Flow::RightToLeft, Ui::Align::Start, [&](Ui& row) {
      got.push_back(row.allocate({30, 10}));
      got.push_back(row.allocate({20, 10}));
    });
    Ui c = ui.child(Rect::from_size({0, 150}, {300, 50}), Ui::Flow::TopDown, Ui::Align::Center);
    got.push_back(c.allocate({100, 10}));
    Ui j = ui.child(Rect::from_size({0, 150}, {300, 50}), Ui::Flow::TopDown, Ui::Align::Justify);
    got.push_back(j.allocate({100, 10}));
  });
  EXPECT_EQ(got[0], Rect::from_size({0, 0}, {50, 20}));
  EXPECT_EQ(got[1], Rect::from_size({0, 30}, {60, 20}));
  // The row starts below the second item; items are 4 apart.
  EXPECT_EQ(got[2].min.x, 0);
  EXPECT_EQ(got[3].min.x, 34);
  // Centred on a 24-high row that starts 10 below the second item.
  EXPECT_EQ(got[2].center().y, 72);
  EXPECT_EQ(got[3].center().y, 72);
  // Right to left: from the right edge inwards.
  EXPECT_EQ(got[4].max.x, 300);
  EXPECT_EQ(got[5].max.x, 266);
  EXPECT_EQ(got[4].min.y, got[3].max.y + 10);  // the next row starts below the centred one
  EXPECT_EQ(got[6], Rect::from_size({100, 150}, {100, 10}));
  EXPECT_EQ(got[7], Rect::from_size({0, 150}, {300, 10}));
}

TEST(Host, PainterRecordsLayerClipAndFadedPremultipliedColours) {
  Script s;
  s.frame([&](Ui& ui) {
    Ui c = ui.child(ui.max_rect());
    c.set_layer(Layer::Foreground);
    c.set_clip({{0, 0}, {50, 50}});
    c.multiply_opacity(0.5f);
    c.rect(Rect::from_size({10, 10}, {40, 20}), 6, Color{200, 100, 50, 200}, 1, Color::rgb(0xFFFFFF));
    c.shadow(Rect::from_size({10, 10}, {40, 20}), 6, 12, {0, 4}, Color{0, 0, 0, 115});
    c.text({0, 0}, "Hello", 13, Color::rgb(0x000000));
  });
  const auto& shapes = s.host.shapes();
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(shapes[0].layer, Layer::Foreground);
  EXPECT_EQ(shapes[0].clip, (Rect{{0, 0}, {50, 50}}));
  EXPECT_EQ(shapes[0].fill, (Color{100, 50, 25, 100}));
  EXPECT_EQ(shapes[0].stroke, (Color{128, 128, 128, 128}));
  EXPECT_EQ(shapes[1].kind, ShapeKind::Shadow);
  EXPECT_EQ(shapes[1].rect.min.y, 14);
  EXPECT_EQ(shapes[2].text, "Hello");
  EXPECT_GT(shapes[2].rect.width(), 0);
  EXPECT_GT(s.host.vertex_count(), 0u);
}

TEST(Host, StrokesStayInsideTheEdge) {
  Script s;
  s.frame([&](Ui& ui) { ui.stroke_rect(Rect::from_size({10, 10}, {40, 20}), 4, 2, Color::rgb(0xFFFFFF)); });
  const ImDrawList* l = s.host.draw_lists()[int(Layer::Middle)];
  ASSERT_GT(l->VtxBuffer.Size, 0);
  // The anti-aliasing fringe may spill half a pixel; a centred stroke would
  // reach a full pixel (plus fringe) outside.
  for (const ImDrawVert& v : l->VtxBuffer) {
    EXPECT_GE(v.pos.x, 9.4f);
    EXPECT_LE(v.pos.x, 50.6f);
    EXPECT_GE(v.pos.y, 9.4f);
    EXPECT_LE(v.pos.y, 30.6f);
  }
}

// Rounded shapes are tessellated once per shape and size and then copied
// into place: a shape drawn again elsewhere, in another colour, must give
// the vertices and indices a fresh tessellation there gives.
TEST(Host, ReusedShapeMeshesMatchAFreshTessellation) {
  const auto draw = [](Ui& ui, Vec2 at, Color fill, Color line) {
    ui.fill_rect(Rect::from_size(at, {40.5f, 20}), 6, fill);
    ui.stroke_rect(Rect::from_size({at.x, at.y + 30}, {40.5f, 20}), 6, 1, line);
    ui.stroke_rect(Rect::from_size({at.x, at.y + 60}, {33, 17}), 4, 2.5f, line);
    ui.shadow(Rect::from_size({at.x, at.y + 90}, {40, 20}), 6, 5, {0, 2}, Color{0, 0, 0, 80});
    ui.circle(Rect::from_size({at.x + 50, at.y}, {18, 18}).center(), 9, fill, 1.5f, line);
    ui.stroke_rect(Rect::from_size({at.x, at.y + 120}, {12, 12}), 0, 1, line);
  };
  struct Mesh {
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
  };
  const auto mesh_of = [](const Host& host) {
    const ImDrawList* l = host.draw_lists()[int(Layer::Middle)];
    return Mesh{{l->VtxBuffer.begin(), l->VtxBuffer.end()}, {l->IdxBuffer.begin(), l->IdxBuffer.end()}};
  };
  const Vec2 there{103.25f, 57.5f};
  const Color fill{30, 60, 120, 200}, line = Color::rgb(0xFF8A5C);
  Script reused;
  reused.frame([&](Ui& ui) { draw(ui, {10, 10}, Color::rgb(0x112233), Color{10, 10, 10, 10}); });
  reused.frame([&](Ui& ui) { draw(ui, there, fill, line); });
  Script fresh;
  fresh.frame([&](Ui& ui) { draw(ui, there, fill, line); });
  const Mesh a = mesh_of(reused.host), b = mesh_of(fresh.host);
  ASSERT_GT(b.vertices.size(), 0u);
  ASSERT_EQ(a.vertices.size(), b.vertices.size());
  EXPECT_EQ(a.indices, b.indices);
  for (std::size_t i = 0; i < a.vertices.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(a.vertices[i].pos.x, b.vertices[i].pos.x, 1e-3);
    EXPECT_NEAR(a.vertices[i].pos.y, b.vertices[i].pos.y, 1e-3);
    EXPECT_EQ(a.vertices[i].uv.x, b.vertices[i].uv.x);
    EXPECT_EQ(a.vertices[i].uv.y, b.vertices[i].uv.y);
    EXPECT_EQ(a.vertices[i].col, b.vertices[i].col);
  }
}

// Slots keep their splitters from one frame to the next: a frame drawn
// again, with slots nested and side by side, must give the same list, and
// what each slot paints behind must come before what was drawn in it.
TEST(Host, SlotsPaintBehindTheSameWayFrameAfterFrame) {
  struct Frame {
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
  };
  const auto draw = [](Ui& ui) {
    ui.fill_rect({{0, 0}, {10, 10}}, 0, Color{1, 0, 0, 255});
    PainterSlot outer(ui);
    ui.fill_rect({{20, 0}, {30, 10}}, 0, Color{2, 0, 0, 255});
    {
      PainterSlot inner(ui);
      ui.fill_rect({{40, 0}, {50, 10}}, 0, Color{3, 0, 0, 255});
      inner.paint_behind(ui, [](Ui& u) { u.fill_rect({{60, 0}, {70, 10}}, 0, Color{4, 0, 0, 255}); });
    }
    outer.paint_behind(ui, [](Ui& u) { u.fill_rect({{80, 0}, {90, 10}}, 0, Color{5, 0, 0, 255}); });
    PainterSlot next(ui);
    ui.fill_rect({{100, 0}, {110, 10}}, 0, Color{6, 0, 0, 255});
    next.paint_behind(ui, [](Ui& u) { u.fill_rect({{120, 0}, {130, 10}}, 0, Color{7, 0, 0, 255}); });
  };
  Script s;
  std::vector<Frame> frames;
  for (int i = 0; i < 3; ++i) {
    s.frame(draw);
    const ImDrawList* l = s.host.draw_lists()[int(Layer::Middle)];
    frames.push_back({{l->VtxBuffer.begin(), l->VtxBuffer.end()}, {l->IdxBuffer.begin(), l->IdxBuffer.end()}});
  }
  for (int i = 1; i < 3; ++i) {
    ASSERT_EQ(frames[i].vertices.size(), frames[0].vertices.size());
    EXPECT_EQ(frames[i].indices, frames[0].indices);
  }
  // The order the triangles are drawn in, by the red byte of their colour.
  std::vector<unsigned> order;
  for (ImDrawIdx i : frames[2].indices) {
    const unsigned red = (frames[2].vertices[i].col >> IM_COL32_R_SHIFT) & 0xFF;
    if (red >= 1 && red <= 7 && (order.empty() || order.back() != red)) order.push_back(red);
  }
  EXPECT_EQ(order, (std::vector<unsigned>{1, 5, 2, 4, 3, 7, 6}));
}

// Shapes of one area share a clip on the draw list, and painters that write
// into the list directly (meshes, a slot painted behind) come between them.
// Every triangle must still be cut by its own area's clip, and the frame
// must end with only the screen's clip left on each list.
TEST(Host, EveryTriangleIsDrawnInTheClipOfItsArea) {
  Script s;
  s.in.screen = {400, 300};
  const Rect a{{10, 10}, {200, 150}}, b{{150, 100}, {390, 290}};
  // Each colour's red byte names the area that drew it.
  const auto in_a = [](std::uint8_t n) { return Color{std::uint8_t(10 + n), 20, 30, 255}; };
  const auto in_b = [](std::uint8_t n) { return Color{std::uint8_t(100 + n), 20, 30, 255}; };
  s.frame([&](Ui& ui) {
    Ui ua = ui.child(a), ub = ui.child(b);
    ua.set_clip(a);
    ub.set_clip(b);
    ua.fill_rect({{0, 0}, {120, 120}}, 6, in_a(0));
    ua.rect({{20, 20}, {300, 60}}, 4, in_a(1), 1, in_a(2));
    ub.fill_rect({{100, 80}, {380, 200}}, 0, in_b(0));
    ua.circle({60, 60}, 30, in_a(3));
    paint_mesh(ub, {{{120, 90}, in_b(1)}, {{390, 90}, in_b(1)}, {{200, 295}, in_b(1)}}, {0, 1, 2});
    ua.fill_rect({{5, 5}, {250, 40}}, 3, in_a(4));
    {
      PainterSlot slot(ua);
      ua.fill_rect({{30, 30}, {90, 90}}, 2, in_a(5));
      ub.fill_rect({{160, 110}, {260, 160}}, 2, in_b(2));
      slot.paint_behind(ua, [&](Ui& u) { u.fill_rect({{0, 100}, {390, 140}}, 5, in_a(6)); });
    }
    ua.text({20, 120}, "Clipped text", 13, in_a(7));
    ub.fill_rect({{140, 250}, {395, 295}}, 8, in_b(3));
  });
  int checked = 0;
  for (const ImDrawList* dl : s.host.draw_lists()) {
    EXPECT_EQ(dl->_ClipRectStack.Size, 1);
    for (const ImDrawCmd& cmd : dl->CmdBuffer) {
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        const ImDrawVert& v = dl->VtxBuffer[int(cmd.VtxOffset + dl->IdxBuffer[int(cmd.IdxOffset + i)])];
        const unsigned red = (v.col >> IM_COL32_R_SHIFT) & 0xFF;
        if (red < 10) continue;  // the window's own background
        const Rect want = red < 100 ? a : b;
        EXPECT_EQ(cmd.ClipRect.x, want.min.x) << "colour " << red;
        EXPECT_EQ(cmd.ClipRect.y, want.min.y) << "colour " << red;
        EXPECT_EQ(cmd.ClipRect.z, want.max.x) << "colour " << red;
        EXPECT_EQ(cmd.ClipRect.w, want.max.y) << "colour " << red;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 100);
}

TEST(Host, PremultipliedColoursConvertToStraightOnce) {
  EXPECT_EQ(to_draw_color({0, 0, 0, 0}), 0u);
  // #FF8A5C at alpha 41, premultiplied 41,22,15,41, back to straight.
  std::uint32_t c = to_draw_color({41, 22, 15, 41});
  EXPECT_EQ(c & 0xFF, 255u);
  EXPECT_NEAR(double((c >> 8) & 0xFF), 0x8A, 4);
  EXPECT_NEAR(double((c >> 16) & 0xFF), 0x5C, 4);
  EXPECT_EQ(c >> 24, 41u);
  // A colour brighter than its alpha (not a valid premultiplied colour) is clamped.
  EXPECT_EQ(to_draw_color({255, 255, 255, 10}) & 0xFF, 255u);
}

TEST(Host, AnimationsFollowInputTime) {
  Script s;
  Id id = make_id("anim");
  float v = -1;
  s.frame([&](Ui& ui) { v = ui.host().animate_bool(id, false, 0.15f); });
  EXPECT_EQ(v, 0);
  s.t = 1.0;
  s.frame([&](Ui& ui) { v = ui.host().animate_bool(id, true, 0.15f); });
  EXPECT_EQ(v, 0);
  s.t = 1.075;
  s.frame([&](Ui& ui) { v = ui.host().animate_bool(id, true, 0.15f); });
  EXPECT_NEAR(v, 0.875, 1e-3);  // eased out: past the middle at half time
  s.t = 1.2;
  s.frame([&](Ui& ui) { v = ui.host().animate_bool(id, true, 0.15f); });
  EXPECT_EQ(v, 1);
  // A forgotten animation starts again at its target.
  s.host.forget(id);
  s.t = 1.3;
  s.frame([&](Ui& ui) { v = ui.host().animate_bool(id, false, 0.15f); });
  EXPECT_EQ(v, 0);
}

// An animation under way asks for the frame that moves it on, for its whole
// run and either way, so a fade goes on without input; once it has arrived
// it asks for none, and neither does a frame without one, so a window where
// nothing moves stays idle.
TEST(Host, AnAnimationUnderWayAsksForItsNextFrameUntilItEnds) {
  Script s;
  const Id id = make_id("fade");
  bool asked = true;
  s.frame([&](Ui& ui) { asked = ui.host().repaint_requested(); });
  EXPECT_FALSE(asked);
  float v = -1;
  s.frame([&](Ui& ui) {
    v = ui.host().animate_bool(id, false, 0.12f);
    asked = ui.host().repaint_requested();
  });
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(asked) << "first seen, it stands at its target";
  for (const bool target : {true, false}) {
    const float end = target ? 1.0f : 0.0f;
    int asking = 0;
    for (int i = 0; i < 20; ++i) {
      s.frame([&](Ui& ui) {
        v = ui.host().animate_bool(id, target, 0.12f);
        asked = ui.host().repaint_requested();
      });
      EXPECT_EQ(asked, v != end) << "towards " << end << ", frame " << i << " at " << v;
      asking += asked;
    }
    EXPECT_EQ(v, end);
    // 0.12 s of frames at 60 a second: the run's own frames, no more.
    EXPECT_GE(asking, 7) << "towards " << end;
    EXPECT_LE(asking, 8) << "towards " << end;
  }
  // With the animation time at 0 every change jumps and asks for nothing.
  s.host.set_animation_time(0);
  s.frame([&](Ui& ui) {
    v = ui.host().animate_bool(id, true, 0.12f);
    asked = ui.host().repaint_requested();
  });
  EXPECT_EQ(v, 1);
  EXPECT_FALSE(asked);
}

// The flat id table against a reference map through inserts, lookups,
// erases (which shift later entries back) and clears, with ids chosen to
// collide in the table's small first size.
TEST(Host, IdTableKeepsWhatAMapKeeps) {
  IdTable<int> table;
  std::unordered_map<Id, int> ref;
  std::uint64_t seed = 12345;
  const auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return std::uint32_t(seed >> 33);
  };
  for (int round = 0; round < 4; ++round) {
    for (int step = 0; step < 5000; ++step) {
      const Id id = next() % 300;  // few ids: long probe runs and reuse
      switch (next() % 3) {
        case 0: {
          bool made = false;
          int& v = table.get_or(id, step, &made);
          EXPECT_EQ(made, !ref.contains(id));
          if (made) ref[id] = step;
          v += 1;
          ref[id] += 1;
          break;
        }
        case 1:
          table.erase(id);
          ref.erase(id);
          break;
        default: {
          int* v = table.find(id);
          auto it = ref.find(id);
          ASSERT_EQ(v != nullptr, it != ref.end()) << id;
          if (v) {
            EXPECT_EQ(*v, it->second);
          }
        }
      }
      ASSERT_EQ(table.size(), ref.size());
    }
    for (const auto& [id, v] : ref) ASSERT_NE(table.find(id), nullptr) << id;
    table.clear();
    ref.clear();
    EXPECT_EQ(table.find(next() % 300), nullptr);
  }
}

// A target that moves a little every frame (a progress bar as its work
// goes on) is followed, not held at the value it started from.
TEST(Host, AnAnimationFollowsATargetThatMovesEveryFrame) {
  Script s;
  float shown = 0;
  for (int i = 0; i <= 60; ++i) s.frame([&](Ui& ui) { shown = ui.host().animate_value(7, float(i) / 60, 0.18f); });
  EXPECT_GT(shown, 0.7f);  // the held value would still be 0
  EXPECT_LE(shown, 1.0f);
  // Settled, a new target starts from where it stood.
  for (int i = 0; i < 30; ++i) s.frame([&](Ui& ui) { shown = ui.host().animate_value(7, 1.0f, 0.18f); });
  EXPECT_FLOAT_EQ(shown, 1.0f);
  s.frame([&](Ui& ui) { shown = ui.host().animate_value(7, 0.0f, 0.18f); });
  EXPECT_FLOAT_EQ(shown, 1.0f);
}

TEST(Host, BadInputIsDrawnOrRefusedCleanly) {
  Script s;
  s.in.pointer = {NAN, INFINITY};
  s.in.screen = {NAN, -5};
  std::string huge(100000, 'x');
  s.frame([&](Ui& ui) {
    ui.allocate({NAN, INFINITY});
    ui.rect(Rect::from_size({0, 0}, {10, 10}), NAN, Color::rgb(0xFFFFFF), NAN, Color::rgb(0));
    ui.text({0, 0}, "", 13, Color::rgb(0xFFFFFF));
    ui.text({0, 0}, huge, NAN, Color::rgb(0xFFFFFF));
    ui.text({0, 0}, "Привет 你好 \x01\x7f \xff\xfe", 13, Color::rgb(0xFFFFFF));
    EXPECT_FALSE(ui.interact(button_rect(0), 1, Sense::Click).hovered);
    EXPECT_EQ(ui.host().animate_value(2, NAN, 0.1f), 0);
  });
  EXPECT_EQ(s.host.shapes().size(), 4u);
}

}  // namespace
}  // namespace palvoro::ui_kit
