// The canvas's input without a display: zones, presses, drags, captures,
// double clicks, keys, menus, animations and repaint requests, driven by
// window-pixel events as the window would deliver them.

#include <set>

#include <gtest/gtest.h>

#include "app/src/native/canvas.h"
#include "app/src/native/painter.h"
#include "app/src/native/tooltip.h"
#include "recording-format/src/input_events.h"

namespace palvoro {
namespace {

// A window that only records what the canvas asks of it.
class FakeWindow : public platform::panels::Window {
 public:
  std::uint32_t id() const override { return 77; }
  void set_geometry(std::int32_t, std::int32_t, std::uint32_t, std::uint32_t) override {}
  void move(std::int32_t x, std::int32_t y) override { moves.emplace_back(x, y); }
  void present(const std::uint8_t*, std::uint32_t w, std::uint32_t h) override {
    ++presents;
    size = {w, h};
  }
  void show() override { shown = true; }
  void hide() override { shown = false; }
  bool visible() const override { return shown; }
  void raise() override {}
  void activate() override {}
  void set_click_through(bool) override {}
  void set_cursor(platform::panels::Cursor c) override { cursor = c; }
  void hold_pointer() override { holding = true; }
  void release_pointer() override { holding = false; }
  bool start_timer(std::uint32_t id, std::uint32_t period) override {
    timers.insert(id);
    periods[id] = period;
    return true;
  }
  void stop_timer(std::uint32_t id) override { timers.erase(id); }
  bool post_repaint() override {
    ++posts;
    return post_ok;
  }

  bool shown = false;
  bool holding = false;
  bool post_ok = true;
  int posts = 0;
  int presents = 0;
  std::pair<std::uint32_t, std::uint32_t> size{0, 0};
  std::vector<std::pair<std::int32_t, std::int32_t>> moves;
  std::set<std::uint32_t> timers;
  std::map<std::uint32_t, std::uint32_t> periods;
  std::optional<platform::panels::Cursor> cursor;
};

// Zones 1 (0,0 100×40) and 2 (0,50 100×40) and zone 3 over the lower half of
// zone 2; everything the view is told goes into `log`.
class ZonesView : public PanelView {
 public:
  void draw(Frame& f) override {
    ++draws;
    style::fill_round_rect(f.painter, f.body, 8, 0xFF202020);
    canvas::hit_zone(f, 1, {0, 0, 100, 40}, std::string("first"));
    canvas::hit_zone(f, 2, {0, 50, 100, 40});
    canvas::hit_zone(f, 3, {0, 70, 100, 20}, std::string("third"));
  }
  void on_command(std::uint32_t zone, ViewResponse& r) override {
    log.push_back("command " + std::to_string(zone));
    if (menu) r.set_menu({0, 0, 100, 40}, *menu);
    if (effect) r.effects.push_back(effect);
  }
  bool on_press(double x, double y, std::uint32_t clicks, ViewResponse&) override {
    log.push_back("press " + std::to_string(int(x)) + "," + std::to_string(int(y)) + " x" + std::to_string(clicks));
    return capture;
  }
  void on_drag(double x, double y, ViewResponse&) override {
    log.push_back("drag " + std::to_string(int(x)) + "," + std::to_string(int(y)));
  }
  void on_release(double x, double y, ViewResponse&) override {
    log.push_back("release " + std::to_string(int(x)) + "," + std::to_string(int(y)));
  }
  void on_hover(std::optional<std::pair<double, double>> p, ViewResponse&) override {
    log.push_back(p ? "hover" : "left");
  }
  bool on_key(const KeyEvent& e, ViewResponse&) override {
    keys.push_back(e);
    return false;
  }
  bool on_wheel(double x, double y, std::int32_t steps, ViewResponse&) override {
    log.push_back("wheel " + std::to_string(int(x)) + "," + std::to_string(int(y)) + " " + std::to_string(steps));
    return take_wheel;
  }
  CursorKind cursor() const override { return CursorKind::Hand; }

