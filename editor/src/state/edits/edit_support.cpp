/*
 * Commits edits under a label and turns output times on the timeline back into recording times for
 * the other edit operations. A label travels through the state: commit stores it, then hands the
 * change to apply_change. The lookups read the slices and change nothing; recording_span_of relies
 * on output_end_to_source_ms for the end of its span.
 */
#include "editor/src/state/edits/edit_support.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "compositor/src/scene/scene.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::edits {

void commit(EditorState& s, const std::string& label, ProjectChange change) {
  // apply_change is given no label, so this one has to be stored before the call.
  s.pending_label = label;
  s.apply_change(std::move(change), s.now_ms());
}

void seal_unless_grouped(EditorState& s) {
  if (!s.journal.group_open()) s.seal();
}

void rename_newest_undo_step(EditorState& s, const std::string& label) {
  if (!s.journal.entries.empty()) s.journal.entries.back().label = label;
}

std::optional<double> source_time_at(std::span<const Slice> slices, double t) {
  // Written as !(t >= 0) so that a time that is not a number also ends here.
  if (!(t >= 0) || slices.empty()) return std::nullopt;
  const timeline::Layout layout(slices);
  auto i = layout.slice_index_at(t);
  if (!i) return std::nullopt;
  const Slice& slice = slices[*i];
  if (slice.is_hold()) return std::max(slice.source_start_ms - 1.0, 0.0);
  if (!slice.is_source()) return std::nullopt;
  // The scale is output time per source time: at 0.5, a clip from source 4000 that starts at
  // output 1000 shows 4000 + 1000 / 0.5 = 6000 at t = 2000. A scale of 0 or less counts as 1,
  // which keeps the division defined.
  const double scale = slice.time_scale > 0 ? slice.time_scale : 1.0;
  double s = std::min(slice.source_start_ms + (t - layout.start_of(*i)) / scale, slice.source_end_ms);
  // The last moment of a clip that a hold follows would show the held frame
  // one step early; stay 1 ms inside the clip.
  const bool at_end = t >= layout.end_of(*i) - 1e-9;
  if (at_end && *i + 1 < slices.size() && slices[*i + 1].is_hold()) {
    s = std::max(slice.source_end_ms - 1.0, slice.source_start_ms);
  }
  return s;
}

std::optional<double> output_end_to_source_ms(std::span<const Slice> slices, double t) {
  if (t < 0 || std::isnan(t)) return std::nullopt;
  if (slices.empty()) return std::nullopt;
  if (t == 0) return slices.front().source_start_ms;
  const auto placed = timeline::placed_slices(slices);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const Slice& slice = slices[i];
    const double start = placed[i].start_ms;
    const double end = start + slice.output_len_ms();
    // The start is exclusive and the end inclusive, so with clips at 0..1000 and 1000..3000, t =
    // 1000 belongs to the first. The 1e-9 absorbs rounding in the added lengths.
    if (!(start < t && end + 1e-9 >= t)) continue;
    const double scale = slice.time_scale > 0 ? slice.time_scale : 1.0;
    double source = std::min((t - start) / scale + slice.source_start_ms, slice.source_end_ms);
    if (slice.is_source() && i + 1 < slices.size() && slices[i + 1].is_hold() &&
        source >= slice.source_end_ms - 1e-9) {
      source = std::max(source - 1, slice.source_start_ms);
    }
    return source;
  }
  return std::nullopt;
}

std::optional<std::pair<double, double>> recording_span_of(std::span<const Slice> slices, double a, double b,
                                                           double source_duration_ms) {
  // One missing end takes the other's value, and the resulting point is widened below; with both
  // missing, the end lookup gives none.
  if (std::isnan(a)) a = b;
  if (std::isnan(b)) b = a;
  const double lo = std::min(a, b);
  const double hi = std::max(a, b);
  const auto start = timeline::shows_recording_at(slices, lo);
  if (!start) return std::nullopt;
  auto end = output_end_to_source_ms(slices, hi);
  if (!end) return std::nullopt;
  // Where clips are reordered, the end may map before the start: 9000 and 2000 give an empty span
  // at 9000, which then grows to 9000..9100.
  double e = std::max(*end, *start);
  if (e - *start < 100) e = at_most(*start + 100, source_duration_ms);
  if (!(e - *start >= 1)) return std::nullopt;
  return std::pair{*start, e};
}

double playhead_source_ms(const EditorState& s) {
  return timeline::shows_recording_at(s.live_slices(), s.playhead_ms).value_or(0.0);
}

Point2 note_spot_at(EditorState& s, double t) {
  const std::uint32_t w = std::max<std::uint32_t>(s.style.width, 1), h = std::max<std::uint32_t>(s.style.height, 1);
  const Scene scene = s.build_scene_at(w, h);
  // What is on screen at t: the notes shown then, where their cards sit,
  // and the camera; the scene adds the pointer.
  std::vector<Box> on_screen;
  const Vec2 note = callouts::note_box_size(w, h);
  const auto slices = s.live_slices();
  for (const auto& c : s.project.callouts) {
    if (c.disabled) continue;
    auto span = Callout::output_span(c, slices);
    if (!span || !(span->start <= t && t < span->end)) continue;
    const Point2 at = c.pinned.value_or(c.point);
    if (std::isfinite(at[0]) && std::isfinite(at[1])) on_screen.push_back({{at[0] * w, at[1] * h}, note});
  }
  // The scene counts in seconds, t in milliseconds. A box is a centre and a size, hence the half
  // width and height added to the camera's corner.
  if (const auto camera = scene.camera_rect_at(t / 1000)) {
    on_screen.push_back({{camera->left + camera->width / 2.0, camera->top + camera->height / 2.0},
                         {double(camera->width), double(camera->height)}});
  }
  const Vec2 spot = scene.free_spot_at(t / 1000, on_screen);
  return {spot.x, spot.y};
}

double at_most(double value, double bound) {
  const double r = std::min(value, bound);
  // Also keeps value when the bound is minus infinity.
  return std::isfinite(r) ? r : value;
}

}  // namespace palvoro::edits
