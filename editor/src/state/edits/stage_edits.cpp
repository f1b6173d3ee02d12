#include "editor/src/state/edits/stage_edits.h"

#include <algorithm>
#include <cmath>

#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/mask_edits.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::stage_edits {

namespace {

const Mask* find_mask(const EditorState& s, std::uint64_t id) {
  for (const Mask& m : s.project.masks)
    if (m.id == id) return &m;
  return nullptr;
}

double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

}  // namespace

std::optional<std::size_t> add_mask_rect(EditorState& s, std::uint64_t mask_id, MaskRect rect) {
  const Mask* m = find_mask(s, mask_id);
  if (!m || m->more_rects.count >= MoreRects::kCapacity) return std::nullopt;
  const std::size_t index = m->more_rects.count + 1;
  edits::set_masks(s, "Add mask rectangle", masks::normalized(masks::add_rect(s.project.masks, mask_id, rect)));
  return index;
}

bool move_mask_rect(EditorState& s, std::uint64_t mask_id, std::size_t index, MaskRect rect) {
  auto next = masks::normalized(masks::set_rect_at(s.project.masks, mask_id, index, rect));
  if (next == s.project.masks) return false;
  edits::set_masks(s, "Move mask", std::move(next));
  return true;
}

bool remove_mask_rect(EditorState& s, std::uint64_t mask_id, std::size_t index) {
  auto next = masks::normalized(masks::remove_rect(s.project.masks, mask_id, index));
  if (next == s.project.masks) return false;
  edits::seal_unless_grouped(s);
  edits::set_masks(s, "Remove mask rectangle", std::move(next));
  edits::seal_unless_grouped(s);
  return true;
}

std::uint64_t add_zoom_at_target(EditorState& s, double x, double y) {
  s.begin_edit_group();
  const std::uint64_t id = edits::add_zoom_at_playhead(s);
  auto list = s.project.zooms;
  for (ZoomItem& z : list)
    if (z.id == id) z.mode = ZoomManual{{unit(x), unit(y)}};
  edits::commit(s, "Add zoom", ProjectChange::zooms(s.project, std::move(list)));
  s.end_edit_group();
  edits::seal_unless_grouped(s);
  return id;
}

void move_slide_part(EditorState& s, std::uint64_t slide_id, SlidePart part, double x, double y) {
  const SlideItem* slide = edits::find_slide(s, slide_id);
  if (!slide) return;
  SlideItem next = *slide;
  next.set_moved(part, x, y);
  if (next.moved == slide->moved) return;
  auto slides = s.project.slides;
  for (SlideItem& it : slides)
    if (it.id == slide_id) it = SlideItem::normalized(next);
  // No group of its own: the journal merges the frames of one drag.
  edits::commit(s, "Move on slide", ProjectChange::slides(s.project, std::move(slides)));
}

bool put_back_on_slide(EditorState& s, std::uint64_t slide_id, std::optional<SlidePart> part) {
  const SlideItem* slide = edits::find_slide(s, slide_id);
  if (!slide || slide->moved.offsets.empty() || (part && !slide->moved.offsets.contains(*part))) return false;
  edits::commit_slide_change(s, slide_id, "Put back on slide", [&](SlideItem& x) {
    if (part) x.moved.offsets.erase(*part);
    else x.moved.offsets.clear();
  });
  return true;
}

}  // namespace palvoro::stage_edits
