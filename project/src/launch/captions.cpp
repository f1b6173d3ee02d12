#include "project/src/launch/captions.h"

#include <array>
#include <cctype>
#include <string_view>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "base/src/unicode.h"
#include "project/src/launch/cue_sentence.h"
#include "project/src/narration.h"
#include "project/src/timeline.h"
#include "project/src/transcript/word.h"

namespace palvoro::captions {
namespace {

struct TimedWord {
  std::string text;
  double start = 0;
  double end = 0;
  bool sound = false;
  std::optional<std::uint64_t> clip;  // the narration clip; none for transcript words
  bool by_a_cut = false;               // said with words next to it that the edit cuts away
};

struct Cue {
  double start = 0;
  double end = 0;
  std::string text;
  bool sound = false;  // opened by a sound label
  std::optional<std::uint64_t> clip;
  bool by_a_cut = false;  // a word of it was said with words the edit cuts away
};

// A cue that has run this long takes one more word only when that word
// ends its sentence, so that no word is left on its own.
constexpr double kCueMs = 3500;
constexpr double kCueLastWordMs = 5000;

// The first word of a text, without what opens it (quotes, a bracket).
std::string_view first_word(std::string_view text) {
  text = unicode::trim(text);
  text = text.substr(0, text.find_first_of(" \t\r\n"));
  while (!text.empty() && (text.front() == '"' || text.front() == '(' || text.front() == '\'')) text.remove_prefix(1);
  for (std::string_view open : {"\u201C", "\u2018", "\u00AB"}) {
    if (text.starts_with(open)) text.remove_prefix(open.size());
  }
  return text;
}

std::string_view after_first_word(std::string_view text) {
  text = unicode::trim(text);
  const auto space = text.find_first_of(" \t\r\n");
  return space == std::string_view::npos ? std::string_view() : unicode::trim(text.substr(space));
}

bool lone_letter(std::string_view word) {
  return word.size() == 2 && std::isalpha(static_cast<unsigned char>(word[0])) && word[1] == '.';
}

// Whether the lone letter before `next` is one of a name's initials: the
// lone letters after it and it are at most `kInitialsInAName`, and a word
// in capitals follows them.
bool before_a_name(std::string_view next) {
  std::size_t run = 1;
  for (std::string_view rest = next; run <= kInitialsInAName; rest = after_first_word(rest)) {
    const std::string_view word = first_word(rest);
    if (word.empty()) return false;
    if (!lone_letter(word)) return std::isupper(static_cast<unsigned char>(word.front())) != 0;
    ++run;
  }
  return false;
}

}  // namespace

bool cue_sentence_ends(std::string_view word, std::string_view next) {
  while (!word.empty() && (word.back() == '"' || word.back() == '\'' || word.back() == ')')) word.remove_suffix(1);
  // Closing curly quotes and guillemets, in UTF-8.
  for (std::string_view close : {"\u2019", "\u201D", "\u00BB"}) {
    while (word.size() >= close.size() && word.substr(word.size() - close.size()) == close)
      word.remove_suffix(close.size());
  }
  if (word.empty()) return false;
  const char last = word.back();
  if (last == '?' || last == '!') return true;
  if (last != '.') return false;
  std::string_view stem = word.substr(0, word.size() - 1);
  while (!stem.empty() && (stem.front() == '"' || stem.front() == '(' || stem.front() == '\'')) stem.remove_prefix(1);
  if (stem.empty()) return true;
  auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  // "e.g.", "U.S.", "p.m.": a stop inside the word marks an abbreviation.
  if (stem.find('.') != std::string_view::npos && letter(stem.back())) return false;
  // A single letter before a name, alone or in a short run of them, is an
  // initial ("J. Smith", "D. J. Ward"). A run of lone letters that ends in
  // nothing, in a word in lower case or that is longer than a name's
  // initials is a run of sentences of their own ("A." "B." "C.").
  if (stem.size() == 1 && letter(stem[0]) && before_a_name(next)) return false;
  // A number the next word goes on with: "3." "5".
  const std::string_view following = first_word(next);
  if (std::all_of(stem.begin(), stem.end(), digit) && !following.empty() && digit(following.front())) return false;
  static constexpr std::array<std::string_view, 24> kTitles = {
      "mr", "mrs", "ms", "dr", "prof", "sr", "jr", "st", "vs", "etc", "inc", "ltd", "co", "no", "approx", "dept",
      "fig", "gen", "gov", "mt", "rev", "sgt", "capt", "lt"};
  if (stem.size() <= 6) {
    std::string lower(stem);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::string_view t : kTitles) {
      if (lower == t) return false;
    }
  }
  return true;
}

