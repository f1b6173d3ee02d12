#pragma once
// The edits behind the camera controls, each one undo step: a layout on a
// camera take or on a stretch of the video, "Big at start and end" and its
// removal, removing one camera change, where the camera is put by the
// placement card, the corner a take's clicks leave free, and the zoom amount
// of chosen zooms.

#include <cstdint>
#include <span>
#include <vector>

#include "compositor/src/scene/recording.h"
#include "compositor/src/style/camera.h"
#include "editor/src/state/camera_timeline.h"

namespace palvoro {

struct EditorState;

namespace camera_edits {

// The slide's own camera, "You on this slide"; false when it already had
// that layout or the slide is not there.
bool set_camera_on_slide(EditorState& s, std::uint64_t slide, CameraLayout layout);
// "Take 2: Corner" over the take's slides and its span of the recording;
// false when nothing changed (an unknown take, nothing to set).
bool set_camera_take_layout(EditorState& s, std::uint64_t take, CameraLayout layout);
// The stretch's item takes the layout, or the stretch's recording range gets
// an item of its own; false for the whole video (the default layout is the
// caller's) and for a stretch that maps to no one recording range.
bool set_stretch_layout(EditorState& s, const camera_timeline::Stretch& stretch, CameraLayout layout);
// Full screen over the take's first 2.5 s, and its last 2.5 s when it lasts
// at least 7.5 s; the ids added.
std::vector<std::uint64_t> make_take_big_at_ends(EditorState& s, std::uint64_t take);
void remove_layout_items(EditorState& s, std::span<const std::uint64_t> ids);
// The layout over the whole video as one step "Camera: <layout>": every
// camera change, every slide that shows a camera of its own (title and end
// slides included) and the project's default layout.
void set_camera_layout_everywhere(EditorState& s, CameraLayout layout);
// Removes the item; the item ending where it started takes over its time.
void remove_camera_change(EditorState& s, std::uint64_t item);

// The corner whose area the points in [start_ms, end_ms) crowd least,
// keeping `current` unless another is clearly freer.
Corner least_crowded_corner(std::span<const NormalizedClick> points, double start_ms, double end_ms, Corner current);
// The corner the take's clicks leave free (the style's corner for a take
// that covers no recording).
Corner take_free_corner(const EditorState& s, std::uint64_t take);

// The camera on, with this layout wherever nothing else is set.
void choose_camera_layout(EditorState& s, const std::string& label, CameraLayout layout);
// The camera in this corner, a place of its own dropped.
void choose_camera_corner(EditorState& s, const std::string& label, Corner corner);
// The zooms' amount, kept within 1..8; labelled with the amount asked.
void set_zoom_scale(EditorState& s, std::span<const std::uint64_t> ids, double amount);

}  // namespace camera_edits
}  // namespace palvoro

namespace palvoro::camera_tab {

}  // namespace palvoro::camera_tab
