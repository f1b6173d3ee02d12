#pragma once
// Camera layout edits: the layout or span of one item, the layout where the
// playhead is, painting a layout from a point on, switching items on and
// off, removing them all, and the layout in force at an output time.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "project/src/camera_layouts.h"

namespace palvoro {

struct EditorState;

namespace edits {

// Whether the video has a camera picture to lay out: a recorded camera, an
// AI presenter, or a camera take recorded later.
bool has_camera(const EditorState& s);

// "Hidden", "Corner", "Side by side", "Full screen", "Cutout".
std::string_view camera_layout_name(CameraLayout layout);

// The item's layout or span set, its end raised to start + 100 ms.
std::vector<LayoutItem> layout_kind_set(std::vector<LayoutItem> list, std::uint64_t id, CameraLayout layout);
std::vector<LayoutItem> layout_span_set(std::vector<LayoutItem> list, std::uint64_t id, double start_ms, double end_ms);

enum class PaintResult : std::uint8_t { Nothing, Added, Changed, CutOnly };

void set_camera_layout_kind(EditorState& s, std::uint64_t id, CameraLayout layout);
void set_camera_layout_span(EditorState& s, std::uint64_t id, double start_ms, double end_ms);
// "block" when an item took the layout, "default" when the project did.
std::string apply_camera_layout(EditorState& s, CameraLayout layout);
std::pair<PaintResult, std::optional<std::uint64_t>> paint_camera_layout(EditorState& s, double output_ms,
                                                                         CameraLayout layout);
CameraLayout camera_layout_at_output(const EditorState& s, double output_ms);
std::size_t remove_all_camera_layouts(EditorState& s);
// 1 when the items are now off, 0 when on, 2 when none of them exists.
int set_camera_layouts_enabled(EditorState& s, std::span<const std::uint64_t> ids);

}  // namespace edits
}  // namespace palvoro
