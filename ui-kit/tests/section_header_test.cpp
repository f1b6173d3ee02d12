/*
 * Runs collapsible sections on a bare Host and checks how they open, close, lay out their body and
 * remember their state. Script owns the host, the input and the clock; a test passes it a body
 * that draws the section and returns its SectionResult, kept in last. The section is built anew
 * every frame, so whether it is open has to be remembered by the host, not by the SectionHeader.
 * Shapes and accessibility nodes are read after the frame has ended.
 */
#include <gtest/gtest.h>

#include "ui-kit/src/widgets/section_header.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"

namespace palvoro::ui_kit {
namespace {

// Keys last for one frame, while the pointer and the button stay as set until a test changes them.
// The clock moves 0.5 s after each frame, longer than the 0.15 s close, so an animation begun in
// one frame is over by the next unless the test turns t back.
struct Script {
  Host host;
  FrameInput in;
  double t = 0;
  SectionResult last;
  template <class F>
  void frame(F&& body) {
    in.time = t;
    Ui ui = host.begin_frame(in);
    last = body(ui);
    host.end_frame();
    in.keys.clear();
    t += 0.5;
  }
  // Takes two frames, press then release, and last holds the result of the release frame. A close
  // starts only there, so a test that wants the section fully closed runs one more frame.
  void click(Vec2 at, const std::function<SectionResult(Ui&)>& body) {
    in.pointer = at;
    in.primary_down = true;
    frame(body);
    in.primary_down = false;
    frame(body);
  }
};

SectionHeader section(std::string title, int* rows_drawn = nullptr) {
  SectionHeader s;
  s.title = std::move(title);
  s.inset = 12;
  // Captures the pointer itself, so the counter must outlive every frame that runs the body; null
  // means no counting.
  s.body = [rows_drawn](Ui& b) {
    for (int i = 0; i < 3; ++i) b.allocate({100, 20});
    if (rows_drawn) ++*rows_drawn;
  };
  return s;
}

TEST(SectionHeader, ClickOrKeyboardOpensAndClosesTheBody) {
  Script s;
  int drawn = 0;
  auto body = [&](Ui& ui) { return section_header(section("Audio", &drawn), ui); };
  s.frame(body);
  EXPECT_TRUE(s.last.body_shown);
  EXPECT_EQ(s.last.header.rect.height(), 38);
  EXPECT_TRUE(s.host.find_access("Audio")->selected);
  // y 19 is the middle of the 38-high header.
  s.click({50, 19}, body);
  s.frame(body);  // settled closed
  EXPECT_FALSE(s.last.body_shown);
  EXPECT_FALSE(s.host.find_access("Audio")->selected);
  s.in.pointer = {-100, -100};
  s.in.keys.push_back({Key::Tab});
  s.frame(body);
  // Goes in a frame of its own, after the one in which Tab moved the focus to the header.
  s.in.keys.push_back({Key::Space});
  s.frame(body);
  s.frame(body);
  EXPECT_TRUE(s.last.body_shown);
}

TEST(SectionHeader, BodyIsInsetSpacedAndRevealedByHeight) {
  Script s;
  std::vector<Rect> rows;
  auto make = [&] {
    SectionHeader h = section("Video");
    h.body = [&](Ui& b) {
      for (int i = 0; i < 3; ++i) rows.push_back(b.allocate({100, 20}));
    };
    return h;
  };
  s.frame([&](Ui& ui) { return section_header(make(), ui); });
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].min.x, 12);
  EXPECT_EQ(rows[1].min.y - rows[0].max.y, 6);
  // Closing: half way through, the parent gives the body half its height.
  s.in.pointer = {50, 19};
  s.in.primary_down = true;
  s.frame([&](Ui& ui) { return section_header(make(), ui); });
  s.in.primary_down = false;
  s.frame([&](Ui& ui) { return section_header(make(), ui); });  // closes from here
  Rect after{};
  // The release frame ran at 1.0 and left t at 1.5; taking off 0.4625 gives 1.0375, so the next
  // frame falls 0.0375 s into the close, with the body still partly shown.
  s.t -= 0.5 - 0.075 * 0.5;  // a little into the 0.15 s close
  s.frame([&](Ui& ui) {
    SectionResult r = section_header(make(), ui);
    // Placed straight after the section, so its top shows how much height the section took from
    // the parent.
    after = ui.allocate({10, 10});
    return r;
  });
  EXPECT_TRUE(s.last.body_shown);
  EXPECT_GT(after.min.y, 38);
  // The top when fully open would be 122: header 38, gap 6, body 72 (three rows of 20 and two gaps
  // of 6), gap 6.
  EXPECT_LT(after.min.y, 38 + 6 + 72 + 6);
}

