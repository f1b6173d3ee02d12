#include "compositor/src/scene/tone.h"

#include "compositor/src/scene/wallpapers.h"

namespace palvoro::style_tone {
namespace {

constexpr double kLightBackground = 0.55;

bool light_background(const Style& style) { return background::lightness(style.background) > kLightBackground; }

}  // namespace

bool is_dark(SlideTheme theme) {
  return theme == SlideTheme::Stage || theme == SlideTheme::Midnight || theme == SlideTheme::Bold;
}

bool dark_cards(const Style& style) {
  if (style.slide_theme) return is_dark(*style.slide_theme);
  if (style.cards.palette) return is_dark(*style.cards.palette);
  switch (style.cards.theme) {
    case CardTheme::Light:
      return false;
    case CardTheme::Dark:
      return true;
    case CardTheme::Auto:
      break;
  }
  return light_background(style);
}

SlideTheme card_theme(const Style& style) {
  if (style.slide_theme) return *style.slide_theme;
  if (style.cards.palette) return *style.cards.palette;
  return dark_cards(style) ? SlideTheme::Stage : SlideTheme::Paper;
}

Style default_with_tone() {
  Style style = Style::defaults();
  style.slide_theme = light_background(style) ? SlideTheme::Stage : SlideTheme::Paper;
  return style;
}

}  // namespace palvoro::style_tone
