// The slide canvas driven by scripted pointer and keys over a slide of
// elements: selecting, the marquee, moving with guides, corner resizing,
// nudges and the element keys, each gesture one undo step.

#include "editor/src/slides/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <cstdlib>
#include <utility>

#include "ui-kit/testing/raster.h"

#include "editor/src/slides/typing.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro::slide_elements {
namespace {

using ui_kit::Rect;
using ui_kit::Vec2;

TEST(SlideCanvasRules, SnapsToTheNearestGuideStrictlyInside) {
  const std::vector<double> guides = {0.08, 0.5, 0.92};
  struct Case {
    std::array<double, 3> lines;
    std::optional<double> shift;
  };
  const Case cases[] = {
      {{0.3, 0.495, 0.69}, 0.005},     // the centre is near the middle guide
      {{0.085, 0.2, 0.3}, -0.005},      // the start near the left guide
      {{0.2, 0.3, 0.91}, 0.01},         // the end near the right guide
      {{0.2, 0.3, 0.4}, std::nullopt},  // nothing within the threshold
      {{0.1, 0.3, 0.4}, std::nullopt},  // exactly at the threshold does not snap
  };
  for (const auto& c : cases) {
    const auto snap = snap_axis(guides, c.lines, 0.02);
    ASSERT_EQ(snap.has_value(), c.shift.has_value()) << c.lines[0];
    if (snap) {
      EXPECT_NEAR(snap->shift, *c.shift, 1e-12) << c.lines[0];
    }
  }
  SlideElement other;
  other.id = 5;
  other.rect = {0.2, 0.3, 0.1, 0.1};
  SlideElement dragged = other;
  dragged.id = 6;
  const std::vector<ElementRect> regions = {{100, 0, 200, 50}};
  const auto xs = guides_for(0, regions, 1000, 500, std::vector{other, dragged}, std::vector<std::uint64_t>{6});
  EXPECT_EQ(xs, (std::vector<double>{0.08, 0.5, 0.92, 0.1, 0.2, 0.3, 0.2, 0.25, 0.30000000000000004}));
}

TEST(SlideCanvasRules, CornerResizes) {
  SlideElement shape;
  shape.kind = ElementShape{};
  shape.rect = {0.2, 0.2, 0.4, 0.2};
  SlideElement picture = shape;
  picture.kind = ElementPicture{"a.png"};
  struct Case {
    const SlideElement* e;
    bool right, bottom, free;
    double dx, dy;
    ElementRect want;
  };
  const Case cases[] = {
      {&shape, true, true, false, 0.1, 0.1, {0.2, 0.2, 0.5, 0.3}},
      {&shape, false, false, false, 0.1, 0.05, {0.3, 0.25, 0.3, 0.15}},   // the far corner stays
      {&shape, true, true, false, -1, -1, {0.2, 0.2, 0.02, 0.02}},        // never below 2 %
      {&picture, true, true, false, 0.4, 0, {0.2, 0.2, 0.8, 0.4}},        // pictures keep their shape
      {&picture, true, true, true, 0.4, 0, {0.2, 0.2, 0.8, 0.2}},         // unless Shift is held
      {&picture, false, false, false, 0.2, 0, {0.4, 0.3, 0.2, 0.1}},
  };
  for (const auto& c : cases) {
    const ElementRect got = resized(*c.e, c.right, c.bottom, c.dx, c.dy, c.free);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-9) << i;
  }
}

// The canvas drawn over a 1000 × 500 rectangle at (100, 100); the editor
// frame's rule of one edit group while a button is held is kept here.
class SlideCanvasTest : public test::EditFixture {
 protected:
  static constexpr float kLeft = 100, kTop = 100, kW = 1000, kH = 500;

  void SetUp() override {
    Project p = test::project_with_slide(4000, 1, 3000);
    for (std::uint64_t i = 1; i <= 20; ++i) {
      SlideElement e;
      e.id = i;
      e.kind = ElementShape{};
      // A 5 by 4 grid of small boxes in the top left part of the slide.
      e.rect = {0.05 + 0.1 * double((i - 1) % 5), 0.05 + 0.12 * double((i - 1) / 5), 0.06, 0.06};
      p.slides[0].elements.push_back(e);
    }
    p.slides[0].elements[19].locked = true;
    open(p);
    ui_kit::install(host);
    edits::select_slide_clip(s, 1);
  }

