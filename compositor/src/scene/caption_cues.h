#pragma once
// Caption cues: short runs of words that break at pauses, sentence ends, a
// character budget and the style's word limit, with sound words as cues of
// their own.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compositor/src/style/captions.h"
#include "project/src/narration.h"
#include "project/src/timeline.h"
#include "project/src/transcript/word.h"

namespace palvoro {

struct CueWord {
  std::string text;  // white space trimmed
  double start_ms = 0;
  double end_ms = 0;
  bool operator==(const CueWord&) const = default;
};

struct CaptionCue {
  std::vector<CueWord> words;
  std::optional<double> anchor_ms;  // output time; none when no word time is shown
  bool sound_label = false;
  bool from_narration = false;
  bool operator==(const CaptionCue&) const = default;
};

namespace captions {

// Chunks words into cues. With `slices`, words not shown by the timeline are
// dropped and anchors are mapped to output time; without, the words are
// already on the output timeline.
std::vector<CaptionCue> chunk(std::span<const Word> words, const std::vector<Slice>* slices, bool sound_labels,
                              std::uint32_t max_words);

std::vector<CaptionCue> cues_from_transcript(std::span<const Word> words, const std::vector<Slice>& slices,
                                             bool sound_labels, std::uint32_t max_words);

// Cues of the narration clips' words, already on the output timeline, each
// marked as made from narration.
std::vector<CaptionCue> cues_from_narration(std::span<const NarrationClip> clips, std::span<const Slice> slices,
                                            std::uint32_t max_words);

}  // namespace captions
}  // namespace palvoro
