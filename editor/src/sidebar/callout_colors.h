#pragma once
// The callout colour control: six chips for the named colours and a colour
// button for any other. Used on one callout's "Colour" row and on the
// Callouts tab's shared "Colour" row.

#include <optional>
#include <string_view>

#include "project/src/callouts.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::callout_colors {

// The chip colour of a named tag (Auto shows Paper with an Ink half).
ui_kit::Color chip_colour(CalloutColorKind kind);
std::string_view hover_text(CalloutColorKind kind);
// The colour the custom button shows: the custom colour, else a green.
std::uint32_t button_rgb(const CalloutColor& current);

// The row's chips and button; the colour picked this frame (the last one
// when several were).
std::optional<CalloutColor> chips(ui_kit::Ui& ui, std::string_view id, const CalloutColor& current);
std::optional<CalloutColor> pick(ui_kit::Ui& ui, std::string_view id, const CalloutColor& current);

}  // namespace palvoro::callout_colors
