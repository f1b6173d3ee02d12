// Small helpers the kit's widgets share: room left in an area, ids derived
// from a widget's own, fitting a text to one line, a wrapped text.
#pragma once

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "ui-kit/src/host/host.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::ui_kit {

inline constexpr Color kWhite = Color::rgb(0xFFFFFF);

// Width left for the next item of the area: the whole width in a column,
// what remains after the cursor in a row.
inline float available_width(const Ui& ui) {
  Rect m = ui.max_rect();
  float w = m.max.x - ui.cursor().x;
  if (ui.cursor().x >= m.max.x && ui.cursor().x > m.min.x) w = ui.cursor().x - m.min.x;  // a row running leftwards
  return std::max(0.0f, w);
}

// An id derived from another and a short literal key.
inline Id sub_id(Id parent, std::string_view key) { return make_id(key, parent); }
// The id of the text key + "#" + index; the text hash runs on from the
// key's, so the number is hashed without building the text. The first form
// takes the key's id already made (sub_id(parent, key)), for a run of them.
inline Id numbered_id(Id keyed, std::size_t index) {
  char digits[24];
  digits[0] = '#';
  const auto end = std::to_chars(digits + 1, digits + sizeof digits, index).ptr;
  return make_id(std::string_view(digits, std::size_t(end - digits)), keyed);
}
inline Id sub_id(Id parent, std::string_view key, std::size_t index) { return numbered_id(make_id(key, parent), index); }

}  // namespace palvoro::ui_kit

namespace palvoro::ui_kit {

// The text cut to one line of at most `max_width`, breaking anywhere, with
// "…" in place of what was cut; the whole text when it fits.
std::string fit_one_line(const Ui& ui, std::string_view text, FontChoice font, float max_width);

// A text wrapped to the width left in the area, allocated there and named
// for assistive technology as a label.
void wrapped_text(Ui& ui, const std::string& text, FontChoice font, Color color);

}  // namespace palvoro::ui_kit