  // One frame with the pointer at `at` (canvas fractions) and the button
  // state given; keys are pressed this frame.
  bool frame(Vec2 at, bool down, std::vector<ui_kit::KeyPress> keys = {}, bool shift = false, bool alt = false,
             bool secondary = false) {
    ui_kit::FrameInput in;
    in.secondary_down = secondary;
    in.time = clock += 1.0 / 60;
    in.screen = {1200, 700};
    in.pointer = {kLeft + at.x * kW, kTop + at.y * kH};
    in.primary_down = down;
    in.shift_held = shift;
    in.alt_held = alt;
    in.keys = std::move(keys);
    in.text = std::exchange(typed, {});
    in.double_click = std::exchange(double_click, false);
    in.ctrl_held = std::exchange(ctrl, false);
    if (down && !s.journal.group_open()) s.begin_edit_group();
    // As in the editor frame, the element keys rest while words are typed.
    const bool typing = host.text_field_active();
    ui_kit::Ui ui = host.begin_frame(in);
    if (!typing) keyboard(host, s);
    CanvasInput ci;
    ci.slide_id = 1;
    ci.canvas = Rect::from_size({kLeft, kTop}, {kW, kH});
    ci.viewport = Rect::from_size({0, 0}, {1200, 700});
    const bool took = canvas(ui, s, ci, effects);
    host.end_frame();
    if (!down && s.journal.group_open()) {
      s.flush_pending_edit();
      s.journal.group_depth = 1;
      s.end_edit_group();
    }
    return took;
  }
  void click(Vec2 at, bool shift = false) {
    frame(at, false, {}, shift);
    frame(at, true, {}, shift);
    frame(at, false, {}, shift);
  }
  void drag(Vec2 from, Vec2 to, int steps, bool shift = false, bool alt = false) {
    frame(from, false, {}, shift, alt);
    frame(from, true, {}, shift, alt);
    for (int i = 1; i <= steps; ++i) {
      const float t = float(i) / float(steps);
      frame({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, true, {}, shift, alt);
    }
    frame(to, false, {}, shift, alt);
  }
  // Where a text was drawn in the last frame (screen points), if it was.
  std::optional<Rect> text_at(std::string_view text) const {
    for (const ui_kit::Shape& sh : host.shapes()) {
      if (sh.kind == ui_kit::ShapeKind::Text && sh.text == text) return sh.rect;
    }
    return std::nullopt;
  }
  void click_screen(ui_kit::Vec2 p) {
    const Vec2 at{(p.x - kLeft) / kW, (p.y - kTop) / kH};
    click(at);
  }
  void keys(std::vector<ui_kit::KeyPress> pressed) {
    frame({0.9f, 0.9f}, false, std::move(pressed));
  }
  const SlideElement& element(std::uint64_t id) const {
    for (const auto& e : edits::find_slide(s, 1)->elements) {
      if (e.id == id) return e;
    }
    throw std::runtime_error("no element");
  }
  // The centre of element i in canvas fractions.
  Vec2 centre(std::uint64_t id) const {
    const auto& r = element(id).rect;
    return {float(r[0] + r[2] / 2), float(r[1] + r[3] / 2)};
  }

  ui_kit::Host host;
  // Typed characters, a double click and Ctrl for the next frame.
  std::string typed;
  bool double_click = false;
  bool ctrl = false;
  double clock = 0;
  std::vector<EditorEffect> effects;
};

TEST_F(SlideCanvasTest, ClicksSelectShiftTogglesTheBackgroundClears) {
  click(centre(7));
  EXPECT_EQ(s.selected_elements, std::vector<std::uint64_t>{7});
  click(centre(8), true);
  click(centre(9), true);
  click(centre(8), true);
  EXPECT_EQ(s.selected_elements, (std::vector<std::uint64_t>{7, 9}));
  EXPECT_EQ(edits::selected_slide(s), 1u);
  click({0.9f, 0.9f});
  EXPECT_TRUE(s.selected_elements.empty()) << "an empty spot clears the element selection";
  EXPECT_EQ(edits::selected_slide(s), 1u) << "and keeps the slide";
  click(centre(7));
  click(centre(7), true);
  EXPECT_TRUE(s.selected_elements.empty()) << "Shift takes the one chosen element out again, handles and all";
  click(centre(8));
  EXPECT_EQ(s.selected_elements, std::vector<std::uint64_t>{8});
}

TEST_F(SlideCanvasTest, TheMarqueeSelectsWhatItTouches) {
  click({0.9f, 0.9f});
  // From an empty spot across elements 7, 8, 12 and 13.
  drag({0.13f, 0.19f}, {0.33f, 0.33f}, 10);
  EXPECT_EQ(s.selected_elements, (std::vector<std::uint64_t>{7, 8, 12, 13}));
  EXPECT_EQ(steps(), 0u) << "selecting records nothing";
  // Across elements 19 and 20: the locked 20 is never taken.
  click({0.9f, 0.9f});
  drag({0.34f, 0.38f}, {0.52f, 0.5f}, 10);
  EXPECT_EQ(s.selected_elements, (std::vector<std::uint64_t>{19}));
  // What a marquee may take: neither the locked element nor those left out.
  const std::uint64_t leave_out[] = {1, 2};
  const auto rects = selectable_rects(edits::find_slide(s, 1)->elements, leave_out, 1920, 1080);
  ASSERT_EQ(rects.size(), 17u);
  EXPECT_EQ(rects.front().id, 3u);
  EXPECT_EQ(rects.back().id, 19u);
}

TEST_F(SlideCanvasTest, ASixtyFrameDragIsOneStepUnderItsFirstLabel) {
  click(centre(13));
  const ElementRect before = element(13).rect;
  drag(centre(13), {centre(13).x + 0.2f, centre(13).y + 0.27f}, 60);
  const ElementRect after = element(13).rect;
  EXPECT_GT(after[0], before[0] + 0.1);
  EXPECT_GT(after[1], before[1] + 0.1);
  EXPECT_EQ(steps(), 1u);
  EXPECT_EQ(head_label(), "Move slide elements");
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(element(13).rect, before);
}

TEST_F(SlideCanvasTest, MovesSnapToTheMiddleAndStayOnTheSlide) {
  click(centre(1));
  // The centre dragged to 3 points short of the slide's middle (below the
  // other elements) snaps there.
  drag(centre(1), {0.5f - 3.0f / kW, 0.8f}, 20);
  EXPECT_NEAR(element(1).rect[0] + element(1).rect[2] / 2, 0.5, 1e-6);
  // Alt turns snapping off; here it also duplicates, and the copy moves.
  drag(centre(1), {0.5f - 3.0f / kW, 0.7f}, 20, false, true);
  ASSERT_EQ(edits::find_slide(s, 1)->elements.size(), 21u);
  EXPECT_NEAR(element(21).rect[0] + element(21).rect[2] / 2, 0.5 - 3.0 / kW + 0.02, 1e-3) << "not snapped";
  EXPECT_NEAR(element(1).rect[0] + element(1).rect[2] / 2, 0.5, 1e-6) << "the original stays";
  // Dragged far off in big steps (the pointer soon leaves the box), the box
  // stops at the slide's edge.
  drag(centre(21), {1.5f, 1.5f}, 20);
  EXPECT_NEAR(element(21).rect[0] + element(21).rect[2], 1, 1e-9);
  EXPECT_NEAR(element(21).rect[1] + element(21).rect[3], 1, 1e-9);
}

TEST_F(SlideCanvasTest, LockedElementsStayAndCornerHandlesResize) {
  click(centre(20));
  const ElementRect locked = element(20).rect;
  drag(centre(20), {0.8f, 0.8f}, 10);
  EXPECT_EQ(element(20).rect, locked);
  EXPECT_EQ(steps(), 0u);

  click(centre(1));
  const ElementRect r = element(1).rect;
  const Vec2 corner{float(r[0] + r[2]), float(r[1] + r[3])};
  drag(corner, {corner.x + 0.1f, corner.y + 0.1f}, 10);
  EXPECT_NEAR(element(1).rect[2], r[2] + 0.1, 1e-3);
  EXPECT_NEAR(element(1).rect[3], r[3] + 0.1, 1e-3);
  EXPECT_EQ(element(1).rect[0], r[0]);
  EXPECT_EQ(head_label(), "Resize slide elements");
  EXPECT_EQ(steps(), 1u);
}

TEST_F(SlideCanvasTest, TheElementKeys) {
  using ui_kit::Key;
  using ui_kit::KeyPress;
  click(centre(2));
  click(centre(3), true);
  const ElementRect before = element(2).rect;
  keys({KeyPress{Key::Right}, KeyPress{Key::Down, true}});
  const auto [w, h] = edits::picture_pixel_size(s, 1);
  EXPECT_NEAR(element(2).rect[0], before[0] + 1 / w, 1e-12);
  EXPECT_NEAR(element(2).rect[1], before[1] + 10 / h, 1e-12);
  EXPECT_EQ(head_label(), "Nudge slide elements");
  EXPECT_EQ(steps(), 1u) << "one frame of arrows is one step";

  keys({KeyPress{Key::G, false, true}});
  EXPECT_TRUE(element(2).group);
  EXPECT_EQ(element(2).group, element(3).group);
  keys({KeyPress{Key::G, true, true}});
  EXPECT_FALSE(element(2).group) << "Ctrl+Shift+G ungroups, never groups";

  keys({KeyPress{Key::D, false, true}});
  EXPECT_EQ(s.selected_elements, (std::vector<std::uint64_t>{21, 22}));
  keys({KeyPress{Key::CloseBracket, false, true}});
  keys({KeyPress{Key::Delete}});
  EXPECT_EQ(edits::find_slide(s, 1)->elements.size(), 20u);
  click(centre(4));
  keys({KeyPress{Key::Escape}});
  EXPECT_TRUE(s.selected_elements.empty());
  EXPECT_EQ(edits::selected_slide(s), 1u);
  const std::size_t before_steps = steps();
  keys({KeyPress{Key::Left}});
  EXPECT_EQ(steps(), before_steps) << "nothing selected: the arrows are left alone";
}

TEST_F(SlideCanvasTest, TextBoxWidthHandlesMoveOneEdge) {
  edits::edit_slide_element(s, 1, 2, "Test", [](SlideElement& e) {
    e.kind = ElementText{"Some words"};
    e.rect = {0.4, 0.6, 0.2, 0.1};
  });
  s.seal();
  const std::size_t before = steps();
  click(centre(2));
  // The left edge's handle dragged right: the right edge stays.
  drag({0.4f, 0.65f}, {0.5f, 0.65f}, 10);
  const ElementRect r = element(2).rect;
  EXPECT_LT(r[2], 0.2);
  EXPECT_GT(r[0], 0.4);
  EXPECT_NEAR(r[0] + r[2], 0.6, 1e-9);
  EXPECT_EQ(head_label(), "Text box width");
  EXPECT_EQ(steps(), before + 1);
  // The right one dragged far left stops at the least width.
  drag({float(r[0] + r[2]), 0.65f}, {0.0f, 0.65f}, 10);
  EXPECT_NEAR(element(2).rect[2], 0.03, 1e-9);
}

TEST_F(SlideCanvasTest, TheOrderMenuActsOnTheSelection) {
  click(centre(6));
  click(centre(7), true);
  frame(centre(7), false, {}, false, false, true);
  frame(centre(7), false);
  frame(centre(7), false);
  for (const char* row : {"Duplicate", "Bring to front", "Bring forward", "Send backward", "Send to back", "Group",
                          "Lock in place", "Hide", "Delete"}) {
    EXPECT_TRUE(text_at(row)) << row;
  }
  EXPECT_FALSE(text_at("Ungroup"));
  const auto lock = text_at("Lock in place");
  ASSERT_TRUE(lock);
  click_screen(lock->center());
  EXPECT_TRUE(element(6).locked);
  EXPECT_TRUE(element(7).locked);
  EXPECT_EQ(head_label(), "Lock slide elements");
  EXPECT_EQ(steps(), 1u) << "one step for the whole choice";

  // With every chosen one locked the row unlocks; Hide hides and tells how
  // to get them back.
  frame(centre(7), false, {}, false, false, true);
  frame(centre(7), false);
  frame(centre(7), false);
  EXPECT_TRUE(text_at("Unlock"));
  const auto hide = text_at("Hide");
  ASSERT_TRUE(hide);
  click_screen(hide->center());
  EXPECT_TRUE(element(6).hidden);
  EXPECT_TRUE(s.selected_elements.empty());
  ASSERT_FALSE(effects.empty());
}

// The order menu's rows and their icons, for the selection given.
class SlideOrderMenu : public SlideCanvasTest {
 protected:
  struct Row {
    std::string label;
    std::string icon;  // the glyph drawn on the row's line, empty when none
  };
  void open_menu_on(std::initializer_list<std::uint64_t> ids) {
    s.selected_elements.assign(ids.begin(), ids.end());
    const Vec2 at = centre(*ids.begin());
    frame(at, false);
    frame(at, false, {}, false, false, true);
    frame(at, false);
    frame(at, false);
  }
  std::vector<Row> rows() const {
    std::vector<Row> out;
    for (const ui_kit::AccessNode& n : host.access_nodes()) {
      if (n.role != ui_kit::Role::MenuItem) continue;
      Row row{n.label, {}};
      // The glyph at the row's left, drawn in the menu's own layer (the
      // element toolbar may sit under the menu).
      for (const ui_kit::Shape& sh : host.shapes())
        if (sh.kind == ui_kit::ShapeKind::Text && sh.layer == ui_kit::Layer::Popup && sh.text != n.label &&
            sh.rect.min.x < n.rect.min.x + 40 && n.rect.contains(sh.rect.center()) && !sh.text.empty() &&
            static_cast<unsigned char>(sh.text[0]) == 0xEE)
          row.icon = sh.text;
      out.push_back(std::move(row));
    }
    return out;
  }
  static std::vector<std::string> labels(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const Row& r : rows) out.push_back(r.label);
    return out;
  }
};

