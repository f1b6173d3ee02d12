#pragma once
// Choosing an icon element's glyph from the kit's icon font by searching its
// names, and the readable name of a glyph.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/src/host/host.h"

namespace palvoro {

namespace icons {
// "Arrow left" for the icon font's ARROW_LEFT glyph (UTF-8); none for a
// glyph the font's table does not name.
std::optional<std::string> label_for_glyph(std::string_view glyph);
// The glyph (UTF-8) of an icon name, none when the table has no such name.
std::optional<std::string> glyph_named(std::string_view name);
}  // namespace icons

namespace slide_elements {

// What the picker lists for a search: with words, the first 120 icons whose
// name holds them (spaces read as "_", case ignored), in the font's order;
// without, the 32 suggested icons. Glyphs as UTF-8.
std::vector<std::string> icon_results(std::string_view search);

// The search field and the grid of icons; the glyph clicked this frame.
// The search is remembered under `key` and `extra`.
std::optional<std::string> icon_picker(ui_kit::Ui& ui, std::string_view key, std::string_view extra,
                                       std::string_view current, bool filled);

}  // namespace slide_elements
}  // namespace palvoro
