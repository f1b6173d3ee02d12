/*
 * Turns a take's transcript words into normalized tokens paired with their index in the word list,
 * and averages level samples into bins. Both public word functions run through one filter and
 * differ only in the optional keep flags, so take, midpoint and hesitation rules are changed in
 * one place for both.
 */
#include "editor/src/timeline/take_feeds.h"

#include <cmath>
#include <limits>

#include "project/src/speaker_notes/notes.h"

namespace palvoro::speaker_notes {

namespace {

std::vector<std::pair<std::size_t, std::string>> feed(std::span<const Word> words, std::span<const TakeSpan> takes,
                                                      std::uint64_t take_id, const bool* keep, std::size_t keep_n) {
  std::vector<std::pair<std::size_t, std::string>> out;
  const TakeSpan* take = nullptr;
  for (const TakeSpan& t : takes)
    if (t.id == take_id) {
      take = &t;
      break;
    }
  if (!take) return out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word& w = words[i];
    if (w.kind == WordKind::SoundLabel) continue;
    if (keep && (i >= keep_n || !keep[i])) continue;
    // The midpoint decides the take, on a half-open range, so a word straddling a cut goes to one
    // side: 900 to 1100 ms has midpoint 1000 and belongs to the take starting at 1000, not the one
    // ending there.
    const double m = (w.start_ms + w.end_ms) / 2;
    if (!(take->source_start_ms <= m && m < take->source_end_ms)) continue;
    std::string token = normalize_word(w.text);
    if (token.empty() || is_hesitation(token)) continue;
    out.emplace_back(i, std::move(token));
  }
  return out;
}

}  // namespace

std::vector<std::pair<std::size_t, std::string>> kept_take_words(std::span<const Word> words,
                                                                 std::span<const TakeSpan> takes,
                                                                 std::uint64_t take_id, std::span<const bool> keep) {
  return feed(words, takes, take_id, keep.data(), keep.size());
}

std::vector<std::pair<std::size_t, std::string>> take_words(std::span<const Word> words,
                                                            std::span<const TakeSpan> takes, std::uint64_t take_id) {
  return feed(words, takes, take_id, nullptr, 0);
}

}  // namespace palvoro::speaker_notes

namespace palvoro::take_words {

namespace {
// floor(v) as an index, 0 below zero and the largest index above range.
std::size_t saturating_index(double v) {
  // Written as a negation so that NaN gives 0 too.
  if (!(v > 0)) return 0;
  const double f = std::floor(v);
  if (f >= static_cast<double>(std::numeric_limits<std::size_t>::max())) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(f);
}
}  // namespace

void level_bins(std::span<const float> samples, double k, std::size_t first, std::size_t last, std::vector<float>& out) {
  const std::size_t n = samples.size();
  if (n == 0) return;
  for (std::size_t i = first; i < last; ++i) {
    const std::size_t lo = std::min(saturating_index(static_cast<double>(i) * k), n - 1);
    std::size_t hi = saturating_index(static_cast<double>(i + 1) * k);
    // A bin gets at least one sample, so the mean never divides by zero: with k = 0.5 bins 0 and 1
    // both read sample 0, and bins past the end repeat the last sample.
    hi = std::min(std::max(hi, lo + 1), n);
    float sum = -0.0f;
    for (std::size_t j = lo; j < hi; ++j) sum += samples[j];
    out.push_back(sum / static_cast<float>(hi - lo));
  }
}

}  // namespace palvoro::take_words
