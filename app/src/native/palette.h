#pragma once
// The one dark palette every native panel paints with. Values are `Colour`s
// (premultiplied, red in the low byte); the comment gives the straight sRGB
// a designer would pick. Translucent variants are `with_alpha` of a base;
// the ones in common use are named below with the exact bits it gives.

#include "app/src/native/colour.h"

namespace palvoro::palette {

inline constexpr Colour kGround = 0xFF171515;       // #151517 camera grounds, the bubble's body
inline constexpr Colour kPanel = 0xFF1D1B1B;        // #1B1B1D most panel bodies
inline constexpr Colour kCard = 0xFF272424;         // #242427 cards and groups in a body
inline constexpr Colour kTile = 0xFF312D2D;         // #2D2D31 icon tiles, buttons on a card
inline constexpr Colour kRaised = 0xFF3A3535;       // #35353A small rounded fills
inline constexpr Colour kInk = 0xFF1E1E1E;          // #1E1E1E dark text, glyphs and fills
inline constexpr Colour kDimGrey = 0xFF494C4F;      // #4F4C49 dimmed glyphs and lines
inline constexpr Colour kText = 0xFFF2F5F7;         // #F7F5F2 primary text
inline constexpr Colour kSecondary = 0xFFA4ABB0;    // #B0ABA4 secondary text and glyphs
inline constexpr Colour kMuted = 0xFF747A7F;        // #7F7A74 hints, placeholders
inline constexpr Colour kAccent = 0xFF5C8AFF;       // #FF8A5C primary buttons, selection
inline constexpr Colour kAccentLight = 0xFF6C97FF;  // #FF976C accent text, hovered accent
inline constexpr Colour kAccentDark = 0xFF4E7CF2;   // #F27C4E pressed accent
inline constexpr Colour kGreen = 0xFF8CD63D;        // #3DD68C meters (low), status
inline constexpr Colour kYellow = 0xFF4EC1F2;       // #F2C14E meters (middle), status
inline constexpr Colour kRed = 0xFF5D5DFF;          // #FF5D5D meters (high), status
inline constexpr Colour kWhite = 0xFFFFFFFF;
inline constexpr Colour kBlack = 0xFF000000;

// Named translucent variants (with_alpha of the base at the opacity).
inline constexpr Colour kFaint = 0x0D0D0D0D;        // white 0.05
inline constexpr Colour kHairline = 0x12121212;     // white 0.07: separators, card outlines
inline constexpr Colour kTrack = 0x14141414;        // white 0.08: meter and ring tracks
inline constexpr Colour kSheen = 0x1A1A1A1A;        // white 0.10
inline constexpr Colour kOutline = 0x1F1F1F1F;      // white 0.12: panel body outline
inline constexpr Colour kKeyCap = 0x2E2E2E2E;       // white 0.18: key caps, guide lines
inline constexpr Colour kHighlight = 0x33333333;    // white 0.20
inline constexpr Colour kAccentTile = 0x290F1629;   // accent 0.16

}  // namespace palvoro::palette