namespace {

std::string_view without_closing(std::string_view word) {
  while (!word.empty() && (word.back() == '"' || word.back() == '\'' || word.back() == ')' || word.back() == ',' ||
                           word.back() == ';' || word.back() == ':'))
    word.remove_suffix(1);
  for (std::string_view close : {"\u2019", "\u201D", "\u00BB"}) {
    while (word.size() >= close.size() && word.substr(word.size() - close.size()) == close)
      word.remove_suffix(close.size());
  }
  return word;
}

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A number as it is written before its unit: digits with stops, commas or
// colons between them ("4.45", "1,200", "10:30").
bool is_number(std::string_view s) {
  if (s.empty() || !std::isdigit(static_cast<unsigned char>(s.front())) ||
      !std::isdigit(static_cast<unsigned char>(s.back())))
    return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '.' || c == ',' || c == ':';
  });
}

bool is_unit(std::string_view word) {
  static constexpr std::array<std::string_view, 74> kUnits = {
      "am", "pm", "a.m", "p.m", "a.m.", "p.m.", "%", "percent", "per", "km", "m", "cm", "mm", "kg", "g", "mg",
      "lb", "lbs", "ft", "mph", "kph", "km/h", "s", "ms", "sec", "secs", "min", "mins", "h", "hr", "hrs", "kb",
      "mb", "gb", "tb", "hz", "khz", "mhz", "ghz", "o'clock",
      // Spoken units, as a transcript writes them ("20 feet").
      "feet", "foot", "inch", "inches", "yard", "yards", "mile", "miles", "meter", "meters", "metre", "metres",
      "kilometers", "kilometres", "centimeters", "centimetres", "millimeters", "millimetres", "gram", "grams",
      "kilograms", "kilos", "pound", "pounds", "ounces", "liters", "litres", "gallons", "seconds", "minutes",
      "hours", "degrees", "pixels", "bytes"};
  const std::string w = lowered(without_closing(word));
  for (std::string_view u : kUnits) {
    if (w == u) return true;
  }
  return w == "\u00b0c" || w == "\u00b0f" || w == "\u00b0" || w == "\u20ac" || w == "x";
}

}  // namespace

bool cue_may_end_between(std::string_view word, std::string_view next) {
  const std::string_view bare = without_closing(word);
  if (bare.empty()) return true;
  // A full stop that ends no sentence: a title, an initial, an abbreviation.
  if (bare.back() == '.' && !cue_sentence_ends(word, next)) return false;
  // A title written without its stop ("Mr Clark").
  static constexpr std::array<std::string_view, 6> kBareTitles = {"mr", "mrs", "ms", "dr", "prof", "st"};
  const std::string lower = lowered(bare);
  const std::string_view following = unicode::trim(next).substr(0, unicode::trim(next).find_first_of(" \t\r\n"));
  for (std::string_view t : kBareTitles) {
    if (lower == t && !following.empty() && std::isupper(static_cast<unsigned char>(following.front()))) return false;
  }
  // A number and its unit stay together.
  if (is_number(bare) && word.size() == bare.size() && !following.empty() && is_unit(following)) return false;
  return true;
}

bool opens_quote(std::string_view word) {
  word = unicode::trim(word);
  while (!word.empty() && word.front() == '(') word.remove_prefix(1);
  std::size_t mark = 0;
  if (word.starts_with('"')) {
    mark = 1;
  } else if (word.starts_with("\u201C")) {
    mark = 3;
  } else if (word.starts_with("\u00AB")) {
    mark = 2;
  } else {
    return false;
  }
  return !closes_quote(word.substr(mark));
}

bool closes_quote(std::string_view word) {
  word = unicode::trim(word);
  while (!word.empty() && std::string_view(".,;:!?)").find(word.back()) != std::string_view::npos) word.remove_suffix(1);
  return word.ends_with('"') || word.ends_with("\u201D") || word.ends_with("\u00BB");
}

