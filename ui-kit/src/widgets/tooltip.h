// What the kit's hover tooltips hold: one line of text, followed by the
// widget's shortcut as small key caps when it has one.
#pragma once

#include <optional>
#include <string_view>

#include "ui-kit/src/host/host.h"
#include "ui-kit/src/host/keys.h"

namespace palvoro::ui_kit {

// The tooltip's row: the text in the palette's text colour, then the caps.
Response tooltip_label(Ui& ui, std::string_view text, const std::optional<Shortcut>& shortcut);

// Attaches the hover tooltip to an enabled widget (nothing for a disabled
// one); its body is `tooltip_label`. Returns whether it showed this frame.
bool hover_tooltip(Ui& ui, const Response& r, std::string_view text, const std::optional<Shortcut>& shortcut = {});

}  // namespace palvoro::ui_kit
