#include "editor/src/state/edits/zoom_edits.h"

#include <algorithm>

#include "compositor/src/scene/auto_zoom.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::edits {

std::string zoom_mode_label(const ZoomMode& mode) {
  if (std::holds_alternative<ZoomFollowMouse>(mode)) return "Zoom: follow mouse";
  if (std::holds_alternative<ZoomManual>(mode)) return "Zoom: manual";
  return "Zoom: follow clicks";
}

std::string zoom_flags_label(Switch instant, Switch disabled) {
  if (instant == Switch::Off) return "Animated zoom";
  if (instant == Switch::On) return "Instant zoom";
  return disabled == Switch::On ? "Disable zoom" : "Enable zoom";
}

std::vector<ZoomItem> zooms_with_flags(std::vector<ZoomItem> list, std::span<const std::uint64_t> ids, Switch instant,
                                       Switch disabled) {
  for (auto& z : list) {
    if (std::find(ids.begin(), ids.end(), z.id) == ids.end()) continue;
    if (instant != Switch::Keep) z.instant = instant == Switch::On;
    if (disabled != Switch::Keep) z.disabled = disabled == Switch::On;
  }
  return list;
}

AppliedZooms zoom_applied_to_all(const std::vector<ZoomItem>& list, std::uint64_t id) {
  auto source = std::find_if(list.begin(), list.end(), [&](const ZoomItem& z) { return z.id == id; });
  if (source == list.end()) return {list, 0};
  const ZoomItem from = *source;
  AppliedZooms out{list, 0};
  for (auto& z : out.list) {
    if (z.id == from.id) continue;
    const ZoomMode& wanted = (!z.slide && !from.slide) ? from.mode : z.mode;
    // Any difference of level counts, a NaN included; a manual mode counts
    // with its target.
    const bool changed = !(z.level == from.level) || !(z.mode == wanted);
    if (!changed) continue;
    z.level = from.level;
    z.mode = wanted;
    ++out.changed;
  }
  return out;
}

void set_zoom_mode(EditorState& s, std::uint64_t id, const ZoomMode& mode) {
  const auto& zooms = s.project.zooms;
  auto it = std::find_if(zooms.begin(), zooms.end(), [&](const ZoomItem& z) { return z.id == id; });
  // A zoom placed on a slide only takes the manual mode.
  if (it != zooms.end() && it->slide && !std::holds_alternative<ZoomManual>(mode)) return;
  auto list = zooms;
  for (auto& z : list) {
    if (z.id != id) continue;
    z.mode = mode;
    break;
  }
  commit(s, zoom_mode_label(mode), ProjectChange::zooms(s.project, std::move(list)));
  seal_unless_grouped(s);
}

void set_zoom_flags(EditorState& s, std::span<const std::uint64_t> ids, Switch instant, Switch disabled) {
  commit(s, zoom_flags_label(instant, disabled),
         ProjectChange::zooms(s.project, zooms_with_flags(s.project.zooms, ids, instant, disabled)));
  seal_unless_grouped(s);
}

std::size_t set_all_zooms_disabled(EditorState& s, bool disabled) {
  if (s.project.zooms.empty()) return 0;
  std::vector<std::uint64_t> ids;
  for (const auto& z : s.project.zooms) ids.push_back(z.id);
  set_zoom_flags(s, ids, Switch::Keep, disabled ? Switch::On : Switch::Off);
  return ids.size();
}

std::size_t apply_zoom_to_all(EditorState& s, std::uint64_t id) {
  auto applied = zoom_applied_to_all(s.project.zooms, id);
  if (applied.changed == 0) return 0;
  commit(s, "Apply zoom to all", ProjectChange::zooms(s.project, std::move(applied.list)));
  seal_unless_grouped(s);
  return applied.changed;
}

std::optional<std::pair<double, double>> zoom_output_span(const EditorState& s, std::uint64_t id) {
  const auto it = std::find_if(s.project.zooms.begin(), s.project.zooms.end(),
                               [&](const ZoomItem& z) { return z.id == id; });
  if (it == s.project.zooms.end()) return std::nullopt;
  const auto slices = s.live_slices();
  if (it->slide) {
    const auto span = ZoomItem::slide_span(*it, slices);
    if (!span) return std::nullopt;
    return std::pair{span->start, span->end};
  }
  const double start = timeline::source_to_output_ms_or_next(slices, it->source_start_ms);
  const double end = timeline::source_to_output_ms(slices, it->source_end_ms);
  if (!(end > start)) return std::nullopt;
  return std::pair{start, end};
}

