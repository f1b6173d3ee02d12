#pragma once
// Where a caption cue may end a sentence. Kept apart from the transcript's
// own sentence test: a caption must not break after the full stop of an
// abbreviation or inside a number, where the transcript's clean-up rules
// look at the stop alone.

#include <cstddef>
#include <string_view>

namespace palvoro::captions {

// Whether `word` closes its sentence: it ends in ".", "?" or "!" (closing
// quotes and brackets aside), and its full stop is not that of an
// abbreviation ("Mr.", "Dr.", "e.g.", "U.S.", "p.m.", a single letter) nor of
// a number that `next` goes on with ("3." then "5").
bool cue_sentence_ends(std::string_view word, std::string_view next = {});

// Whether a caption cue, a burnt-in caption or a transcript paragraph may end
// between `word` and the word after it: never after a title, an initial or
// an abbreviation ("Mr." "Clark", "J." "Smith", "U.S." "Army"), nor between
// a number and its unit ("4.45" "pm", "3.5" "p.m.", "20" "%").
bool cue_may_end_between(std::string_view word, std::string_view next);

// The words a short tail may have, and how long it may last, to join the
// cue before it instead of standing alone ("busy week." after a full cue).
inline constexpr std::size_t kTailWords = 2;
inline constexpr double kTailMs = 1000;

// Whether a cue goes before it can be read: under a second with one word, or
// with two that end its sentence ("Three.", "And sent.").
bool cue_too_short(std::size_t words, double ms, std::string_view last_word);

// One side of a cue too short to read, as its caller sees it.
struct CueNeighbour {
  bool fits = false;              // there is a cue there, near enough, and the two joined keep the cue limits
  double gap_ms = 0;              // the quiet between the two
  bool sentence_between = false;  // a sentence ends between the two
};

enum class CueJoin { Stay, Before, After };

// Which neighbour a cue too short to read joins: the one its sentence goes
// on in, else the nearer one that fits; it stays alone only when neither
// fits (a pause or a sound label on both sides).
CueJoin short_cue_joins(const CueNeighbour& before, const CueNeighbour& after);

}  // namespace palvoro::captions
