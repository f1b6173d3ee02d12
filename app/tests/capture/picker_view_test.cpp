#include "app/src/capture/picker.h"

#include <gtest/gtest.h>

#include "app/tests/capture/view_harness.h"

namespace palvoro::picker {
namespace {

using capture::testing::PostedActions;
using capture::testing::ViewRig;

Display make_display(std::uint32_t id, double x, double w, double h, std::string name) {
  Display d;
  d.id = id;
  d.name = std::move(name);
  d.origin = {x, 0};
  d.size = {w, h};
  d.scale = 2;
  d.refresh_hz = 59.94;
  d.frame = {x, 0, w, h};
  return d;
}

// Two windows stacked on the first display (the upper one first) and one
// across both displays.
std::vector<WindowChoice> three_windows() {
  return {
      WindowChoice{"Notes \u2014 draft", "Text Editor", {100, 100, 600, 400}, nullptr, 11, 500},
      WindowChoice{"Terminal", "Terminal", {300, 200, 600, 400}, nullptr, 12, 501},
      WindowChoice{"Wide", "Viewer", {1000, 100, 800, 300}, nullptr, 13, 502},
  };
}

struct PickerRig {
  std::shared_ptr<PickerState> state = std::make_shared<PickerState>();
  std::vector<std::unique_ptr<PickerView>> views;
  std::vector<std::unique_ptr<ViewRig>> rigs;

  explicit PickerRig(Mode mode) {
    state->mode = mode;
    state->displays = {make_display(1, 0, 1280, 800, "Built-in display"), make_display(2, 1280, 1024, 768, "DELL U2720Q")};
    state->listed_at = Clock::now();
    for (const Display& d : state->displays) {
      views.push_back(std::make_unique<PickerView>(d, state));
      rigs.push_back(std::make_unique<ViewRig>(*views.back(), d.size.x, d.size.y));
    }
  }
};

TEST(PickerDisplayMode, PressPicksItsDisplayOnceAndEscapeAfterwardsPostsNothing) {
  PickerRig r(Mode::display);
  r.state->hover_display = 2;
  auto painted = r.rigs[1]->paint(0, 1);
  capture::testing::write_png(painted.pixmap, "picker-display-hovered");
  ASSERT_TRUE(painted.zone(120));
  PostedActions posted;
  // Return picks the hovered display even on the other panel.
  EXPECT_TRUE(r.rigs[0]->key(36));
  EXPECT_FALSE(r.rigs[0]->press(10, 10));
  EXPECT_TRUE(r.rigs[0]->key(53));
  const auto got = posted.take();
  ASSERT_EQ(got.size(), 1u);
  const auto& picked = std::get<actions::TargetPicked>(got[0]);
  EXPECT_EQ(std::get<actions::PickedDisplay>(picked.target).display_id, 2u);
}

TEST(PickerWindowMode, TheUpperOfTwoStackedWindowsIsHoveredAndPicked) {
  PickerRig r(Mode::window);
  const std::vector<WindowChoice> windows = three_windows();
  // The list is read again on pointer moves after 0.4 s; it stays this one.
  set_window_lister([&](bool) { return windows; });
  r.state->windows = windows;
  r.rigs[0]->hover(std::pair{400.0, 300.0});  // over both: the first (upper) one
  ASSERT_EQ(r.state->hovered_window, 0u);
  auto painted = r.rigs[0]->paint(0, 1);
  capture::testing::write_png(painted.pixmap, "picker-window-hovered");
  PostedActions posted;
  r.rigs[0]->press(400, 300);
  auto got = posted.take();
  ASSERT_EQ(got.size(), 1u);
  const auto& w = std::get<actions::PickedWindow>(std::get<actions::TargetPicked>(got[0]).target);
  EXPECT_EQ(w.window, 11u);
  EXPECT_EQ(w.display_id, 1u);
  // A window straddling the two displays belongs to the one holding its centre.
  EXPECT_EQ(display_for_window(r.state->displays, {1000, 100, 800, 300}), 2u);
  EXPECT_EQ(display_for_window(r.state->displays, {-5000, 0, 10, 10}), 1u);
  EXPECT_EQ(display_for_window({}, {0, 0, 10, 10}), 0u);
  set_window_lister({});
}

TEST(PickerWindowMode, NothingUnderThePointerPicksNothing) {
  set_window_lister([](bool) { return std::vector<WindowChoice>{}; });
  PickerRig r(Mode::window);
  PostedActions posted;
  r.rigs[0]->hover(std::pair{10.0, 10.0});
  r.rigs[0]->press(10, 10);
  EXPECT_TRUE(r.rigs[0]->key(36));
  EXPECT_TRUE(posted.take().empty());
  capture::testing::write_png(r.rigs[0]->paint(0, 1).pixmap, "picker-window-none");
  set_window_lister({});
}

// Without a pointer: the arrows walk the windows on offer (topmost first,
// round again), the keyboard's focus going with them, and Return records
// the one they are on. Each window is a zone named by its title and app
// where it shows on a display, and the instruction line is told too.
TEST(PickerWindowMode, TheArrowsWalkTheWindowsAndReturnRecordsOne) {
  PickerRig r(Mode::window);
  const std::vector<WindowChoice> windows = three_windows();
  set_window_lister([&](bool) { return windows; });
  r.state->windows = windows;
  struct Step {
    std::uint16_t key;
    std::size_t hovered;
  };
  for (Step st : {Step{125, 0}, Step{125, 1}, Step{124, 2}, Step{125, 0}, Step{126, 2}, Step{123, 1}}) {
    EXPECT_TRUE(r.rigs[0]->key(st.key));
    EXPECT_EQ(r.state->hovered_window, st.hovered) << st.key;
    EXPECT_EQ(r.rigs[0]->focus(), 1000 + st.hovered);
  }
  const capture::testing::Painted first = r.rigs[0]->paint(0, 1);
  capture::testing::write_png(first.pixmap, "picker-window-by-keys");
  ASSERT_TRUE(first.zone(1000) && first.zone(1001) && first.zone(1002));
  EXPECT_EQ(first.zone(1002)->rect, (Rect{1000, 100, 280, 300})) << "the part on this display";
  EXPECT_EQ(first.access.at(1000).name, "Notes \u2014 draft \u2014 Text Editor");
  EXPECT_EQ(first.access.at(1001).name, "Terminal") << "an app named like its window is said once";
  EXPECT_TRUE(first.access.at(1001).on) << "the window the keys are on";
  EXPECT_EQ(first.access.at(130).kind, ZoneAccess::Kind::Label);
  // The keys that work are in it, read by their names.
  EXPECT_EQ(first.access.at(130).name,
            "Click a window, or choose one with the arrows and Return to record it, Escape to cancel");
  const capture::testing::Painted second = r.rigs[1]->paint(0, 1);
  ASSERT_TRUE(second.zone(1002));
  EXPECT_FALSE(second.zone(1000)) << "a window off this display is not offered on it";
  EXPECT_EQ(second.zone(1002)->rect, (Rect{0, 100, 520, 300}));
  PostedActions posted;
  EXPECT_TRUE(r.rigs[0]->key(36));
  auto got = posted.take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<actions::PickedWindow>(std::get<actions::TargetPicked>(got[0]).target).window, 12u);
  set_window_lister({});
}

// A window's zone pressed (by a click or assistive technology) records it.
TEST(PickerWindowMode, AWindowsZoneRecordsIt) {
  PickerRig r(Mode::window);
  r.state->windows = {WindowChoice{"Terminal", "Terminal", {300, 200, 600, 400}, nullptr, 12, 501}};
  PostedActions posted;
  r.rigs[0]->click(1000);
  auto got = posted.take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<actions::PickedWindow>(std::get<actions::TargetPicked>(got[0]).target).window, 12u);
}

