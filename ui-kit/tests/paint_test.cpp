#include <gtest/gtest.h>

#include <imgui.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/src/unicode.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::ui_kit {
namespace {

TEST(Paint, ColourArithmeticOnPremultipliedBytes) {
  Color black = Color::rgb(0), white = Color::rgb(0xFFFFFF), a{10, 20, 30, 40};
  struct MixCase { Color a, b; float t; Color want; };
  for (MixCase c : {MixCase{black, white, 0.5f, {128, 128, 128, 255}}, MixCase{a, white, -1, a},
                    MixCase{a, white, 2, white}, MixCase{a, white, NAN, a}})
    EXPECT_EQ(mix_color(c.a, c.b, c.t), c.want) << c.t;

  struct OneCase { Color in, want; };
  for (OneCase c : {OneCase{{}, {}}, OneCase{{100, 100, 100, 255}, {131, 131, 131, 255}},
                    // 50% white: unpremultiplied 255 stays 255, then back to 128.
                    OneCase{{128, 128, 128, 128}, {128, 128, 128, 128}},
                    // 100 at alpha 128 → 199 straight → 210 lightened → 105 premultiplied.
                    OneCase{{100, 0, 0, 128}, {105, 26, 26, 128}}})
    EXPECT_EQ(lighten(c.in), c.want);
  EXPECT_EQ(premultiply(255, 138, 92, 41), (Color{41, 22, 15, 41}));
  EXPECT_EQ(premultiply(1, 2, 3, 0), (Color{}));
  EXPECT_EQ(premultiply(1, 2, 3, 255), (Color{1, 2, 3, 255}));
}

TEST(Paint, HsvaConversionAndSquare) {
  struct Case { Color c; float h, s, v, a; };
  for (Case c : {Case{Color::rgb(0xFF0000), 0, 1, 1, 1}, Case{Color::rgb(0x00FF00), 1.0f / 3, 1, 1, 1},
                 Case{Color::rgb(0x0000FF), 2.0f / 3, 1, 1, 1}, Case{Color::rgb(0xFF00FF), 5.0f / 6, 1, 1, 1},
                 Case{Color::rgb(0x808080), 0, 0, 128.0f / 255, 1}, Case{{}, 0, 0, 0, 0},
                 // Premultiplied half-transparent red reads as full red.
                 Case{{128, 0, 0, 128}, 0, 1, 1, 128.0f / 255}}) {
    Hsva h = to_hsva(c.c);
    EXPECT_NEAR(h.h, c.h, 1e-5);
    EXPECT_NEAR(h.s, c.s, 1e-5);
    EXPECT_NEAR(h.v, c.v, 1e-5);
    EXPECT_NEAR(h.a, c.a, 1e-5);
  }
  auto sq = hsv_square(-0.75f);  // the same hue as 0.25
  ASSERT_EQ(sq.size(), 48u * 48u);
  EXPECT_EQ(sq[0], Color::rgb(0xFFFFFF));             // top left: white
  EXPECT_EQ(sq[47], (Color{128, 255, 0, 255}));       // top right: the pure hue
  EXPECT_EQ(sq[47 * 48], (Color{0, 0, 0, 255}));      // bottom row: black
  EXPECT_EQ(hsv_square(NAN)[47], Color::rgb(0xFF0000));
}

struct Frame {
  Host host;
  FrameInput in;
  template <class F>
  void run(F&& f) {
    Ui ui = host.begin_frame(in);
    f(ui);
    host.end_frame();
  }
};

TEST(Paint, FocusRingHairlineAndSeparatorGeometry) {
  Frame fr;
  Palette p = Palette::default_dark();
  fr.run([&](Ui& ui) {
    paint_focus_ring(ui, Rect::from_size({10, 10}, {20, 20}), 4, 0, p);  // nothing
    paint_focus_ring(ui, Rect::from_size({10, 10}, {20, 20}), 4, 0.5f, p);
    paint_hairline(ui, Rect::from_size({0, 40}, {10, 10}), 8, p.hairline);
  });
  const auto& s = fr.host.shapes();
  ASSERT_EQ(s.size(), 2u);
  // The ring covers 1 to 3 points outside the rectangle.
  EXPECT_EQ(s[0].rect, Rect::from_size({7, 7}, {26, 26}));
  EXPECT_EQ(s[0].stroke_width, 2);
  EXPECT_EQ(s[0].stroke, p.focus.scaled(0.5f));
  // An inset past the half width gives a zero-length line in the middle.
  EXPECT_EQ(s[1].rect, (Rect{{5, 40.5f}, {5, 40.5f}}));
}

TEST(Paint, TextCentredByItsInk) {
  Frame fr;
  fr.run([&](Ui& ui) {
    // Glyphs whose ink sits differently in the line box still centre on the point.
    for (const char* g : {"+", "_", "'"}) {
      Rect ink = paint_text_centered(ui, g, 50, 50, 16, Color::rgb(0xFFFFFF));
      EXPECT_GT(ink.width(), 0) << g;
      EXPECT_NEAR(ink.center().x, 50, 0.75) << g;
      EXPECT_NEAR(ink.center().y, 50, 0.75) << g;
    }
    Rect empty = paint_text_centered(ui, "", 50, 50, 16, Color::rgb(0xFFFFFF));
    EXPECT_EQ(empty.width(), 0);
    EXPECT_GT(empty.height(), 0);
    EXPECT_EQ(empty.center().y, 50);
  });
  EXPECT_EQ(fr.host.shapes().size(), 3u);
}

// A line cut to its room ends in "…" between whole characters as a reader
// sees them: never inside a letter's bytes, nor between a letter and its
// mark or between the emoji a joiner makes one.
TEST(Paint, AFittedLineIsCutBetweenWholeCharacters) {
  Frame fr;
  fr.host.set_fonts(build_fonts(true).definitions);
  const FontChoice font{FontFamily::Medium, 11};
  const std::string ellipsis = "\u2026";
  for (const std::string text : {"Pick a demo \U0001F449", "\u05D1\u05D7\u05E8\u05D5 \u05D3\u05DE\u05D5",
                                 "Team \U0001F469\u200D\U0001F4BB cafe\u0301s"}) {
    SCOPED_TRACE(text);
    const std::vector<std::string_view> pieces = unicode::graphemes(text);
    fr.run([&](Ui& ui) {
      const float whole = ui.measure_text(text, font).x;
      for (float room = 0; room <= whole + 1; room += 1) {
        const std::string got = fit_one_line(ui, text, font, room);
        if (got == text) {
          EXPECT_LE(whole, room);
          continue;
        }
        ASSERT_TRUE(got.ends_with(ellipsis)) << got;
        EXPECT_TRUE(got == ellipsis || ui.measure_text(got, font).x <= room) << got;
        const std::string kept = got.substr(0, got.size() - ellipsis.size());
        std::string whole_characters;
        for (std::size_t i = 0; i < pieces.size() && whole_characters != kept; ++i) whole_characters += pieces[i];
        EXPECT_EQ(whole_characters, kept) << "cut inside a character at " << room << " pt";
      }
    });
  }
}

TEST(Paint, InteractionAmountsEaseAndStayZeroWhenDisabled) {
  Frame fr;
  Interaction got;
  Response r;
  r.hovered = true;
  r.held = true;
  r.has_focus = true;
  fr.in.time = 0;
  fr.run([&](Ui& ui) { got = interaction_for(ui, Response{}); });  // first sight at rest
  fr.in.time = 0.06;
  fr.run([&](Ui& ui) { got = interaction_for(ui, r); });
  EXPECT_EQ(got.hover, 0);  // the change starts now
  fr.in.time = 0.12;
  fr.run([&](Ui& ui) { got = interaction_for(ui, r); });
  EXPECT_NEAR(got.hover, 0.875f, 1e-4);  // half of 0.12 s, eased
  EXPECT_NEAR(got.press, ease_out_cubic(0.06f / 0.072f), 1e-4);
  EXPECT_NEAR(got.focus, 1 - 0.6f * 0.6f * 0.6f, 1e-4);

  r.enabled = false;
  fr.in.time = 5;
  fr.run([&](Ui& ui) { got = interaction_for(ui, r); });
  fr.in.time = 10;
  fr.run([&](Ui& ui) { got = interaction_for(ui, r); });
  EXPECT_EQ(got.hover, 0);
  EXPECT_EQ(got.press, 0);
  EXPECT_EQ(got.focus, 0);
  EXPECT_FALSE(got.enabled);

  // With the animation time at 0 everything jumps in the frame it changes.
  fr.host.set_animation_time(0);
  r.enabled = true;
  fr.in.time = 10.001;
  fr.run([&](Ui& ui) { got = interaction_for(ui, r); });
  EXPECT_EQ(got.hover, 1);
  EXPECT_EQ(got.focus, 1);
}

TEST(Paint, TextPositionCentresCapitalsAndRounds) {
  Frame fr;
  fr.run([&](Ui& ui) {
    FontChoice f = font(0, 13);
    float cap = cap_height(ui, f);
    EXPECT_GT(cap, 0);
    EXPECT_LT(cap, 13);
    Vec2 p = text_pos(ui, 100, f, 50, 20.3f, 1);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, std::round(20.3f - cap));
    EXPECT_EQ(text_pos(ui, 100, f, 150, 20, 2).x, 50);
    EXPECT_EQ(text_pos(ui, 100, f, 150, 20, 9).x, 50);
  });
}

}  // namespace
}  // namespace palvoro::ui_kit
