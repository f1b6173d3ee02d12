#pragma once
// The pointer styles in the order the gallery offers them, their display
// names and which have left the gallery, and the error for a callout colour
// name nobody knows.

#include <array>
#include <string>
#include <string_view>

#include "base/src/error.h"
#include "compositor/src/style/cursor.h"

namespace palvoro::cursor_gallery {

// All fifteen styles: the gallery in its order, then the retired ones.
const std::array<CursorTheme, 15>& all();

// The name the editor shows ("Signature", "Classic", ...).
std::string_view display_name(CursorTheme style);

// Retired styles keep drawing as before but are no longer offered.
bool is_retired(CursorTheme style);

}  // namespace palvoro::cursor_gallery