bool cue_too_short(std::size_t words, double ms, std::string_view last_word) {
  if (ms >= kTailMs) return false;
  return words == 1 || (words <= kTailWords && cue_sentence_ends(last_word));
}

CueJoin short_cue_joins(const CueNeighbour& before, const CueNeighbour& after) {
  if (before.fits && !before.sentence_between) return CueJoin::Before;
  if (after.fits && !after.sentence_between) return CueJoin::After;
  if (before.fits && after.fits) return after.gap_ms < before.gap_ms ? CueJoin::After : CueJoin::Before;
  if (before.fits) return CueJoin::Before;
  if (after.fits) return CueJoin::After;
  return CueJoin::Stay;
}

namespace {

// The text from word `from` on, as far as a sentence test looks ahead.
std::string text_from(const std::vector<TimedWord>& timed, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < timed.size() && i < from + kWordsLookedAhead; ++i) {
    if (!out.empty()) out += ' ';
    out += timed[i].text;
  }
  return out;
}

// The timed words in cues: a cue closes at a sentence's end, a pause, a
// sound label or another clip, and past its length where it may.
std::vector<Cue> cues_of(const std::vector<TimedWord>& timed) {
  std::vector<Cue> cues;
  std::optional<Cue> open;
  std::size_t open_last = 0;  // the open cue's last word
  bool quoting = false;       // a quotation is open in the open cue
  for (std::size_t i = 0; i < timed.size(); ++i) {
    const TimedWord& w = timed[i];
    const std::string here = text_from(timed, i);
    const std::string after = text_from(timed, i + 1);
    // Past its length a cue closes, unless this word is the last of its
    // sentence (it would stand alone) or a quotation is open, and the cue is
    // not far too long; or the word before it holds on to it (a title and
    // its name, a number and its unit).
    const bool may_run_on = cue_sentence_ends(w.text, after) || quoting;
    const bool too_long = open && w.end - open->start > kCueMs &&
                          !(may_run_on && w.end - open->start <= kCueLastWordMs) &&
                          cue_may_end_between(timed[open_last].text, here);
    const bool sentence_ended = open && cue_sentence_ends(timed[open_last].text, here);
    const bool fresh = !open || too_long || sentence_ended || w.start - open->end >= 1000 || w.start < open->end - 1 ||
                       w.sound || open->sound || w.clip != open->clip;
    open_last = i;
    if (fresh) {
      if (open) cues.push_back(std::move(*open));
      open = Cue{w.start, w.end, w.text, w.sound, w.clip, w.by_a_cut};
      quoting = false;
    } else {
      open->text += ' ';
      open->text += w.text;
      open->end = w.end;
      open->by_a_cut = open->by_a_cut || w.by_a_cut;
    }
    if (opens_quote(w.text)) quoting = true;
    if (closes_quote(w.text)) quoting = false;
  }
  if (open) cues.push_back(std::move(*open));
  return cues;
}

}  // namespace

std::string srt_time(double ms) {
  double r = std::round(ms);
  std::uint64_t t = r > 0 ? (r >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(r)) : 0;
  return fmt::format("{:02}:{:02}:{:02},{:03}", t / 3600000, t / 60000 % 60, t / 1000 % 60, t % 1000);
}