TEST(SectionHeader, NotCollapsibleAlwaysOpenWithoutCaret) {
  Script s;
  auto body = [&](Ui& ui) {
    SectionHeader h = section("General");
    h.collapsible = false;
    h.default_open = false;
    return section_header(std::move(h), ui);
  };
  s.frame(body);
  EXPECT_TRUE(s.last.body_shown);
  for (const Shape& sh : s.host.shapes()) EXPECT_NE(sh.text, "\xee\x84\xba");  // no caret
  const Shape* title = nullptr;
  for (const Shape& sh : s.host.shapes())
    if (sh.kind == ShapeKind::Text) title = &sh;
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->rect.min.x, 12);
  s.click({50, 19}, body);
  EXPECT_TRUE(s.last.body_shown);
}

TEST(SectionHeader, SwitchGreysTheTitleAndDisablesTheBody) {
  Script s;
  bool on = true;
  bool body_enabled = true;
  auto body = [&](Ui& ui) {
    SectionHeader h = section("Camera");
    h.enabled = &on;
    h.body = [&](Ui& b) {
      body_enabled = b.enabled();
      b.allocate({10, 10});
    };
    return section_header(std::move(h), ui);
  };
  s.frame(body);
  const AccessNode* sw = s.host.find_access("Enable Camera");
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(sw->role, Role::Toggle);
  // Copied out before the click, which runs two more frames, while sw points at a node of the
  // frame just drawn.
  Vec2 at = sw->rect.center();
  s.click(at, body);
  EXPECT_FALSE(on);
  s.frame(body);
  EXPECT_FALSE(body_enabled);
  EXPECT_TRUE(s.last.body_shown);  // the switch does not close the section
  for (const Shape& sh : s.host.shapes()) {
    if (sh.kind == ShapeKind::Text && sh.text == "Camera") {
      EXPECT_EQ(sh.fill, Palette::default_dark().text_secondary);
    }
  }
}

TEST(SectionHeader, SameTitleSharesStateUnlessSalted) {
  Script s;
  auto two = [&](std::optional<Id> salt) {
    // salt is captured by value because this lambda is returned and outlives the parameter.
    return [&, salt](Ui& ui) {
      SectionHeader a = section("Same");
      SectionResult r = section_header(std::move(a), ui);
      SectionHeader b = section("Same");
      b.id = salt;
      section_header(std::move(b), ui);
      return r;
    };
  };
  s.frame(two(std::nullopt));
  s.click({50, 19}, two(std::nullopt));
  s.frame(two(std::nullopt));
  // Both closed: the second header sits right under the first.
  EXPECT_EQ(s.host.access_nodes().back().rect.min.y, 38 + 6);
  // A new Script brings a new Host, so the sections closed above leave no state behind.
  Script t;
  t.frame(two(Id{7}));
  t.click({50, 19}, two(Id{7}));
  t.frame(two(Id{7}));
  EXPECT_TRUE(t.host.access_nodes().back().selected);
}

}  // namespace
}  // namespace palvoro::ui_kit

namespace palvoro::ui_kit {
namespace {

TEST(SectionHeader, CaretGlyphTurnsAQuarterWhenOpen) {
  for (bool open : {false, true}) {
    // A new host for each case, so default_open decides the state instead of one remembered from
    // the case before.
    Script s;
    auto body = [&](Ui& ui) {
      SectionHeader h = section("Audio");
      h.default_open = open;
      return section_header(std::move(h), ui);
    };
    s.frame(body);
    const Shape* caret = nullptr;
    for (const Shape& sh : s.host.shapes())
      if (sh.text == "\xee\x84\xba") caret = &sh;
    ASSERT_NE(caret, nullptr);
    EXPECT_EQ(caret->font.family, FontFamily::IconsFill);
    EXPECT_NEAR(caret->angle, open ? 1.5708f : 0.0f, 1e-3);
    EXPECT_EQ(caret->pivot, (Vec2{12 + 5, 19}));
  }
}

}  // namespace
}  // namespace palvoro::ui_kit
