/*
 * Compares both takes of a repeated line with the script and reverses the restart when the first
 * take fits clearly better. keep_scripted_takes turns each take into normalised words, scores them
 * with take_score against single phrases and pairs of neighbours, and rewrites the cut and kept
 * ranges of the restarts it reverses. Once that has happened, unmarked restarts that cut into a
 * marked range are removed from the same list.
 */
#include "project/src/speaker_notes/takes.h"

#include <algorithm>

namespace palvoro::takes {

namespace {

// Hesitations are left out so that an "um" does not lower a take's score against a script that has
// none.
std::vector<std::string> take_tokens(std::span<const Word> words, std::span<const std::size_t> indices) {
  std::vector<std::string> out;
  for (std::size_t i : indices) {
    if (i >= words.size()) continue;
    std::string n = speaker_notes::normalize_word(words[i].text);
    if (n.empty() || speaker_notes::is_hesitation(n)) continue;
    out.push_back(std::move(n));
  }
  return out;
}

}  // namespace

std::pair<double, double> take_score(std::span<const std::string> take, std::span<const NoteToken> notes) {
  const std::size_t n = take.size(), m = notes.size();
  if (n == 0 || m == 0) return {0, 0};
  std::vector<double> h((n + 1) * (m + 1), 0.0);
  auto at = [&](std::size_t i, std::size_t j) -> double& { return h[i * (m + 1) + j]; };
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      double v = std::max(at(i - 1, j), at(i, j - 1));
      const double sim = speaker_notes::similarity(take[i - 1], notes[j - 1].norm);
      // A pair counts from a similarity of 0.7 and adds the note word's weight scaled by that
      // similarity, so minor words contribute little.
      if (sim >= 0.7) v = std::max(v, sim * notes[j - 1].weight + at(i - 1, j - 1));
      at(i, j) = v;
    }
  }
  const double u = at(n, m);
  double spoken_weight = 0, note_weight = 0;
  for (const auto& t : take) spoken_weight += speaker_notes::word_weight(t);
  for (const auto& t : notes) note_weight += t.weight;
  const double p = u / spoken_weight, r = u / note_weight;
  if (!(p + r > 0)) return {0, 0};
  return {2 * p * r / (p + r), r};
}

void keep_scripted_takes(std::vector<Restart>& restarts, std::span<const Word> words, const SpeakerNotes& notes) {
  if (notes.tokens.empty() || restarts.empty() || notes.phrases.empty()) return;
  const std::span<const NoteToken> tokens(notes.tokens);
  bool first_won = false;
  for (auto& r : restarts) {
    if (r.kind != RestartKind::RepeatedLine || r.attempts != 2 || r.marked || r.first_words.empty() ||
        r.second_words.empty()) {
      continue;
    }
    const std::vector<std::string> t1 = take_tokens(words, r.first_words), t2 = take_tokens(words, r.second_words);
    double best1 = 0, best2 = 0;
    auto judge = [&](std::size_t from, std::size_t to) {
      if (from > to || to > tokens.size()) return;
      const auto cand = tokens.subspan(from, to - from);
      const double s1 = take_score(t1, cand).first, s2 = take_score(t2, cand).first;
      // Both scores are taken from the same stretch of notes, which keeps them comparable. On a
      // tie the earlier stretch stays.
      if (std::max(s1, s2) > std::max(best1, best2)) {
        best1 = s1;
        best2 = s2;
      }
    };
    for (std::size_t k = 0; k < notes.phrases.size(); ++k) {
      judge(notes.phrases[k].token_start, notes.phrases[k].token_end);
      // A spoken line may run across a phrase end, so each phrase is also tried together with the
      // next.
      if (k + 1 < notes.phrases.size()) judge(notes.phrases[k].token_start, notes.phrases[k + 1].token_end);
    }
    // The first take needs a good fit and a clear lead: 0.80 against 0.65 reverses the restart,
    // 0.80 against 0.70 does not.
    if (!(best1 >= 0.6 && best1 >= best2 + 0.12)) continue;
    first_won = true;
    std::vector<std::size_t> cut;
    // Cut words that are not part of the first take, such as those between the takes, remain cut.
    for (std::size_t w : r.cut_words) {
      if (std::find(r.first_words.begin(), r.first_words.end(), w) == r.first_words.end()) cut.push_back(w);
    }
    cut.insert(cut.end(), r.second_words.begin(), r.second_words.end());
    // Sorting makes front and back the outer ends of the cut, on which the times below and the
    // spans further down depend.
    std::sort(cut.begin(), cut.end());
    cut.erase(std::unique(cut.begin(), cut.end()), cut.end());
    // Word indices come from the same word list; guard anyway so a stale
    // restart cannot read past it.
    std::erase_if(cut, [&](std::size_t w) { return w >= words.size(); });
    if (cut.empty() || r.first_words.back() >= words.size()) continue;
    r.cut_start_ms = words[cut.front()].start_ms;
    r.cut_end_ms = words[cut.back()].end_ms;
    r.kept_start_ms = words[r.first_words.front()].start_ms;
    r.kept_end_ms = words[r.first_words.back()].end_ms;
    r.cut_words = std::move(cut);
    r.marked = true;
  }
  if (!first_won) return;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const auto& r : restarts) {
    if (r.marked && !r.cut_words.empty()) spans.emplace_back(r.cut_words.front(), r.cut_words.back());
  }
  // An unmarked restart goes as soon as one of its cut words lies within a marked span, both ends
  // included.
  std::erase_if(restarts, [&](const Restart& r) {
    if (r.marked) return false;
    return std::any_of(r.cut_words.begin(), r.cut_words.end(), [&](std::size_t w) {
      return std::any_of(spans.begin(), spans.end(), [&](const auto& s) { return s.first <= w && w <= s.second; });
    });
  });
}

}  // namespace palvoro::takes
