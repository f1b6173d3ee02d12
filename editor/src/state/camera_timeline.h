#pragma once
// Where the camera shows along the output timeline: the moments its layout
// changes, the stretch of one layout under a time, how the camera shows over
// the whole video, which camera sources play where, and which camera take is
// on screen. Read every frame by the Camera tab; nothing here edits.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "project/src/camera_layouts.h"
#include "project/src/timeline.h"

namespace palvoro {

struct EditorState;
struct SlideItem;

namespace camera_timeline {

// A moment (output ms) from which a layout is in force, with the layout
// item it comes from (none: the default layout).
struct Change {
  double at_ms = 0;
  CameraLayout layout = CameraLayout::Hidden;
  std::optional<std::uint64_t> item;
  bool operator==(const Change&) const = default;
};

// One layout from one change to the next.
struct Stretch {
  std::optional<std::uint64_t> item;
  double start = 0;
  double end = 0;
  bool whole = false;  // the whole video is one stretch
  CameraLayout layout = CameraLayout::Hidden;
  bool operator==(const Stretch&) const = default;
};

// How the camera shows over a stretch of the output.
struct Shown {
  double start = 0;
  double end = 0;
  CameraLayout layout = CameraLayout::Hidden;
  bool operator==(const Shown&) const = default;
};

// Where a camera picture plays.
struct Source {
  enum Kind : std::uint8_t { Recording = 0, Take = 1, Presenter = 2 };
  double start = 0;
  double end = 0;
  Kind kind = Recording;
  bool operator==(const Source&) const = default;
};

// The output length of the live timeline, at least 1 ms.
double total_ms(const EditorState& s);

// Sorted by time, the first at 0, no two in a row with the same layout.
std::vector<Change> changes(const EditorState& s);
Stretch stretch_at(std::span<const Change> list, double total, double t);
Stretch stretch_at(const EditorState& s, double t);

// The presenter's output spans: one per narration line with a finished
// presenter video, when the style has a presenter (kept until the next edit).
std::vector<TimeRange> presenter_spans(const EditorState& s);

std::vector<Shown> shown_stretches(const EditorState& s);
// The same over a change list already made this frame.
std::vector<Shown> shown_stretches(const EditorState& s, std::span<const Change> list);
// The recording's camera, each presenter clip, then each take's segments.
std::vector<Source> sources(const EditorState& s);
// True when the recording has a camera, a presenter is set up or the
// project holds camera takes.
bool any_camera(const EditorState& s);

// Each take's output segments, in project order.
std::vector<std::vector<TimeRange>> take_segments(const EditorState& s);
// The first take (by id) with an output segment holding t, with that segment.
std::optional<std::pair<std::uint64_t, TimeRange>> take_segment_at(const EditorState& s, double t);
// (layout, whether the take carries a layout of its own).
std::pair<CameraLayout, bool> take_layout(const EditorState& s, std::uint64_t take);
// "Take 2" by the take's place in the project, "Take" when it is not there.
std::string take_label(const EditorState& s, std::uint64_t take);

// The camera a slide shows while its own is unset: Full screen on title
// and end slides, none (the video's) on the others.
std::optional<CameraLayout> slide_default_camera(const SlideItem& slide);

}  // namespace camera_timeline
}  // namespace palvoro
