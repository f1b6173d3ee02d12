#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <type_traits>

#include "ui-kit/src/widgets/slider.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/host_script.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::slider {
namespace {

using ui_kit::Vec2;

// One slider at (100, 100), 170 wide: the knob travels 86 points.
struct Rig {
  ui_kit::testing::HostScript s;
  SliderSpec params;
  double value = 160;
  bool changed = false;
  int changes = 0;
  ui_kit::Rect rect;
  Rig(double min, double max, std::optional<double> step, std::optional<double> def) {
    ui_kit::install_with(s.host, ui_kit::Theme{}, true);
    s.step = 0.5;  // two presses are never a double-click unless a test says so
    params.min = min;
    params.max = max;
    params.step = step;
    params.default_value = def;
    params.width = 170;
    params.suffix = " wpm";
    params.value = &value;
  }
  void frame() {
    s.frame([&](ui_kit::Ui& ui) {
      ui_kit::Ui col = ui.child(ui_kit::Rect::from_size({100, 100}, {400, 40}));
      auto r = show(params, col);
      changed = r.changed;
      changes += r.changed;
      rect = r.rect;
    });
  }
  float travel() const { return 86; }
  float knob_x() const {
    double t = std::clamp((value - params.min) / std::max(params.max - params.min, 2.220446049250313e-16), 0.0, 1.0);
    return float(107 + t * 86);
  }
  void press_at(float x) {
    s.in.pointer = {x, 114};
    s.in.primary_down = true;
    frame();
    s.in.primary_down = false;
    frame();
  }
};

TEST(Slider, APressAwayFromTheKnobJumpsAndSnapsNearItNothing) {
  Rig r(80, 260, 5, 160);
  r.value = 120;
  r.frame();
  double before = r.value;
  r.press_at(r.knob_x() + 8);
  EXPECT_EQ(r.value, before);
  r.press_at(r.knob_x() + 50);
  EXPECT_NEAR(r.value - before, 105, 3);
  EXPECT_EQ(std::fmod(r.value - 80, 5), 0);
}

TEST(Slider, SlowDragsAddUpAndAltMakesThemFiner) {
  for (bool alt : {false, true}) {
    Rig r(80, 260, 5, 160);
    r.frame();
    r.s.in.alt_held = alt;
    // Take the knob, move past the drag threshold, then one point a frame.
    float x = r.knob_x();
    r.s.in.pointer = {x, 114};
    r.s.in.primary_down = true;
    r.frame();
    double start = r.value;
    int frames = 0, steps = 0;
    double last = r.value;
    for (int i = 0; i < 30; ++i) {
      r.s.in.pointer.x += 1;
      r.frame();
      ++frames;
      if (r.value != last) ++steps;
      last = r.value;
    }
    r.s.in.primary_down = false;
    r.frame();
    double moved = r.value - start;
    if (!alt) {
      EXPECT_NEAR(moved, 30 * 180.0 / 86, 6);  // every step of 5 taken, none lost
      EXPECT_GE(steps, 10);
    } else {
      EXPECT_LE(moved, 10);  // a tenth as fast
      EXPECT_GE(moved, 5);
    }
    EXPECT_EQ(std::fmod(r.value - 80, 5), 0);
  }
}

TEST(Slider, ArrowKeysWithShiftAndAlt) {
  struct Case {
    std::optional<double> step;
    ui_kit::Key key;
    bool shift, alt;
    double expect;  // from 160
  };
  const Case cases[] = {
      {5, ui_kit::Key::Right, false, false, 165},
      {5, ui_kit::Key::Left, true, false, 110},
      {1, ui_kit::Key::Up, false, true, 160},  // a tenth of a step snaps back
      {std::nullopt, ui_kit::Key::Down, false, false, 158.2},
  };
  for (const Case& c : cases) {
    Rig r(80, 260, c.step, 160);
    r.frame();
    for (const auto& n : r.s.host.access_nodes())
      if (n.role == ui_kit::Role::Slider && n.value.find(" wpm") != std::string::npos) r.s.host.request_focus(n.id);
    r.frame();
    ui_kit::KeyPress k{c.key};
    k.shift = c.shift;
    k.alt = c.alt;
    r.s.in.keys.push_back(k);
    r.frame();
    EXPECT_NEAR(r.value, c.expect, 1e-9);
  }
}

// Page Up and Down go ten steps, Home and End to the ends; the focused
// slider says it takes them (with Shift and Alt too), so a shortcut read
// before it draws leaves them alone.
TEST(Slider, PagesAndEndsByKeysWhichAreTheFocusedSlidersOwn) {
  struct Case {
    ui_kit::Key key;
    double expect;  // from 160, step 5 over 80..260
  };
  const Case cases[] = {
      {ui_kit::Key::PageUp, 210}, {ui_kit::Key::PageDown, 110}, {ui_kit::Key::Home, 80}, {ui_kit::Key::End, 260}};
  for (const Case& c : cases) {
    Rig r(80, 260, 5, 160);
    r.s.key(ui_kit::Key::Tab);
    r.frame();
    r.frame();
    for (ui_kit::Key k : {ui_kit::Key::Left, ui_kit::Key::Up, ui_kit::Key::PageDown, ui_kit::Key::End}) {
      EXPECT_TRUE(r.s.host.focus_takes_key(k)) << int(k);
      EXPECT_TRUE(r.s.host.focus_takes_key(k, /*modified=*/true)) << int(k);
    }
    EXPECT_FALSE(r.s.host.focus_takes_key(ui_kit::Key::Num1)) << "digits are not the rail's";
    r.s.key(c.key);
    r.frame();
    EXPECT_EQ(r.value, c.expect) << int(c.key);
  }
}

// The box beside the rail is the next Tab stop: told as a spin button of
// the slider's name, ringed, stepped by the arrows; a digit typed on it
// starts a new number, and Return leaves the keyboard on the box.
TEST(Slider, TheNumberBoxIsATabStopThatTakesTypedDigits) {
  Rig r(80, 260, 5, 160);
  r.params.label = "Speed";
  r.s.key(ui_kit::Key::Tab);
  r.frame();
  r.s.key(ui_kit::Key::Tab);
  r.frame();
  r.frame();
  r.frame();  // the ring eases in from the frame that draws the box focused
  const ui_kit::AccessNode* box = nullptr;
  for (const auto& n : r.s.host.access_nodes())
    if (n.focused) box = &n;
  ASSERT_TRUE(box) << "the box's Tab stop is told";
  EXPECT_EQ(box->label, "Speed");
  EXPECT_EQ(box->value, "160 wpm");
  const ui_kit::Rect pill = box->rect;
  EXPECT_GT(pill.min.x, r.knob_x() + 20) << "the box, not the rail";
  bool ringed = false;
  for (const auto& sh : r.s.host.shapes())
    ringed = ringed || (sh.kind == ui_kit::ShapeKind::Rect && sh.stroke_width == 2 && sh.rect.min.x < pill.min.x &&
                        sh.rect.max.x > pill.max.x && sh.rect.min.y < pill.min.y);
  EXPECT_TRUE(ringed) << "a focus ring around the box";
  EXPECT_TRUE(r.s.host.focus_takes_key(ui_kit::Key::Num5));
  EXPECT_TRUE(r.s.host.focus_takes_key(ui_kit::Key::Down));

  r.s.key(ui_kit::Key::Up);
  r.frame();
  EXPECT_EQ(r.value, 165);

  // "2", "0", "0" and Return typed in one frame, as a fast typist does.
  for (char ch : std::string("200")) {
    ui_kit::KeyPress k{ui_kit::Key(int(ui_kit::Key::Num0) + (ch - '0'))};
    k.text_at = r.s.in.text.size();
    r.s.in.keys.push_back(k);
    r.s.in.text += ch;
  }
  r.frame();
  r.frame();
  r.s.key(ui_kit::Key::Enter);
  r.frame();
  r.frame();
  EXPECT_EQ(r.value, 200);
  const ui_kit::AccessNode* after = nullptr;
  for (const auto& n : r.s.host.access_nodes())
    if (n.focused) after = &n;
  ASSERT_TRUE(after) << "Return left the keyboard nowhere";
  EXPECT_EQ(after->rect, pill);
  EXPECT_EQ(after->value, "200 wpm");
}

TEST(Slider, DoubleClickResetsToTheDefaultOnlyWhenThereIsOne) {
  for (std::optional<double> def : {std::optional<double>(36), std::optional<double>()}) {
    Rig r(5, 240, 1, def);
    r.s.step = 0.05;
    r.value = 120;
    r.frame();
    float x = r.knob_x();
    r.press_at(x);
    r.press_at(x);
    EXPECT_EQ(r.value, def ? 36 : 120);
  }
}

TEST(Slider, AnEmptyRangeAlwaysGivesItsMinimum) {
  Rig r(50, 50, 1, std::nullopt);
  r.value = 50;
  r.frame();
  r.press_at(250);
  EXPECT_EQ(r.value, 50);
  r.value = 7;  // out of range: the next change puts it back
  r.press_at(120);
  EXPECT_EQ(r.value, 50);
}

TEST(Slider, DecimalsFollowTheStepOrTheRange) {
  SliderSpec s;
  s.min = 0;
  s.max = 1;
  for (auto [step, d] : std::initializer_list<std::pair<double, unsigned>>{{5, 0}, {0.5, 1}, {0.25, 2}, {1e-7, 6}}) {
    s.step = step;
    EXPECT_EQ(derived_decimals(s), d) << step;
  }
  s.step.reset();
  s.max = 150;
  EXPECT_EQ(derived_decimals(s), 0u);
  s.max = 12;
  EXPECT_EQ(derived_decimals(s), 1u);
  s.max = 3;
  EXPECT_EQ(derived_decimals(s), 2u);
  EXPECT_EQ(snap(s, std::nan("")), 0);
}

TEST(Slider, TheValuePillTakesNumbersAndExpressions) {
  struct Case {
    const char* typed;
    double expect;
  };
  const Case cases[] = {{"300", 260}, {"173", 175}, {"2*50+63", 165}, {"nan", 160}, {"abc", 160}, {"-5", 80}};
  for (const Case& c : cases) {
    Rig r(80, 260, 5, 160);
    r.frame();
    Vec2 pill{270 - 30, r.rect.center().y};  // the pill ends the slider's 170 points
    r.press_at(pill.x);
    r.s.in.keys.push_back({ui_kit::Key::A, false, true});  // select all
    r.frame();
    r.s.in.text = c.typed;
    r.frame();
    r.s.in.keys.push_back({ui_kit::Key::Enter});
    r.frame();
    r.frame();
    EXPECT_EQ(r.value, c.expect) << c.typed;
  }
}


// A slider of one of the other value types at (100, 100), 170 wide.
template <class T>
struct TypedRig {
  ui_kit::testing::HostScript s;
  SliderSpec params;
  T value{};
  bool changed = false;
  TypedRig(double min, double max, std::optional<double> step) {
    ui_kit::install_with(s.host, ui_kit::Theme{}, true);
    s.step = 0.5;
    params.min = min;
    params.max = max;
    params.step = step;
    params.width = 170;
    if constexpr (std::is_same_v<T, float>) params.value_f32 = &value;
    else if constexpr (std::is_same_v<T, std::uint32_t>) params.value_u32 = &value;
    else params.value = &value;
  }
  void frame() {
    s.frame([&](ui_kit::Ui& ui) {
      ui_kit::Ui col = ui.child(ui_kit::Rect::from_size({100, 100}, {400, 40}));
      changed = show(params, col).changed;
    });
  }
  void key(ui_kit::Key k, bool shift = false, bool alt = false) {
    for (const auto& n : s.host.access_nodes())
      if (n.role == ui_kit::Role::Slider) s.host.request_focus(n.id);
    frame();
    ui_kit::KeyPress p{k};
    p.shift = shift;
    p.alt = alt;
    s.in.keys.push_back(p);
    frame();
  }
};

TEST(Slider, WholeNumbersStepByOneAndAFineStepSnapsBack) {
  TypedRig<std::uint32_t> r(0, 200, std::nullopt);
  r.value = 10;
  r.frame();
  r.key(ui_kit::Key::Right);
  EXPECT_EQ(r.value, 11u);
  r.key(ui_kit::Key::Right, true);
  EXPECT_EQ(r.value, 21u);
  r.key(ui_kit::Key::Right, false, true);  // a tenth of a whole step
  EXPECT_EQ(r.value, 21u);
  EXPECT_EQ(derived_decimals(r.params), 0u);
  // A jump lands on a whole number.
  r.s.in.pointer = {170, 114};
  r.s.in.primary_down = true;
  r.frame();
  r.s.in.primary_down = false;
  r.frame();
  EXPECT_GT(r.value, 21u);
  EXPECT_LE(r.value, 200u);
}

TEST(Slider, FloatsAreStepped) {
  TypedRig<float> r(0, 200, std::nullopt);
  r.value = 100;
  r.frame();
  r.key(ui_kit::Key::Right);
  EXPECT_FLOAT_EQ(r.value, 102.0f);
  r.key(ui_kit::Key::Left, false, true);
  EXPECT_FLOAT_EQ(r.value, 101.8f);
}

TEST(Slider, ANumberThatIsNotOneIsDrawnAtTheStartAndNeverWrittenUnasked) {
  TypedRig<double> r(0, 100, 1);
  r.value = std::nan("");
  for (int i = 0; i < 3; ++i) {
    r.frame();
    EXPECT_FALSE(r.changed);
    EXPECT_TRUE(std::isnan(r.value));
  }
  r.key(ui_kit::Key::Right);  // touched: it becomes a number in range
  EXPECT_TRUE(r.changed);
  EXPECT_TRUE(std::isfinite(r.value));
  EXPECT_GE(r.value, 0);
  EXPECT_LE(r.value, 100);
}

TEST(Slider, RailFillAndWidth) {
  struct Case {
    double min, max, value;
    bool box;
    float width;
    float fill_from;  // left end of the filled part
    float rail_end;   // right end of the rail
  };
  // Row at x 100: x0 = 107, x1 = rail end - 7.
  const Case cases[] = {
      {0, 100, 50, true, 170, 105, 100 + 170 - 70},   // fills from the left end; the box takes 70
      {-50, 50, 25, true, 170, 107 + 0.5f * (193 - 107) , 270 - 70},  // fills from zero
      {0, 100, 50, false, 170, 105, 270},              // without the box the rail spans the row
      {0, 100, 50, false, 40, 105, 180},               // raised to 80 wide
  };
  for (const Case& c : cases) {
    TypedRig<double> r(c.min, c.max, std::nullopt);
    r.value = c.value;
    r.params.show_pill = c.box;
    r.params.width = c.width;
    r.frame();
    std::optional<float> rail_right, fill_left;
    for (const ui_kit::Shape& sh : r.s.host.shapes()) {
      if (sh.kind != ui_kit::ShapeKind::Rect || std::abs(sh.rect.height() - 4) > 0.01f) continue;
      if (!rail_right) rail_right = sh.rect.max.x + 5;  // the rail first: x1 + 2 = end - 5
      else if (!fill_left) fill_left = sh.rect.min.x;
    }
    ASSERT_TRUE(rail_right && fill_left) << c.min;
    EXPECT_NEAR(*rail_right, c.rail_end, 0.01) << c.min << " " << c.width;
    EXPECT_NEAR(*fill_left, c.fill_from, 0.01) << c.min << " " << c.width;
  }
}

}  // namespace
}  // namespace palvoro::slider

