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
};

struct Cue {
  double start = 0;
  double end = 0;
  std::string text;
  bool sound = false;  // opened by a sound label
  std::optional<std::uint64_t> clip;
};

// A cue that has run this long takes one more word only when that word
// ends its sentence, so that no word is left on its own.
constexpr double kCueMs = 3500;
constexpr double kCueLastWordMs = 5000;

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
  // A single letter: an initial ("J. Smith").
  if (stem.size() == 1 && letter(stem[0])) return false;
  // A number the next word goes on with: "3." "5".
  if (std::all_of(stem.begin(), stem.end(), digit) && !next.empty() && digit(next.front())) return false;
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

std::string srt_time(double ms) {
  double r = std::round(ms);
  std::uint64_t t = r > 0 ? (r >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(r)) : 0;
  return fmt::format("{:02}:{:02}:{:02},{:03}", t / 3600000, t / 60000 % 60, t / 1000 % 60, t % 1000);
}

std::string srt_text(std::span<const Word> words, std::span<const NarrationClip> narration,
                     std::span<const Slice> slices, bool include_sound_labels) {
  timeline::Layout layout(slices);
  std::vector<TimedWord> timed;
  for (const auto& w : words) {
    if (w.hidden) continue;
    bool sound = w.kind == WordKind::SoundLabel;
    if (sound && !include_sound_labels) continue;
    double mid = (w.start_ms + w.end_ms) / 2;
    const auto shown = std::find_if(slices.begin(), slices.end(),
                                    [&](const Slice& s) { return s.source_start_ms <= mid && mid < s.source_end_ms; });
    if (shown == slices.end()) continue;
    // A word cut into by a trim shows from the clip's edge, as the video's
    // caption shows it: its time is held inside the clip that shows it.
    const double from = std::max(w.start_ms, shown->source_start_ms);
    const double to = std::min(std::max(w.end_ms - 1, w.start_ms), shown->source_end_ms - 1);
    auto start = layout.try_source_to_output_ms(from);
    if (!start) continue;
    auto end = layout.try_source_to_output_ms(std::max(to, from));
    double e = (end && *end >= *start) ? *end : *start;
    timed.push_back({std::string(unicode::trim(w.text)), *start, e, sound, std::nullopt});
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

  std::vector<Cue> cues;
  std::optional<Cue> open;
  std::size_t open_last = 0;  // the open cue's last word
  for (std::size_t i = 0; i < timed.size(); ++i) {
    const TimedWord& w = timed[i];
    const std::string_view after = i + 1 < timed.size() ? std::string_view(timed[i + 1].text) : std::string_view();
    // Past its length a cue closes, unless this word is the last of its
    // sentence (it would stand alone) and the cue is not far too long.
    const bool too_long = open && w.end - open->start > kCueMs &&
                          !(cue_sentence_ends(w.text, after) && w.end - open->start <= kCueLastWordMs);
    bool fresh = !open || too_long || cue_sentence_ends(timed[open_last].text, w.text) || w.start - open->end >= 1000 ||
                 w.start < open->end - 1 || w.sound || open->sound || w.clip != open->clip;
    open_last = i;
    if (fresh) {
      if (open) cues.push_back(std::move(*open));
      open = Cue{w.start, w.end, w.text, w.sound, w.clip};
    } else {
      open->text += ' ';
      open->text += w.text;
      open->end = w.end;
    }
  }
  if (open) cues.push_back(std::move(*open));

  std::string out;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    const Cue& c = cues[i];
    out += fmt::format("{}\n{} --> {}\n{}\n\n", i + 1, srt_time(c.start), srt_time(std::max(c.end, c.start + 1)),
                       c.text);
  }
  return out;
}

}  // namespace palvoro::captions
