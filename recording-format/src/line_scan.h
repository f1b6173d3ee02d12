#pragma once
// A quick reader for the common shape of the recording's line records: one
// flat object of plain keys, numbers, literals, plain strings, lists of plain
// strings and rectangles. It gives a record only when the line is certainly
// one under the full reading rules, with the same values; anything else
// (escapes, text beyond ASCII, repeated or missing keys, unusual values) is
// left to the full reader, which decides.

#include <optional>
#include <string_view>

#include "recording-format/src/capture_geometry.h"
#include "recording-format/src/click_elements.h"
#include "recording-format/src/input_events.h"

namespace palvoro::line_scan {

std::optional<InputEvent> input_event(std::string_view line);
std::optional<ClickElement> click_element(std::string_view line);
std::optional<CaptureGeometry> capture_geometry(std::string_view line);

}  // namespace palvoro::line_scan