namespace palvoro::slider {
namespace {

// The value box shows the number and its unit alone, centred, however wide
// it is: the row beside it names the slider, and a name inside one box but
// not in a narrower one reads as a different kind of box. Readers hear the
// name all the same.
TEST(Slider, TheValueBoxShowsTheNumberAloneAndReadersHearTheName) {
  struct Case {
    const char* label;
    double value;
    const char* suffix;
    float box;
  };
  const Case cases[] = {
      {"Corner", 22, " px", 60}, {"Enhance", 50, "%", 60}, {"Stiffness", 340, "", 60},
      {"Lossy", 5, "", 60},      {"Speed", 1, "\u00d7", 84}, {"Corner", 22, " px", 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label + std::string(" in ") + std::to_string(int(c.box)));
    Rig r(0, 1000, 1, std::nullopt);
    r.value = c.value;
    r.params.label = c.label;
    r.params.suffix = c.suffix;
    r.params.pill_width = c.box;
    r.params.width = 200;
    r.frame();
    if (const char* gallery = std::getenv("PALVORO_UI_GALLERY")) {
      EXPECT_TRUE(ui_kit::testing::write_frame_png(r.s.host, 420, 180,
                                                   std::string(gallery) + "/slider-" + c.label + "-" +
                                                       std::to_string(int(c.box)) + ".png"));
    }
    const ui_kit::Shape* name = nullptr;
    const ui_kit::Shape* number = nullptr;
    const ui_kit::Shape* unit = nullptr;
    for (const ui_kit::Shape& sh : r.s.host.shapes()) {
      if (sh.kind != ui_kit::ShapeKind::Text) continue;
      if (sh.text == c.label) name = &sh;
      if (sh.text == std::to_string(int(c.value))) number = &sh;
      if (*c.suffix && sh.text == c.suffix) unit = &sh;
    }
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(name, nullptr) << "the box shows the slider's name";
    // The number with its unit sits in the middle of the box.
    const float box_middle = 100 + 200 - c.box / 2;  // the slider ends at 300
    const float group_middle = (number->rect.min.x + (unit ? unit->rect.max.x : number->rect.max.x)) / 2;
    EXPECT_NEAR(group_middle, box_middle, 3);
    bool named = false;
    for (const auto& n : r.s.host.access_nodes()) named = named || (n.label == c.label && n.value.find(std::to_string(int(c.value))) == 0);
    EXPECT_TRUE(named);
  }
}

}  // namespace
}  // namespace palvoro::slider
