#include "editor/src/state/edits/slide_timing_edits.h"

#include <algorithm>
#include <cmath>

#include "base/src/function_ref.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/slide_clip_edits.h"
#include "editor/src/state/editor_state.h"
#include "project/src/narration.h"
#include "project/src/slice_edits.h"
#include "project/src/slides/fitting.h"
#include "project/src/slides/operations.h"
#include "project/src/slides/placement.h"
#include "project/src/slides/voice.h"

namespace palvoro::edits {
namespace {

std::optional<std::uint64_t> insert_blank_slide(EditorState& s, SlideTemplate kind,
                                                FunctionRef<slides::Insertion(std::uint64_t, double)> place) {
  if (s.slice_preview) return std::nullopt;
  const std::uint64_t id = slides::next_slide_id(s.project.slides, s.project.slices);
  SlideItem slide = blank_slide(kind, id);
  const double length = SlideItem::reading_ms(slide);
  slides::Insertion placed = place(id, length);
  return add_slide(s, std::move(slide), std::move(placed.slices), placed.index);
}

std::optional<double> fitted_length(const EditorState& s, const SlideItem& slide) {
  const Project& p = s.project;
  return SlideItem::fitted_ms(slide, p.slices, p.voiceovers, p.camera_takes, p.narration);
}

}  // namespace

SlideItem blank_slide(SlideTemplate kind, std::uint64_t id) {
  SlideItem slide;
  slide.id = id;
  slide.template_ = kind;
  slide.build = true;
  slide.fixed_length = false;
  return SlideItem::normalized(std::move(slide));
}

std::optional<std::uint64_t> insert_slide_at_index(EditorState& s, SlideTemplate kind, std::size_t index) {
  return insert_blank_slide(s, kind, [&](std::uint64_t id, double length) {
    const std::size_t at = std::min(index, s.project.slices.size());
    return slides::Insertion{slides::insert_slide_slice(s.project.slices, at, id, length), at};
  });
}

std::optional<std::uint64_t> insert_slide_at_time(EditorState& s, SlideTemplate kind, double t) {
  return insert_blank_slide(s, kind, [&](std::uint64_t id, double length) {
    return slides::insert_slide_at(s.project.slices, id, t, length);
  });
}

void fit_slide_length(EditorState& s, std::uint64_t slide_id) {
  auto list = s.project.slides;
  auto it = std::find_if(list.begin(), list.end(), [&](const SlideItem& x) { return x.id == slide_id; });
  if (it == list.end()) return;
  const double natural = SlideItem::reading_ms(*it);
  const bool was_fixed = it->fixed_length;
  it->fixed_length = false;
  *it = SlideItem::normalized(std::move(*it));
  std::optional<double> target;
  if (SlideItem::reading_ms(*it) != natural || was_fixed) target = fitted_length(s, *it);
  s.begin_edit_group();
  commit(s, "Slide length", ProjectChange::slides(s.project, std::move(list)));
  if (target) {
    commit(s, "Slide length",
           ProjectChange::slices(s.project, slides::with_slide_length(s.project.slices, slide_id, *target)));
  }
  s.end_edit_group();
}

std::optional<std::size_t> add_hold(EditorState& s, double t, double length_ms) {
  if (s.slice_preview) return std::nullopt;
  const std::uint64_t id = slides::next_slide_id(s.project.slides, s.project.slices);
  auto placed = timeline::insert_hold(s.project.slices, t, id, length_ms);
  if (!placed) return std::nullopt;
  const std::size_t index = placed->index;
  s.seal();
  commit(s, "Hold frame", ProjectChange::slices(s.project, std::move(placed->slices)));
  s.seal();
  if (auto clip = s.clips.id_at(index)) {
    s.select_item(SelectionKind::Clip, *clip);
  } else {
    s.select_item(SelectionKind::None, 0);
  }
  const timeline::Layout layout(s.project.slices);
  const double start = index < s.project.slices.size() ? layout.start_of(index) : 0.0;
  s.set_playhead_clamped(start + 1);
  return index;
}

std::vector<PlannedHold> narration_holds(std::span<const Slice> slices, std::span<const NarrationClip> narration) {
  const timeline::Layout layout(slices);
  std::vector<std::pair<double, double>> spans;
  for (const auto& clip : narration) {
    if (!clip.current_audio()) continue;
    const auto start = clip.output_start_ms(layout);
    if (!start || !std::isfinite(*start)) continue;
    spans.emplace_back(*start, *start + clip.duration_ms());
  }
  std::stable_sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<PlannedHold> out;
  const double total = layout.total_ms();
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const double limit = i + 1 < spans.size() ? spans[i + 1].first : total;
    const double overrun = spans[i].second - limit;
    if (overrun > 120) out.push_back(PlannedHold{limit, overrun + 300});
  }
  return out;
}

std::pair<std::vector<Slice>, std::size_t> insert_narration_holds(std::vector<Slice> slices,
                                                                  std::span<const PlannedHold> holds,
                                                                  std::uint64_t next_id) {
  // From the latest on, so that each planned time still names the same spot.
  std::vector<PlannedHold> order(holds.begin(), holds.end());
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.at_ms > b.at_ms; });
  std::size_t inserted = 0;
  for (const auto& hold : order) {
    auto placed = timeline::insert_hold(slices, hold.at_ms, next_id, hold.length_ms);
    if (!placed) continue;
    slices = std::move(placed->slices);
    ++next_id;
    ++inserted;
  }
  return {std::move(slices), inserted};
}

std::size_t hold_for_narration(EditorState& s) {
  if (s.slice_preview) return 0;
  const Project& p = s.project;
  auto fit = slides::fit_lengths(p.slides, p.slices, p.voiceovers, p.camera_takes, p.narration);
  const std::size_t refitted = fit.slices == p.slices ? 0 : fit.refitted;
  const auto planned = narration_holds(fit.slices, p.narration);
  auto [slices, inserted] =
      insert_narration_holds(std::move(fit.slices), planned, slides::next_slide_id(p.slides, p.slices));
  if (refitted == 0 && inserted == 0) return 0;
  s.seal();
  commit(s, "Hold for narration", ProjectChange::slices(s.project, std::move(slices)));
  s.seal();
  return refitted + inserted;
}

std::optional<std::vector<double>> spoken_point_cues(const EditorState& s, std::uint64_t slide_id) {
  const Project& p = s.project;
  slide_voice::TakeWords words;
  if (s.folder) words = slide_voice::load_take_words(*s.folder, p.camera_takes, p.voiceovers);
  auto times = slide_voice::point_times(p.slides, p.slices, p.narration, p.voiceovers, p.camera_takes, words);
  const auto it = times.find(slide_id);
  if (it == times.end() || it->second.empty()) return std::nullopt;
  return std::move(it->second);
}

}  // namespace palvoro::edits
