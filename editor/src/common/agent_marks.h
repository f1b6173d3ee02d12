#pragma once
// Small marks of the screens that show coding agents at work: the animated
// mark of a step that still waits, and the initials on an agent's badge.

#include <string>
#include <string_view>

#include "ui-kit/src/host/host.h"

namespace palvoro::agent_marks {

// Two dots and an arrow at (x, y) in lengths of `unit`, lit from left to
// right in 0.45 s steps (the whole mark every 1.8 s); what is not lit yet is
// drawn faded (dots at 30 %, the arrow at 35 % of colour and alpha). Callers repaint every 60 ms while the step waits.
void waiting_mark(ui_kit::Ui& ui, float x, float y, float unit, ui_kit::Color dot, ui_kit::Color arrow,
                  double time_seconds);

// Which parts are lit at a time: the step (0 to 3; 0 for a time that is not
// a number). From step 1 the first dot, from 2 the second, at 3 the arrow.
int waiting_step(double time_seconds);

// The badge text: "?" without words, the first two characters of a lone
// word as written, else the first characters of the first two words in
// upper case. Counted in characters, never bytes.
std::string initials(std::string_view name);

}  // namespace palvoro::agent_marks
