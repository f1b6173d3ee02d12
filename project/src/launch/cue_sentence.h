#pragma once
// Where a caption cue may end a sentence. Kept apart from the transcript's
// own sentence test: a caption must not break after the full stop of an
// abbreviation or inside a number, where the transcript's clean-up rules
// look at the stop alone.

#include <cstddef>
#include <string_view>

namespace palvoro::captions {

// The most initials a name is written with ("J. R. R. Smith"): a longer run
// of lone letters with their stops is a run of sentences ("A." … "E.").
inline constexpr std::size_t kInitialsInAName = 3;

// How many of the words after `word` its callers pass in `next`: enough to
// see past a name's initials to the name.
inline constexpr std::size_t kWordsLookedAhead = kInitialsInAName + 1;

// Whether `word` closes its sentence: it ends in ".", "?" or "!" (closing
// quotes and brackets aside), and its full stop is not that of an
// abbreviation ("Mr.", "Dr.", "e.g.", "U.S.", "p.m.", an initial before a
// name) nor of a number that the next word goes on with ("3." then "5").
// `next` is the text after the word, its words parted by spaces; its first
// `kWordsLookedAhead` words are read ("J. Ward" after "D.").
bool cue_sentence_ends(std::string_view word, std::string_view next = {});

// Whether a caption cue, a burnt-in caption or a transcript paragraph may end
// between `word` and the text after it: never after a title, an initial or
// an abbreviation ("Mr." "Clark", "J." "Smith", "D." "J. Ward", "U.S."
// "Army"), nor between a number and its unit ("4.45" "pm", "3.5" "p.m.",
// "20" "%").
bool cue_may_end_between(std::string_view word, std::string_view next);

// Whether a word opens a quotation that it does not close (“Water, "Water)
// and whether it closes one (Pipes”, Pipes". or "Pipes"). A cue does not end
// at its length limits inside an open quotation, up to its hard limits.
bool opens_quote(std::string_view word);
bool closes_quote(std::string_view word);

// The words a short tail may have, and how long it may last, to join the
// cue before it instead of standing alone ("busy week." after a full cue).
inline constexpr std::size_t kTailWords = 3;
inline constexpr double kTailMs = 1000;

// Whether a cue goes before it can be read: under a second with one word, or
// with up to three that end its sentence ("Three.", "And sent.", "the last
// test.").
bool cue_too_short(std::size_t words, double ms, std::string_view last_word);

// How long a quiet (on the output timeline) a lone word left by a cut may
// cross to join a neighbour: the cut took the words it was said with, and
// alone it goes before it can be read ("want." of "we really want.").
inline constexpr double kCutFragmentGapMs = 2000;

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
