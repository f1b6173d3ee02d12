#pragma once
// What is said in a project as the text of a SubRip caption file.

#include <span>
#include <string>

namespace palvoro {

struct Word;
struct NarrationClip;
struct Slice;

namespace captions {

// The transcript's words (and the words of the narration clips passed) laid
// on the output timeline and grouped into numbered cues; empty with nothing
// to caption.
std::string srt_text(std::span<const Word> words, std::span<const NarrationClip> narration,
                     std::span<const Slice> slices, bool include_sound_labels);

// "HH:MM:SS,mmm" of an output time.
std::string srt_time(double ms);

}  // namespace captions
}  // namespace palvoro
