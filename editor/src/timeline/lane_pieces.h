#pragma once
// Small pieces that bigger panels and lanes draw: the legend under the
// camera sources strip, the side names of a before/after slide, where a
// volume point sits in its lane, one recorded shortcut on the output
// timeline, and the row shown while the person's avatars load.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compositor/src/scene/recording.h"
#include "project/src/timeline.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::takes_ui {

// Where a camera shown on the strip comes from.
enum class CameraSourceKind : std::uint8_t { Recording = 0, RecordedLater = 1, Presenter = 2 };

struct LegendEntry {
  std::string label;
  ui_kit::Color color;
};
struct VisibilitySpan {
  double start_ms = 0;
  double end_ms = 0;
  bool visible = true;
};

// One entry per kind in the order given, then "Hidden" in `hidden` unless
// the camera is shown and every span is visible.
std::vector<LegendEntry> camera_legend_entries(std::span<const CameraSourceKind> kinds, bool camera_shown,
                                               std::span<const VisibilitySpan> spans, ui_kit::Color hidden);
// The entries in one row, 12 points apart: a dot and the label each.
void camera_legend(ui_kit::Ui& ui, std::span<const CameraSourceKind> kinds, bool camera_shown,
                   std::span<const VisibilitySpan> spans, ui_kit::Color hidden);

// "Before" for side 0, "After" for side 1.
const char* side_label(int side);

// The timeline's view: points per ms, the first ms in view, the left edge.
struct TimelineView {
  double scale = 0.1;
  double start_ms = 0;
  float left = 0;
};
struct VolumePointSpot {
  std::size_t index = 0;
  ui_kit::Vec2 at;
};
// A volume point at recording time `t_ms`: x on the first placed slice
// that holds it (both ends), y on the lane's gain scale; none when no
// slice shows that time.
std::optional<VolumePointSpot> volume_point_position(std::span<const PlacedSlice> placed, const TimelineView& view,
                                                     ui_kit::Rect lane, std::size_t index, double t_ms, double gain);

struct ShortcutEntry {
  double output_ms = 0;
  std::string keys;  // the keycaps, e.g. "⌘⇧S"
};
// A recorded key press as it reads on the output timeline; none when its
// time is cut out or the press is no shortcut.
std::optional<ShortcutEntry> shortcut_entry(std::span<const Slice> slices, const KeyPress& press);

// A 14-point spinner and "Loading your avatars…", 6 points apart.
void avatar_loading_row(ui_kit::Ui& ui, ui_kit::Color text);

}  // namespace palvoro::takes_ui
