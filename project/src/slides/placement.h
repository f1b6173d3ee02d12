#pragma once
// Putting slides onto the timeline and reading them back: insertion at an
// output time or a slice index, where each slide shows, the next free slide
// id and the bounds of a transition's length. Every operation returns a new
// slice list.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "project/src/timeline.h"

namespace palvoro {

struct SlideItem;

namespace slides {

struct Insertion {
  std::vector<Slice> slices;
  std::size_t index = 0;  // of the (first) new slide slice
};

// Inserts a slide slice at output time `t`: at a slice start or the end less
// than 150 ms away, else by splitting the source slice under `t`.
Insertion insert_slide_at(std::span<const Slice> slices, std::uint64_t slide_id, double t, double length_ms);
// Inserts several slides one after another, all at the first one's source time.
Insertion insert_slides_at(std::span<const Slice> slices, std::span<const std::uint64_t> slide_ids, double t,
                           double length_ms);
// Inserts a slide slice at a slice index (lowered to the list's size).
std::vector<Slice> insert_slide_slice(std::span<const Slice> slices, std::size_t index, std::uint64_t slide_id,
                                      double length_ms);

// A slide slice sitting at `source_ms`, its length under the slide rule.
Slice slide_slice(std::uint64_t slide_id, double source_ms, double length_ms);
// The source time a slide slice placed at `index` sits at: the end of the
// nearest earlier source slice, else the start of the next one, else 0.
double source_time_at(std::span<const Slice> slices, std::size_t index);

struct SlideSpan {
  std::uint64_t slide_id = 0;
  double start_ms = 0;
  double end_ms = 0;
  bool operator==(const SlideSpan&) const = default;
};
// Where each slide slice shows, in timeline order; holds are left out.
std::vector<SlideSpan> slide_spans(std::span<const Slice> slices);

// One more than the largest id among the slides and the slide and hold
// slices; 1 when there are none.
std::uint64_t next_slide_id(std::span<const SlideItem> slides, std::span<const Slice> slices);

// A transition's length within 200..2000 ms; 600 when not finite.
double clamp_transition_ms(double ms);

}  // namespace slides
}  // namespace palvoro