  bool capture = false;
  bool take_wheel = true;
  int draws = 0;
  std::optional<std::vector<MenuItem>> menu;
  std::function<void()> effect;
  std::vector<std::string> log;
  std::vector<KeyEvent> keys;
};

class CanvasInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = std::make_shared<ZonesView>();
    canvas_ = canvas::create({0, 0, 200, 100}, view_);
    canvas_->repaint();  // registers the zones
    ASSERT_EQ(canvas_->zones().size(), 3u);
  }
  std::shared_ptr<ZonesView> view_;
  std::shared_ptr<Canvas> canvas_;
};

TEST_F(CanvasInputTest, AZonePressedFiresOnlyWhenReleasedOverItself) {
  // Press on 1, off and back, release: the command fires; while off the
  // zone is pressed but not hovered.
  canvas_->left_down(10, 10, 1);
  EXPECT_EQ(canvas_->pressed(), 1u);
  canvas_->pointer_moved(150, 10);
  EXPECT_EQ(canvas_->hover(), std::nullopt);
  EXPECT_EQ(canvas_->pressed(), 1u);
  canvas_->pointer_moved(20, 20);
  EXPECT_EQ(canvas_->hover(), 1u);
  canvas_->left_up(20, 20);
  EXPECT_EQ(view_->log, (std::vector<std::string>{"command 1"}));

  // Press on 1, release on 2: nothing, and 2 becomes the hover.
  view_->log.clear();
  canvas_->left_down(10, 10, 1);
  canvas_->left_up(10, 55);
  EXPECT_TRUE(view_->log.empty());
  EXPECT_EQ(canvas_->hover(), 2u);
  EXPECT_EQ(canvas_->pressed(), std::nullopt);

  // Zone 3 was registered after 2 and wins where they overlap.
  canvas_->left_down(10, 80, 1);
  canvas_->left_up(10, 80);
  canvas_->left_down(10, 55, 1);
  canvas_->left_up(10, 55);
  EXPECT_EQ(view_->log, (std::vector<std::string>{"command 3", "command 2"}));
}

TEST_F(CanvasInputTest, PressesOffZonesGoToTheViewAndCapturedDragsFollow) {
  // A double click on the body: clicks 1 then 2.
  canvas_->left_down(150, 20, 1);
  canvas_->left_up(150, 20);
  canvas_->left_down(150, 20, 2);
  canvas_->left_up(150, 20);
  EXPECT_EQ(view_->log, (std::vector<std::string>{"press 150,20 x1", "press 150,20 x2"}));

  // A double click on a zone is two zone presses.
  view_->log.clear();
  canvas_->left_down(10, 10, 1);
  canvas_->left_up(10, 10);
  canvas_->left_down(10, 10, 2);
  canvas_->left_up(10, 10);
  EXPECT_EQ(view_->log, (std::vector<std::string>{"command 1", "command 1"}));

  // Taken: drags come to the view, also outside the window, then the release.
  view_->log.clear();
  view_->capture = true;
  canvas_->left_down(150, 20, 1);
  EXPECT_TRUE(canvas_->captured());
  canvas_->pointer_moved(300, -40);
  canvas_->left_up(310, -50);
  EXPECT_EQ(view_->log, (std::vector<std::string>{"press 150,20 x1", "drag 300,-40", "release 310,-50"}));
  EXPECT_FALSE(canvas_->captured());

  // Taken away by another window: the release at (-1, -1), once.
  view_->log.clear();
  canvas_->left_down(150, 20, 1);
  canvas_->capture_lost();
  canvas_->left_up(150, 20);
  EXPECT_EQ(view_->log, (std::vector<std::string>{"press 150,20 x1", "release -1,-1"}));
}

TEST_F(CanvasInputTest, CaptureLossCancelsAPressedZoneWithoutACommand) {
  canvas_->left_down(10, 10, 1);
  canvas_->capture_lost();
  EXPECT_EQ(canvas_->pressed(), std::nullopt);
  EXPECT_EQ(canvas_->hover(), std::nullopt);
  canvas_->left_up(10, 10);
  EXPECT_TRUE(view_->log.empty());
}