std::string srt_text(std::span<const Word> words, std::span<const NarrationClip> narration,
                     std::span<const Slice> slices, bool include_sound_labels) {
  timeline::Layout layout(slices);
  auto shown_by = [&](const Word& w) {
    const double mid = (w.start_ms + w.end_ms) / 2;
    return std::find_if(slices.begin(), slices.end(),
                        [&](const Slice& s) { return s.source_start_ms <= mid && mid < s.source_end_ms; });
  };
  auto speech = [&](std::size_t i) {
    return !words[i].hidden && words[i].kind != WordKind::SoundLabel && !unicode::trim(words[i].text).empty();
  };
  // Whether the sentence of words[i] goes on into a word next to it that the
  // edit cuts away.
  auto next_to_a_cut = [&](std::size_t i) {
    const std::string_view text = unicode::trim(words[i].text);
    for (std::size_t j = i; j-- > 0;) {
      if (!speech(j)) continue;
      if (shown_by(words[j]) == slices.end() && !cue_sentence_ends(unicode::trim(words[j].text), text)) return true;
      break;
    }
    for (std::size_t j = i + 1; j < words.size(); ++j) {
      if (!speech(j)) continue;
      return shown_by(words[j]) == slices.end() && !cue_sentence_ends(text, unicode::trim(words[j].text));
    }
    return false;
  };
  std::vector<TimedWord> timed;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word& w = words[i];
    if (w.hidden) continue;
    bool sound = w.kind == WordKind::SoundLabel;
    if (sound && !include_sound_labels) continue;
    const auto shown = shown_by(w);
    if (shown == slices.end()) continue;
    // A word cut into by a trim shows from the clip's edge, as the video's
    // caption shows it: its time is held inside the clip that shows it.
    const double from = std::max(w.start_ms, shown->source_start_ms);
    const double to = std::min(std::max(w.end_ms - 1, w.start_ms), shown->source_end_ms - 1);
    auto start = layout.try_source_to_output_ms(from);
    if (!start) continue;
    auto end = layout.try_source_to_output_ms(std::max(to, from));
    double e = (end && *end >= *start) ? *end : *start;
    timed.push_back({std::string(unicode::trim(w.text)), *start, e, sound, std::nullopt, !sound && next_to_a_cut(i)});
  }
  // Every line the stage captions: a spoken line at its spoken words, a line
  // not spoken yet (or changed since) at its estimated reading time.
  for (const auto& clip : narration) {
    auto placed = NarrationClip::placed_words(clip, layout);
    if (!placed) continue;
    for (auto& w : *placed) timed.push_back({std::string(unicode::trim(w.text)), w.start_ms, w.end_ms, false, clip.id});
  }
  std::stable_sort(timed.begin(), timed.end(),
                   [](const TimedWord& a, const TimedWord& b) { return timeline::total_less(a.start, b.start); });

  std::vector<Cue> cues = cues_of(timed);
  // A cue too short to read (a sentence's short tail that a full cue left
  // behind, a lone word between pauses) joins a neighbour.
  auto last_word = [](const std::string& t) {
    const auto space = t.rfind(' ');
    return space == std::string::npos ? std::string_view(t) : std::string_view(t).substr(space + 1);
  };
  auto neighbour = [&](const Cue& a, const Cue& b, bool cut) {  // a just before b
    CueNeighbour n;
    n.gap_ms = b.start - a.end;
    n.fits = !a.sound && !b.sound && a.clip == b.clip && n.gap_ms < (cut ? kCutFragmentGapMs : 1000) &&
             b.start >= a.end - 1;
    n.sentence_between = cue_sentence_ends(last_word(a.text), b.text);
    return n;
  };
  std::vector<Cue> joined;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    Cue& c = cues[i];
    const std::size_t words = static_cast<std::size_t>(std::count(c.text.begin(), c.text.end(), ' ')) + 1;
    if (!c.sound && cue_too_short(words, c.end - c.start, last_word(c.text))) {
      // A lone word left by a cut may cross a longer quiet to a neighbour.
      const bool cut = words == 1 && c.by_a_cut;
      const CueNeighbour before = joined.empty() ? CueNeighbour{} : neighbour(joined.back(), c, cut);
      const CueNeighbour after = i + 1 < cues.size() ? neighbour(c, cues[i + 1], cut) : CueNeighbour{};
      const CueJoin join = short_cue_joins(before, after);
      if (join == CueJoin::Before) {
        joined.back().text += ' ' + c.text;
        joined.back().end = c.end;
        continue;
      }
      if (join == CueJoin::After) {
        cues[i + 1].text = c.text + ' ' + cues[i + 1].text;
        cues[i + 1].start = c.start;
        continue;
      }
    }
    joined.push_back(std::move(c));
  }
  cues = std::move(joined);

  std::string out;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    const Cue& c = cues[i];
    out += fmt::format("{}\n{} --> {}\n{}\n\n", i + 1, srt_time(c.start), srt_time(std::max(c.end, c.start + 1)),
                       c.text);
  }
  return out;
}

}  // namespace palvoro::captions
