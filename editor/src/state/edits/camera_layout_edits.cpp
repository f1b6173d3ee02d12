/*
 * Edits the camera layout items, which lie on recording time, and the default layout that applies
 * where no item does. layout_kind_set and layout_span_set work on a list passed by value and touch
 * no state; thin wrappers commit what they return. Painting and the layout query start from output
 * time, so they map it to recording time first and do nothing, or answer with the default, where
 * no recording shows. Changes to items are applied under the pending label, and the functions that
 * complete a whole action then call seal_unless_grouped.
 */
#include "editor/src/state/edits/camera_layout_edits.h"

#include <algorithm>

#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::edits {
namespace {

constexpr double kShortestMs = 100;

// Moves only the end, so the start is kept: 2000..2040 becomes 2000..2100, and a reversed
// 5000..3000 becomes 5000..5100.
void keep_shortest(LayoutItem& item) {
  if (item.source_start_ms + kShortestMs > item.source_end_ms) item.source_end_ms = item.source_start_ms + kShortestMs;
}

void commit_layouts(EditorState& s, std::vector<LayoutItem> list) {
  s.apply_change(ProjectChange::camera_layouts(s.project, std::move(list)), s.now_ms());
}

}  // namespace

// Entries of recording.cameras can be empty, so a non-empty list alone proves nothing; a presenter
// in the style or a camera take counts as well.
bool has_camera(const EditorState& s) {
  const bool recorded = std::any_of(s.recording.cameras.begin(), s.recording.cameras.end(),
                                    [](const auto& c) { return c.has_value(); });
  return recorded || s.style.camera.presenter.has_value() || !s.project.camera_takes.empty();
}

std::string_view camera_layout_name(CameraLayout layout) {
  switch (layout) {
    case CameraLayout::Hidden:
      return "Hidden";
    case CameraLayout::Bubble:
      return "Corner";
    case CameraLayout::SideBySide:
      return "Side by side";
    case CameraLayout::Fullscreen:
      return "Full screen";
    case CameraLayout::Cutout:
      return "Cutout";
  }
  // Reached only for a value outside the enum; the switch has no default case.
  return "Hidden";
}

// Also enforces the shortest length, so changing the layout can lengthen an item that was under
// 100 ms. An unknown id gives the list back unchanged.
std::vector<LayoutItem> layout_kind_set(std::vector<LayoutItem> list, std::uint64_t id, CameraLayout layout) {
  for (auto& item : list) {
    if (item.id != id) continue;
    item.layout = layout;
    keep_shortest(item);
    break;
  }
  return list;
}

std::vector<LayoutItem> layout_span_set(std::vector<LayoutItem> list, std::uint64_t id, double start_ms, double end_ms) {
  // A time that is not a number would put a NaN in the list: refused.
  if (!std::isfinite(start_ms) || !std::isfinite(end_ms)) return list;
  for (auto& item : list) {
    if (item.id != id) continue;
    item.source_start_ms = start_ms;
    item.source_end_ms = end_ms;
    keep_shortest(item);
    break;
  }
  return list;
}

// Leaves sealing to the caller, as apply_camera_layout does after its branches.
void set_camera_layout_kind(EditorState& s, std::uint64_t id, CameraLayout layout) {
  commit_layouts(s, layout_kind_set(s.project.camera_layouts, id, layout));
}

void set_camera_layout_span(EditorState& s, std::uint64_t id, double start_ms, double end_ms) {
  commit_layouts(s, layout_span_set(s.project.camera_layouts, id, start_ms, end_ms));
}

std::string apply_camera_layout(EditorState& s, CameraLayout layout) {
  std::optional<std::uint64_t> target;
  if (s.selected.kind == SelectionKind::CameraLayout) {
    target = s.selected.id;
  } else {
    const double t = playhead_source_ms(s);
    for (const auto& item : s.project.camera_layouts) {
      // The end is exclusive, so where 1000..2000 meets 2000..3000, a playhead at 2000 picks the
      // second item. If items overlap, the first in list order is taken.
      if (item.source_start_ms <= t && t < item.source_end_ms) {
        target = item.id;
        break;
      }
    }
  }
  std::string result;
  if (target) {
    set_camera_layout_kind(s, *target, layout);
    result = "block";
  } else {
    Style next = s.style;
    next.camera.default_layout = layout;
    s.set_style(std::move(next), "Camera layout");
    result = "default";
  }
  seal_unless_grouped(s);
  return result;
}