// Without a pointer: the first arrow starts an area in the middle of the
// display, the arrows move it, Ctrl with them sizes it (never below the
// smallest side), and Return records it. Each size the keys give is said
// to a screen reader; a move, which keeps the size, says nothing.
TEST(PickerAreaMode, TheKeysStartMoveAndSizeAnArea) {
  std::vector<std::string> said;
  panel::set_announcer([&](std::string words) { said.push_back(std::move(words)); });
  struct Quiet {
    ~Quiet() { panel::set_announcer({}); }
  } quiet;
  PickerRig r(Mode::area);
  ViewRig& first = *r.rigs[0];
  EXPECT_TRUE(first.key(124));
  ASSERT_TRUE(r.state->area);
  EXPECT_EQ(r.state->area->rect, (Rect{320, 200, 640, 400}));
  EXPECT_EQ(r.state->area->display_id, 1u);
  EXPECT_EQ(said, (std::vector<std::string>{"640 \u00d7 400, 1280 \u00d7 800 px"}));
  struct Step {
    std::uint16_t key;
    bool shift, ctrl;
    Rect after;
    const char* words;  // what is said, or nothing
  };
  for (Step st : {Step{124, false, false, {321, 200, 640, 400}, nullptr}, Step{125, true, false, {321, 210, 640, 400}, nullptr},
                  Step{124, true, true, {321, 210, 650, 400}, "650 \u00d7 400, 1300 \u00d7 800 px"},
                  Step{126, false, true, {321, 210, 650, 399}, "650 \u00d7 399, 1300 \u00d7 798 px"},
                  Step{123, false, false, {320, 210, 650, 399}, nullptr}}) {
    said.clear();
    EXPECT_TRUE(first.key(st.key, {}, st.shift, st.ctrl));
    EXPECT_EQ(r.state->area->rect, st.after) << st.key << (st.shift ? " shift" : "") << (st.ctrl ? " ctrl" : "");
    EXPECT_EQ(said, st.words ? std::vector<std::string>{st.words} : std::vector<std::string>{}) << st.key;
  }
  for (int i = 0; i < 100; ++i) first.key(123, {}, true, true);
  EXPECT_EQ(r.state->area->rect.width, 32) << "sized down to the smallest side and no further";
  capture::testing::write_png(first.paint(0, 1).pixmap, "picker-area-by-keys");
  PostedActions posted;
  EXPECT_TRUE(first.key(36));
  const auto got = posted.take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<actions::PickedArea>(std::get<actions::TargetPicked>(got[0]).target).frame,
            (settings::Rect{320, 210, 32, 399}));
}

