/*
 * Draws one toggle or checkbox a frame on a bare host and checks the value it changes, its
 * response and the shapes painted. The test owns the bool, and the widget writes to it through a
 * pointer, so it must outlive the frames. Input is set before a frame and results are read after
 * it. Animations follow the script's clock, which a test pushes forward to land at a chosen point
 * of one.
 */
#include <gtest/gtest.h>

#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/toggle.h"

namespace palvoro::ui_kit {
namespace {

struct ToggleScript {
  Host host;
  FrameInput in;
  double t = 0;
  Response last;
  template <class F>
  void frame(F&& body) {
    in.time = t;
    Ui ui = host.begin_frame(in);
    last = body(ui);
    host.end_frame();
    // A key lasts for one frame only. The pointer and its button stay as they are until the test
    // changes them.
    in.keys.clear();
    // Each frame adds 0.01 s by itself, which counts towards the animation times worked out in the
    // tests.
    t += 0.01;
  }
  // Counts from 0 among the shapes of that kind in the last frame, in the order painted. For a
  // toggle, Rect 0 is the track and Rect 1 the knob.
  const Shape* find(ShapeKind kind, int nth = 0) const {
    for (const Shape& s : host.shapes())
      if (s.kind == kind && nth-- == 0) return &s;
    return nullptr;
  }
};

TEST(Toggle, SizeFollowsCompactAndLabel) {
  ToggleScript s;
  bool on = false;
  struct Case { bool compact; const char* label; float extra; };
  for (Case c : {Case{false, nullptr, 0}, Case{true, nullptr, 0}, Case{false, "Show clicks", 1}}) {
    s.frame([&](Ui& ui) {
      Toggle t;
      t.on = &on;
      t.compact = c.compact;
      if (c.label) t.label = c.label;
      Response r = toggle(ui, t);
      // The label adds a gap of 8 and its own width at size 13. The check sits inside the frame
      // because measuring text needs the Ui.
      float want = (c.compact ? 26 : 32) + (c.label ? 8 + ui.measure_text(c.label, 13).x : 0);
      EXPECT_FLOAT_EQ(r.rect.width(), want);
      EXPECT_EQ(r.rect.height(), 24);
      return r;
    });
    const Shape* track = s.find(ShapeKind::Rect);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->rect.height(), c.compact ? 16 : 18);
    // The track is centred in the height of 24: (24 - 18) / 2 = 3, and compact (24 - 16) / 2 = 4.
    EXPECT_EQ(track->rect.min.y, 3 + (c.compact ? 1 : 0));
    EXPECT_EQ(track->rounding, 255);
    EXPECT_EQ(s.find(ShapeKind::Text) != nullptr, c.label != nullptr);
  }
}

TEST(Toggle, ClickFlipsChangesOnceAndTheKnobTravelsEased) {
  ToggleScript s;
  bool on = false;
  auto body = [&](Ui& ui) {
    Toggle t;
    t.on = &on;
    return toggle(ui, t);
  };
  auto knob_left = [&] { return s.find(ShapeKind::Rect, 1)->rect.min.x; };
  s.in.pointer = {10, 12};
  s.frame(body);
  EXPECT_EQ(knob_left(), 2);
  // A click takes two frames, one with the button down and one with it up again. The change is
  // reported in the second and not repeated in the frame after.
  s.in.primary_down = true;
  s.frame(body);
  s.in.primary_down = false;
  s.frame(body);
  EXPECT_TRUE(on);
  EXPECT_TRUE(s.last.changed);
  s.frame(body);
  EXPECT_FALSE(s.last.changed);
  s.t += 0.2;
  s.frame(body);
  EXPECT_EQ(knob_left(), 2 + (32 - 4 - 14));  // fully on after 0.15 s
  // Changed by the program: animates, not marked changed.
  on = false;
  // The animation back starts in this frame, so it has to be drawn before the clock is moved. The
  // next one comes 0.01 + 0.065 = 0.075 s later, half of 0.15 s.
  s.frame(body);
  EXPECT_FALSE(s.last.changed);
  s.t += 0.065;  // about half way
  s.frame(body);
  // Easing decides the exact place, so only the two ends, 2 and 16, are ruled out.
  EXPECT_GT(knob_left(), 2);
  EXPECT_LT(knob_left(), 16);
}

TEST(Toggle, PressWidensTheKnobAwayFromItsEnd) {
  for (bool start_on : {false, true}) {
    ToggleScript s;
    bool on = start_on;
    auto body = [&](Ui& ui) {
      Toggle t;
      t.on = &on;
      return toggle(ui, t);
    };
    s.in.pointer = {200, 200};
    s.frame(body);
    s.in.pointer = {10, 12};
    s.in.primary_down = true;
    s.frame(body);
    s.frame(body);  // the press is held from here
    s.t += 1;
    s.frame(body);  // held long enough for the press amount to settle
    Rect knob = s.find(ShapeKind::Rect, 1)->rect;
    EXPECT_EQ(knob.width(), 18) << start_on;
    // The knob grows from 14 to 18 towards the middle. When on, its right edge stays at 32 - 2 =
    // 30; when off, its left edge stays at 2.
    if (start_on) EXPECT_EQ(knob.max.x, 30);
    else EXPECT_EQ(knob.min.x, 2);
  }
}

TEST(Toggle, DisabledIsDimmedDeafAndShadowless) {
  ToggleScript s;
  bool on = false;
  auto body = [&](Ui& ui) {
    // Being disabled comes from the area the toggle is drawn in, not from the toggle's own
    // settings.
    Ui c = ui.child(ui.max_rect());
    c.set_enabled(false);
    Toggle t;
    t.on = &on;
    t.label = "Loop";
    return toggle(c, t);
  };
  s.in.pointer = {10, 12};
  s.frame(body);
  s.in.primary_down = true;
  s.frame(body);
  s.in.primary_down = false;
  s.frame(body);
  EXPECT_FALSE(on);
  // No theme is stored on this host, so the colours are those of the default dark palette.
  Palette p = Palette::default_dark();
  EXPECT_EQ(s.find(ShapeKind::Shadow), nullptr);
  EXPECT_EQ(s.find(ShapeKind::Rect)->fill, p.surface_pressed.scaled(0.45f));
  EXPECT_EQ(s.find(ShapeKind::Rect, 1)->fill, Color::rgb(0xF6F6F6).scaled(0.5f));
  EXPECT_EQ(s.find(ShapeKind::Text)->fill, p.text_disabled);
  EXPECT_TRUE(s.host.find_access("Loop")->disabled);
}

TEST(Toggle, AccessibilityLabelWithoutVisibleText) {
  ToggleScript s;
  bool on = true;
  s.frame([&](Ui& ui) {
    Toggle t;
    t.on = &on;
    // Names the toggle for assistive tools only: the node carries the label and the state, and no
    // text is painted.
    t.accessibility_label = "Record sound";
    return toggle(ui, t);
  });
  const AccessNode* n = s.host.find_access("Record sound");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->role, Role::Toggle);
  EXPECT_TRUE(n->selected);
  EXPECT_EQ(s.find(ShapeKind::Text), nullptr);
}

