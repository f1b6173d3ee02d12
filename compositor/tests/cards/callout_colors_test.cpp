#include "compositor/src/cards/callout_colors.h"

#include <gtest/gtest.h>

namespace palvoro {
namespace {

TEST(CalloutColours, LuminanceDecidesTextColour) {
  EXPECT_NEAR(cards::luminance(0x808080), 0.216, 0.001);
  EXPECT_NEAR(cards::luminance(0xC0C0C0), 0.527, 0.001);
  EXPECT_EQ(cards::named_palette(0x808080).text, 0xF7F5F2u);
  EXPECT_EQ(cards::named_palette(0xC0C0C0).text, 0x1E1E1Eu);
  EXPECT_EQ(cards::named_palette(0xC0C0C0).body_alpha, 247);
  EXPECT_EQ(cards::named_palette(cards::kMidnight).accent, 0x8CC2FFu);
  EXPECT_EQ(cards::named_palette(cards::kApricot).body_kind, BodyFill::Apricot);
}

TEST(CalloutColours, CardPalettesByLookChoiceAndTheme) {
  const CardColourSettings light{false, std::nullopt}, dark{true, std::nullopt};
  // A custom accent equal to paper takes paper's alpha.
  const CardPalette paper_accent = cards::card_palette(CalloutLook::Label, CalloutColorKind::Custom, cards::kPaper, light);
  EXPECT_EQ(paper_accent.accent_alpha, 140);
  EXPECT_EQ(cards::card_palette(CalloutLook::Label, CalloutColorKind::Custom, 0x123456, light).accent_alpha, 77);

  // Automatic glass: ink-based with light text on the dark theme, white-based
  // with dark text on the light theme.
  const CardPalette gd = cards::card_palette(CalloutLook::Glass, CalloutColorKind::Auto, 0, dark);
  EXPECT_EQ(gd.body, cards::kInk);
  EXPECT_EQ(gd.text, 0xF7F5F2u);
  const CardPalette gl = cards::card_palette(CalloutLook::Glass, CalloutColorKind::Auto, 0, light);
  EXPECT_EQ(gl.body, 0xFFFFFFu);
  EXPECT_EQ(gl.text, 0x1E1E1Eu);
  EXPECT_EQ(gl.body_alpha, 153);

  const CardPalette sticky = cards::card_palette(CalloutLook::Sticky, CalloutColorKind::Auto, 0, light);
  EXPECT_EQ(sticky.body_kind, BodyFill::Glow);
  EXPECT_EQ(sticky.accent, cards::kApricot);
  EXPECT_EQ(sticky.on_accent, 0x1E1E1Eu);
  const CardPalette tag = cards::card_palette(CalloutLook::Tag, CalloutColorKind::Auto, 0, light);
  EXPECT_EQ(tag.accent, cards::kInk);
  // Apricot on a ring takes the theme palette; on a label the apricot body
  // with an ink accent.
  const CardPalette ring = cards::card_palette(CalloutLook::Ring, CalloutColorKind::Vovozez, 0, dark);
  EXPECT_EQ(ring.body, cards::kPaper);
  EXPECT_EQ(ring.accent, cards::kApricot);
  const CardPalette label = cards::card_palette(CalloutLook::Steps, CalloutColorKind::Vovozez, 0, dark);
  EXPECT_EQ(label.body_kind, BodyFill::Apricot);
  EXPECT_EQ(label.accent, cards::kInk);
  EXPECT_EQ(label.ink, 0xF7F5F2u);
  EXPECT_EQ(label.halo_alpha, 217);
}

}  // namespace
}  // namespace palvoro