TEST_F(CanvasInputTest, PressesInTheShadowMarginDoNothing) {
  canvas_->set_shadow(true);  // scale 1: a 26-pixel margin
  ASSERT_EQ(canvas_->margin(), 26);
  ASSERT_EQ(canvas_->last_pixmap()->width, 200u + 52u);
  canvas_->left_down(10, 10, 1);  // body point (-16, -16)
  canvas_->left_up(10, 10);
  EXPECT_TRUE(view_->log.empty());
  canvas_->left_down(26 + 10, 26 + 10, 1);  // zone 1 through the margin
  canvas_->left_up(26 + 10, 26 + 10);
  EXPECT_EQ(view_->log, (std::vector<std::string>{"command 1"}));
}

TEST_F(CanvasInputTest, HoverFollowsThePointerAndLeavingClearsIt) {
  canvas_->pointer_moved(10, 60);
  EXPECT_EQ(canvas_->hover(), 2u);
  canvas_->pointer_moved(150, 60);
  EXPECT_EQ(canvas_->hover(), std::nullopt);
  canvas_->pointer_moved(10, 10);
  canvas_->pointer_left();
  EXPECT_EQ(canvas_->hover(), std::nullopt);
  EXPECT_EQ(view_->log, (std::vector<std::string>{"hover", "hover", "hover", "left"}));
  // Leaving while a zone is held changes nothing.
  canvas_->left_down(10, 10, 1);
  canvas_->pointer_left();
  EXPECT_EQ(canvas_->hover(), 1u);
}

TEST_F(CanvasInputTest, KeysCarryTheirCodeTextAndModifiersAndCloseNothing) {
  auto fake = std::make_unique<FakeWindow>();
  FakeWindow* w = fake.get();
  canvas_->attach_window(std::move(fake), {});
  w->shown = true;
  // Alt+F4: handed to the view, which does not handle it; nothing closes.
  canvas_->key_down({"", 0x73, false, false, false, true, false});
  // An arrow key types nothing; a key with no code gives 0xFFFF.
  canvas_->key_down({"", 0x25, true, false, false, false, false});
  canvas_->key_down({"é", 0xFF, false, false, false, false, false});
  ASSERT_EQ(view_->keys.size(), 3u);
  EXPECT_EQ(view_->keys[0].key, *events::key_code_from_vk(0x73, false));
  EXPECT_TRUE(view_->keys[0].alt);
  EXPECT_EQ(view_->keys[1].text, "");
  EXPECT_EQ(view_->keys[1].key, *events::key_code_from_vk(0x25, true));
  EXPECT_EQ(view_->keys[2].key, 0xFFFF);
  EXPECT_EQ(view_->keys[2].text, "é");
  EXPECT_TRUE(w->visible());
}

TEST_F(CanvasInputTest, RequestsCoalesceIntoOnePostAndPaintOnlyWhenVisible) {
  auto fake = std::make_unique<FakeWindow>();
  FakeWindow* w = fake.get();
  canvas_->attach_window(std::move(fake), {});
  canvas_->request_repaint();
  canvas_->request_repaint();
  EXPECT_EQ(w->posts, 1);
  const int draws = view_->draws;
  // Hidden: the request comes round, nothing is painted, the canvas stays
  // dirty for the show.
  canvas_->repaint_requested();
  EXPECT_EQ(view_->draws, draws);
  EXPECT_TRUE(canvas_->dirty());
  w->shown = true;
  canvas_->request_repaint();
  EXPECT_EQ(w->posts, 2);
  canvas_->repaint_requested();
  EXPECT_EQ(view_->draws, draws + 1);
  EXPECT_EQ(w->presents, 1);
  EXPECT_EQ(w->size, (std::pair<std::uint32_t, std::uint32_t>{200, 100}));
  // A failed post is tried again by the next request.
  w->post_ok = false;
  canvas_->request_repaint();
  EXPECT_FALSE(canvas_->repaint_posted());
  w->post_ok = true;
  canvas_->request_repaint();
  EXPECT_TRUE(canvas_->repaint_posted());
  // The view's cursor is shown when the pointer moves.
  canvas_->pointer_moved(150, 50);
  EXPECT_EQ(w->cursor, platform::panels::Cursor::Hand);
}

