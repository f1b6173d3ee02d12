#pragma once
// The camera lane's layout band: the stretches no camera change covers,
// labelled with the layout in force there (the look's default, or a slide's
// own camera), the band's gestures (a click picks the layout from that
// moment, a drag draws a camera change), the camera-change blocks' labels
// and the camera layout popover.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/src/timeline/lane.h"
#include "editor/src/timeline/queries.h"
#include "project/src/timeline.h"

namespace palvoro::timeline::blocks {

// A layout's name and icon glyph: Hidden, Corner, Side by side, Full
// screen, Cutout.
std::pair<std::string_view, std::string> camera_layout_label(CameraLayout layout);

// The order the popover lists the layouts in.
inline constexpr CameraLayout kPopoverLayouts[] = {CameraLayout::Hidden, CameraLayout::Bubble, CameraLayout::SideBySide,
                                                   CameraLayout::Cutout, CameraLayout::Fullscreen};

// A piece of a slide with the camera it shows there.
struct SlideCameraSegment {
  double start_ms = 0;
  double end_ms = 0;
  std::string text;  // "No camera on this slide", "Corner · this slide"
  bool operator==(const SlideCameraSegment&) const = default;
};
std::vector<SlideCameraSegment> slide_camera_segments(const EditorState& s, QueryCache& cache);
// The same over the slices the lanes show.
std::vector<SlideCameraSegment> slide_camera_segments(const EditorState& s, QueryCache& cache,
                                                      std::span<const Slice> slices);

// A stretch of the band that no camera change covers.
struct BandSegment {
  double start_ms = 0;
  double end_ms = 0;
  bool slide = false;
  std::size_t entry = 0;  // into the slide segments, for a slide stretch
  bool operator==(const BandSegment&) const = default;
};
// The uncovered stretches of [0, total], split where slides carry their own
// camera.
std::vector<BandSegment> band_segments(std::vector<std::pair<double, double>> changes, double total_ms,
                                       const std::vector<SlideCameraSegment>& slides);

// "Shows for under 1.5 s, …" for a switched-on change that flashes by.
std::optional<std::string> camera_layout_warning(const std::vector<TimedItem>& items, std::uint64_t id,
                                                 std::span<const Slice> slices);
// "Disabled", "Short" or nothing.
std::optional<std::string> camera_layout_status(const EditorState& s, const LayoutItem& item);

// The band's background and gestures; the camera changes are drawn over it.
ui_kit::Response draw_camera_band(ui_kit::Ui& ui, LaneCtx& ctx, Rect band, QueryCache& cache);
// The camera change blocks' labels, brief-change dot and hover text.
void paint_camera_block(ui_kit::Ui& ui, LaneCtx& ctx, const TimedItem& it, Rect r, bool hovered);

// The menu of one camera change; true when a row was used.
bool camera_layout_popover(ui_kit::Ui& ui, EditorState& s, std::uint64_t id, std::vector<EditorEffect>& actions);

}  // namespace palvoro::timeline::blocks
