// Painting helpers every widget stands on: colour arithmetic on
// premultiplied bytes, the kit's standard shapes, optical text placement and
// eased hover, press and focus motion.
#pragma once

#include <string_view>
#include <vector>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/host.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::ui_kit {

Color mix_color(Color a, Color b, float t);
Color lighten(Color c);
Color premultiply(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

struct Hsva {
  float h = 0, s = 0, v = 0, a = 0;  // each 0..1
};
Hsva to_hsva(Color c);
// A 48 × 48 picture of one hue: value falls from the top row to the bottom,
// saturation rises from left to right; opaque RGBA rows, top first.
std::vector<Color> hsv_square(float hue);

struct Interaction {
  float hover = 0;
  float press = 0;
  float focus = 0;
  bool enabled = true;
  Color blend(Color base, Color hover_color, Color press_color) const;
};

float animate_value(Ui& ui, Id id, float target, float duration);
float animate_bool_eased(Ui& ui, Id id, bool target, float duration);
Interaction interaction(Ui& ui, Id id, bool enabled, bool hovered, bool pressed, bool focused);
Interaction interaction_for(Ui& ui, const Response& r);

// Distance from the top of a line to the middle of a capital letter.
float cap_height(const Ui& ui, FontChoice font);
// Top-left for text of width `width` so its capitals centre on y, anchored
// at x by alignment 0 left, 1 centre, 2 right.
Vec2 text_pos(const Ui& ui, float width, FontChoice font, float x, float y, int align);

// Paints glyphs with their ink centred on the point; returns the ink as
// painted. Icons across the kit are drawn with it.
// A text laid out on one row in a font, without wrapping; the colour is
// chosen when it is painted.
Galley layout_text(const Ui& ui, std::string_view text, FontChoice font);
Galley layout_text_in(Host& host, std::string_view text, FontChoice font);
// Paints a text with x its left edge (align 0), centre (1) or right edge (2)
// and its capitals centred on y, at whole points; returns its rect (zero
// wide for an empty text, which paints nothing).
Rect paint_text(Ui& ui, std::string_view text, FontChoice font, Color color, float x, float y, int align);

Rect paint_text_centered(Ui& ui, std::string_view glyphs, float cx, float cy, float size, Color color, bool filled = false);

void paint_rounded_rect(Ui& ui, Rect rect, float radius, Color fill, const Color* border = nullptr);
void paint_shadow(Ui& ui, Rect rect, float radius, float dy, float blur, Color color);
void paint_hairline(Ui& ui, Rect rect, float inset, Color color);
void paint_focus_ring(Ui& ui, Rect rect, float radius, float strength, const Palette& palette);
void separator(Ui& ui);

}  // namespace palvoro::ui_kit