TEST_F(CanvasInputTest, MenusGoToThePopupAndEffectsRunAfterTheCall) {
  auto fake = std::make_unique<FakeWindow>();
  canvas_->attach_window(std::move(fake), {});
  canvas_->move_to(500, 300, 200, 100, 2.0);
  canvas_->repaint();
  bool chosen = false;
  auto cb = std::make_shared<std::function<void()>>([&] { chosen = true; });
  view_->menu = std::vector<MenuItem>{{MenuItem::Label{"Save & share"}}, {MenuItem::Separator{}},
                                      {MenuItem::Item{"Copy", cb, true}}};
  std::vector<std::string> order;
  view_->effect = [&] { order.push_back("effect"); };
  std::optional<MenuRequest> got;
  canvas::set_menu_presenter([&](MenuRequest r) {
    order.push_back("menu");
    got = std::move(r);
  });
  canvas_->left_down(20, 20, 1);  // zone 1 at scale 2
  canvas_->left_up(20, 20);
  canvas::set_menu_presenter({});
  ASSERT_TRUE(got);
  EXPECT_EQ(order, (std::vector<std::string>{"menu", "effect"}));
  EXPECT_EQ(got->window, 77u);
  EXPECT_EQ(got->x, 500);
  EXPECT_EQ(got->y, 300 + 88);  // (40 + 4) points below the anchor's top
  EXPECT_EQ(got->anchor_right, 700);
  ASSERT_EQ(got->items.size(), 3u);
  EXPECT_EQ(std::get<MenuItem::Label>(got->items[0].entry).text, "Save & share");
  EXPECT_EQ(canvas_->pressed(), std::nullopt);
  (*std::get<MenuItem::Item>(got->items[2].entry).callback)();
  EXPECT_TRUE(chosen);
}

TEST_F(CanvasInputTest, TheWheelReachesAViewThatTakesItWhileNothingIsHeld) {
  auto fake = std::make_unique<FakeWindow>();
  FakeWindow* w = fake.get();
  canvas_->attach_window(std::move(fake), {});
  canvas_->move_to(0, 0, 200, 100, 2.0);
  canvas_->wheel(300, 40, -2);  // body point (150, 20)
  canvas_->wheel(300, 40, 0);
  canvas_->wheel(500, 40, 1);  // beyond the body: nothing
  // While a zone is held or the view has the pointer the wheel goes nowhere.
  canvas_->left_down(20, 20, 1);
  canvas_->wheel(20, 20, 1);
  canvas_->left_up(20, 20);
  EXPECT_EQ(view_->log, (std::vector<std::string>{"wheel 150,20 -2", "command 1"}));
  // Taken: the view repaints; not taken: nothing is asked of the window.
  const int posts = w->posts;
  canvas_->repaint_requested();
  view_->take_wheel = false;
  canvas_->wheel(300, 40, 1);
  EXPECT_FALSE(canvas_->repaint_posted());
  view_->take_wheel = true;
  canvas_->wheel(300, 40, 1);
  EXPECT_TRUE(canvas_->repaint_posted());
  EXPECT_EQ(w->posts, posts + 1);
}

