/*
 * Works out which part of the video a camera layout picked at a given time applies to, and applies
 * it there. scope_at chooses a slide first, then a camera take, then the stretch of one layout,
 * and the resulting Scope feeds both the texts and the edits. Layouts for part of the video are
 * written straight into the EditorState, while the default layout and the camera's on switch go
 * into the tab's working style, which has to be committed afterwards; apply_stage_layout does both
 * halves itself. A pick can then be narrowed by apply_from_playhead, which needs the layout shown
 * before the pick.
 */
#include "editor/src/camera/camera_scope.h"

#include <cmath>

#include <fmt/format.h>

#include "editor/src/session/editor.h"
#include "editor/src/state/edits/camera_edits.h"
#include "editor/src/state/edits/camera_layout_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::camera_scope {

namespace {

constexpr char kRefused[] = "This stretch runs across moved parts: change it on the Camera row";

}  // namespace

// Rounding happens before the split into minutes, so 59600 ms reads "1:00" and never "0:60".
// Non-finite times read "0:00", and the cap keeps the cast within 64 bits, as converting a larger
// double would be undefined.
std::string scope_time(double ms) {
  const double v = std::isfinite(ms) ? std::max(ms, 0.0) / 1000 : 0;
  const auto secs = static_cast<std::uint64_t>(std::min(std::round(v), 1.8e19));
  if (secs < 3600) return fmt::format("{}:{:02}", secs / 60, secs % 60);
  return fmt::format("{}:{:02}:{:02}", secs / 3600, secs / 60 % 60, secs % 60);
}

Scope scope_at(const EditorState& s, double t) { return scope_at(s, camera_timeline::changes(s), t); }

Scope scope_at(const EditorState& s, std::span<const camera_timeline::Change> list, double t) {
  const auto slices = s.live_slices();
  Scope scope;
  // The stretch is filled in first because it is also the fallback: its bounds stand unless a
  // slide or a take replaces them below.
  scope.stretch = camera_timeline::stretch_at(list, camera_timeline::total_ms(s), t);
  scope.start = scope.stretch.start;
  scope.end = scope.stretch.end;
  // A slide wins over a take playing at the same time. The slide must also be found in the
  // project, or the search goes on to the takes.
  if (const auto slide = timeline::slide_at(slices, t); slide && edits::find_slide(s, slide->ref.id)) {
    scope.kind = Scope::Kind::Slide;
    scope.id = slide->ref.id;
    scope.start = slide->start;
    scope.end = slide->end;
    return scope;
  }
  if (const auto take = camera_timeline::take_segment_at(s, t);
      take && !camera_timeline::take_layout(s, take->first).second) {
    scope.kind = Scope::Kind::Take;
    scope.id = take->first;
    scope.start = take->second.start;
    scope.end = take->second.end;
  }
  return scope;
}

// A slide scope can still end at the stretch's layout: the slide's own camera is tried first, then
// its default, and if it has neither the stretch decides.
CameraLayout shown_layout(const EditorState& s, const Scope& scope, bool enabled) {
  if (!enabled) return CameraLayout::Hidden;
  if (scope.kind == Scope::Kind::Slide)
    if (const SlideItem* slide = edits::find_slide(s, scope.id)) {
      if (slide->camera) return *slide->camera;
      if (auto own = camera_timeline::slide_default_camera(*slide)) return *own;
    }
  return scope.stretch.layout;
}

std::string scope_text(const Scope& scope, const std::optional<std::string>& take, bool presenter_here) {
  const std::string from = scope_time(scope.start), to = scope_time(scope.end);
  if (scope.kind == Scope::Kind::Slide)
    return presenter_here ? fmt::format("For this slide, {} – {} · you show here when you record yourself or the AI "
                                        "presenter speaks",
                                        from, to)
                          : fmt::format("For this slide, {} – {}", from, to);
  // A take's label goes before the whole-video wording, so a labelled scope shows its times even
  // when the stretch spans everything.
  if (take) return fmt::format("For {} – {} ({})", from, to, *take);
  if (scope.kind == Scope::Kind::Stretch && scope.stretch.whole) return "For the whole video";
  return fmt::format("For {} – {}", from, to);
}

