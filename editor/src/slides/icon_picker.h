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
