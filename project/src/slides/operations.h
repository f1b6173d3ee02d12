#pragma once
// Operations on slides that reach beyond one record: part names, step
// numbering, picture references, slide lengths on the timeline and the small
// text and easing helpers the slide drawing shares.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "project/src/slides/slide.h"
#include "project/src/timeline.h"

namespace palvoro {

namespace slides {

// A part's name as people and agents write it: case, spaces and hyphens do
// not matter, and a few other words name the same parts ("headline",
// "accent bar", "line under it" ...). None for anything else.
std::optional<SlidePart> part_from_name(std::string_view text);

// Number of each step slide shown on the timeline, counted per sequence in
// timeline order from 1; a slide shown twice keeps its first number.
std::map<std::uint64_t, std::uint32_t> step_numbers(std::span<const SlideItem> slides, std::span<const Slice> slices);

// A new sequence id for a run of steps, unique within the process.
std::string new_step_id();

// The references replaced in the same order, one new path each; references
// beyond the end of `paths` stay as they are.
SlideItem replace_picture_refs(SlideItem slide, std::span<const std::filesystem::path> paths);
// Every reference joined onto `folder` (an absolute one stays as it is).
SlideItem join_picture_refs(SlideItem slide, const std::filesystem::path& folder);

// Slide lengths: not finite gives 3000 ms, else 1000..3600000 ms.
double clamp_slide_length_ms(double ms);
// Hold lengths: not finite gives 3000 ms, else 250..60000 ms.
double clamp_hold_length_ms(double ms);
// Every slide or hold slice of the id gets the new length under its rule.
std::vector<Slice> with_slide_length(std::span<const Slice> slices, std::uint64_t slide_id, double ms);

// One slide to lengthen and by how much (may be negative).
struct SlideExtra {
  std::uint64_t slide_id = 0;
  double extra_ms = 0;
};
// Applies each extra in turn to the slide's first placed length.
std::vector<Slice> lengthen_slides(std::span<const Slice> slices, std::span<const SlideExtra> extras);

}  // namespace slides

}  // namespace palvoro
