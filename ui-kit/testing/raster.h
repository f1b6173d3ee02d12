// Test helper: rasterises a host frame's draw lists on the CPU and writes the
// picture as a PNG, so a person can look at what the widgets paint.
#pragma once

#include <string>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit::testing {

// Writes the last frame of the host (width × height points at scale 1).
// Returns false when the file could not be written.
bool write_frame_png(const Host& host, int width, int height, const std::string& path);

}  // namespace palvoro::ui_kit::testing
