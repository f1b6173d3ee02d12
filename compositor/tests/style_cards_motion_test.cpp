// Callout card style, motion between parts with its transitions, slide
// branding and logos.

#include <gtest/gtest.h>

#include "compositor/src/style/style.h"
#include "compositor/testing/style_test_util.h"

namespace palvoro::style_test {
namespace {

// Covers how a card style is read from JSON and how it is written back. The table fixes accepted
// input and exact error texts, then the reads below check the values that accepted input gives.
TEST(StyleCardsMotion, CardStyle) {
  // Enum names are matched by case, so "Pill" fails while "pill" passes. `line` and `palette` may
  // be null because they are optional; `color`, `theme` and `size` reject null. The last row has
  // 17 elements against the 16 fields of the record, so the array form fails once it is longer
  // than the record.
  const Case cases[] = {
      {R"({})", "ok"},
      {R"([])", "ok"},
      {R"({"look": "pill"})", "ok"},
      {R"({"look": {"ring": null}})", "ok"},
      {R"({"look": "Pill"})",
       "unknown variant `Pill`, expected one of `label`, `pill`, `steps`, `spotlight`, `ring`, `tooltip`, `tag`, "
       "`bubble`, `glass`, `sticky`, `leader`, `banner`, `frame`, `beacon`, `circle`, `arrow`, `underline`, `marker`"},
      {R"({"color": "#ABC"})", "ok"},
      {R"({"color": " Ink "})", "ok"},
      {R"({"color": "apricot"})", "ok"},
      {R"({"color": "purple"})", R"(no callout colour "purple")"},
      {R"({"color": "#abcd"})", R"(no callout colour "#abcd")"},
      {R"({"color": 3})", "invalid type: integer `3`, expected a string"},
      {R"({"color": null})", "invalid type: null, expected a string"},
      {R"({"line": null, "palette": null})", "ok"},
      {R"({"line": "zigzag"})", "unknown variant `zigzag`, expected one of `none`, `nub`, `straight`, `curved`, `elbow`"},
      {R"({"theme": null})", "invalid type: null, expected string or map"},
      {R"({"theme": "sepia"})", "unknown variant `sepia`, expected one of `auto`, `light`, `dark`"},
      {R"({"weight": "heavy"})", "unknown variant `heavy`, expected one of `regular`, `medium`, `semibold`, `bold`"},
      {R"({"lineEnd": "none"})", "unknown variant `none`, expected one of `dot`, `arrow`, `plain`"},
      {R"({"motion": "slide"})", "unknown variant `slide`, expected one of `pop`, `fade`, `rise`, `cut`, `type`, `draw`"},
      {R"({"size": null})", "invalid type: null, expected f64"},
      {R"(["label", "auto", null, "auto", null, 1, 0.55, true, "semibold", 1, 1, 1, true, "dot", "pop", 1, 0])",
       "invalid length 17, expected fewer elements in array"},
  };
  expect_cases<CardStyle>(cases);

  CardStyle d = read<CardStyle>("{}");
  // A card style read from an empty object equals the one inside the default style, so a missing
  // `cards` key and an empty one mean the same here. The cursor and motion records differ on this
  // point.
  EXPECT_EQ(d, Style::defaults().cards);
  EXPECT_EQ(read<CardStyle>("[]"), d);
  EXPECT_EQ(d.look, CalloutLook::Label);
  EXPECT_EQ(d.color.kind, CalloutColorKind::Auto);
  // Unset, not a named line kind: the optional stays empty unless the input gives a value.
  EXPECT_FALSE(d.line);
  EXPECT_EQ(d.weight, CalloutWeight::Semibold);
  EXPECT_TRUE(d.suggest);
  EXPECT_TRUE(d.pointer);

  // One input that mixes an alias, a short colour and a size far above the default of 1, to show
  // what reading changes and what it keeps.
  CardStyle pill = read<CardStyle>(R"({"look": "pill", "color": "#ABC", "weight": "bold", "size": 5})");
  EXPECT_EQ(pill.look, CalloutLook::Label);
  // The alias is lost on reading, so a file that said "pill" says "label" once it is written
  // again.
  EXPECT_EQ(json::to_value(pill)["look"], "label");
  // Three hex digits are doubled one by one: A, B, C become AA, BB, CC, which gives 0xAABBCC. Four
  // digits, as in "#abcd" above, are refused.
  EXPECT_EQ(pill.color, (CalloutColor{CalloutColorKind::Custom, 0xAABBCC}));
  EXPECT_EQ(read<CardStyle>(R"({"color": "#aabbcc"})").color, pill.color);
  // Named colours are looser than the enum names above: surrounding spaces are dropped and case is
  // ignored, so " Ink " reads as ink.
  EXPECT_EQ(read<CardStyle>(R"({"color": " Ink "})").color.kind, CalloutColorKind::Ink);
  EXPECT_EQ(read<CardStyle>(R"({"color": "apricot"})").color.kind, CalloutColorKind::Vovozez);
  EXPECT_EQ(pill.size, 5.0);  // limited where drawn, not here
}

// Covers the two forms of a transition (object and array), move names that collapse into another
// move, and which unset keys the writer leaves out.
TEST(StyleCardsMotion, MotionStyleAndTransitions) {
  // A transition has no defaults of its own: both `move` and `ms` must be present, and `move` is
  // reported first when both are missing. The time is not range checked, so -5 reads without an
  // error. Null is taken for the optional transitions but not for a plain flag such as
  // `smoothCuts`.
  const Case cases[] = {
      {R"({})", "ok"},
      {R"([])", "ok"},
      {R"({"between": "dissolve"})", "ok"},
      {R"({"between": "wipe"})",
       "unknown variant `wipe`, expected one of `cut`, `dissolve`, `fade`, `float`, `push`, `slideOver`, `zoom`, "
       "`zoomThrough`"},
      {R"({"slides": null, "cuts": null, "joinsFeel": null})", "ok"},
      {R"({"slides": {"move": "float"}})", "missing field `ms`"},
      {R"({"slides": {"ms": 600}})", "missing field `move`"},
      {R"({"slides": {}})", "missing field `move`"},
      {R"({"slides": ["fade"]})", "invalid length 1, expected struct Transition with 2 elements"},
      {R"({"slides": ["fade", 600]})", "ok"},
      {R"({"slides": {"move": "cut", "ms": -5}})", "ok"},
      {R"({"cuts": {"move": "spin", "ms": 1}})",
       "unknown variant `spin`, expected one of `cut`, `dissolve`, `fade`, `float`, `push`, `slideOver`, `zoom`, "
       "`zoomThrough`"},
      {R"({"cuts": "fade"})", R"(invalid type: string "fade", expected struct Transition)"},
      {R"({"feel": "bouncy"})", "unknown variant `bouncy`, expected one of `off`, `calm`, `lively`, `crisp`"},
      {R"({"opening": "spin"})",
       "unknown variant `spin`, expected one of `none`, `fade`, `rise`, `zoom`, `grow`, `slideLeft`, `slideRight`"},
      {R"({"smoothCuts": null})", "invalid type: null, expected a boolean"},
      {R"("calm")", R"(invalid type: string "calm", expected struct MotionStyle)"},
  };
  expect_cases<MotionStyle>(cases);

  // Pairs a name as it appears in JSON with the move it must become.
  struct Alias {
    const char* name;
    Move move;
  };
  // The first three names collapse into another move; "fade" and "zoomThrough" stand for
  // themselves and show that the target names still read directly.
  for (const Alias& a : {Alias{"dissolve", Move::Fade}, Alias{"push", Move::SlideOver}, Alias{"zoom", Move::ZoomThrough},
                         Alias{"fade", Move::Fade}, Alias{"zoomThrough", Move::ZoomThrough}}) {
    MotionStyle m = read<MotionStyle>(std::string(R"({"between": ")") + a.name + R"("})");
    EXPECT_EQ(m.between, a.move) << a.name;
  }
  // The enum keeps no trace of the spelling, so writing gives the name of the move it became.
  EXPECT_EQ(json::to_value(read<MotionStyle>(R"({"between": "dissolve"})"))["between"], "fade");

  MotionStyle s = read<MotionStyle>(R"({"slides": ["fade", 600], "joinsFeel": "off"})");
  // The array form goes by position, move first and then time, so ["fade", 600] equals {"move":
  // "fade", "ms": 600}.
  EXPECT_EQ(s.slides, (Transition{Move::Fade, 600}));
  EXPECT_EQ(s.joins_feel, Feel::Off);

  // Unset joins feel and transitions are left out when written.
  json::Value w = json::to_value(MotionStyle{});
  // The record has 12 keys; the three unset optional ones are omitted, which leaves 9. A new plain
  // field raises this count.
  EXPECT_EQ(w.size(), 9u);
  EXPECT_FALSE(w.contains("joinsFeel"));
  EXPECT_FALSE(w.contains("slides"));
  EXPECT_FALSE(w.contains("cuts"));
  json::Value fresh = json::to_value(MotionStyle::defaults());
  EXPECT_EQ(fresh["joinsFeel"], "calm");
  // The time is stored as a floating number, so 600 comes out as 600.0.
  EXPECT_EQ(json::dump_compact(fresh["slides"]), R"({"move":"float","ms":600.0})");
  // `cuts` is unset here and therefore missing from the written value; reading has to turn that
  // missing key back into an unset one for this to hold.
  EXPECT_EQ(*json::from_value<MotionStyle>(fresh), MotionStyle::defaults());
}

TEST(StyleCardsMotion, BrandingAndLogos) {
  // `logo` is optional and takes null, while `onEverySlide` is a list and must be a sequence even
  // when it has nothing in it. An empty logo object is accepted because its fields have defaults.
  const Case cases[] = {
      {R"({})", "ok"},
      {R"({"logo": null})", "ok"},
      {R"({"logo": {}})", "ok"},
      {R"({"logo": {"path": 5}})", "invalid type: integer `5`, expected path string"},
      {R"({"logo": {"position": "top-left"}})",
       "unknown variant `top-left`, expected one of `auto`, `topLeft`, `topRight`, `bottomLeft`, `bottomRight`"},
      {R"({"logo": {"motion": "legacy", "size": 7}})", "ok"},
      {R"({"logo": "logo.png"})", R"(invalid type: string "logo.png", expected struct Logo)"},
      {R"({"onEverySlide": null})", "invalid type: null, expected a sequence"},
      {R"({"onEverySlide": [{"id": 1, "kind": {"type": "logo"}, "rect": [0, 0, 1, 1]}]})", "ok"},
      {R"({"onEverySlide": [5]})", "invalid type: integer `5`, expected struct SlideElement"},
      {R"({"includePages": "yes"})", R"(invalid type: string "yes", expected a boolean)"},
  };
  expect_cases<SlideBranding>(cases);

  SlideBranding d = read<SlideBranding>("{}");
  EXPECT_FALSE(d.logo);
  EXPECT_FALSE(d.include_pages);
  EXPECT_TRUE(d.on_every_slide.empty());
  // The logo is taken out of a temporary branding record into its own object, so it stays valid
  // after this statement.
  Logo logo = *read<SlideBranding>(R"({"logo": {"motion": "legacy", "size": 7}})").logo;
  EXPECT_EQ(logo.motion, LogoMotion::Legacy);
  EXPECT_EQ(logo.size, 7.0);
  EXPECT_EQ(logo.position, LogoPosition::Auto);
  // The "legacy" motion and the `legacyImage` marker are separate: reading the first does not set
  // the second.
  EXPECT_FALSE(logo.legacy_image);

  // Written: `logo` null when none, elements only when there are some, and the
  // logo's compatibility marker only when set.
  EXPECT_EQ(json::dump_compact(json::to_ordered(SlideBranding{})), R"({"logo":null,"includePages":false})");
  Logo plain{"a.png", LogoPosition::TopLeft, 1.0, LogoMotion::Fade, false};
  // The keys come in declaration order, path first. Sorted output would start with `motion`, so
  // this check also guards the order of the fields.
  EXPECT_EQ(json::to_compact(plain), R"({"path":"a.png","position":"topLeft","size":1.0,"motion":"fade"})");
  plain.legacy_image = true;
  EXPECT_EQ(json::to_compact(plain),
            R"({"path":"a.png","position":"topLeft","size":1.0,"motion":"fade","legacyImage":true})");
  // The marker is set at this point, so the round trip also covers the key that is left out when
  // false.
  EXPECT_EQ(*json::from_value<Logo>(json::to_value(plain)), plain);
}

}  // namespace
}  // namespace palvoro::style_test