TEST_F(CanvasInputTest, TooltipsShowAfterARestAndGoOnMovesPressesAndKeys) {
  auto fake = std::make_unique<FakeWindow>();
  FakeWindow* w = fake.get();
  canvas_->attach_window(std::move(fake), {});
  w->shown = true;
  ASSERT_EQ(canvas_->tooltips().size(), 2u);  // zones 1 and 3

  // Resting on zone 1: the tip waits, then shows for a while.
  canvas_->pointer_moved(10, 10);
  EXPECT_EQ(canvas_->tooltip_under_pointer(), 0u);
  ASSERT_TRUE(w->timers.count(3));
  EXPECT_EQ(w->periods[3], tooltip::kInitialDelayMs);
  EXPECT_FALSE(canvas_->tooltip_shown());
  canvas_->timer(3);
  EXPECT_TRUE(canvas_->tooltip_shown());
  EXPECT_FALSE(w->timers.count(3));
  EXPECT_EQ(w->periods[4], tooltip::kShowMs);
  canvas_->pointer_moved(20, 20);  // within the zone: it stays
  EXPECT_TRUE(canvas_->tooltip_shown());

  // Straight onto zone 3 (drawn over zone 2): its tip follows sooner.
  canvas_->pointer_moved(10, 80);
  EXPECT_EQ(canvas_->tooltip_under_pointer(), 1u);
  EXPECT_FALSE(canvas_->tooltip_shown());
  EXPECT_EQ(w->periods[3], tooltip::kReshowDelayMs);
  canvas_->timer(3);
  EXPECT_TRUE(canvas_->tooltip_shown());

  // Off every tooltip zone: gone, nothing waiting.
  canvas_->pointer_moved(10, 55);
  EXPECT_FALSE(canvas_->tooltip_shown());
  EXPECT_EQ(canvas_->tooltip_under_pointer(), std::nullopt);
  EXPECT_TRUE(w->timers.empty());

  // A press puts the tip away until the pointer leaves the zone; so does
  // a key, and so does the end of the time it shows.
  for (int how = 0; how < 3; ++how) {
    SCOPED_TRACE(how);
    canvas_->pointer_moved(10, 10);
    canvas_->timer(3);
    ASSERT_TRUE(canvas_->tooltip_shown());
    if (how == 0) canvas_->left_down(10, 10, 1), canvas_->left_up(10, 10);
    if (how == 1) canvas_->key_down({"a", 0x41, false, false, false, false, false});
    if (how == 2) canvas_->timer(4);
    EXPECT_FALSE(canvas_->tooltip_shown());
    canvas_->pointer_moved(12, 12);
    canvas_->timer(3);
    EXPECT_FALSE(canvas_->tooltip_shown());
    canvas_->pointer_left();
    EXPECT_TRUE(w->timers.empty());
  }
  // Hidden panels show no tips.
  canvas_->pointer_moved(10, 10);
  w->shown = false;
  canvas_->timer(3);
  EXPECT_FALSE(canvas_->tooltip_shown());
}

TEST(CanvasAnimate, EasesFromWhereItIsAndJumpsOnANewKey) {
  auto painter = Painter::create(1, 1, 1.0f);
  ASSERT_TRUE(painter);
  std::map<std::uint64_t, Animation> animations;
  Frame f{std::nullopt, std::nullopt, *painter, {}, animations, {0, 0, 1, 1}, 10.0, false};
  EXPECT_EQ(canvas::animate(f, 5, 1.0, 0.2), 1.0) << "a new key gives the target at once";
  EXPECT_FALSE(f.wants_another_frame);
  EXPECT_EQ(canvas::animate(f, 5, 0.0, 0.2), 1.0) << "re-aimed now: still at the old value";
  EXPECT_TRUE(f.wants_another_frame);
  f.time = 10.1;  // half-way: 1 - (1 - 0.5)^3 = 0.875 of the way down
  EXPECT_NEAR(canvas::animate(f, 5, 0.0, 0.2), 0.125, 1e-9);
  // Re-aimed mid-way: starts from 0.125.
  EXPECT_NEAR(canvas::animate(f, 5, 1.0, 0.2), 0.125, 1e-9);
  f.time = 10.4;
  f.wants_another_frame = false;
  EXPECT_EQ(canvas::animate(f, 5, 1.0, 0.2), 1.0);
  EXPECT_FALSE(f.wants_another_frame);
  // Zero duration jumps.
  EXPECT_EQ(canvas::animate(f, 5, 3.0, 0.0), 3.0);

  // A zone's hover rises over 0.12 s once hovered.
  f.hovered = 9;
  auto first = canvas::hit_zone(f, 9, {0, 0, 1, 1});
  EXPECT_EQ(first.hover, 1.0) << "the first paint that registers it";
  f.hovered.reset();
  auto going = canvas::hit_zone(f, 9, {0, 0, 1, 1});
  EXPECT_EQ(going.hover, 1.0);
  EXPECT_FALSE(going.hovered);
  f.time += 0.06;
  EXPECT_NEAR(canvas::hit_zone(f, 9, {0, 0, 1, 1}).hover, 0.125, 1e-9);
  f.time += 0.06;
  EXPECT_EQ(canvas::hit_zone(f, 9, {0, 0, 1, 1}).hover, 0.0);

  // With the desktop's animations off every change is reached at once.
  f.animations_on = false;
  f.wants_another_frame = false;
  EXPECT_EQ(canvas::animate(f, 5, -1.0, 0.2), -1.0);
  f.hovered = 9;
  EXPECT_EQ(canvas::hit_zone(f, 9, {0, 0, 1, 1}).hover, 1.0);
  EXPECT_FALSE(f.wants_another_frame);
}

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

