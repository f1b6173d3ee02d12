// Test helper: rasterises a host frame's draw lists on the CPU and writes the
// picture as a PNG, so a person can look at what the widgets paint; tests
// compare the pixels of two ways of painting one thing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit::testing {

// The last frame of the host as RGB rows top first (width × height points
// at scale 1, over black), pictures sampled as the window's textures are.
std::vector<std::uint8_t> rasterise_frame(const Host& host, int width, int height);

// Writes the last frame of the host (width × height points at scale 1).
// Returns false when the file could not be written.
bool write_frame_png(const Host& host, int width, int height, const std::string& path);
// Writes RGB rows top first as a PNG.
bool write_rgb_png(const std::vector<std::uint8_t>& rgb, int width, int height, const std::string& path);

}  // namespace palvoro::ui_kit::testing
