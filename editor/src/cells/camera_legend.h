#pragma once
// The legend under the camera sources strip ("Where you appear"): a swatch
// and a name for each kind of camera the strip shows, then "Hidden" where
// nothing of you shows.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/src/host/host.h"

namespace palvoro::camera_legend {

// Where a camera shown on the strip comes from.
enum class SourceKind : std::uint8_t { Recording = 0, RecordedLater = 1, Presenter = 2 };

struct Entry {
  std::string label;
  ui_kit::Color color;
};
struct VisibilitySpan {
  double start_ms = 0;
  double end_ms = 0;
  bool visible = true;
};

// A kind's name and swatch colour.
Entry source_entry(SourceKind kind);
// One entry per kind in the order given, then "Hidden" in `hidden` unless
// the camera is shown and every span is visible.
std::vector<Entry> entries(std::span<const SourceKind> kinds, bool camera_shown, std::span<const VisibilitySpan> spans,
                           ui_kit::Color hidden);
// One entry: a 10 by 14 cell holding a 10 by 10 swatch with a hairline
// border, then the name at 12 pt in the secondary text colour.
void item(ui_kit::Ui& ui, ui_kit::Color color, std::string_view label);
// The entries in one row, 12 points apart.
void show(ui_kit::Ui& ui, std::span<const SourceKind> kinds, bool camera_shown, std::span<const VisibilitySpan> spans,
          ui_kit::Color hidden);

}  // namespace palvoro::camera_legend
