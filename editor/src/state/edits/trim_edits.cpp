/*
 * Turns drag positions into new slice and slide lists and hands them to `apply_change` with the
 * current time. Each edit works on a copy of the list and sets `pending_label` just before
 * applying it.
 */
#include "editor/src/state/edits/trim_edits.h"

#include <algorithm>
#include <cmath>

#include "editor/src/state/editor_state.h"
#include "project/src/slides/operations.h"
#include "project/src/takes.h"

namespace palvoro::edits {

void trim_clip(EditorState& s, std::size_t index, bool end_edge, double x) {
  if (s.slice_preview || !std::isfinite(x)) return;
  const std::vector<Slice>& slices = s.project.slices;
  if (index >= slices.size() || !slices[index].is_source()) return;
  const std::vector<TakeSpan> spans = s.take_spans();
  const auto [lo, hi] = takes::slice_limits(slices, spans, index);
  std::vector<Slice> next = slices;
  Slice& c = next[index];
  if (end_edge) {
    const double least = c.source_start_ms + 50;
    // With a start of 1000 and a limit of 5000, x = 7000 gives 5000 and x = 900 gives 1050.
    // Without a finite limit the current end is the ceiling, so the edge can only move inwards.
    // The outer max keeps that ceiling from falling below the 50 ms minimum.
    c.source_end_ms = std::min(std::max(least, x), std::max(std::isfinite(hi) ? hi : c.source_end_ms, least));
  } else {
    const double most = c.source_end_ms - 50;
    // The mirror case: an end of 5000 puts the latest start at 4950, even if the lower limit lies
    // beyond it.
    c.source_start_ms = std::min(std::max(std::min(std::isfinite(lo) ? lo : c.source_start_ms, most), x), most);
  }
  s.pending_label = "Trim clip";
  s.apply_change(ProjectChange::slices(s.project, std::move(next)), s.now_ms());
}

void set_slide_length(EditorState& s, std::uint64_t id, double ms) {
  // The group holds two changes, the fixed-length flag and the slices; a slide already fixed needs
  // only the second.
  s.begin_edit_group();
  auto slide = std::find_if(s.project.slides.begin(), s.project.slides.end(), [&](const SlideItem& x) { return x.id == id; });
  if (slide != s.project.slides.end() && !slide->fixed_length) {
    std::vector<SlideItem> next = s.project.slides;
    next[static_cast<std::size_t>(slide - s.project.slides.begin())].fixed_length = true;
    s.pending_label = "Slide length";
    s.apply_change(ProjectChange::slides(s.project, std::move(next)), s.now_ms());
  }
  s.pending_label = "Slide length";
  s.apply_change(ProjectChange::slices(s.project, slides::with_slide_length(s.project.slices, id, ms)), s.now_ms());
  s.end_edit_group();
}

void set_hold_length(EditorState& s, std::uint64_t id, double ms) {
  s.pending_label = "Hold length";
  s.apply_change(ProjectChange::slices(s.project, slides::with_slide_length(s.project.slices, id, ms)), s.now_ms());
}

}  // namespace palvoro::edits
