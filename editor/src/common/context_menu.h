#pragma once
// Menus that hang from any response: one a secondary press opens at the
// pointer, one a click opens under it; each stays open while its body asks.

#include <functional>

#include "ui-kit/src/host/host.h"

namespace palvoro::pieces {

// Opens (or keeps open) the menu of `r` on a secondary press over it and
// runs `body` inside the menu frame while it shows; `body` returns true to
// close the menu. True while the menu stays open (the item's own tooltip
// would lie over its heading).
bool context_menu(ui_kit::Ui& ui, const ui_kit::Response& r, bool secondary_pressed, float width,
                  const std::function<bool(ui_kit::Ui&)>& body);

// The same, opened and closed by a primary click on `r`.
void click_menu(ui_kit::Ui& ui, const ui_kit::Response& r, float width, const std::function<bool(ui_kit::Ui&)>& body);

}  // namespace palvoro::pieces
