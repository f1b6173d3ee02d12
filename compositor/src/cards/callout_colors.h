#pragma once
// Callout card colours: the named base colours, the palette derived from a
// base colour, and the palette of one callout card by look, colour choice
// and theme.

#include <cstdint>
#include <optional>

#include "project/src/callouts.h"

namespace palvoro {

enum class BodyFill : std::uint8_t { Solid = 0, Apricot = 1, Glow = 2 };

// A colour with its own opacity.
struct Tint {
  std::uint32_t rgb = 0;
  std::uint8_t alpha = 255;
  bool operator==(const Tint&) const = default;
};

struct CardPalette {
  BodyFill body_kind = BodyFill::Solid;
  std::uint32_t body = 0;  // 0xRRGGBB for a solid body
  std::uint8_t body_alpha = 255;
  std::uint32_t text = 0;
  std::uint32_t secondary = 0;
  std::uint32_t accent = 0;
  std::uint8_t accent_alpha = 255;
  std::uint32_t accent_contrast = 0;
  std::uint32_t on_accent = 0;  // text drawn on the accent
  std::uint32_t ink = 0;        // text drawn outside the card
  std::uint32_t secondary_ink = 0;
  std::uint32_t halo = 0;
  std::uint8_t halo_alpha = 0;
  // The card's edges and the marks drawn with it: the 1-pixel line just
  // outside the body, the border of bordered bodies, the band under callout
  // lines, the number badge, and whether the body is a bright-rimmed glass.
  Tint edge{0x1E1E1E, 20};
  Tint rim{0x1E1E1E, 255};
  Tint out{0xF7F5F2, 242};
  BodyFill badge_kind = BodyFill::Apricot;
  std::uint32_t badge = 0xFF8A5C;  // for a solid badge
  std::uint32_t badge_fg = 0x1E1E1E;
  bool glass = false;
  bool hint = false;  // texts drawn faint
  // Key chips and emphasised runs in card texts.
  Tint key_bg{0xFFFFFF, 255};
  std::uint32_t key_fg = 0x1E1E1E;
  Tint key_edge{0xD8D3CC, 255};
  Tint key_line{0x1E1E1E, 31};
  std::optional<std::uint32_t> accent_bg, accent_line;
  bool operator==(const CardPalette&) const = default;
};

// What the card settings say about colour.
struct CardColourSettings {
  bool dark = false;
  std::optional<std::uint32_t> own_colour;
};

namespace cards {

inline constexpr std::uint32_t kInk = 0x1E1E1E, kPaper = 0xF7F5F2, kApricot = 0xFF8A5C, kGlow = 0xFFE0D0,
                               kMidnight = 0x1B2A44;

// Relative luminance of an sRGB colour.
double luminance(std::uint32_t rgb);
CardPalette named_palette(std::uint32_t base);
void theme_palette(CardPalette& p, const CardColourSettings& settings);
CardPalette card_palette(CalloutLook look, CalloutColorKind choice, std::uint32_t custom,
                         const CardColourSettings& settings);

}  // namespace cards
}  // namespace palvoro