std::string apply_layout_choice(EditorState& s, inspector::StyleTab& tab, const Scope& scope, CameraLayout layout) {
  CameraStyle& cam = tab.working.camera;
  // A slide or take keeps its stretch filled in, and that stretch may well be whole, so the kind
  // has to be tested too. Without it, a pick on a slide would change the default for the entire
  // video.
  const bool whole = scope.kind == Scope::Kind::Stretch && scope.stretch.whole;
  bool changed = false;
  if (whole) {
    cam.default_layout = layout;
  } else {
    switch (scope.kind) {
      case Scope::Kind::Stretch: changed = camera_edits::set_stretch_layout(s, scope.stretch, layout); break;
      case Scope::Kind::Take: changed = camera_edits::set_camera_take_layout(s, scope.id, layout); break;
      case Scope::Kind::Slide: changed = camera_edits::set_camera_on_slide(s, scope.id, layout); break;
    }
    // The next edit, even under the same label, is a step of its own.
    if (changed) edits::seal_unless_grouped(s);
  }
  bool switched_on = false;
  // Switching the camera on counts as a result by itself: the toast then names the layout even if
  // the scope's own edit changed nothing. Picking Hidden never turns the camera on or off here.
  if (layout != CameraLayout::Hidden && !cam.enabled) {
    cam.enabled = true;
    switched_on = true;
  }
  std::string toast;
  if (whole || switched_on || changed) {
    tab.label = "Camera layout";
    const std::string_view name = edits::camera_layout_name(layout);
    toast = whole ? fmt::format("{} for the whole video", name)
                  : fmt::format("{} from {} to {}", name, scope_time(scope.start), scope_time(scope.end));
  } else {
    toast = kRefused;
  }
  tab.requests.push_back(EditorEffect::toast(ToastLevel::Info, toast));
  return toast;
}

std::string change_from_text(double playhead_ms) { return "Change from " + scope_time(playhead_ms) + " instead"; }

bool away_from_start(const Scope& scope, double playhead_ms) {
  // More than 250 ms is needed: with a scope starting at 8000, a playhead at 8250 gives false and
  // 8251 gives true. A playhead before the start counts by distance as well.
  return std::isfinite(playhead_ms) && std::abs(playhead_ms - scope.start) > 250;
}

std::string apply_from_playhead(EditorState& s, inspector::StyleTab& tab, const Scope& scope, CameraLayout before,
                                CameraLayout layout, double t) {
  if (scope.kind != Scope::Kind::Stretch || before == layout) return {};
  // Sealing first keeps the earlier pick out of the group about to open, so restoring the old
  // layout and painting the new one undo together. Inside a group that is already open, this joins
  // that one instead.
  if (!s.journal.group_open()) s.seal();
  s.begin_edit_group();
  if (scope.stretch.whole) {
    // The whole video's layout is the default: it goes back, and the pick
    // becomes a change of its own from the playhead.
    Style style = s.style;
    style.camera.default_layout = before;
    // The working copy gets the old default as well as the stored style; otherwise it would still
    // hold the pick and differ from what was just set.
    tab.working.camera.default_layout = before;
    s.set_style(std::move(style), "Camera layout");
  } else {
    (void)camera_edits::set_stretch_layout(s, scope.stretch, before);
  }
  // Painting must follow the restore. The stretch is back to `before` by now, so the new layout is
  // laid over it from `t` on and the time ahead of `t` keeps the old one.
  const auto painted = edits::paint_camera_layout(s, t, layout).first;
  s.end_edit_group();
  edits::seal_unless_grouped(s);
  if (painted == edits::PaintResult::Nothing) return {};
  std::string toast = fmt::format("{} from {}", edits::camera_layout_name(layout), scope_time(t));
  tab.requests.push_back(EditorEffect::edit_notice(toast));
  return toast;
}

std::string apply_stage_layout(EditorState& s, CameraLayout layout, std::vector<EditorEffect>& out) {
  Style working = s.style;
  // The tab is a stand-alone one built around `working` and `out`, so apply_layout_choice can
  // serve both callers: its style changes land in `working` and its toast in `out`.
  inspector::StyleTab tab{std::nullopt, s, working, out, std::nullopt, false};
  const Scope scope = scope_at(s, s.playhead_ms);
  std::string toast = apply_layout_choice(s, tab, scope, layout);
  // Style changes are committed only if there are some. A pick on a slide, a take or part of the
  // video with the camera already on leaves `working` alone, and setting it again would add an
  // empty step.
  if (!(working == s.style)) {
    s.set_style(std::move(working), tab.label.value_or("Camera layout"));
    edits::seal_unless_grouped(s);
  }
  return toast;
}

}  // namespace palvoro::camera_scope
