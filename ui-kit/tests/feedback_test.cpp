/*
 * Runs the progress bar and the spinner through a headless host and checks the shapes,
 * accessibility nodes and repaint requests that a frame leaves behind. Each check sets the clock
 * by hand, paints one widget, then reads the host's state after the frame has ended. Motion is
 * tested by picking the times of successive frames, so no result depends on real time.
 */
#include <gtest/gtest.h>

#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::ui_kit::feedback {
namespace {

// The host outlives each frame, so a widget's animation carries on between frames of one Script; a
// new Script starts with none.
struct Script {
  Host host;
  FrameInput in;
  Response last;
  template <class F>
  void frame(double t, F&& body) {
    in.time = t;
    Ui ui = host.begin_frame(in);
    last = body(ui);
    host.end_frame();
  }
  // The pointers lead into the host's own shapes in paint order, so read them before painting
  // another frame.
  std::vector<const Shape*> all(ShapeKind kind) const {
    std::vector<const Shape*> out;
    for (const Shape& s : host.shapes())
      if (s.kind == kind) out.push_back(&s);
    return out;
  }
};

TEST(Progress, HeightTrackAndFill) {
  Palette pal = Palette::default_dark();
  struct Case { KitProgressBar bar; float height; int rects; int texts; };
  Case cases[] = {
      {progress_bar(0.5f).with_width(200), 6, 2, 0},
      {progress_bar_indeterminate().with_width(200), 6, 2, 0},
      {progress_bar(0.5f).with_width(200).with_label("Exporting"), 26, 2, 1},
      {progress_bar(0).with_width(200), 6, 1, 0},  // only the track
  };
  for (const Case& c : cases) {
    Script s;
    // At time 0 the indeterminate segment may be out of sight, and the second rectangle would be
    // missing.
    s.frame(0.3, [&](Ui& ui) { return progress_bar_widget(ui, c.bar); });
    EXPECT_EQ(s.last.rect.height(), c.height);
    auto rects = s.all(ShapeKind::Rect);
    ASSERT_EQ(int(rects.size()), c.rects);
    // The track takes the bottom 6 points: with a label the height is 26, so it runs from 20 to
    // 26.
    EXPECT_EQ(rects[0]->rect, (Rect{{0, c.height - 6}, {200, c.height}}));
    EXPECT_EQ(rects[0]->fill, pal.surface_pressed);
    EXPECT_EQ(int(s.all(ShapeKind::Text).size()), c.texts);
  }
  // A tiny fraction still shows a 6-point fill.
  Script s;
  s.frame(0, [&](Ui& ui) { return progress_bar_widget(ui, progress_bar(0.001f).with_width(200)); });
  EXPECT_EQ(s.all(ShapeKind::Rect)[1]->rect.width(), 6);
  EXPECT_EQ(s.all(ShapeKind::Rect)[1]->fill, pal.accent);
  EXPECT_EQ(s.host.access_nodes()[0].role, Role::ProgressBar);
}

TEST(Progress, FillGlidesOrJumps) {
  for (bool animated : {true, false}) {
    Script s;
    if (!animated) s.host.set_animation_time(0);
    // The fraction is captured by value because the returned lambda outlives this call's
    // parameter.
    auto bar = [&](float f) { return [&, f](Ui& ui) { return progress_bar_widget(ui, progress_bar(f).with_width(100)); }; };
    s.frame(0, bar(0.2f));
    s.frame(0.01, bar(0.8f));
    s.frame(0.10, bar(0.8f));
    // The first frame settles the fill at 20 and the second brings the target 80, so halfway is
    // 50.
    float mid = s.all(ShapeKind::Rect)[1]->rect.width();
    if (animated) {
      EXPECT_NEAR(mid, 20 + 60 * 0.5f, 0.1);
      EXPECT_TRUE(s.host.repaint_requested());
    } else {
      EXPECT_EQ(mid, 80);
    }
    s.frame(0.5, bar(0.8f));
    EXPECT_EQ(s.all(ShapeKind::Rect)[1]->rect.width(), 80);
    EXPECT_FALSE(s.host.repaint_requested());
  }
}

TEST(Progress, IndeterminateSegmentStaysInsideTheTrack) {
  for (double t : {0.0, 0.1, 0.35, 0.7, 1.05, 1.39}) {
    Script s;
    s.frame(t, [&](Ui& ui) { return progress_bar_widget(ui, progress_bar_indeterminate().with_width(100)); });
    // Checked before the skip below: even with no segment in sight, the bar must ask for the next
    // frame.
    EXPECT_TRUE(s.host.repaint_requested());
    auto rects = s.all(ShapeKind::Rect);
    if (rects.size() < 2) continue;  // the segment is out of sight at the very start
    EXPECT_GE(rects[1]->rect.min.x, 0) << t;
    EXPECT_LE(rects[1]->rect.max.x, 100) << t;
    EXPECT_LE(rects[1]->rect.width(), 32.0001f) << t;
  }
}

TEST(Spinner, StrokeRadiusAndTurning) {
  struct Case { float size, width, radius; };
  // The radius is half the size less the stroke width: 16 / 2 - 2 = 6.
  for (Case c : {Case{8, 1.5f, 2.5f}, Case{16, 2, 6}, Case{40, 3, 17}}) {
    Script s;
    s.frame(0, [&](Ui& ui) { return spinner(ui, BusySpinner{std::nullopt, c.size}); });
    auto arc = s.all(ShapeKind::Path);
    ASSERT_EQ(arc.size(), 1u);
    EXPECT_EQ(arc[0]->stroke_width, c.width);
    ASSERT_EQ(arc[0]->points.size(), 25u);
    Vec2 ctr{c.size / 2, c.size / 2};
    EXPECT_NEAR(arc[0]->points[0].x - ctr.x, c.radius, 1e-4);  // starts at angle 0 at time 0
    EXPECT_EQ(s.all(ShapeKind::Circle)[0]->stroke, Palette::default_dark().text_secondary.scaled(0.18f));
    EXPECT_TRUE(s.host.repaint_requested());
    EXPECT_EQ(s.host.find_access("Loading")->role, Role::ProgressBar);
  }
  // A quarter of the 0.8 s turn later the arc starts a quarter turn on (clockwise on screen).
  Script s;
  s.frame(0.2, [&](Ui& ui) { return spinner(ui, BusySpinner{std::nullopt, 16}); });
  Vec2 p0 = s.all(ShapeKind::Path)[0]->points[0];
  // With centre (8, 8) and radius 6, the start has gone from (14, 8) to (8, 14), as y grows
  // downwards.
  EXPECT_NEAR(p0.x, 8, 1e-3);
  EXPECT_NEAR(p0.y, 14, 1e-3);
  // A transparent colour draws a zero-width arc.
  s.frame(0.3, [&](Ui& ui) { return spinner(ui, BusySpinner{Color{}, 16}); });
  EXPECT_EQ(s.all(ShapeKind::Path)[0]->stroke_width, 0);
}

}  // namespace
}  // namespace palvoro::ui_kit::feedback