TEST_F(SlideOrderMenu, RowsFollowTheSelectionAndEachHasItsIcon) {
  // Elements 11 to 13 made one group beforehand.
  for (std::uint64_t id : {11, 12, 13})
    edits::edit_slide_element(s, 1, id, "Group", [](SlideElement& e) { e.group = 77; });
  s.seal();
  using Labels = std::vector<std::string>;
  const Labels one = {"Duplicate", "Bring to front", "Bring forward", "Send backward", "Send to back",
                      "Lock in place", "Hide", "Show on every slide", "Delete"};
  const Labels several = {"Duplicate", "Bring to front", "Bring forward", "Send backward", "Send to back",
                          "Group", "Lock in place", "Hide", "Delete"};
  Labels grouped = several;
  grouped[5] = "Ungroup";
  Labels locked = one;
  locked[5] = "Unlock";
  struct Case {
    std::initializer_list<std::uint64_t> ids;
    const Labels& want;
  };
  const Case cases[] = {{{3}, one}, {{3, 4, 5}, several}, {{11, 12, 13}, grouped}, {{20}, locked}, {{19, 20}, several}};
  std::map<std::string, std::string> icons;  // one glyph per label, whatever the selection
  for (const Case& c : cases) {
    open_menu_on(c.ids);
    const auto got = rows();
    EXPECT_EQ(labels(got), c.want) << "selection of " << c.ids.size() << " from " << *c.ids.begin();
    for (const Row& r : got) {
      EXPECT_FALSE(r.icon.empty()) << r.label << " has no icon";
      auto [it, fresh] = icons.emplace(r.label, r.icon);
      EXPECT_EQ(it->second, r.icon) << r.label;
    }
    // A press outside closes it (Escape would go to the element keys).
    click({0.97f, 0.97f});
    ASSERT_TRUE(rows().empty());
  }
  // Twelve rows, twelve different pictures; the open lock is not the closed one.
  std::set<std::string> distinct;
  for (const auto& [label, icon] : icons) distinct.insert(icon);
  EXPECT_EQ(icons.size(), 12u);
  EXPECT_EQ(distinct.size(), icons.size());
}

