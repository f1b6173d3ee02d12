#pragma once
// The drawn controls the panels share (the capture windows, the quick-export
// panels): buttons, glyph buttons, a switch, a segmented chooser, list rows,
// level meters, a hint pill of key caps, cards and labels. Each draws into
// the paint's `Frame`; interactive ones register a hit zone whose clicks come
// back to the window's `on_command` with the zone id.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/src/native/canvas.h"
#include "app/src/native/colour.h"

namespace palvoro::widgets {

struct HitResult {
  double hover = 0;
  bool hovered = false;
  bool pressed = false;
};

enum class ButtonKind : std::uint8_t { primary = 0, secondary = 1, text = 2, danger = 3, primary_alt = 4 };

struct SegmentItem {
  std::string glyph;
  std::string caption;
};

struct PillItem {
  std::string text;
  bool is_key = false;
};

// UTF-8 of one icon code point.
std::string glyph(char32_t code_point);

HitResult button(Frame& f, std::uint32_t id, const Rect& r, std::string_view label, std::optional<std::string> glyph,
                 ButtonKind kind, bool enabled, std::optional<std::string> tooltip);
HitResult icon_button(Frame& f, std::uint32_t id, const Rect& r, std::string_view glyph,
                      std::optional<std::string> tooltip, bool selected, bool enabled,
                      std::optional<Colour> glyph_colour = std::nullopt);
HitResult toggle_switch(Frame& f, std::uint32_t id, const Rect& r, bool on, bool enabled,
                        std::optional<std::string> tooltip);
// `group`: the name its choices are read under, as a label beside them
// would name them ("What to record"); empty: none.
void segmented(Frame& f, std::uint32_t base_id, const Rect& r, std::span<const SegmentItem> items,
               std::size_t selected, bool two_line, std::span<const bool> enabled_items = {},
               std::string_view group = {});
void list_row(Frame& f, const Rect& r, std::string_view glyph, bool active, std::string_view title,
              std::optional<std::string_view> subtitle, double max_text_width);
Rect hint_pill(Frame& f, double cx, double cy, std::span<const PillItem> items);
void level_bars(Frame& f, const Rect& r, double level, std::uint32_t count, bool lit);
void section_label(Frame& f, std::string_view text, double x, double y);
void card(Frame& f, const Rect& r, double radius);
void separator(Frame& f, double x0, double x1, double y);
void chevron(Frame& f, double x, double y, Colour colour);

// Every premultiplied channel times `k` (rounded), as the disabled looks use.
Colour scaled(Colour c, double k);
// Whether bar i of n is lit at `level`, and its colour when it is.
bool bar_lit(std::uint32_t i, std::uint32_t n, double level);
Colour bar_colour(std::uint32_t i, std::uint32_t n);
// The hint pill's rect for its items (what `hint_pill` draws).
Rect hint_pill_rect(double cx, double cy, std::span<const PillItem> items);

}  // namespace palvoro::widgets
