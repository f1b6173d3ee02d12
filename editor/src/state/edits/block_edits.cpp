#include "editor/src/state/edits/block_edits.h"

#include <algorithm>
#include <cmath>

#include "editor/src/state/edits/callout_edits.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/mask_edits.h"
#include "editor/src/state/edits/zoom_edits.h"
#include "editor/src/state/editor_state.h"
#include "project/src/magnifiers.h"

namespace palvoro::edits {
namespace {

bool finite_span(double a, double b) { return std::isfinite(a) && std::isfinite(b) && b > a; }

}  // namespace

std::uint64_t add_zoom_at(EditorState& s, double from_ms, double to_ms) {
  if (!std::isfinite(from_ms) || !std::isfinite(to_ms)) return 0;
  const auto place = zoom_span_for(s, from_ms, to_ms);
  if (!place) return 0;
  return add_zoom(s, place->slide, place->start_ms, place->end_ms);
}

void set_zoom_span(EditorState& s, std::uint64_t id, double start_ms, double end_ms, bool resize) {
  const auto place = zoom_span_for(s, start_ms, end_ms);
  if (!place) return;
  auto list = s.project.zooms;
  auto it = std::find_if(list.begin(), list.end(), [&](const ZoomItem& z) { return z.id == id; });
  if (it == list.end()) return;
  double a = place->start_ms;
  double b = place->end_ms;
  if (resize && !place->slide && !it->slide) {
    // Dragging one edge keeps the other edge's stored time exactly.
    if (const auto shown = zoom_output_span(s, id)) {
      if (std::abs(start_ms - shown->first) <= 0.5) a = it->source_start_ms;
      if (std::abs(end_ms - shown->second) <= 0.5) b = it->source_end_ms;
    }
  }
  const bool same_place = it->slide == place->slide;
  if (same_place && std::abs(a - it->source_start_ms) <= 0.5 && std::abs(b - it->source_end_ms) <= 0.5) return;
  if (it->slide && !place->slide) {
    it->mode = ZoomAuto{};
  } else if (!it->slide && place->slide) {
    it->mode = ZoomManual{{0.5, 0.5}};
  }
  it->slide = place->slide;
  it->source_start_ms = a;
  it->source_end_ms = b;
  commit(s, resize ? "Resize zoom" : "Move zoom", ProjectChange::zooms(s.project, std::move(list)));
}

std::uint64_t add_callout(EditorState& s, double from_ms, double to_ms) {
  if (!std::isfinite(from_ms) || !std::isfinite(to_ms)) return 0;
  const double lo = std::min(from_ms, to_ms);
  const double hi = std::max(from_ms, to_ms);
  if (hi - lo < 600) return 0;
  const auto place = callout_placement(s.live_slices(), lo, hi, s.project.source_duration_ms);
  if (!place) return 0;
  return add_note_callout(s, *place, lo);
}

void set_callout_output_span(EditorState& s, std::uint64_t id, double start_ms, double end_ms, bool resize) {
  const auto place = callout_placement(s.live_slices(), start_ms, end_ms, s.project.source_duration_ms);
  if (!place) return;
  const auto it = std::find_if(s.project.callouts.begin(), s.project.callouts.end(),
                               [&](const Callout& c) { return c.id == id; });
  if (it != s.project.callouts.end() && it->slide == place->slide &&
      std::abs(place->start_ms - it->source_start_ms) <= 0.5 && std::abs(place->end_ms - it->source_end_ms) <= 0.5) {
    return;
  }
  edit_callout(s, id, resize ? "Callout length" : "Move callout", [&](Callout& c) {
    c.slide = place->slide;
    c.source_start_ms = place->start_ms;
    c.source_end_ms = place->end_ms;
  });
}

namespace {

// The recording span under an output span (either order) for a mask or a
// loupe: none where the start shows no recording, the end maps to none, or
// the span is under 500 ms of recording.
std::optional<std::pair<double, double>> lens_span_of(const EditorState& s, double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b)) return std::nullopt;
  const auto slices = s.live_slices();
  const auto start = timeline::shows_recording_at(slices, std::min(a, b));
  if (!start) return std::nullopt;
  const auto end = output_end_to_source_ms(slices, std::max(a, b));
  if (!end || !(*end - *start >= 500)) return std::nullopt;
  return std::pair{*start, *end};
}

}  // namespace

std::uint64_t add_loupe(EditorState& s, double from_ms, double to_ms) {
  const auto span = lens_span_of(s, from_ms, to_ms);
  if (!span) return 0;
  const std::uint64_t id = s.project.next_zoom_id++;
  MagnifierItem loupe = loupe_at(id, span->first, span->second);
  loupe.source_end_ms = std::max(span->second, span->first + 500);
  auto list = s.project.magnifiers;
  list.push_back(loupe);
  set_magnifiers(s, "Add loupe", std::move(list));
  seal_unless_grouped(s);
  s.select_item(SelectionKind::Loupe, id);
  return id;
}

std::uint64_t add_mask(EditorState& s, double from_ms, double to_ms, MaskKind kind) {
  const auto span = lens_span_of(s, from_ms, to_ms);
  if (!span) return 0;
  const std::uint64_t id = s.project.next_zoom_id++;
  const double frame_w = std::max(s.recording.video_width, 1.0);
  const double frame_h = std::max(s.recording.video_height, 1.0);
  Mask mask = masks::new_mask(id, s.project.masks, kind, span->first, span->second,
                              MaskRect::centered(350, 80, frame_w, frame_h));
  set_masks(s, "Add mask", masks::upsert(s.project.masks, mask));
  seal_unless_grouped(s);
  s.select_item(SelectionKind::Mask, id);
  return id;
}

std::uint64_t add_mask(EditorState& s, double from_ms, double to_ms) {
  return add_mask(s, from_ms, to_ms, MaskKind::Blur);
}

void move_loupe(EditorState& s, std::uint64_t id, double source_start_ms, double source_end_ms) {
  if (!finite_span(source_start_ms, source_end_ms)) return;
  auto list = magnifiers::set_span(s.project.magnifiers, id, source_start_ms, source_end_ms);
  if (list == s.project.magnifiers) return;
  set_magnifiers(s, "Move loupe", std::move(list));
}

void move_mask(EditorState& s, std::uint64_t id, double source_start_ms, double source_end_ms) {
  if (!finite_span(source_start_ms, source_end_ms)) return;
  auto list = masks::set_span(s.project.masks, id, source_start_ms, source_end_ms);
  if (list == s.project.masks) return;
  set_masks(s, "Move mask", std::move(list));
}

}  // namespace palvoro::edits

namespace palvoro::edits {

void move_mask(EditorState& s, std::uint64_t id, MaskRect rect) {
  commit(s, "Move mask", ProjectChange::masks(s.project, masks::set_rect(s.project.masks, id, rect)));
}

void set_loupe_size(EditorState& s, std::uint64_t id, double radius) {
  commit(s, "Loupe size", ProjectChange::magnifiers(s.project, magnifiers::set_radius(s.project.magnifiers, id, radius)));
}

void set_loupe_magnification(EditorState& s, std::uint64_t id, double magnification) {
  commit(s, "Loupe magnification",
         ProjectChange::magnifiers(s.project, magnifiers::set_magnification(s.project.magnifiers, id, magnification)));
}

}  // namespace palvoro::edits
