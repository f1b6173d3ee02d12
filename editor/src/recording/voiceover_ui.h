#pragma once
// What the voiceover recorder draws above the editor: the countdown over the
// whole window before recording starts, and the pill at the top of the
// window while it records (pulsing dot, label, elapsed time, input level
// and Stop).

#include <optional>
#include <string>
#include <string_view>

#include "ui-kit/src/host/host.h"

namespace palvoro::voiceover_ui {

// The whole seconds shown with `remaining` seconds left (2.4 shows 3), at
// least 1.
unsigned long countdown_number(double remaining);
// The part of the circle the countdown's arc covers: the fraction of the
// current second left, 0..1.
double countdown_arc(double remaining);
// Elapsed seconds as "m:ss.cc".
std::string elapsed_text(double seconds);
// How much of the level meter a level fills: -60 dB and below empty, 0 dB full.
double level_fill(float level);

// One frame of the countdown over the screen, with its caption.
void countdown_overlay(ui_kit::Ui& ui, double remaining, std::string_view caption);
// The pill; `level` is none while the microphone is stalled. True when Stop
// was pressed this frame.
bool recording_pill(ui_kit::Ui& ui, std::string_view label, double elapsed, std::optional<float> level);

}  // namespace palvoro::voiceover_ui