// A header laid out from the right (its zones made right to left), a run of
// three choices under it with the middle one chosen, and a last button; the
// letter "f" asks the keyboard to go to zone 3.
class HeaderAndChoicesView : public PanelView {
 public:
  void draw(Frame& f) override {
    for (std::uint32_t id : {12u, 11u, 10u}) canvas::hit_zone(f, id, {double(id - 10) * 50, 0, 40, 30});
    for (std::uint32_t k = 0; k < 3; ++k) {
      canvas::hit_zone(f, k + 1, {double(k) * 50, 40, 40, 30});
      canvas::describe(f, k + 1, {ZoneAccess::Kind::Choice, "choice " + std::to_string(k), k + 1 == chosen, true, {}});
    }
    canvas::hit_zone(f, 20, {0, 80, 40, 30});
  }
  void on_command(std::uint32_t zone, ViewResponse&) override {
    commands.push_back(zone);
    if (zone >= 1 && zone <= 3) chosen = zone;
  }
  bool on_key(const KeyEvent& e, ViewResponse& r) override {
    if (e.text != "f") return false;
    r.focus = 3;
    return true;
  }
  std::uint32_t chosen = 2;
  std::vector<std::uint32_t> commands;
};

// Tab reads a panel as a person does, left to right along each row and
// row after row, a run of choices one stop (the chosen one); the arrows
// choose within the run, the focus going along; a view may send the focus
// to a zone of its choice.
TEST(CanvasKeyboard, TabReadsRowsLeftToRightAndArrowsChooseWithinARun) {
  auto view = std::make_shared<HeaderAndChoicesView>();
  auto c = canvas::create({0, 0, 200, 120}, view);
  c->repaint();
  const platform::panels::WindowEvents::Key tab{"", 0x09}, back_tab{"", 0x09, false, true};
  std::vector<std::uint32_t> seen;
  for (int i = 0; i < 6; ++i) {
    c->key_down(tab);
    seen.push_back(c->focused_zone().value_or(0));
  }
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{10, 11, 12, 2, 20, 10}));
  c->key_down(back_tab);
  c->key_down(back_tab);
  EXPECT_EQ(c->focused_zone(), 2u) << "back onto the chosen one";
  c->key_down({"", 0x27});  // Right
  EXPECT_EQ(c->focused_zone(), 3u);
  EXPECT_EQ(view->chosen, 3u) << "the arrow chose it";
  c->repaint();
  c->key_down({"", 0x27});  // Right again: round to the first
  EXPECT_EQ(c->focused_zone(), 1u);
  EXPECT_EQ(view->chosen, 1u);
  c->repaint();
  c->key_down({"", 0x25});  // Left
  EXPECT_EQ(view->chosen, 3u);
  c->repaint();
  c->key_down(tab);
  EXPECT_EQ(c->focused_zone(), 20u);
  c->key_down({"", 0x28});  // Down on a plain zone: on to the next stop
  EXPECT_EQ(c->focused_zone(), 10u);
  c->key_down({"f", 0x46});
  EXPECT_EQ(c->focused_zone(), 3u) << "the view sent the focus there";
  EXPECT_EQ(view->commands, (std::vector<std::uint32_t>{3, 1, 3})) << "only the arrows in the run chose";
}

}  // namespace
}  // namespace palvoro
