#include "project/src/slides/placement.h"

#include <algorithm>
#include <cmath>

#include "project/src/slides/operations.h"
#include "project/src/slides/slide.h"

namespace palvoro::slides {

namespace {

std::vector<Slice> with_inserted(std::span<const Slice> slices, std::size_t index, Slice slice) {
  std::vector<Slice> out(slices.begin(), slices.end());
  index = std::min(index, out.size());
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(index), std::move(slice));
  return out;
}

}  // namespace

Slice slide_slice(std::uint64_t slide_id, double source_ms, double length_ms) {
  Slice s;
  s.source_start_ms = source_ms;
  s.source_end_ms = source_ms;
  s.slide = SlideRef{slide_id, clamp_slide_length_ms(length_ms), false};
  return s;
}

double source_time_at(std::span<const Slice> slices, std::size_t index) {
  index = std::min(index, slices.size());
  for (std::size_t i = index; i-- > 0;) {
    if (slices[i].is_source()) return slices[i].source_end_ms;
  }
  for (std::size_t i = index; i < slices.size(); ++i) {
    if (slices[i].is_source()) return slices[i].source_start_ms;
  }
  return 0;
}

std::vector<Slice> insert_slide_slice(std::span<const Slice> slices, std::size_t index, std::uint64_t slide_id,
                                      double length_ms) {
  index = std::min(index, slices.size());
  return with_inserted(slices, index, slide_slice(slide_id, source_time_at(slices, index), length_ms));
}

Insertion insert_slide_at(std::span<const Slice> slices, std::uint64_t slide_id, double t, double length_ms) {
  timeline::Layout layout(slices);
  double end = layout.total_ms();
  // Only broken slices (a negative or NaN scale) give such an end; the
  // insertion then goes by the start of the timeline.
  if (!(end >= 0) || !std::isfinite(end)) end = 0;
  t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, end);

  std::optional<std::size_t> index;
  double best = 150;
  for (std::size_t i = 0; i <= slices.size(); ++i) {
    const double candidate = i < slices.size() ? layout.start_of(i) : end;
    const double d = std::abs(candidate - t);
    if (d < best) {
      best = d;
      index = i;
    }
  }
  if (index) {
    return {insert_slide_slice(slices, *index, slide_id, length_ms), *index};
  }
  std::vector<Slice> split = timeline::split_at(slices, t);
  timeline::Layout after(split);
  std::size_t at = split.size();
  for (std::size_t i = 0; i < split.size(); ++i) {
    if (after.start_of(i) >= t - 1e-6) {
      at = i;
      break;
    }
  }
  return {insert_slide_slice(split, at, slide_id, length_ms), at};
}

Insertion insert_slides_at(std::span<const Slice> slices, std::span<const std::uint64_t> slide_ids, double t,
                           double length_ms) {
  if (slide_ids.empty()) return {std::vector<Slice>(slices.begin(), slices.end()), 0};
  Insertion first = insert_slide_at(slices, slide_ids.front(), t, length_ms);
  const double source_ms = first.slices[first.index].source_start_ms;
  for (std::size_t k = 1; k < slide_ids.size(); ++k) {
    first.slices.insert(first.slices.begin() + static_cast<std::ptrdiff_t>(first.index + k),
                        slide_slice(slide_ids[k], source_ms, length_ms));
  }
  return first;
}

std::vector<SlideSpan> slide_spans(std::span<const Slice> slices) {
  timeline::Layout layout(slices);
  std::vector<SlideSpan> out;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    if (!slices[i].is_slide()) continue;
    const double start = layout.start_of(i);
    out.push_back({slices[i].slide->id, start, start + slices[i].slide->len_ms});
  }
  return out;
}

std::uint64_t next_slide_id(std::span<const SlideItem> slides, std::span<const Slice> slices) {
  std::uint64_t top = 0;
  for (const auto& s : slides) top = std::max(top, s.id);
  for (const auto& s : slices) {
    if (s.slide) top = std::max(top, s.slide->id);
  }
  return top + 1;
}

double clamp_transition_ms(double ms) { return std::isfinite(ms) ? std::clamp(ms, 200.0, 2000.0) : 600.0; }

}  // namespace palvoro::slides
