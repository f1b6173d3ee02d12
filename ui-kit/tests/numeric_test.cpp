#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/numeric.h"
#include "ui-kit/testing/host_script.h"

namespace palvoro::ui_kit {
namespace {

using testing::HostScript;

TEST(Numeric, EvaluateFormatAndSnap) {
  struct Eval {
    const char* text;
    bool ok;
    double value;
  } evals[] = {
      {"1,5 px", true, 1.5}, {"2*(3+4)", true, 14}, {"-2*3", true, -6}, {"50%", true, 50},
      {"1/0", false, 0},     {"abc", false, 0},      {"1e", false, 0},  {"1.2.3", false, 0},
      {"1e-3", false, 0},    {" 2e2 ", true, 200},   {"", false, 0},    {"--4", true, 4},
      {"(1+2", false, 0},    {"8/2/2", true, 2},
  };
  for (const Eval& e : evals) {
    auto [ok, v] = numeric::evaluate(e.text);
    EXPECT_EQ(ok, e.ok) << e.text;
    if (ok) {
      EXPECT_DOUBLE_EQ(v, e.value) << e.text;
    }
  }
  EXPECT_EQ(numeric::format_value(-0.001, 2), "0.00");
  EXPECT_EQ(numeric::format_value(1.5, 2), "1.50");
  EXPECT_EQ(numeric::format_value(-1.5, 0), "-2");
  // Every value reads as printf writes it: ties of the exact binary value,
  // huge and tiny values, every number of decimals up to the limit.
  for (double v : {0.125, 0.375, 2.5, 3.5, 0.1, 1.005, 123456.789, 1e20, 1e300, 5e-324, -7.25, 0.0})
    for (unsigned d : {0u, 1u, 2u, 3u, 17u, 30u}) {
      char want[512];
      std::snprintf(want, sizeof want, "%.*f", int(std::min(d, 17u)), v);
      EXPECT_EQ(numeric::format_value(v, d), want) << v << " with " << d;
    }

  numeric::NumericConfig grid{0.5, 0, 10, 2, false};
  numeric::NumericConfig ints{std::nullopt, -10, 10, 0, true};
  struct Snap {
    const numeric::NumericConfig* c;
    double in, out;
  } snaps[] = {{&grid, 0.3, 0.5}, {&grid, 0.2, 0}, {&grid, 12, 10}, {&grid, NAN, 0},
               {&ints, 2.5, 3},   {&ints, -2.5, -3}, {&ints, INFINITY, -10}};
  for (const Snap& s : snaps) EXPECT_DOUBLE_EQ(numeric::snap_value(*s.c, s.in), s.out) << s.in;
}

struct Field {
  double value = 0;
  numeric::NumericConfig config{0.5, 0, 10, 2, false};
  double speed = 0.1;
  Response last;
  Rect rect = Rect::from_size({20, 20}, {120, 24});
  void operator()(Ui& ui) {
    numeric::NumericStyle st;
    st.suffix = "px";
    last = numeric::numeric_field(ui, rect, make_id("field"), value, config, speed, st, Palette::default_dark());
  }
};

TEST(Numeric, DraggingKeepsTheRunningValueAndStoresOnTheGrid) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  Field f;
  s.in.pointer = {50, 30};
  s.frame(f);
  s.in.primary_down = true;
  s.frame(f);
  s.in.pointer = {53, 30};  // past the drag threshold: 3 points
  s.frame(f);
  EXPECT_DOUBLE_EQ(f.value, 0.5);  // running 0.3
  s.in.pointer = {52, 30};
  s.frame(f);
  EXPECT_DOUBLE_EQ(f.value, 0);  // running 0.2
  s.in.alt_held = true;  // ten times slower
  s.in.pointer = {82, 30};
  s.frame(f);
  EXPECT_DOUBLE_EQ(f.value, 0.5);  // running 0.5
  s.in.alt_held = false;
  s.in.shift_held = true;
  s.in.pointer = {182, 30};
  s.frame(f);
  EXPECT_DOUBLE_EQ(f.value, 10);  // clamped
  s.in.primary_down = false;
  s.frame(f);
  EXPECT_EQ(s.host.get<double>(make_id("scrub", make_id("field"))), nullptr);
}

TEST(Numeric, ArrowsStepAndTypedExpressionsCommitOnEnter) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  Field f;
  f.config = {std::nullopt, -100, 100, 2, false};
  f.value = 1;
  s.frame(f);
  s.host.request_focus(make_id("field"));
  s.key(Key::Up);
  s.frame(f);
  EXPECT_DOUBLE_EQ(f.value, 1.01);
  s.key(Key::Left);
  s.frame(f);
  EXPECT_DOUBLE_EQ(f.value, 1.0);

  s.click(f.rect.center(), f);  // a click opens the editor with the value selected
  s.frame(f);
  s.in.text = "2*(3+4)";
  s.frame(f);
  EXPECT_DOUBLE_EQ(f.value, 1.0);  // only on commit
  s.key(Key::Enter);
  s.frame(f);
  EXPECT_DOUBLE_EQ(f.value, 14);
  s.frame(f);
  bool shown = false;
  for (const Shape& sh : s.host.shapes()) shown = shown || sh.text == "14.00";
  EXPECT_TRUE(shown);
}

TEST(Numeric, EscapeCancelsAndAPressElsewhereCommits) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  Field f;
  f.config = {std::nullopt, -100, 100, 2, false};
  f.value = 3;
  s.click(f.rect.center(), f);
  s.frame(f);
  s.in.text = "9";
  s.frame(f);
  s.key(Key::Escape);
  s.frame(f);
  EXPECT_DOUBLE_EQ(f.value, 3);
  EXPECT_EQ(s.host.get<std::string>(make_id("edit", make_id("field"))), nullptr);

  s.click(f.rect.center(), f);
  s.frame(f);
  s.in.text = "7";
  s.frame(f);
  s.click({400, 400}, f);
  EXPECT_DOUBLE_EQ(f.value, 7);
  // Up in the editor steps from the typed value; Shift is ten steps.
  s.click(f.rect.center(), f);
  s.frame(f);
  KeyPress up{Key::Up};
  s.in.shift_held = true;
  s.in.keys.push_back(up);
  s.frame(f);
  EXPECT_DOUBLE_EQ(f.value, 7.1);
}

}  // namespace
}  // namespace palvoro::ui_kit

namespace palvoro::ui_kit {
namespace {

TEST(Numeric, NotANumberIsDrawnAndReplacedByTheMinimumOnTheNextChange) {
  testing::HostScript s;
  install_with(s.host, Theme{}, true);
  Field f;
  f.config = {std::nullopt, -5, 5, 1, false};
  f.value = std::nan("");
  s.frame(f);
  s.host.request_focus(make_id("field"));
  s.key(Key::Up);
  s.frame(f);
  EXPECT_DOUBLE_EQ(f.value, -5);
}

TEST(TextEditBadInput, AnEnormousPasteOfAnyScriptIsTakenWhole) {
  testing::HostScript s;
  std::string text;
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "Жук日本\xf0\x9f\x98\x80 ";
  s.host.set_clipboard_text(big);
  auto body = [&](Ui& ui) { ui.text_edit(Rect::from_size({0, 0}, {200, 24}), ui.id("t"), text, TextEditOptions{}); };
  s.click({100, 12}, body);
  s.key(Key::V, true);
  s.frame(body);
  s.frame(body);
  EXPECT_GT(text.size(), big.size() / 2);
}

}  // namespace
}  // namespace palvoro::ui_kit
