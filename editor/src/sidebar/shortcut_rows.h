#pragma once
// One row of the "Recorded shortcuts" list: the combination's keys as a
// strip, how often it was pressed, and the switch that hides it from the
// keys shown on the video.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/src/host/host.h"

namespace palvoro::recorded_shortcuts {

// The key names of a recorded combination ("⌃⇧P" is Ctrl, Shift, P), in
// this desktop's words.
std::vector<std::string> combo_keys(std::string_view combo);

// The icon button, selected while the combination is hidden; a click adds
// a shown combination to `hidden` or takes every entry of a hidden one
// out. True when it changed the list.
bool hide_switch(ui_kit::Ui& ui, const std::string& combo, bool is_hidden, std::vector<std::string>& hidden);

// The row: keys, "×" and the count, then the hide switch at the end. True
// when the switch changed the list.
bool row(ui_kit::Ui& ui, const std::string& combo, std::uint32_t count, std::vector<std::string>& hidden);

}  // namespace palvoro::recorded_shortcuts
