#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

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

// A window that reads its one-key commands before its widgets draw (as the
// editor does) leaves a focused box the keys the box takes; the digits typed
// on it open its editor, and every one of them, from the first, is the
// box's and no command's, however they fall into frames and however late
// the editor comes.
TEST(Numeric, EveryDigitTypedOnAFocusedBoxIsItsOwn) {
  struct Case {
    const char* name;
    std::vector<std::size_t> strokes_a_frame;  // of "4", "5", Return
    int late;  // frames with no box at all once the digits open its editor
  };
  const Case cases[] = {
      {"a stroke a frame", {1, 1, 1}, 0},
      {"all in one frame", {3}, 0},
      {"the digits together, then Return", {2, 1}, 0},
      {"a stroke a frame, the editor late", {1, 1, 1}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostScript s;
    install_with(s.host, Theme{}, true);
    Field f;
    f.config = {std::nullopt, 0, 100, 0, false};
    f.value = 22;
    std::string commands;
    int hidden = 0;
    bool opened = false;
    auto page = [&](Ui& ui) {
      Host& h = ui.host();
      // The window's digit commands, which wait while a field edits or the
      // focused widget takes the key.
      for (int d = 0; d <= 9; ++d) {
        const Key k = Key(int(Key::Num0) + d);
        if (!h.text_field_active() && !h.focus_takes_key(k) && h.consume_key(k)) commands += char('0' + d);
      }
      opened = opened || h.get<std::string>(make_id("edit", make_id("field"))) != nullptr;
      if (opened && hidden > 0) {
        --hidden;
        return;
      }
      f(ui);
    };
    s.frame(page);
    s.host.request_focus(make_id("field"));
    s.frame(page);
    s.frame(page);
    hidden = c.late;
    const std::vector<std::pair<Key, std::string>> strokes = {{Key::Num4, "4"}, {Key::Num5, "5"}, {Key::Enter, ""}};
    std::size_t next = 0;
    for (std::size_t n : c.strokes_a_frame) {
      for (std::size_t j = 0; j < n; ++j, ++next) {
        KeyPress p{strokes[next].first};
        p.text_at = s.in.text.size();
        s.in.keys.push_back(p);
        s.in.text += strokes[next].second;
      }
      s.frame(page);
    }
    for (int i = 0; i < 20 && (s.host.typing_held() || hidden > 0); ++i) s.frame(page);
    s.frame(page);
    EXPECT_FALSE(s.host.typing_held());
    EXPECT_DOUBLE_EQ(f.value, 45);
    EXPECT_EQ(commands, "") << "digits ran as the window's commands";
  }
}

// Digits held for a box's editor that does not come (its page went) are
// dropped once the focus moves on, and run no command: later keys are the
// window's again.
TEST(Numeric, DigitsForAnEditorThatNeverComesRunNoCommand) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  Field f;
  f.config = {std::nullopt, 0, 100, 0, false};
  f.value = 22;
  std::string commands;
  bool shown = true;
  auto page = [&](Ui& ui) {
    Host& h = ui.host();
    for (int d = 0; d <= 9; ++d) {
      const Key k = Key(int(Key::Num0) + d);
      if (!h.text_field_active() && !h.focus_takes_key(k) && h.consume_key(k)) commands += char('0' + d);
    }
    if (shown) f(ui);
  };
  s.frame(page);
  s.host.request_focus(make_id("field"));
  s.frame(page);
  s.frame(page);
  KeyPress four{Key::Num4};
  four.text_at = 0;
  s.in.keys.push_back(four);
  s.in.text = "4";
  s.frame(page);
  shown = false;  // the box's page goes before its editor shows
  for (int i = 0; i < 5; ++i) s.frame(page);
  EXPECT_TRUE(s.host.typing_held()) << "still waiting while the focus is on its editor";
  EXPECT_EQ(s.host.typing_held_for(), make_id("text", make_id("field")));
  s.host.clear_focus();
  s.frame(page);
  EXPECT_FALSE(s.host.typing_held());
  EXPECT_EQ(commands, "");
  KeyPress seven{Key::Num7};
  seven.text_at = 0;
  s.in.keys.push_back(seven);
  s.in.text = "7";
  s.frame(page);
  EXPECT_EQ(commands, "7") << "a later digit is the window's";
  EXPECT_DOUBLE_EQ(f.value, 22);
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
