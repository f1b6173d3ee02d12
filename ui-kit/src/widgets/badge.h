// Status badges and the product's vector marks: the logo mark, the wordmark
// and the play mark, drawn from a few numbers rather than image files.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/host/host.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::ui_kit {

using Tone = feedback::Tone;

struct Badge {
  std::string text;
  std::string_view icon;  // one icon glyph, empty for none
  bool dot = false;       // a dot before the text; wins over an icon
  Tone tone = Tone::Neutral;
};

// The text and the pill colours of a tone.
struct BadgeColors {
  Color text;
  Color fill;
};
BadgeColors badge_colors(Tone tone, const Palette& p);

Response badge(Ui& ui, const Badge& b);

// The marks' design units: the mark is 146 units high.
inline constexpr float kMarkUnits = 146;
inline constexpr float kLogoUnitsWide = 487;

// A closed polygon of 30 points around three corner centres, rounded with
// radius 14 units, scaled and then offset; wound clockwise on screen.
std::vector<Vec2> rounded_triangle(std::array<Vec2, 3> corners, float scale, Vec2 offset);

// The play triangle alone, filled; returns its drawn width.
float paint_play_triangle(Ui& ui, Vec2 top_left, float height, Color color);
void paint_play_mark(Ui& ui, Rect rect, Color tile, Color triangle);
Response play_mark_ui(Ui& ui, float size);

// The discs and text colour, then the triangle colour.
struct MarkColors {
  Color primary;
  Color triangle;
};
MarkColors logo_colors(const Ui& ui);

void paint_logo_mark(Ui& ui, Vec2 top_left, float height, MarkColors colors);
Response wordmark_ui(Ui& ui, float height, MarkColors colors);
Response wordmark(Ui& ui, float height);

}  // namespace palvoro::ui_kit
