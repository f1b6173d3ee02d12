#pragma once
// What a camera layout picked at the playhead applies to (the stretch there,
// a camera take recorded later, or a slide), how it reads, and applying a
// layout to it: the Camera tab's tiles and a layout picked on the video.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/src/cells/blocks.h"
#include "editor/src/state/camera_timeline.h"

namespace palvoro {
struct EditorEffect;
}

namespace palvoro::camera_scope {

// What a layout picked at the playhead applies to: the stretch of one
// layout there, a camera take recorded later (with the output segment under
// the playhead), or a slide.
struct Scope {
  enum class Kind : std::uint8_t { Stretch, Take, Slide };
  Kind kind = Kind::Stretch;
  camera_timeline::Stretch stretch;  // the stretch at the playhead, whatever the kind
  std::uint64_t id = 0;              // the take's or the slide's
  double start = 0;
  double end = 0;
};
Scope scope_at(const EditorState& s, double t);
Scope scope_at(const EditorState& s, std::span<const camera_timeline::Change> list, double t);
// The layout the tiles mark: Hidden while the camera is off, a slide's own
// (or its default), else the stretch's.
CameraLayout shown_layout(const EditorState& s, const Scope& scope, bool enabled);
// "1:05", "1:02:05": whole seconds, halves away from zero, below 0 as 0.
std::string scope_time(double ms);
// The line under the tiles: "For the whole video", "For 0:05 – 0:12 (Take 1)",
// "For this slide, 1:00:00 – 1:00:08"...
std::string scope_text(const Scope& scope, const std::optional<std::string>& take, bool presenter_here);
// Applies a picked layout to the scope, switching the camera on for any
// layout but Hidden; the toast it queues, or empty when nothing happened.
std::string apply_layout_choice(EditorState& s, inspector::StyleTab& tab, const Scope& scope, CameraLayout layout);
// "Change from … instead" after a tile pick: the stretch's time before `t`
// gets back the layout it had before the pick, and `layout` runs from `t`
// on, as one undo step. The toast it queues ("Side by side from 0:08").
std::string apply_from_playhead(EditorState& s, inspector::StyleTab& tab, const Scope& scope, CameraLayout before,
                                CameraLayout layout, double t);
// The button's text: "Change from 0:08 instead".
std::string change_from_text(double playhead_ms);
// Whether the playhead lies far enough from the scope's start for a change
// from the playhead to differ from one for the whole scope.
bool away_from_start(const Scope& scope, double playhead_ms);
// A layout picked on the video at the playhead: applied as the tab applies
// it (the slide there, the take, the stretch or the whole video) with the
// camera switched on, its toast queued on `out`. Answers the toast.
std::string apply_stage_layout(EditorState& s, CameraLayout layout, std::vector<EditorEffect>& out);

}  // namespace palvoro::camera_scope
