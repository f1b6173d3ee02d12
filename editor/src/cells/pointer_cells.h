#pragma once
// Two controls of the Pointer tab's finer settings: the picker of where
// keys show on screen and the row of pointer colour swatches. Each edits
// its field of the style in place and says when it did; the tab commits.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compositor/src/style/cursor.h"
#include "compositor/src/style/overlays.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::pointer_cells {

// A pointer theme's own colours (fill, rim, accent, click).
CursorColors theme_colours(CursorTheme theme);

// The built-in colour sets, in their order, by name.
struct ColourSet {
  std::string_view name;
  CursorColors colours;
};
std::vector<ColourSet> colour_sets();

// Which swatch is selected: 0 the theme's own colours, 1 + i the colour set
// i; none for custom colours that match no set exactly.
std::optional<std::size_t> selected_swatch(const CursorSettings& cursor);

// A 120 × 68 panel of six cells; a click moves the keys there.
bool keys_position_picker(ui_kit::Ui& ui, ShortcutPosition& position);
// The theme's own colours first, then one swatch per colour set.
bool cursor_colour_swatches(ui_kit::Ui& ui, CursorSettings& cursor);

}  // namespace palvoro::pointer_cells
