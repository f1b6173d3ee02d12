#pragma once
// Where a caption cue may end a sentence. Kept apart from the transcript's
// own sentence test: a caption must not break after the full stop of an
// abbreviation or inside a number, where the transcript's clean-up rules
// look at the stop alone.

#include <string_view>

namespace palvoro::captions {

// Whether `word` closes its sentence: it ends in ".", "?" or "!" (closing
// quotes and brackets aside), and its full stop is not that of an
// abbreviation ("Mr.", "Dr.", "e.g.", "U.S.", "p.m.", a single letter) nor of
// a number that `next` goes on with ("3." then "5").
bool cue_sentence_ends(std::string_view word, std::string_view next = {});

}  // namespace palvoro::captions
