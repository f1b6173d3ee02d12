#pragma once
// Small pieces of the narration pane: the script's header and hint and the
// line writer's "Add" button, whose press is reported through a flag the
// pane reads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui-kit/src/host/host.h"

namespace palvoro::narration_ui {

// "3 LINES · 1:05": the length rounded to whole seconds, negative as 0.
std::string script_header_text(std::size_t lines, double total_ms);
inline constexpr std::string_view kTimelineHint = "OR DOUBLE-CLICK THE TIMELINE";
// The writer's text holds something other than white space.
bool can_add_line(std::string_view text);

void script_header(ui_kit::Ui& ui, std::size_t lines, double total_ms, ui_kit::Color colour);
void timeline_hint(ui_kit::Ui& ui, ui_kit::Color colour);
void add_line_button(ui_kit::Ui& ui, std::string_view text, bool& pressed);

}  // namespace palvoro::narration_ui