std::pair<PaintResult, std::optional<std::uint64_t>> paint_camera_layout(EditorState& s, double output_ms,
                                                                         CameraLayout layout) {
  auto t = timeline::shows_recording_at(s.live_slices(), output_ms);
  if (!t) return {PaintResult::Nothing, std::nullopt};
  const std::uint64_t offered = s.project.next_zoom_id;
  auto outcome = camera_layouts::set_layout_at(s.project.camera_layouts, *t, layout, s.style.camera.default_layout,
                                               s.project.source_duration_ms, offered);
  using Kind = camera_layouts::SetLayoutOutcome::Kind;
  PaintResult result = PaintResult::Nothing;
  switch (outcome.kind) {
    case Kind::Unchanged:
      // Returns before the label, commit and selection, so painting a layout that is already there
      // leaves the state as it was.
      return {PaintResult::Nothing, std::nullopt};
    case Kind::Added:
      result = PaintResult::Added;
      // The offered id is used up only if the new item really took it; otherwise the counter stays
      // where it was.
      if (outcome.id == offered) ++s.project.next_zoom_id;
      break;
    case Kind::Changed:
      result = PaintResult::Changed;
      break;
    case Kind::Cut:
      result = PaintResult::CutOnly;
      break;
  }
  s.pending_label = "Camera: " + std::string(camera_layout_name(layout));
  commit_layouts(s, std::move(outcome.items));
  seal_unless_grouped(s);
  // A cut leaves no painted item to point at, so the selection is cleared and no id returned.
  // Otherwise the item is selected after the commit, once the project holds it.
  if (result == PaintResult::CutOnly) {
    s.select_item(SelectionKind::None, 0);
    return {result, std::nullopt};
  }
  s.select_item(SelectionKind::CameraLayout, outcome.id.value_or(0));
  return {result, outcome.id};
}

CameraLayout camera_layout_at_output(const EditorState& s, double output_ms) {
  const CameraLayout base = s.style.camera.default_layout;
  auto t = timeline::shows_recording_at(s.live_slices(), output_ms);
  if (!t) return base;
  return camera_layout_at(s.project.camera_layouts, *t).value_or(base);
}

std::size_t remove_all_camera_layouts(EditorState& s) {
  const std::size_t count = s.project.camera_layouts.size();
  if (count == 0) return 0;
  s.pending_label = "Remove all camera layouts";
  commit_layouts(s, {});
  seal_unless_grouped(s);
  return count;
}

// Returns 2 when no listed item exists, 1 after disabling and 0 after enabling.
int set_camera_layouts_enabled(EditorState& s, std::span<const std::uint64_t> ids) {
  auto listed = [&](const LayoutItem& item) { return std::find(ids.begin(), ids.end(), item.id) != ids.end(); };
  const auto& items = s.project.camera_layouts;
  if (std::none_of(items.begin(), items.end(), listed)) return 2;
  // A mixed selection switches off.
  const bool all_off = std::all_of(items.begin(), items.end(), [&](const LayoutItem& i) { return !listed(i) || i.disabled; });
  const bool disable = !all_off;
  // Sealing before as well as after keeps this switch apart from an edit still open, unless a
  // group is to hold them together.
  seal_unless_grouped(s);
  s.pending_label = disable ? "Disable camera layout" : "Enable camera layout";
  auto list = items;
  for (auto& item : list) {
    if (listed(item)) item.disabled = disable;
  }
  commit_layouts(s, std::move(list));
  seal_unless_grouped(s);
  return disable ? 1 : 0;
}

}  // namespace palvoro::edits
