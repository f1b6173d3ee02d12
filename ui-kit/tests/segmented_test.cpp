#include "ui-kit/src/widgets/segmented.h"

#include <gtest/gtest.h>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/testing/script.h"

namespace palvoro::ui_kit {
namespace {

using testing::Script;

enum class Fit : std::uint8_t { Fill, Fit, Stretch };

// Icon-only options, drawn through the control as the editor's builders
// draw theirs; the tooltips name them.
Response icons(Ui& ui, const std::vector<std::string>& tips, bool fill = false, bool compact = false) {
  std::vector<segmented::OptionLook> looks;
  for (const std::string& tip : tips) looks.push_back({std::nullopt, tip, "\xE2\x97\x8F"});
  return segmented::draw(ui, looks, 0, fill, compact).first;
}

Response three(Ui& ui, Fit& v, bool fill = false, bool compact = false) {
  return Segmented(v).option(Fit::Fill, "Fill").option(Fit::Fit, "Fit").option(Fit::Stretch, "Stretch")
      .fill(fill).compact(compact).ui(ui);
}

TEST(Segmented, SizesFollowContentFillAndCompact) {
  struct Case {
    const char* what;
    float area;
    bool fill, compact, icons;
    int count;
  };
  const Case cases[] = {
      {"labels", 600, false, false, false, 3}, {"compact", 600, false, true, false, 3},
      {"fill", 600, true, false, false, 3},    {"narrow area", 100, false, false, false, 3},
      {"all icons", 600, false, false, true, 4}, {"no options", 600, false, false, false, 0},
  };
  for (const Case& c : cases) {
    Script s;
    s.in.screen = {c.area, 200};
    int v = 0;
    float longest = 0;
    Response r = s.frame([&](Ui& ui) {
      longest = ui.measure_text("A longer label", font(1, c.compact ? 12 : 13)).x;
      if (c.icons) {
        std::vector<std::string> tips;
        for (int k = 0; k < c.count; ++k) tips.push_back("Tip " + std::to_string(k));
        return icons(ui, tips, c.fill, c.compact);
      }
      Segmented seg(v);
      for (int k = 0; k < c.count; ++k) seg = std::move(seg).option(k, k == 2 ? "A longer label" : "Ab");
      return std::move(seg).fill(c.fill).compact(c.compact).ui(ui);
    });
    float H = c.compact ? 24 : 28;
    EXPECT_EQ(r.rect.height(), H) << c.what;
    float want;
    if (c.fill) want = c.area;
    else if (c.icons || c.count == 0) want = 4 + float(std::max(c.count, 1)) * (H + 4);
    else want = std::min(c.area, 4 + 3 * (longest + 24));
    EXPECT_FLOAT_EQ(r.rect.width(), want) << c.what;
  }
  // The all-icon control of four segments at normal size is 132 wide.
  Script s;
  Response r = s.frame([&](Ui& ui) { return icons(ui, {"A", "B", "C", "D"}); });
  EXPECT_EQ(r.rect.width(), 132);
}

// Too narrow for equal segments, each option keeps room for its own words:
// a long one does not run into its neighbours, and a click on its words
// picks it.
TEST(Segmented, NarrowControlKeepsEachOptionInsideItsSegment) {
  const std::vector<std::string> names{"MP4 video", "GIF", "Interactive demo", "M4A sound"};
  Script s;
  int v = 3;
  auto body = [&](Ui& ui) {
    Segmented seg(v);
    for (int k = 0; k < 4; ++k) seg = std::move(seg).option_with_icon(k, "\xE2\x97\x8F", names[std::size_t(k)]);
    return std::move(seg).ui(ui);
  };
  float content = 0, widest = 0;
  s.frame([&](Ui& ui) {
    for (const std::string& n : names) {
      const float w = 22 + ui.measure_text(n, font(1, 13)).x;
      content += w;
      widest = std::max(widest, w);
    }
    return Response{};
  });
  // Room for every option's words, not for four of the widest.
  s.in.screen = {std::round(4 + content + 40), 200};
  ASSERT_LT(s.in.screen.x, 4 + 4 * (widest + 12));
  s.frame(body);
  float right = 0;
  for (const std::string& n : names) {
    const auto* t = s.text(n);
    ASSERT_NE(t, nullptr) << n;
    EXPECT_GE(t->rect.min.x - 22, right) << n << " starts inside the option before it";
    right = t->rect.max.x;
  }
  EXPECT_LE(right, s.in.screen.x);
  const auto* demo = s.text("Interactive demo");
  s.click(demo->rect.center(), body);
  EXPECT_EQ(v, 2);
}

// The frame of the click shows the pick on the thumb; a value changed from
// elsewhere (an undo) slides the thumb over.
TEST(Segmented, ClickChoosesOnceAtOnceAndOtherChangesSlide) {
  Script s;
  Fit v = Fit::Fill;
  auto body = [&](Ui& ui) { return three(ui, v); };
  Response first = s.frame(body);
  float w = (first.rect.width() - 4) / 3;
  auto thumb_x = [&] { return s.shapes(ShapeKind::Rect)[1]->rect.min.x; };
  EXPECT_FLOAT_EQ(thumb_x(), 2);

  // Clicking the selected segment changes nothing.
  Response r = s.click({2 + w / 2, 14}, body);
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(v, Fit::Fill);

  r = s.click({2 + 2.5f * w, 14}, body);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(v, Fit::Stretch);
  EXPECT_FLOAT_EQ(thumb_x(), 2 + 2 * w);  // in the click's own frame
  r = s.frame(body);
  EXPECT_FALSE(r.changed);
  EXPECT_FLOAT_EQ(thumb_x(), 2 + 2 * w);

  v = Fit::Fill;
  s.frame(body);
  EXPECT_FLOAT_EQ(thumb_x(), 2 + 2 * w);  // starts from where it was
  s.t += 0.065;  // about half of 0.15 s
  s.frame(body);
  EXPECT_NEAR(thumb_x(), 2 + w, w * 0.2f);
  s.t += 0.1;
  s.frame(body);
  EXPECT_FLOAT_EQ(thumb_x(), 2);

  // A pick while the thumb is still on its way lands at once too.
  v = Fit::Stretch;
  s.frame(body);
  s.t += 0.05;
  s.click({2 + 1.5f * w, 14}, body);
  EXPECT_EQ(v, Fit::Fit);
  EXPECT_FLOAT_EQ(thumb_x(), 2 + w);

  // With the animation time at 0 a change from elsewhere jumps as well.
  s.host.set_animation_time(0);
  v = Fit::Fill;
  s.frame(body);
  EXPECT_FLOAT_EQ(thumb_x(), 2);
}

// The segments are a set of radios: Tab lands on the chosen one, the
// arrows move the focus along the set and choose the segment they land on,
// and the focused segment is the checked radio a reader is told of.
TEST(Segmented, ArrowsMoveTheFocusAndTheChoiceTogetherAsRadiosDo) {
  Script s;
  Fit v = Fit::Fit;
  auto body = [&](Ui& ui) {
    Response r = three(ui, v);
    // A button after the control: Tab leaves the set for it.
    (void)ui.interact(Rect::from_size({0, 100}, {80, 28}), ui.id("after"), Sense::Click);
    return r;
  };
  auto focused = [&]() -> std::string {
    for (const AccessNode& n : s.host.access_nodes())
      if (n.focused) return n.label + (n.checked ? " checked" : "");
    return "nothing";
  };
  s.press(Key::Tab);
  s.frame(body);
  Response r = s.frame(body);
  EXPECT_TRUE(r.has_focus);
  EXPECT_EQ(focused(), "Fit checked") << "Tab lands on the chosen segment";
  EXPECT_TRUE(s.host.focus_takes_key(Key::Right)) << "a shortcut on the arrows leaves them to the control";
  // The arrows stop at either end of the set instead of going round.
  struct Step {
    Key key;
    Fit after;
    bool changed = true;
  };
  for (Step st : {Step{Key::Right, Fit::Stretch}, Step{Key::Right, Fit::Stretch, false}, Step{Key::Left, Fit::Fit},
                  Step{Key::Up, Fit::Fill}, Step{Key::Left, Fit::Fill, false}, Step{Key::Down, Fit::Fit}}) {
    s.press(st.key);
    s.frame(body);
    r = s.frame(body);
    EXPECT_EQ(v, st.after) << int(st.key);
    EXPECT_EQ(r.changed, st.changed) << int(st.key);
    const char* names[] = {"Fill", "Fit", "Stretch"};
    EXPECT_EQ(focused(), std::string(names[int(st.after)]) + " checked");
  }
  s.press(Key::Tab);
  s.frame(body);
  s.frame(body);
  EXPECT_EQ(focused(), "nothing") << "one Tab leaves the set";
  EXPECT_EQ(v, Fit::Fit);

  // A value that matches no option: Tab lands on the segment that had the
  // focus last, and nothing is chosen until a key or a click chooses.
  v = Fit(7);
  s.press(Key::Tab);
  s.frame(body);
  r = s.frame(body);
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(v, Fit(7));
  EXPECT_EQ(focused(), "Fit");
  EXPECT_TRUE(s.shapes(ShapeKind::Shadow).empty());
}

TEST(Segmented, AccessibilityNamesSegmentsByLabelElseTooltip) {
  Script s;
  const segmented::OptionLook looks[] = {{"Auto", std::nullopt, ""}, {std::nullopt, "Manual", "x"}, {"Both", std::nullopt, "y"}};
  s.frame([&](Ui& ui) { return segmented::draw(ui, looks, 1, false, false).first; });
  ASSERT_EQ(s.nodes(Role::Group).size(), 1u);
  auto radios = s.nodes(Role::RadioButton);
  ASSERT_EQ(radios.size(), 3u);
  EXPECT_EQ(radios[0]->label, "Auto");
  EXPECT_EQ(radios[1]->label, "Manual");
  EXPECT_EQ(radios[2]->label, "Both");
  EXPECT_FALSE(radios[0]->selected);
  EXPECT_TRUE(radios[1]->selected);
}

TEST(Segmented, HoverLiftsLabelsAndWashesOnlyUnselectedSegments) {
  Script s;
  Fit v = Fit::Fill;
  auto body = [&](Ui& ui) { return three(ui, v); };
  Response r = s.frame(body);
  float w = (r.rect.width() - 4) / 3;
  Palette p = Palette::default_dark();
  EXPECT_EQ(s.text("Fit")->fill, p.text_secondary);
  EXPECT_EQ(s.text("Fill")->fill, p.text);
  s.in.pointer = {2 + 1.5f * w, 14};
  s.frame(body);
  s.t += 0.2;
  s.frame(body);
  EXPECT_EQ(s.text("Fit")->fill, p.text);
  EXPECT_EQ(s.text("Stretch")->fill, mix_color(p.text_secondary, p.text, 0.5f));
  // The wash: white at alpha 10 over the hovered segment only.
  int washes = 0;
  for (const Shape* sh : s.shapes(ShapeKind::Rect))
    if (sh->fill == Color{10, 10, 10, 10}) {
      ++washes;
      EXPECT_FLOAT_EQ(sh->rect.min.x, 2 + w);
    }
  EXPECT_EQ(washes, 1);
  // Hovering the selected segment washes nothing.
  s.in.pointer = {2 + 0.5f * w, 14};
  s.t += 0.5;
  s.frame(body);
  s.t += 0.5;
  s.frame(body);
  for (const Shape* sh : s.shapes(ShapeKind::Rect)) EXPECT_NE(sh->fill, (Color{10, 10, 10, 10}));
}

TEST(Segmented, DisabledKeepsThumbWithoutShadowAndIgnoresClicks) {
  Script s;
  Fit v = Fit::Fit;
  auto body = [&](Ui& ui) {
    Ui c = ui.child(ui.max_rect());
    c.set_enabled(false);
    return three(c, v);
  };
  Response r = s.click({30, 14}, body);
  EXPECT_EQ(v, Fit::Fit);
  EXPECT_FALSE(r.changed);
  Palette p = Palette::default_dark();
  auto rects = s.shapes(ShapeKind::Rect);
  EXPECT_EQ(rects[0]->fill, p.sunken.scaled(0.6f));
  EXPECT_EQ(rects[1]->fill, p.surface_pressed.scaled(0.6f));
  EXPECT_TRUE(s.shapes(ShapeKind::Shadow).empty());
  for (const char* l : {"Fill", "Fit", "Stretch"}) EXPECT_EQ(s.text(l)->fill, p.text_disabled) << l;
  for (const AccessNode* n : s.nodes(Role::RadioButton)) EXPECT_TRUE(n->disabled);
}

TEST(Segmented, LightModeThumbUsesSurface) {
  Script s;
  s.in.dark = false;
  Fit v = Fit::Fill;
  s.frame([&](Ui& ui) { return three(ui, v); });
  EXPECT_EQ(s.shapes(ShapeKind::Rect)[1]->fill, Palette::default_light().surface);
}

}  // namespace
}  // namespace palvoro::ui_kit
