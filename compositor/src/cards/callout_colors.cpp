#include "compositor/src/cards/callout_colors.h"

#include <cmath>

namespace palvoro::cards {
namespace {

constexpr double kDarkTextAbove = 0.36;

double channel(std::uint32_t byte) {
  const double c = double(byte) / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::uint32_t named_colour(CalloutColorKind k, std::uint32_t custom) {
  switch (k) {
    case CalloutColorKind::Ink: return kInk;
    case CalloutColorKind::Paper: return kPaper;
    case CalloutColorKind::Vovozez: return kApricot;
    case CalloutColorKind::Glow: return kGlow;
    case CalloutColorKind::Midnight: return kMidnight;
    default: return custom;
  }
}

void solid(CardPalette& p, std::uint32_t body, std::uint8_t alpha, std::uint32_t text, std::uint32_t secondary) {
  p.body_kind = BodyFill::Solid;
  p.body = body;
  p.body_alpha = alpha;
  p.text = text;
  p.secondary = secondary;
}

// The accent alpha and contrast of a colour that equals a named one.
bool named_accent(std::uint32_t c, std::uint8_t& alpha, std::uint32_t& contrast) {
  switch (c) {
    case kInk: alpha = 191, contrast = 0xFFFFFF; return true;
    case kPaper: alpha = 140, contrast = kInk; return true;
    case kApricot: alpha = 77, contrast = kInk; return true;
    case kGlow: alpha = 89, contrast = kInk; return true;
    default: return false;
  }
}

void set_accent(CardPalette& p, std::uint32_t colour) {
  p.accent = colour;
  if (!named_accent(colour, p.accent_alpha, p.accent_contrast)) p.accent_alpha = 77, p.accent_contrast = kInk;
}

bool takes_theme_when_apricot(CalloutLook l) {
  switch (l) {
    case CalloutLook::Spotlight: case CalloutLook::Ring: case CalloutLook::Leader: case CalloutLook::Frame:
    case CalloutLook::Beacon: case CalloutLook::Circle: case CalloutLook::Arrow: case CalloutLook::Underline:
    case CalloutLook::Marker:
      return true;
    default: return false;
  }
}

}  // namespace

double luminance(std::uint32_t rgb) {
  return 0.2126 * channel((rgb >> 16) & 0xFF) + 0.7152 * channel((rgb >> 8) & 0xFF) + 0.0722 * channel(rgb & 0xFF);
}

CardPalette named_palette(std::uint32_t base) {
  CardPalette p;
  switch (base) {
    case kMidnight: solid(p, kMidnight, 245, 0xF3F6FB, 0x9DAAC0), p.accent = 0x8CC2FF; break;
    case kInk: solid(p, kInk, 242, kPaper, 0xB5AFA7), p.accent = kApricot; break;
    case kPaper: solid(p, kPaper, 250, kInk, 0x6A655F), p.accent = kApricot; break;
    case kApricot:
      p.body_kind = BodyFill::Apricot, p.text = kInk, p.secondary = 0x5A3424, p.accent = kInk;
      break;
    case kGlow: solid(p, kGlow, 255, kInk, 0x7A5646), p.accent = kApricot; break;
    default:
      if (luminance(base) > kDarkTextAbove) solid(p, base, 247, kInk, 0x4A4540);
      else solid(p, base, 247, kPaper, 0xC9C4BD);
      p.accent = base;
  }
  return p;
}

void theme_palette(CardPalette& p, const CardColourSettings& s) {
  if (s.own_colour) {
    if (*s.own_colour == 0xFFA17D) {
      p.body_kind = BodyFill::Apricot, p.text = kInk, p.secondary = 0x5A3424;
    } else if (luminance(*s.own_colour) > kDarkTextAbove) {
      solid(p, *s.own_colour, 247, kInk, 0x4A4540);
    } else {
      solid(p, *s.own_colour, 247, kPaper, 0xC9C4BD);
    }
  } else if (s.dark) {
    solid(p, kPaper, 250, kInk, 0x6A655F);
  } else {
    solid(p, kInk, 242, kPaper, 0xB5AFA7);
  }
}

CardPalette card_palette(CalloutLook look, CalloutColorKind choice, std::uint32_t custom,
                         const CardColourSettings& s) {
  if (look == CalloutLook::Steps) look = CalloutLook::Label;
  CardPalette p;
  const bool automatic = choice == CalloutColorKind::Auto;
  if (look == CalloutLook::Glass) {
    const bool auto_dark = automatic && s.dark;
    const std::uint32_t body = automatic ? (s.dark ? kInk : 0xFFFFFF) : named_colour(choice, custom);
    if (!auto_dark && luminance(body) > kDarkTextAbove) solid(p, body, 153, kInk, 0x6A655F);
    else solid(p, body, 128, kPaper, 0xB5AFA7);
  } else if (!automatic) {
    if (choice == CalloutColorKind::Vovozez && takes_theme_when_apricot(look)) theme_palette(p, s);
    else p = named_palette(named_colour(choice, custom));
  } else {
    switch (look) {
      case CalloutLook::Tooltip: case CalloutLook::Bubble: solid(p, kPaper, 250, kInk, 0x6A655F); break;
      case CalloutLook::Tag: p = named_palette(kApricot); break;
      case CalloutLook::Sticky: p.body_kind = BodyFill::Glow, p.text = kInk, p.secondary = 0x8A5A44; break;
      case CalloutLook::Banner:
        if (s.own_colour) theme_palette(p, s);
        else p = named_palette(kInk);
        break;
      default: theme_palette(p, s);
    }
  }
  // The accent.
  if (automatic) {
    set_accent(p, s.own_colour ? *s.own_colour : kApricot);
  } else if (choice == CalloutColorKind::Custom) {
    set_accent(p, custom);
  } else if (choice == CalloutColorKind::Midnight) {
    p.accent = 0x8CC2FF, p.accent_alpha = 77, p.accent_contrast = kInk;
  } else {
    set_accent(p, named_colour(choice, custom));
  }
  p.on_accent = luminance(p.accent) > kDarkTextAbove ? kInk : kPaper;
  if (look == CalloutLook::Tag || (choice == CalloutColorKind::Vovozez && !takes_theme_when_apricot(look))) p.accent = kInk;
  // Edges, rim, line band and badge: dark on a light body, light on a dark one.
  const bool light_body = p.body_kind != BodyFill::Solid || luminance(p.body) > kDarkTextAbove;
  if (light_body) p.edge = {kInk, 20}, p.rim = {kInk, 255}, p.out = {kPaper, 242};
  else p.edge = {0xFFFFFF, 15}, p.rim = {0xFFFFFF, 46}, p.out = {kInk, 230};
  if (look == CalloutLook::Glass) p.glass = true, p.rim = {0xFFFFFF, 77};
  if (p.body_kind == BodyFill::Apricot) {
    p.key_bg = {kInk, 26}, p.key_fg = kInk, p.key_edge = {kInk, 64}, p.key_line = {kInk, 31};
    p.accent_bg.reset(), p.accent_line = kInk;
  } else if (light_body) {
    p.key_bg = {0xFFFFFF, 255}, p.key_fg = kInk, p.key_edge = {0xD8D3CC, 255}, p.key_line = {kInk, 31};
    p.accent_bg = kGlow, p.accent_line.reset();
  } else {
    p.key_bg = {0xFFFFFF, 33}, p.key_fg = kPaper, p.key_edge = {0xFFFFFF, 66}, p.key_line = {0xFFFFFF, 20};
    p.accent_bg.reset(), p.accent_line.reset();
  }
  if (p.accent == kApricot) p.badge_kind = BodyFill::Apricot;
  else p.badge_kind = BodyFill::Solid, p.badge = p.accent;
  p.badge_fg = p.badge_kind == BodyFill::Apricot || luminance(p.badge) > kDarkTextAbove ? kInk : kPaper;
  // Ink outside the card, by theme.
  if (s.dark) p.ink = kPaper, p.secondary_ink = 0xC9C4BD, p.halo = 0x000000, p.halo_alpha = 217;
  else p.ink = kInk, p.secondary_ink = 0x55504A, p.halo = 0xFFFFFF, p.halo_alpha = 242;
  return p;
}

}  // namespace palvoro::cards