TEST(Checkbox, KeyboardTogglesAndTheMarkDrawsProgressively) {
  ToggleScript s;
  bool checked = false;
  auto body = [&](Ui& ui) {
    Checkbox c;
    c.checked = &checked;
    c.label = "Remember";
    return checkbox(ui, c);
  };
  s.frame(body);
  EXPECT_EQ(s.last.rect.height(), 24);
  EXPECT_EQ(s.find(ShapeKind::Line), nullptr);
  // Tab gives the checkbox the keyboard, so that Space in the next frame reaches it.
  s.in.keys.push_back({Key::Tab});
  s.frame(body);
  s.in.keys.push_back({Key::Space});
  s.frame(body);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(s.last.changed);
  EXPECT_TRUE(s.host.find_access("Remember")->focused);
  // Early on only the short stroke is drawn; after 0.12 s both are.
  s.t += 0.005;
  s.frame(body);
  EXPECT_NE(s.find(ShapeKind::Line), nullptr);
  EXPECT_EQ(s.find(ShapeKind::Line, 1), nullptr);
  s.t += 0.2;
  s.frame(body);
  const Shape* long_stroke = s.find(ShapeKind::Line, 1);
  ASSERT_NE(long_stroke, nullptr);
  // The box's centre is (8, 12), so the long stroke ends at (12, 9.4), right of it and above.
  EXPECT_NEAR(long_stroke->rect.max.x, 8 + 4.0f, 1e-4);
  EXPECT_NEAR(long_stroke->rect.max.y, 12 - 2.6f, 1e-4);
  const Shape* box = s.find(ShapeKind::Rect);
  EXPECT_EQ(box->rect, Rect::from_size({0, 4}, {16, 16}));
  EXPECT_EQ(box->rounding, 4);
}

TEST(Checkbox, OutlineReactsToHoverOnlyInTheDarkPalette) {
  for (bool dark : {true, false}) {
    ToggleScript s;
    s.in.dark = dark;
    bool checked = false;
    auto body = [&](Ui& ui) {
      Checkbox c;
      c.checked = &checked;
      return checkbox(ui, c);
    };
    s.frame(body);
    Color rest = s.find(ShapeKind::Rect)->stroke;
    s.in.pointer = {8, 12};
    s.frame(body);
    // The outline fades to its hover colour, so the clock is moved well past the fade before the
    // colour is read.
    s.t += 1;
    s.frame(body);
    Color hovered = s.find(ShapeKind::Rect)->stroke;
    if (dark) {
      EXPECT_EQ(rest, (Color{48, 48, 48, 48}));
      EXPECT_EQ(hovered, (Color{72, 72, 72, 72}));
    } else {
      EXPECT_EQ(rest, hovered);
    }
  }
}

}  // namespace
}  // namespace palvoro::ui_kit
