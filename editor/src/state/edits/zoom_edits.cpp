#include "editor/src/state/edits/zoom_edits.h"

#include <algorithm>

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

}  // namespace palvoro::edits
