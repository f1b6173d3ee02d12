/*
 * Works out, in output time, which camera layout is in force and where camera pictures come from,
 * reading the editor state without changing it. The project's layout points are mapped from source
 * time into a sorted list of changes; stretch_at looks up one stretch in that list, and
 * shown_stretches lays the slides' own layouts over it. Takes and presenter clips are mapped
 * through the same live slices, so their ranges can be compared with the changes. Results are
 * computed afresh on each call, except the presenter spans, which are remembered.
 */
#include "editor/src/state/camera_timeline.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "editor/src/state/editor_state.h"
#include "editor/src/state/presenter_lookup.h"
#include "project/src/camera_takes.h"
#include "project/src/presenter.h"

namespace palvoro::camera_timeline {
namespace {

// Within this of a take's span a layout item counts as the take's own.
constexpr double kSpanSlackMs = 50;

// The pointer leads into the project's slide list, so it holds only while that list is unchanged;
// null when no slide has the id.
const SlideItem* find_slide(const EditorState& s, std::uint64_t id) {
  for (const SlideItem& slide : s.project.slides)
    if (slide.id == id) return &slide;
  return nullptr;
}

}  // namespace

// At least 1 ms, so a timeline without content still has a length; shown_stretches takes the
// unraised total instead and gives no stretches for 0.
double total_ms(const EditorState& s) { return std::max(timeline::total_ms(s.live_slices()), 1.0); }

std::optional<CameraLayout> slide_default_camera(const SlideItem& slide) {
  if (slide.template_ == SlideTemplate::Title || slide.template_ == SlideTemplate::EndCard)
    return CameraLayout::Fullscreen;
  return std::nullopt;
}

std::vector<Change> changes(const EditorState& s) {
  const timeline::Layout layout(s.live_slices());
  const CameraLayout base = s.style.camera.default_layout;
  std::vector<Change> kept;
  for (const auto& point : camera_layouts::changes(s.project.camera_layouts, base, s.project.source_duration_ms)) {
    const double at = layout.source_to_output_ms_or_next(point.at_ms);
    // Points that land less than 1 ms apart on the output become one change: it keeps the first
    // one's time and takes the later one's layout and item.
    if (!kept.empty() && std::abs(at - kept.back().at_ms) < 1) {
      kept.back().layout = point.layout;
      kept.back().item = point.span;
      continue;
    }
    kept.push_back({at, point.layout, point.span});
  }
  // The points come in source order, which need not be output order once slices are rearranged.
  // The stable sort keeps source order between equal times.
  std::stable_sort(kept.begin(), kept.end(), [](const Change& a, const Change& b) { return a.at_ms < b.at_ms; });
  std::vector<Change> out;
  // A change to the layout already in force is dropped, so neighbours in the result differ and a
  // stretch carries the item of its first change.
  for (const Change& c : kept)
    if (out.empty() || out.back().layout != c.layout) out.push_back(c);
  if (out.empty()) out.push_back({0, base, std::nullopt});
  // The list is never empty and starts at 0, so every time from 0 on has a change in force.
  out.front().at_ms = 0;
  return out;
}

Stretch stretch_at(std::span<const Change> list, double total, double t) {
  if (list.empty()) return {std::nullopt, 0, total, true, CameraLayout::Hidden};
  std::size_t i = 0;
  // The last change at or before t wins, with half a millisecond of tolerance: with changes at 0
  // and 1000 and a total of 4000, t = 999.6 already gives the stretch 1000 to 4000.
  for (std::size_t k = 0; k < list.size(); ++k)
    if (list[k].at_ms <= t + 0.5) i = k;
  Stretch st;
  st.item = list[i].item;
  st.start = list[i].at_ms;
  // A last change lying beyond the total gives an empty stretch rather than one that ends before
  // it starts.
  st.end = std::max(i + 1 < list.size() ? list[i + 1].at_ms : total, st.start);
  st.whole = list.size() < 2;
  st.layout = list[i].layout;
  return st;
}

Stretch stretch_at(const EditorState& s, double t) { return stretch_at(changes(s), total_ms(s), t); }

std::vector<TimeRange> presenter_spans(const EditorState& s) {
  const auto& presenter = s.style.camera.presenter;
  if (!presenter) return {};
  // Finding a presenter video reads its folder: kept until the next edit.
  struct Memo {
    const EditorState* state = nullptr;
    std::uint64_t revision = 0;
    std::string look;
    std::vector<TimeRange> spans;
  };
  // One result per thread, so no lock is needed; asking about two states in turn computes the
  // spans anew each time. The revision is part of the key, so a change that affects the spans has
  // to raise edit_revision to be seen.
  thread_local Memo memo;
  if (memo.state == &s && memo.revision == s.edit_revision && memo.look == presenter->look_id) return memo.spans;
  const auto slices = s.live_slices();
  std::vector<TimeRange> spans;
  const auto folders = presenter_folders(s);
  for (const NarrationClip& clip : s.project.narration) {
    if (!narration::presenter_clip(clip, folders, presenter->look_id)) continue;
    // A clip whose start has no place on the output is left out.
    if (const auto start = clip.output_start_ms(slices)) spans.push_back({*start, *start + clip.duration_ms()});
  }
  memo = {&s, s.edit_revision, presenter->look_id, spans};
  return spans;
}

std::vector<Shown> shown_stretches(const EditorState& s) { return shown_stretches(s, changes(s)); }

std::vector<Shown> shown_stretches(const EditorState& s, std::span<const Change> list) {
  const auto slices = s.live_slices();
  const double total = timeline::total_ms(slices);
  const auto placed = timeline::placed_slices(slices);
  // The timeline is cut wherever the layout might change, and each piece then takes the layout in
  // force at its midpoint. With Hidden from 0, Fullscreen from 4000, a slide at 6000 to 8000 set
  // to Hidden and a total of 10000, the pieces are Hidden to 4000, Fullscreen to 6000, Hidden to
  // 8000 and Fullscreen to 10000.
  std::vector<double> cuts{0, total};
  for (const Change& c : list) cuts.push_back(c.at_ms);
  for (const auto& p : placed) {
    cuts.push_back(p.start_ms);
    cuts.push_back(p.end_ms());
  }
  for (const TimeRange& r : presenter_spans(s)) {
    cuts.push_back(r.start);
    cuts.push_back(r.end);
  }
  std::sort(cuts.begin(), cuts.end());
  std::vector<double> points;
  for (double c : cuts) {
    // Written as a negation so that a NaN is dropped too, along with cuts outside the timeline.
    if (!(c >= 0 && c <= total)) continue;
    // A cut less than 0.5 ms after the last kept one is skipped, so no sliver of a piece arises.
    if (!points.empty() && c - points.back() < 0.5) continue;
    points.push_back(c);
  }
  // The midpoints rise, so the change and the part in force are walked
  // forward once rather than looked up afresh for each.
  std::size_t change = 0, part = 0;
  std::vector<Shown> out;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const double mid = (points[i] + points[i + 1]) / 2;
    while (change + 1 < list.size() && list[change + 1].at_ms <= mid + 0.5) ++change;
    while (part + 1 < placed.size() && placed[part].end_ms() <= mid) ++part;
    CameraLayout layout = list.empty() ? s.style.camera.default_layout : list[change].layout;
    if (part < placed.size() && placed[part].slice.is_slide() && placed[part].start_ms <= mid)
      if (const SlideItem* slide = find_slide(s, placed[part].slice.slide->id)) {
        // The slide's own setting comes first, then its template's default; without either, the
        // layout from the change list stays.
        if (slide->camera) layout = *slide->camera;
        else if (auto own = slide_default_camera(*slide)) layout = *own;
      }
    // Equal neighbours are joined, so cuts that change no layout, such as those at presenter
    // spans, leave no trace in the result.
    if (!out.empty() && out.back().layout == layout) out.back().end = points[i + 1];
    else out.push_back({points[i], points[i + 1], layout});
  }
  return out;
}

