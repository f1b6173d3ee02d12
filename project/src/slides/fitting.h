#pragma once
// Fitting slide lengths to their reading time and narration, and the word
// count of a text for reading time.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "project/src/timeline.h"

namespace palvoro {

struct SlideItem;
struct VoiceoverTake;
struct CameraTake;
struct NarrationClip;

namespace slides {

// Words a text counts for reading: 0.4 per wide East Asian character, and per
// word of other characters 1 up to 15 of them, else a tenth, rounded up.
double reading_words(std::string_view text);

struct FitResult {
  std::vector<Slice> slices;
  std::size_t refitted = 0;  // slide spans whose length changed
};

// Refits every slide slice whose fitted length is more than 40 ms off.
FitResult fit_lengths(std::span<const SlideItem> slides, std::span<const Slice> slices,
                      std::span<const VoiceoverTake> voiceovers, std::span<const CameraTake> camera_takes,
                      std::span<const NarrationClip> narration);

}  // namespace slides


}  // namespace palvoro