TEST_F(SlideOrderMenu, ShowOnEverySlideMovesTheOneElementAsOneStep) {
  const std::size_t shared = s.style.slide_branding.on_every_slide.size();
  const std::size_t before = steps();
  open_menu_on({8});
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  EXPECT_TRUE(ui_kit::testing::write_frame_png(
      host, 1200, 700, ((gallery ? std::filesystem::path(gallery) : dir_.path()) / "slide-order-menu.png").string()));
  const auto row = text_at("Show on every slide");
  ASSERT_TRUE(row);
  click_screen(row->center());
  frame({0.97f, 0.97f}, false);
  ASSERT_EQ(s.style.slide_branding.on_every_slide.size(), shared + 1);
  for (const auto& e : edits::find_slide(s, 1)->elements) EXPECT_NE(e.id, 8u);
  EXPECT_EQ(head_label(), "Show on every slide");
  EXPECT_EQ(steps(), before + 1);
  ASSERT_FALSE(effects.empty());
  EXPECT_EQ(effects.back().title, "It's on every slide now");
  EXPECT_FALSE(text_at("Show on every slide")) << "the menu closed";
  // Undo brings it back in one go.
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.style.slide_branding.on_every_slide.size(), shared);
  EXPECT_NO_THROW((void)element(8));
}

}  // namespace
}  // namespace palvoro::slide_elements