std::vector<std::vector<TimeRange>> take_segments(const EditorState& s) {
  const auto& takes = s.project.camera_takes;
  // One list per take, in the order of camera_takes, and empty for a take that is not on the
  // output; take_segment_at relies on the matching index.
  std::vector<std::vector<TimeRange>> out(takes.size());
  if (takes.empty()) return out;
  for (const auto& seg : camera_takes::map_to_output(camera_takes::source_spans(takes), s.live_slices()))
    if (seg.span.take < out.size()) out[seg.span.take].push_back({seg.out_start, seg.out_end});
  return out;
}

bool any_camera(const EditorState& s) {
  const auto& cams = s.recording.cameras;
  return std::any_of(cams.begin(), cams.end(), [](const auto& c) { return c.has_value(); }) ||
         s.style.camera.presenter.has_value() || !s.project.camera_takes.empty();
}

std::vector<Source> sources(const EditorState& s) {
  std::vector<Source> out;
  const auto& cams = s.recording.cameras;
  if (std::any_of(cams.begin(), cams.end(), [](const auto& c) { return c.has_value(); }))
    out.push_back({0, timeline::total_ms(s.live_slices()), Source::Recording});
  // The ranges are not merged or sorted by time: presenter clips and takes may overlap the
  // recording's range, which spans the whole timeline.
  for (const TimeRange& r : presenter_spans(s)) out.push_back({r.start, r.end, Source::Presenter});
  for (const auto& segments : take_segments(s))
    for (const TimeRange& r : segments) out.push_back({r.start, r.end, Source::Take});
  return out;
}

