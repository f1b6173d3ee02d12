#pragma once
// Small pieces of the narration pane: the script's header and hint, the
// line writer's "Add" button and the two halves of a voice row. Presses
// are reported through flags the pane reads.

#include <cstddef>
#include <cstdint>
#include <optional>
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

struct VoiceRowDetail {
  std::optional<ui_kit::Color> dot;
  ui_kit::Color default_colour;
  ui_kit::Color text_colour;
  std::string text;
};
// A button with the label (one of two icons by `first_icon`) and its hover
// text, then the detail.
void voice_row(ui_kit::Ui& ui, std::string_view label, bool first_icon, std::string_view hover,
               const VoiceRowDetail& detail, bool& pressed);
// A dot in the row's colour (the default when it has none), then the text
// and a full stop.
void voice_row_detail(ui_kit::Ui& ui, const VoiceRowDetail& detail);

}  // namespace palvoro::narration_ui
