#pragma once
// The icon font's glyphs by name and the names they are shown with.

#include <optional>
#include <string>
#include <string_view>

namespace palvoro::icons {

// "Arrow left" for the icon font's ARROW_LEFT glyph (UTF-8); none for a
// glyph the font's table does not name.
std::optional<std::string> label_for_glyph(std::string_view glyph);
// The glyph (UTF-8) of an icon name, none when the table has no such name.
std::optional<std::string> glyph_named(std::string_view name);

}  // namespace palvoro::icons