namespace palvoro::slide_elements {
namespace {

TEST(SlideLineShape, TheBoxEndsAndBendFollowTheHandles) {
  // A canvas of 1000 by 500 points.
  struct Case {
    const char* what;
    std::array<double, 2> p0, p1;
    double sideways;
    ElementRect rect;
    double bend;
  } cases[] = {
      {"level", {0.1, 0.5}, {0.6, 0.5}, 0, {0.1, 0.495, 0.5, 0.01}, 0},
      {"vertical: a box 0.01 wide", {0.3, 0.2}, {0.3, 0.8}, 0, {0.3, 0.2, 0.01, 0.6}, 0},
      {"bowing 100 points: as tall as the bow", {0.2, 0.5}, {0.8, 0.5}, 100, {0.2, 0.4, 0.6, 0.2}, 1},
      {"a bow past the canvas: the whole height", {0.2, 0.5}, {0.8, 0.5}, -900, {0.2, 0, 0.6, 1}, -1},
  };
  for (const auto& c : cases) {
    const LineShape l = shape_line(c.p0, c.p1, c.sideways, 1000, 500);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(l.rect[i], c.rect[i], 1e-9) << c.what << " " << i;
    EXPECT_NEAR(l.bend, c.bend, 1e-9) << c.what;
    // The ends come back where they were put.
    EXPECT_NEAR(l.rect[0] + l.start[0] * l.rect[2], c.p0[0], 1e-9) << c.what;
    EXPECT_NEAR(l.rect[1] + l.end[1] * l.rect[3], c.p1[1], 1e-9) << c.what;
  }
}

TEST(SlideLineShape, ShiftKeepsEndsToEightDirectionsAndNearTheChordIsStraight) {
  const auto level = moved_line_end({0.5, 0.5}, {0.8, 0.53}, true, 1000, 500);
  EXPECT_NEAR(level[1], 0.5, 1e-9);
  const auto diagonal = moved_line_end({0.5, 0.5}, {0.7, 0.88}, true, 1000, 500);
  EXPECT_NEAR((diagonal[0] - 0.5) * 1000, (diagonal[1] - 0.5) * 500, 1e-6) << "45 degrees on screen";
  const auto free = moved_line_end({0.5, 0.5}, {1.4, -0.2}, false, 1000, 500);
  EXPECT_EQ(free, (std::array<double, 2>{1, 0})) << "kept on the canvas";
  EXPECT_EQ(line_bend_distance({0, 0}, {100, 0}, {50, 5}), 0) << "within 6 points: straight";
  EXPECT_EQ(line_bend_distance({0, 0}, {100, 0}, {50, 40}), 40);
  EXPECT_EQ(line_bend_distance({0, 0}, {100, 0}, {50, -40}), -40);
}

class SlideLineHandles : public SlideCanvasTest {
 protected:
  void SetUp() override {
    SlideCanvasTest::SetUp();
    SlideElement line;
    line.id = 30;
    line.kind = ElementLine{};
    line.rect = {0.4, 0.7, 0.4, 0.1};
    edits::commit_slide_change(s, 1, "Add slide element", [&](SlideItem& x) { x.elements.push_back(line); });
    s.seal();
    click({0.6f, 0.75f});
    ASSERT_EQ(s.selected_elements, std::vector<std::uint64_t>{30});
  }
};

TEST_F(SlideLineHandles, DraggingAnEndOrTheBendIsOneStepEach) {
  const auto before = steps();
  // The start sits at the middle of the box's left edge.
  drag({0.4f, 0.75f}, {0.2f, 0.9f}, 20);
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(head_label(), "Shape a line");
  const SlideElement& moved = element(30);
  EXPECT_NEAR(moved.rect[0] + moved.look.line_start[0] * moved.rect[2], 0.2, 1e-3);
  EXPECT_NEAR(moved.rect[1] + moved.look.line_start[1] * moved.rect[3], 0.9, 1e-3);
  EXPECT_NEAR(moved.rect[0] + moved.look.line_end[0] * moved.rect[2], 0.8, 1e-3) << "the other end stays";
  ASSERT_FALSE(effects.empty());
  EXPECT_EQ(effects.back().title, "Moved the line's end");

  // The bend handle sits on the middle of the (straight) line.
  const SlideElement line = element(30);
  const double x0 = line.rect[0] + line.look.line_start[0] * line.rect[2], y0 = line.rect[1] + line.look.line_start[1] * line.rect[3];
  const double x1 = line.rect[0] + line.look.line_end[0] * line.rect[2], y1 = line.rect[1] + line.look.line_end[1] * line.rect[3];
  const Vec2 mid{float((x0 + x1) / 2), float((y0 + y1) / 2)};
  drag(mid, {mid.x, mid.y - 0.12f}, 20);
  frame({0.6f, 0.9f}, false);
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  EXPECT_TRUE(ui_kit::testing::write_frame_png(
      host, 1200, 700, ((gallery ? std::filesystem::path(gallery) : dir_.path()) / "slide-line-handles.png").string()));
  EXPECT_EQ(steps(), before + 2);
  EXPECT_NE(element(30).look.bend, 0);
  EXPECT_EQ(effects.back().title, "Curved the line");
}

}  // namespace
}  // namespace palvoro::slide_elements