TEST(PickerAreaMode, DragMoveResizeAndConfirmWithRounding) {
  PickerRig r(Mode::area);
  ViewRig& second = *r.rigs[1];
  EXPECT_TRUE(second.press(100.4, 100));
  second.drag(300, 250);
  capture::testing::write_png(second.paint(0, 1).pixmap, "picker-area-dragging");
  second.release(300, 250);
  ASSERT_TRUE(r.state->area);
  EXPECT_EQ(r.state->area->display_id, 2u);
  EXPECT_EQ(r.state->area->rect, (Rect{1380.4, 100, 199.6, 150}));
  // Shift+Right moves by 10.
  EXPECT_TRUE(second.key(124, {}, true));
  EXPECT_EQ(r.state->area->rect.x, 1390.4);
  auto painted = second.paint(0, 2);
  capture::testing::write_png(painted.pixmap, "picker-area-toolbar");
  ASSERT_TRUE(painted.zone(111));
  EXPECT_EQ(painted.zone(112)->tooltip, "Saved areas");

  // A click without a drag removes the area.
  PickerRig c(Mode::area);
  c.rigs[0]->press(10, 10);
  c.rigs[0]->release(10, 10);
  EXPECT_FALSE(c.state->area);

  PostedActions posted;
  EXPECT_TRUE(second.key(36));
  const auto got = posted.take();
  ASSERT_EQ(got.size(), 1u);
  const auto& a = std::get<actions::PickedArea>(std::get<actions::TargetPicked>(got[0]).target);
  // Edges rounded in the display's points: 110.4 → 110, 310 → 310.
  EXPECT_EQ(a.frame, (settings::Rect{1280 + 110, 100, 200, 150}));
  EXPECT_EQ(a.display_id, 2u);
}

TEST(PickerAreaMode, AspectButtonsAndTheSavedAreasMenu) {
  PickerRig r(Mode::area);
  r.state->area_presets = {{"Slides & demo", {100, 100, 640, 360}, 1u}, {"Old", {0, 0, 300, 200}, 9u}};
  r.state->area = AreaOnDisplay{{100, 100, 300, 100}, 1};
  r.rigs[0]->click(103);  // 1:1 on 300 x 100: 100 x 100, then 160 x 160
  EXPECT_EQ(r.state->area->rect, (Rect{170, 70, 160, 160}));
  r.rigs[0]->paint(0, 1);
  auto menu = r.rigs[0]->click(112);
  ASSERT_TRUE(menu);
  EXPECT_EQ(capture::testing::menu_texts(*menu),
            (std::vector<std::string>{"(Saved areas)", "Slides & demo   640 \u00d7 360", "Old   300 \u00d7 200", "--",
                                      "Save This Area", "Manage in Settings\u2026"}));
  capture::testing::choose(*menu, "Slides");
  EXPECT_EQ(r.state->area->rect, (Rect{100, 100, 640, 360}));
  EXPECT_EQ(r.state->aspect, area::Aspect::free);
  // A preset from a display that is gone lands centred on this one.
  menu = r.rigs[0]->click(112);
  capture::testing::choose(*menu, "Old");
  EXPECT_EQ(r.state->area->rect, (Rect{490, 300, 300, 200}));
  PostedActions posted;
  menu = r.rigs[0]->click(112);
  capture::testing::choose(*menu, "Save This Area");
  const auto got = posted.take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<actions::SaveArea>(got[0]).frame, (settings::Rect{490, 300, 300, 200}));
  // Without an area "Save This Area" is a greyed label.
  r.state->area.reset();
  menu = r.rigs[0]->click(112);
  EXPECT_EQ(capture::testing::menu_texts(*menu)[4], "(Save This Area)");
  r.rigs[0]->hover(std::pair{640.0, 400.0});
  capture::testing::write_png(r.rigs[0]->paint(0, 1).pixmap, "picker-area-crosshair");
}

}  // namespace
}  // namespace palvoro::picker
