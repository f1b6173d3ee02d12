// Right-to-left writing (Hebrew, Arabic) shown in the order it is read: the
// characters of a line put in display order by the Unicode bidirectional
// algorithm, the line's direction taken from its first strong character.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace palvoro::ui_kit {

// Whether the text has a right-to-left character; a text without one is
// shown as it is stored.
bool has_right_to_left(std::string_view utf8);
bool has_right_to_left(std::span<const char32_t> line);

// The line's characters in display order (left to right); the text itself
// when it has nothing right-to-left.
std::string display_order(std::string_view utf8);

// For each place on the line from the left, the index of the character
// shown there.
std::vector<std::size_t> display_order(std::span<const char32_t> line);

// Whether a paragraph runs from the right: its first strong character is
// right-to-left (none: it runs from the left).
bool runs_from_the_right(std::span<const char32_t> paragraph);

// The same for one row of a wrapped paragraph, in the paragraph's own
// direction: a row that begins with a Hebrew word in a Latin sentence still
// runs from the left.
std::vector<std::size_t> display_order(std::span<const char32_t> row, bool paragraph_from_the_right);

}  // namespace palvoro::ui_kit