namespace palvoro::slide_elements {
namespace {

// Element 1 holds words, element 2 is a note, element 3 stays a shape.
class SlideTyping : public SlideCanvasTest {
 protected:
  void SetUp() override {
    SlideCanvasTest::SetUp();
    edits::edit_slide_element(s, 1, 1, "setup", [](SlideElement& e) { e.kind = ElementText{"Hi"}; });
    edits::edit_slide_element(s, 1, 2, "setup", [](SlideElement& e) { e.kind = ElementNote{"Note", CalloutLook::Sticky}; });
    s.seal();
  }
  void double_click_on(std::uint64_t id) {
    click(centre(id));
    frame(centre(id), false);
    double_click = true;
    frame(centre(id), true);
    frame(centre(id), false);
  }
  void type(std::string text) {
    typed = std::move(text);
    frame({0.9f, 0.9f}, false);
  }
  std::string words(std::uint64_t id) const { return *element_words(element(id)); }
  bool typing() { return typing_element(host, 1).has_value(); }
};

TEST_F(SlideTyping, TypedWordsLandAsOneStepWhenTheTypingEnds) {
  struct Case {
    const char* what;
    std::uint64_t element;
    std::vector<ui_kit::KeyPress> end;  // empty: a press elsewhere ends it
    const char* want;
  };
  const Case cases[] = {
      {"Ctrl+Enter on a text box", 1, {{ui_kit::Key::Enter, false, true}}, "Hi there"},
      {"Escape keeps the words", 1, {{ui_kit::Key::Escape}}, "Hi there there"},
      {"a press elsewhere on a note", 2, {}, "Note there"},
  };
  for (const Case& c : cases) {
    double_click_on(c.element);
    ASSERT_TRUE(typing()) << c.what;
    ASSERT_TRUE(host.text_field_active()) << c.what;
    const std::size_t before = steps();
    type(" there");
    EXPECT_EQ(steps(), before) << c.what << ": nothing lands while typing";
    ASSERT_TRUE(typed_text(host)) << c.what;
    EXPECT_EQ(typed_text(host)->text, words(c.element) + " there") << c.what;
    if (c.end.empty()) click({0.9f, 0.95f});
    else frame({0.9f, 0.9f}, false, c.end);
    EXPECT_EQ(words(c.element), c.want) << c.what;
    EXPECT_EQ(steps(), before + 1) << c.what;
    EXPECT_EQ(head_label(), "Text box words") << c.what;
    EXPECT_FALSE(typing()) << c.what;
    EXPECT_FALSE(typed_text(host)) << c.what;
    EXPECT_FALSE(host.text_field_active()) << c.what;
    edits::select_slide_clip(s, 1);
  }
  // Undo takes back only the last words.
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(words(2), "Note");
  EXPECT_EQ(words(1), "Hi there there");
}

TEST_F(SlideTyping, OnlyWordsOpenAndUnchangedWordsAddNoStep) {
  double_click_on(3);  // a shape
  EXPECT_FALSE(typing());
  EXPECT_FALSE(host.text_field_active());

  double_click_on(1);
  ASSERT_TRUE(typing());
  const std::size_t before = steps();
  // A drag inside the field selects words; the element stays put.
  const ElementRect at = element(1).rect;
  drag(centre(1), {centre(1).x + 0.02f, centre(1).y}, 5);
  EXPECT_EQ(element(1).rect, at);
  EXPECT_TRUE(typing());
  frame({0.9f, 0.9f}, false, {{ui_kit::Key::Enter, false, true}});
  EXPECT_FALSE(typing());
  EXPECT_EQ(steps(), before);
  EXPECT_EQ(words(1), "Hi");
}

TEST_F(SlideTyping, ANewTextBoxOpensEmptyWithTheHint) {
  const auto added = edits::add_slide_element(s, 1, ElementText{});
  ASSERT_TRUE(added);
  s.typing_request = std::pair{std::uint64_t{1}, *added};
  frame({0.9f, 0.9f}, false);
  EXPECT_FALSE(s.typing_request);
  ASSERT_TRUE(typing());
  EXPECT_EQ(*typing_element(host, 1), *added);
  frame({0.9f, 0.9f}, false);
  EXPECT_TRUE(text_at("Type here"));
  type("Launch");
  frame({0.9f, 0.9f}, false, {{ui_kit::Key::Enter, false, true}});
  EXPECT_EQ(words(*added), "Launch");
}

TEST_F(SlideTyping, TheWordsBeingTypedSitWhereTheBoxShowsThem) {
  // The thin bar the field draws for its caret, in screen points.
  const auto caret_x = [&]() -> std::optional<float> {
    for (const ui_kit::Shape& sh : host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Rect && std::abs(sh.rect.width() - 1.5f) < 0.01f) return sh.rect.min.x;
    return std::nullopt;
  };
  for (const bool centred : {false, true}) {
    SCOPED_TRACE(centred);
    edits::edit_slide_element(s, 1, 1, "look", [&](SlideElement& e) { e.look.centered = centred; });
    double_click_on(1);
    ASSERT_TRUE(typing());
    keys({{ui_kit::Key::Home}});
    const auto start = caret_x();
    keys({{ui_kit::Key::End}});
    const auto end = caret_x();
    ASSERT_TRUE(start && end);
    EXPECT_GT(*end, *start + 5) << "the words lie between the two";
    // The box is narrower than the field, which widens to the right, or
    // about the box's middle for centred words.
    const float left = kLeft + float(element(1).rect[0]) * kW;
    const float middle = kLeft + centre(1).x * kW;
    if (centred) EXPECT_NEAR((*start + *end) / 2, middle, 2);
    else EXPECT_NEAR(*start, left + 10, 1);
    keys({{ui_kit::Key::Escape}});
    EXPECT_FALSE(typing());
  }
}

TEST_F(SlideTyping, EndTypingLeavesNoTraceAndTouchesOtherSlidesNot) {
  set_typing_element(host, 9, 4);
  end_typing(host, 1, typing_field_id(1, 1));  // nothing typed on slide 1
  EXPECT_EQ(typing_element(host, 9), std::optional<std::uint64_t>(4));
  set_typing_element(host, 1, 1);
  store_typed_text(host, {"words", typing_field_id(1, 1), 1, 1});
  end_typing(host, 1, typing_field_id(1, 1));
  EXPECT_FALSE(typing_element(host, 1));
  EXPECT_FALSE(typed_text(host));
  EXPECT_EQ(typing_element(host, 9), std::optional<std::uint64_t>(4));
}

}  // namespace
}  // namespace palvoro::slide_elements
