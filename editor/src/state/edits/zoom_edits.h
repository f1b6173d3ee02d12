#pragma once
// Zoom edits: the follow mode of one zoom, the on/off and animated/instant
// switches of a set of zooms, all zooms on or off, and one zoom's amount and
// mode copied to the others.

#include <cstdint>
#include <optional>
#include <utility>
#include <span>
#include <string>
#include <vector>

#include "project/src/camera_layouts.h"
#include "project/src/zooms.h"

namespace palvoro {

struct EditorState;

namespace edits {

// A switch of `set_zoom_flags`: off, on, or keep the value there.
enum class Switch : std::uint8_t { Off = 0, On = 1, Keep = 2 };

// "Zoom: follow clicks", "Zoom: follow mouse" or "Zoom: manual".
std::string zoom_mode_label(const ZoomMode& mode);
// The label a flags edit records under: by the instant switch, else by the
// disabled one.
std::string zoom_flags_label(Switch instant, Switch disabled);
std::vector<ZoomItem> zooms_with_flags(std::vector<ZoomItem> list, std::span<const std::uint64_t> ids, Switch instant,
                                       Switch disabled);

struct AppliedZooms {
  std::vector<ZoomItem> list;
  std::size_t changed = 0;
};
// The others take the source's level, and its mode where neither sits on a
// slide.
AppliedZooms zoom_applied_to_all(const std::vector<ZoomItem>& list, std::uint64_t id);

void set_zoom_mode(EditorState& s, std::uint64_t id, const ZoomMode& mode);
void set_zoom_flags(EditorState& s, std::span<const std::uint64_t> ids, Switch instant, Switch disabled);
std::size_t set_all_zooms_disabled(EditorState& s, bool disabled);
std::size_t apply_zoom_to_all(EditorState& s, std::uint64_t id);

// The zoom's output span (ms): on its slide, or where its recording span is
// shown; none for an unknown id or a zoom that shows nowhere.
std::optional<std::pair<double, double>> zoom_output_span(const EditorState& s, std::uint64_t id);
// A copy of the zoom right after it (or right before it when it reaches the
// end of the video or of its slide), as long as it and with its level, mode
// and instant flag, one step "Duplicate zoom"; the copy is selected. False
// when there is no room for it.
bool duplicate_zoom(EditorState& s, std::uint64_t id);
// "Remove all zooms", a discrete step; how many zooms there were.
std::size_t remove_all_zooms(EditorState& s);
// "Restore auto zooms": every zoom on the recording gives way to the
// automatic zooms at the clicks (the zooms on slides stay, after them); how
// many automatic zooms were made.
std::size_t restore_auto_zooms(EditorState& s);
// "Add camera layout" over the recording that the output span shows; none
// where it shows no recording. The new item is selected.
std::optional<std::uint64_t> add_camera_layout(EditorState& s, double a, double b, CameraLayout layout);

}  // namespace edits
}  // namespace palvoro

namespace palvoro::selection {

// A zoom's level changed as one undo step ("Zoom 2.4×"), kept within 1..8.
void set_zoom_level(EditorState& state, std::uint64_t id, double level);

}  // namespace palvoro::selection
