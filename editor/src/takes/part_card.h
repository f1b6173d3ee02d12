#pragma once
// The body of the "Record the next part" sheet: where the part is recorded
// from, and whether the camera and the microphone take part. It edits the
// values it is given; the editor starts the recording.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/src/host/host.h"

namespace palvoro::part_card {

enum class CaptureSource : std::uint8_t { FullScreen, Window, Area, Device };

struct SourceTile {
  std::string label;
  std::string hover;  // also the chosen kind's description
  std::string icon;   // a glyph of the icon font (UTF-8)
};
// The tile of a capture source: its label, description and icon.
SourceTile tile_for(CaptureSource source);

struct PartRequest {
  std::vector<CaptureSource> offered;  // may be empty
  CaptureSource chosen = CaptureSource::FullScreen;
  std::optional<std::string> device;  // the phone or tablet the video was made with
  // A row is drawn only for what the recording can take part with.
  bool has_camera = true, has_microphone = true;
  bool camera = true, microphone = true;
};

// floor((width - (n - 1) × 8) / n) for n tiles, 8 points apart.
float tile_width(float width, std::size_t n);

// One row of tiles `tile_height` high with their labels below; the index
// of the tile clicked this frame.
std::optional<std::size_t> source_tiles(ui_kit::Ui& ui, std::string_view id, std::span<const SourceTile> tiles,
                                        std::size_t selected, float tile_height);

// A full-width row 30 points high: the icon, the title, and a switch bound
// to `flag` at its end when one is given (dimmed while it is off).
void icon_toggle_row(ui_kit::Ui& ui, std::string_view icon, std::string_view title, bool* flag);

// The sheet's body over `request`.
void part_card(ui_kit::Ui& ui, float width, PartRequest& request);

}  // namespace palvoro::part_card