std::size_t remove_all_zooms(EditorState& s) {
  const std::size_t count = s.project.zooms.size();
  commit(s, "Remove all zooms", ProjectChange::zooms(s.project, {}));
  seal_unless_grouped(s);
  return count;
}

std::size_t restore_auto_zooms(EditorState& s) {
  const auto spans = zoom::auto_spans(s.recording, s.style.zoom);
  std::uint64_t next_id = s.project.next_zoom_id;
  std::vector<ZoomItem> list;
  for (const auto& [start, end] : spans) {
    ZoomItem z;
    z.id = next_id++;
    z.source_start_ms = start;
    z.source_end_ms = end;
    z.level = s.default_zoom_level;
    list.push_back(z);
  }
  for (const auto& z : s.project.zooms) {
    if (z.slide) list.push_back(z);
  }
  s.project.next_zoom_id = next_id;
  commit(s, "Restore auto zooms", ProjectChange::zooms(s.project, std::move(list)));
  seal_unless_grouped(s);
  return spans.size();
}

std::optional<std::uint64_t> add_camera_layout(EditorState& s, double a, double b, CameraLayout layout) {
  const auto span = recording_span_of(s.live_slices(), a, b, s.project.source_duration_ms);
  if (!span) return std::nullopt;
  const std::uint64_t id = s.project.next_zoom_id++;
  auto list = s.project.camera_layouts;
  list.push_back(LayoutItem{id, span->first, span->second, layout, false});
  commit(s, "Add camera layout", ProjectChange::camera_layouts(s.project, std::move(list)));
  seal_unless_grouped(s);
  s.select_item(SelectionKind::CameraLayout, id);
  return id;
}

bool duplicate_zoom(EditorState& s, std::uint64_t id) {
  const auto it = std::find_if(s.project.zooms.begin(), s.project.zooms.end(), [&](const ZoomItem& z) { return z.id == id; });
  if (it == s.project.zooms.end()) return false;
  const auto span = zoom_output_span(s, id);
  if (!span) return false;
  const auto [t0, t1] = *span;
  const auto slices = s.live_slices();
  double lo = 0, hi = timeline::total_ms(slices);
  if (it->slide)
    if (const auto slide = timeline::slide_span(slices, *it->slide)) lo = slide->start, hi = slide->end;
  const double v = std::max(t1 - t0, 1.0);
  double a = 0, b = 0;
  if (hi - t1 >= 1) a = t1, b = std::min(t1 + v, hi);
  else if (t0 - lo >= 1) a = std::max(t0 - v, lo), b = t0;
  else return false;
  const auto place = zoom_span_for(s, a, b);
  if (!place) return false;
  ZoomItem copy = *it;
  copy.id = s.project.next_zoom_id++;
  copy.source_start_ms = place->start_ms;
  copy.source_end_ms = place->end_ms;
  copy.slide = place->slide;
  copy.disabled = false;
  auto list = s.project.zooms;
  list.push_back(copy);
  commit(s, "Duplicate zoom", ProjectChange::zooms(s.project, std::move(list)));
  s.seal();
  s.select_item(SelectionKind::Zoom, copy.id);
  return true;
}

}  // namespace palvoro::edits

namespace palvoro::selection {

void set_zoom_level(EditorState& s, std::uint64_t id, double level) {
  if (!std::isfinite(level)) return;
  level = std::clamp(level, 1.0, 8.0);
  std::vector<ZoomItem> list = s.project.zooms;
  bool found = false;
  for (ZoomItem& z : list)
    if (z.id == id && z.level != level) z.level = level, found = true;
  if (!found) return;
  s.pending_label = fmt::format("Zoom {:.1f}×", level);
  s.apply_change(ProjectChange::zooms(s.project, std::move(list)), s.now_ms());
}

}  // namespace palvoro::selection
