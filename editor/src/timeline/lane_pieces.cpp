/*
 * Holds small drawing and lookup helpers that keep no state between calls. The legend is split in
 * two, with camera_legend_entries deciding what is listed and camera_legend only laying it out.
 * The volume point and shortcut helpers both map recording time through the cut timeline, and
 * return nothing when the cuts have removed that time.
 */
#include "editor/src/timeline/lane_pieces.h"

#include <algorithm>
#include <cmath>

#include "compositor/src/overlays/keys.h"
#include "compositor/src/overlays/shortcuts.h"
#include "editor/src/timeline/volume_line.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::takes_ui {

using ui_kit::Color;
using ui_kit::Rect;
using ui_kit::Ui;

std::vector<LegendEntry> camera_legend_entries(std::span<const CameraSourceKind> kinds, bool camera_shown,
                                               std::span<const VisibilitySpan> spans, Color hidden) {
  std::vector<LegendEntry> out;
  for (CameraSourceKind k : kinds) {
    switch (k) {
      case CameraSourceKind::Recording: out.push_back({"From the recording", Color::rgb(0x8FB99C)}); break;
      case CameraSourceKind::RecordedLater: out.push_back({"Recorded later", Color::rgb(0x8F86F2)}); break;
      case CameraSourceKind::Presenter: out.push_back({"AI presenter", Color::rgb(0xE07A5F)}); break;
    }
  }
  // With no spans all_of is true, so an empty list counts as fully visible and "Hidden" then
  // depends on camera_shown alone.
  const bool all_visible = std::all_of(spans.begin(), spans.end(), [](const VisibilitySpan& s) { return s.visible; });
  if (!camera_shown || !all_visible) out.push_back({"Hidden", hidden});
  return out;
}

void camera_legend(Ui& ui, std::span<const CameraSourceKind> kinds, bool camera_shown,
                   std::span<const VisibilitySpan> spans, Color hidden) {
  const auto entries = camera_legend_entries(kinds, camera_shown, spans, hidden);
  const ui_kit::FontChoice font{ui_kit::FontFamily::Proportional, 11};
  const Color text = ui_kit::theme(ui).text_secondary;
  ui.layout(ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center, [&](Ui& row) {
    row.set_spacing({12, 0});
    for (const LegendEntry& e : entries) {
      const ui_kit::Vec2 size = row.measure_text(e.label, font);
      // The 10 points hold the dot, centered at 5 with radius 4, and the 5 points are the gap
      // before the label, which is why the text starts at 15.
      const Rect r = row.allocate({10 + 5 + size.x, std::max(14.0f, size.y)});
      row.circle({r.min.x + 5, r.center().y}, 4, e.color);
      row.text({r.min.x + 15, r.center().y - size.y / 2}, e.label, font, text);
    }
  }, "camera-legend");
}

const char* side_label(int side) { return side == 0 ? "Before" : "After"; }

std::optional<VolumePointSpot> volume_point_position(std::span<const PlacedSlice> placed, const TimelineView& view,
                                                     Rect lane, std::size_t index, double t_ms, double gain) {
  for (const PlacedSlice& p : placed) {
    // Both ends count as inside, so a time on the cut between two slices matches both and the
    // earlier one in the list wins.
    if (!p.slice.is_source() || t_ms < p.slice.source_start_ms || t_ms > p.slice.source_end_ms) continue;
    // Recording time is scaled into the slice, shifted to its place in the output, then turned
    // into points. With source start 1000, time_scale 0.5, slice start 4000, view start 2000,
    // scale 0.1 and left 50, a point at 3000 lands at (1000 + 4000 - 2000) * 0.1 + 50 = 350.
    const double x = view.left + ((t_ms - p.slice.source_start_ms) * p.slice.time_scale + p.start_ms - view.start_ms) *
                                     view.scale;
    return VolumePointSpot{index, {static_cast<float>(x), timeline::volume_line::y_of_gain(gain, lane)}};
  }
  return std::nullopt;
}

std::optional<ShortcutEntry> shortcut_entry(std::span<const Slice> slices, const KeyPress& press) {
  const auto out = timeline::try_source_to_output_ms(slices, press.time_ms);
  if (!out) return std::nullopt;
  // key_press is given the output time in seconds, while the returned entry keeps milliseconds.
  const keys::Press p = keys::key_press(press, *out / 1000.0);
  const auto found = shortcuts::distinct_shortcuts(std::span<const keys::Press>(&p, 1));
  if (found.empty()) return std::nullopt;
  return ShortcutEntry{*out, found.front().first};
}

void avatar_loading_row(Ui& ui, Color text) {
  ui.layout(ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center, [&](Ui& row) {
    row.set_spacing({6, 0});
    ui_kit::feedback::BusySpinner spin;
    spin.size = 14;
    (void)ui_kit::feedback::spinner(row, spin);
    const ui_kit::FontChoice font{ui_kit::FontFamily::Proportional, 12};
    const std::string words = "Loading your avatars…";
    const ui_kit::Vec2 size = row.measure_text(words, font);
    row.text(row.allocate(size).min, words, font, text);
  }, "avatar-loading");
}

}  // namespace palvoro::takes_ui
