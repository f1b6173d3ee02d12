#include "editor/src/state/edits/mask_edits.h"

#include <algorithm>
#include <cmath>

#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::edits {

double end_bound_at(std::span<const TakeSpan> takes, double t, double source_duration_ms) {
  if (auto take = takes::take_at(takes, t)) return take->source_end_ms;
  return source_duration_ms;
}

MagnifierItem loupe_at(std::uint64_t id, double t, double end_bound) {
  double end = at_most(t + 3000, end_bound);
  end = std::isnan(t + 500) ? end : std::max(end, t + 500);
  return MagnifierItem{id, t, end, kLoupeMagnification, kLoupeRadius, false};
}

std::optional<std::uint64_t> loupe_over(std::span<const MagnifierItem> loupes, const ZoomItem& zoom) {
  for (const auto& l : loupes) {
    if (l.source_start_ms < zoom.source_end_ms && l.source_end_ms > zoom.source_start_ms) return l.id;
  }
  return std::nullopt;
}

void set_masks(EditorState& s, const std::string& label, std::vector<Mask> masks) {
  commit(s, label, ProjectChange::masks(s.project, std::move(masks)));
}

void set_magnifiers(EditorState& s, const std::string& label, std::vector<MagnifierItem> loupes) {
  commit(s, label, ProjectChange::magnifiers(s.project, std::move(loupes)));
}

namespace {

std::uint64_t take_id(EditorState& s) { return s.project.next_zoom_id++; }

}  // namespace

std::uint64_t add_mask_at_playhead(EditorState& s, MaskKind kind) {
  const double t = playhead_source_ms(s);
  const double bound = end_bound_at(s.take_spans(), t, s.project.source_duration_ms);
  const std::uint64_t id = take_id(s);
  const double frame_w = std::max(s.recording.video_width, 1.0);
  const double frame_h = std::max(s.recording.video_height, 1.0);
  const MaskRect centred = MaskRect::centered(350, 80, frame_w, frame_h);
  const double start = std::max(t, 0.0);
  Mask mask = masks::new_mask(id, s.project.masks, kind, start, bound, centred);
  set_masks(s, "Add mask", masks::upsert(s.project.masks, mask));
  seal_unless_grouped(s);
  s.select_item(SelectionKind::Mask, id);
  return id;
}

std::uint64_t add_loupe_at_playhead(EditorState& s) {
  const double t = playhead_source_ms(s);
  const double bound = end_bound_at(s.take_spans(), t, s.project.source_duration_ms);
  const std::uint64_t id = take_id(s);
  set_magnifiers(s, "Add loupe", magnifiers::upsert(s.project.magnifiers, loupe_at(id, t, bound)));
  seal_unless_grouped(s);
  s.select_item(SelectionKind::Loupe, id);
  return id;
}

std::size_t remove_all_masks(EditorState& s) {
  const std::size_t count = s.project.masks.size();
  set_masks(s, "Remove all masks", {});
  seal_unless_grouped(s);
  return count;
}

void set_all_masks_disabled(EditorState& s, bool disabled) {
  set_masks(s, disabled ? "Disable all masks" : "Enable all masks", masks::set_all_disabled(s.project.masks, disabled));
  seal_unless_grouped(s);
}

int toggle_loupe_on_zoom(EditorState& s, std::uint64_t zoom_id) {
  const auto& zooms = s.project.zooms;
  auto zoom = std::find_if(zooms.begin(), zooms.end(), [&](const ZoomItem& z) { return z.id == zoom_id; });
  if (zoom == zooms.end() || zoom->slide) return 2;
  const ZoomItem z = *zoom;
  if (auto over = loupe_over(s.project.magnifiers, z)) {
    set_magnifiers(s, "Remove loupe", magnifiers::remove(s.project.magnifiers, *over));
    seal_unless_grouped(s);
    return 0;
  }
  const std::uint64_t id = take_id(s);
  MagnifierItem loupe{id, z.source_start_ms, std::max(z.source_end_ms, z.source_start_ms + 500), kLoupeMagnification,
                      kLoupeRadius, false};
  set_magnifiers(s, "Add loupe", magnifiers::upsert(s.project.magnifiers, loupe));
  seal_unless_grouped(s);
  // The zoom stays the primary item, the new loupe beside it.
  s.select_item(SelectionKind::Loupe, id);
  s.select_item(SelectionKind::Zoom, zoom_id);
  return 1;
}

}  // namespace palvoro::edits
