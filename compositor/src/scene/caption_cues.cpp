#include "compositor/src/scene/caption_cues.h"

#include <algorithm>
#include <cmath>

#include "project/src/launch/cue_sentence.h"
#include "project/src/transcript/transcript.h"

namespace palvoro {
namespace captions {

namespace {

std::string trimmed(std::string_view s) {
  const auto ws = " \t\r\n\v\f";
  const auto a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  const auto b = s.find_last_not_of(ws);
  return std::string(s.substr(a, b - a + 1));
}

// Characters, not bytes: the budget is about what is read on screen.
std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

constexpr double kPauseMs = 700;
constexpr std::size_t kCharBudget = 64;
// A full cue still takes the last word of its sentence when it fits this
// much over the budget, so that the word does not stand alone.
constexpr std::size_t kLastWordSlack = 16;

}  // namespace

std::vector<CaptionCue> chunk(std::span<const Word> words, const std::vector<Slice>* slices, bool sound_labels,
                              std::uint32_t max_words) {
  std::vector<CaptionCue> out;
  CaptionCue cue;
  std::size_t chars = 0;
  std::optional<timeline::Layout> layout;
  if (slices) layout.emplace(*slices);
  auto anchor = [&](const CueWord& w) -> std::optional<double> {
    if (!layout) return w.start_ms;
    if (auto o = layout->try_source_to_output_ms(w.start_ms)) return o;
    return layout->try_source_to_output_ms((w.start_ms + w.end_ms) / 2);
  };
  bool quoting = false;  // a quotation is open in the cue
  auto finish = [&] {
    quoting = false;
    if (cue.words.empty()) return;
    cue.anchor_ms = anchor(cue.words.front());
    out.push_back(std::move(cue));
    cue = CaptionCue{};
    chars = 0;
  };
  // The text of the next words shown after words[i], as far as a sentence
  // test looks ahead, or none.
  auto next_text = [&](std::size_t i) -> std::string {
    std::string out;
    std::size_t taken = 0;
    for (std::size_t j = i + 1; j < words.size() && taken < kWordsLookedAhead; ++j) {
      if (words[j].hidden || words[j].kind == WordKind::SoundLabel) continue;
      std::string t = trimmed(words[j].text);
      if (t.empty()) continue;
      out += (out.empty() ? "" : " ") + t;
      ++taken;
    }
    return out;
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word& w = words[i];
    if (w.hidden) continue;
    std::string text = trimmed(w.text);
    if (text.empty()) continue;
    if (slices && !transcript::word_in_slices(*slices, w)) continue;
    CueWord cw{text, w.start_ms, w.end_ms};
    if (w.kind == WordKind::SoundLabel) {
      if (!sound_labels) continue;
      finish();
      cue.words.push_back(std::move(cw));
      cue.sound_label = true;
      finish();
      continue;
    }
    const std::size_t len = char_count(text);
    const std::string after = next_text(i);
    const bool closes = captions::cue_sentence_ends(text, after);
    if (!cue.words.empty()) {
      const bool pause = cw.start_ms > cue.words.back().end_ms + kPauseMs;
      // A title and its name, an initial, a number and its unit stay in one
      // cue, and so do the words of an open quotation (a word over the
      // limit at most).
      const bool tied = !captions::cue_may_end_between(cue.words.back().text, text + " " + after) || quoting;
      const bool holds = tied && chars + len < kCharBudget + kLastWordSlack &&
                         (max_words == 0 || cue.words.size() <= max_words);
      const bool full = chars + len >= kCharBudget && !(closes && chars + len < kCharBudget + kLastWordSlack) && !holds;
      const bool limit = max_words > 0 && cue.words.size() >= max_words && !holds;
      if (pause || full || limit) finish();
    }
    cue.words.push_back(std::move(cw));
    chars += len + 1;
    if (captions::opens_quote(text)) quoting = true;
    if (captions::closes_quote(text)) quoting = false;
    if (closes) finish();
  }
  finish();
  // A cue too short to read (a sentence's short tail that a full cue left
  // behind, a lone word between pauses) joins a neighbour, as in the
  // caption file.
  auto cue_chars = [](const CaptionCue& c) {
    std::size_t n = 0;
    for (const CueWord& w : c.words) n += char_count(w.text) + 1;
    return n;
  };
  auto neighbour = [&](const CaptionCue& a, const CaptionCue& b) {  // a just before b
    CueNeighbour n;
    n.gap_ms = b.words.front().start_ms - a.words.back().end_ms;
    n.fits = !a.sound_label && !b.sound_label && n.gap_ms <= kPauseMs &&
             cue_chars(a) + cue_chars(b) <= kCharBudget + 2 * kLastWordSlack &&
             (max_words == 0 || a.words.size() + b.words.size() <= max_words + kTailWords);
    std::string b_text;
    for (std::size_t k = 0; k < b.words.size() && k < kWordsLookedAhead; ++k)
      b_text += (k ? " " : "") + b.words[k].text;
    n.sentence_between = captions::cue_sentence_ends(a.words.back().text, b_text);
    return n;
  };
  std::vector<CaptionCue> joined;
  for (std::size_t i = 0; i < out.size(); ++i) {
    CaptionCue& c = out[i];
    if (!c.sound_label && !c.words.empty() &&
        captions::cue_too_short(c.words.size(), c.words.back().end_ms - c.words.front().start_ms,
                                c.words.back().text)) {
      const bool has_before = !joined.empty() && !joined.back().words.empty();
      const bool has_after = i + 1 < out.size() && !out[i + 1].words.empty();
      const CueNeighbour before = has_before ? neighbour(joined.back(), c) : CueNeighbour{};
      const CueNeighbour after = has_after ? neighbour(c, out[i + 1]) : CueNeighbour{};
      const CueJoin join = captions::short_cue_joins(before, after);
      if (join == CueJoin::Before) {
        for (CueWord& w : c.words) joined.back().words.push_back(std::move(w));
        continue;
      }
      if (join == CueJoin::After) {
        CaptionCue& next = out[i + 1];
        next.words.insert(next.words.begin(), std::make_move_iterator(c.words.begin()),
                          std::make_move_iterator(c.words.end()));
        next.anchor_ms = c.anchor_ms;
        continue;
      }
    }
    joined.push_back(std::move(c));
  }
  return joined;
}

std::vector<CaptionCue> cues_from_transcript(std::span<const Word> words, const std::vector<Slice>& slices,
                                             bool sound_labels, std::uint32_t max_words) {
  return chunk(words, &slices, sound_labels, max_words);
}

std::vector<CaptionCue> cues_from_narration(std::span<const NarrationClip> clips, std::span<const Slice> slices,
                                            std::uint32_t max_words) {
  std::vector<CaptionCue> out;
  for (const NarrationClip& clip : clips) {
    auto placed = NarrationClip::placed_words(clip, slices);
    if (!placed || placed->empty()) continue;
    std::vector<Word> words;
    words.reserve(placed->size());
    for (const SpokenWord& s : *placed) {
      Word w;
      w.text = s.text;
      w.start_ms = s.start_ms;
      w.end_ms = s.end_ms;
      words.push_back(std::move(w));
    }
    for (CaptionCue& cue : chunk(words, nullptr, false, max_words)) {
      cue.from_narration = true;
      out.push_back(std::move(cue));
    }
  }
  return out;
}

}  // namespace captions
}  // namespace palvoro
