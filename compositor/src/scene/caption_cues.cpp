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

// The characters a cue's text is read in: its words with one space between.
std::size_t text_chars(std::span<const CueWord> words) {
  std::size_t n = 0;
  for (const CueWord& w : words) n += char_count(w.text) + 1;
  return n == 0 ? 0 : n - 1;
}

// Whether words make one cue: under the budget, as chunking keeps a cue, and
// within the style's word limit.
bool within_budget(std::span<const CueWord> words, std::uint32_t max_words) {
  return text_chars(words) < kCharBudget && (max_words == 0 || words.size() <= max_words);
}

// Moves the last words of `before` to the front of `tail` so that each keeps
// the budget and the tail is long enough to be read; false, and nothing
// moved, when no such break is allowed.
bool share_words(CaptionCue& before, CaptionCue& tail, std::uint32_t max_words) {
  std::vector<CueWord> all = before.words;
  all.insert(all.end(), tail.words.begin(), tail.words.end());
  const std::span<const CueWord> whole(all);
  for (std::size_t k = before.words.size(); k-- > 1;) {
    const auto head = whole.first(k);
    const auto rest = whole.subspan(k);
    std::string rest_text;
    for (std::size_t j = 0; j < rest.size() && j < kWordsLookedAhead; ++j) rest_text += (j ? " " : "") + rest[j].text;
    if (!within_budget(head, max_words) || !within_budget(rest, max_words) ||
        !cue_may_end_between(head.back().text, rest_text) ||
        cue_too_short(rest.size(), rest.back().end_ms - rest.front().start_ms, rest.back().text))
      continue;
    tail.words.assign(rest.begin(), rest.end());
    before.words.assign(head.begin(), head.end());
    return true;
  }
  return false;
}

// A cue too short to read (a sentence's short tail that a full cue left
// behind, a lone word between pauses, a word a cut left of its sentence)
// joins a neighbour, as in the caption file; a join never passes the budget:
// when the cue before is too full, the two share their words instead.
std::vector<CaptionCue> join_short_cues(std::vector<CaptionCue> out, const std::vector<bool>& by_a_cut,
                                        const timeline::Layout* layout, std::uint32_t max_words) {
  // The quiet between two cues; a lone word left by a cut measures it on the
  // output timeline, where the cut has closed it up.
  auto gap = [&](const CaptionCue& a, const CaptionCue& b, bool cut) {
    const double source = b.words.front().start_ms - a.words.back().end_ms;
    if (!cut || !layout) return source;
    const CueWord& last = a.words.back();
    auto a_end = layout->try_source_to_output_ms(std::max(last.start_ms, last.end_ms - 1));
    auto b_start = layout->try_source_to_output_ms(b.words.front().start_ms);
    return a_end && b_start ? *b_start - *a_end : source;
  };
  auto neighbour = [&](const CaptionCue& a, const CaptionCue& b, bool cut, bool* near) {  // a just before b
    CueNeighbour n;
    n.gap_ms = gap(a, b, cut);
    *near = !a.sound_label && !b.sound_label && n.gap_ms <= (cut ? kCutFragmentGapMs : kPauseMs);
    std::vector<CueWord> both = a.words;
    both.insert(both.end(), b.words.begin(), b.words.end());
    n.fits = *near && within_budget(both, max_words == 0 ? 0 : max_words + kTailWords);
    std::string b_text;
    for (std::size_t k = 0; k < b.words.size() && k < kWordsLookedAhead; ++k)
      b_text += (k ? " " : "") + b.words[k].text;
    n.sentence_between = cue_sentence_ends(a.words.back().text, b_text);
    return n;
  };
  std::vector<CaptionCue> joined;
  for (std::size_t i = 0; i < out.size(); ++i) {
    CaptionCue& c = out[i];
    if (!c.sound_label && !c.words.empty() &&
        cue_too_short(c.words.size(), c.words.back().end_ms - c.words.front().start_ms, c.words.back().text)) {
      const bool cut = c.words.size() == 1 && i < by_a_cut.size() && by_a_cut[i];
      const bool has_before = !joined.empty() && !joined.back().words.empty();
      const bool has_after = i + 1 < out.size() && !out[i + 1].words.empty();
      bool near_before = false;
      bool near_after = false;
      const CueNeighbour before = has_before ? neighbour(joined.back(), c, cut, &near_before) : CueNeighbour{};
      const CueNeighbour after = has_after ? neighbour(c, out[i + 1], cut, &near_after) : CueNeighbour{};
      // A tail of its sentence that the cue before has no room for takes
      // that cue's last words instead.
      if (near_before && !before.fits && !before.sentence_between && share_words(joined.back(), c, max_words)) {
        c.anchor_ms = c.words.front().start_ms;
        if (layout) {
          const CueWord& first = c.words.front();
          c.anchor_ms = layout->try_source_to_output_ms(first.start_ms);
          if (!c.anchor_ms) c.anchor_ms = layout->try_source_to_output_ms((first.start_ms + first.end_ms) / 2);
        }
        joined.push_back(std::move(c));
        continue;
      }
      const CueJoin join = short_cue_joins(before, after);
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
  // Per cue: a word of it was said with words the timeline cuts away.
  std::vector<bool> by_a_cut;
  bool cue_by_a_cut = false;
  auto finish = [&] {
    quoting = false;
    if (cue.words.empty()) return;
    cue.anchor_ms = anchor(cue.words.front());
    out.push_back(std::move(cue));
    by_a_cut.push_back(cue_by_a_cut);
    cue = CaptionCue{};
    chars = 0;
    cue_by_a_cut = false;
  };
  auto speech = [&](std::size_t i) {
    return !words[i].hidden && words[i].kind != WordKind::SoundLabel && !trimmed(words[i].text).empty();
  };
  // Whether the sentence of words[i] goes on into a word next to it that the
  // timeline cuts away.
  auto next_to_a_cut = [&](std::size_t i) {
    if (!slices) return false;
    const std::string text = trimmed(words[i].text);
    for (std::size_t j = i; j-- > 0;) {
      if (!speech(j)) continue;
      if (!transcript::word_in_slices(*slices, words[j]) && !captions::cue_sentence_ends(trimmed(words[j].text), text))
        return true;
      break;
    }
    for (std::size_t j = i + 1; j < words.size(); ++j) {
      if (!speech(j)) continue;
      const std::string next = trimmed(words[j].text);
      return !transcript::word_in_slices(*slices, words[j]) && !captions::cue_sentence_ends(text, next);
    }
    return false;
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
    cue_by_a_cut = cue_by_a_cut || next_to_a_cut(i);
    chars += len + 1;
    if (captions::opens_quote(text)) quoting = true;
    if (captions::closes_quote(text)) quoting = false;
    if (closes) finish();
  }
  finish();
  return join_short_cues(std::move(out), by_a_cut, layout ? &*layout : nullptr, max_words);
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