std::optional<std::pair<std::uint64_t, TimeRange>> take_segment_at(const EditorState& s, double t) {
  const auto segments = take_segments(s);
  for (std::size_t i = 0; i < segments.size(); ++i)
    for (const TimeRange& r : segments[i])
      if (r.start <= t && t < r.end) return std::make_pair(s.project.camera_takes[i].id, r);
  return std::nullopt;
}

// The flag tells whether the layout was set for this take itself or comes from a default or a
// wider layout item. An unknown id gives the style's default and false.
std::pair<CameraLayout, bool> take_layout(const EditorState& s, std::uint64_t id) {
  const CameraLayout base = s.style.camera.default_layout;
  const auto& takes = s.project.camera_takes;
  const auto take = std::find_if(takes.begin(), takes.end(), [&](const CameraTake& t) { return t.id == id; });
  if (take == takes.end()) return {base, false};
  // A take whose first piece is on a slide follows that slide; if the slide is not found, the
  // take's source span decides.
  if (!take->pieces.empty() && take->pieces.front().slide)
    if (const SlideItem* slide = find_slide(s, *take->pieces.front().slide)) {
      if (slide->camera) return {*slide->camera, true};
      return {slide_default_camera(*slide).value_or(base), false};
    }
  const auto span = take->source_span();
  if (!span) return {base, false};
  const auto& items = s.project.camera_layouts;
  // Sampled in the middle of the span, so an item that is a little off at either edge does not
  // change the answer.
  const CameraLayout layout = camera_layout_at(items, (span->start + span->end) / 2).value_or(base);
  // Both ends must match within the slack: for a take from 1000 to 5000, an enabled item from 1040
  // to 4960 is its own, and one from 1060 is not.
  const bool own = std::any_of(items.begin(), items.end(), [&](const LayoutItem& i) {
    return !i.disabled && std::abs(i.source_start_ms - span->start) <= kSpanSlackMs &&
           std::abs(i.source_end_ms - span->end) <= kSpanSlackMs;
  });
  return {layout, own};
}

std::string take_label(const EditorState& s, std::uint64_t take) {
  const auto& takes = s.project.camera_takes;
  // The number is the take's place in the list, counted from 1, so removing an earlier take
  // renumbers the later ones.
  for (std::size_t i = 0; i < takes.size(); ++i)
    if (takes[i].id == take) return fmt::format("Take {}", i + 1);
  return "Take";
}

}  // namespace palvoro::camera_timeline
