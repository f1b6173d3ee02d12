/*
 * Estimates where in the notes a speaker is by aligning the latest spoken words with note tokens
 * around the current position. follow_speech only proposes a position; it takes effect through
 * set_position.
 */
#include "project/src/speaker_notes/follow.h"

#include <algorithm>
#include <vector>

namespace palvoro {

namespace {
constexpr std::size_t kBack = 24;    // note tokens looked at behind the position
constexpr std::size_t kAhead = 160;  // and ahead of it
constexpr double kMatchSim = 0.7;
}  // namespace

NotesFollower::NotesFollower(SpeakerNotes notes, std::size_t position) : notes_(std::move(notes)) {
  set_position(position);
}

// Positions count tokens already passed, so the token count itself is valid and means the end.
void NotesFollower::set_position(std::size_t p) { position_ = std::min(p, notes_.tokens.size()); }

std::optional<std::size_t> NotesFollower::follow_speech(std::span<const std::string> recent) const {
  const std::size_t v = position_, r = recent.size(), total = notes_.tokens.size();
  if (r == 0 || total == 0) return std::nullopt;
  const std::size_t lo = v >= kBack ? v - kBack : 0;
  const std::size_t hi = std::min(total, v + kAhead);
  const std::size_t m = hi - lo;

  std::vector<double> prev(m + 1, 0.0), cur(m + 1, 0.0);
  std::vector<bool> real(m + 1, false);
  for (std::size_t i = 1; i <= r; ++i) {
    cur[0] = 0;
    for (std::size_t j = 1; j <= m; ++j) {
      const NoteToken& tok = notes_.tokens[lo + j - 1];
      const double sim = speaker_notes::similarity(recent[i - 1], tok.norm);
      const double pair = (sim >= kMatchSim ? sim * 2 * tok.weight : -0.8) + prev[j - 1];
      const double extra = prev[j] - 0.6;
      const double skip = cur[j - 1] - 0.45;
      cur[j] = std::max({pair, extra, skip, 0.0});
      // Remembers whether the newest word itself matched here, rather than the score being carried
      // over from earlier words.
      if (i == r) real[j] = sim >= kMatchSim && cur[j] > 0 && cur[j] == pair;
    }
    // After the swap prev holds the finished row, so after the loop it is the row of the newest
    // word.
    std::swap(prev, cur);
  }
  const std::vector<double>& last = prev;

  std::optional<std::size_t> best_j;
  double best_adj = 0;
  for (std::size_t j = 1; j <= m; ++j) {
    if (!(last[j] > 0)) continue;
    const std::size_t d = lo + j;
    // Distance lowers the score: 10 tokens back costs 1.2, 14 ahead costs 0.3, and up to 4 ahead
    // is free.
    double penalty = 0;
    if (d < v) {
      penalty = static_cast<double>(v - d) * 0.12;
    } else if (d >= v + 4) {
      penalty = static_cast<double>(d - v - 4) * 0.03;
    }
    const double adj = last[j] - penalty;
    if (!best_j || adj > best_adj) {
      best_j = j;
      best_adj = adj;
    }
  }
  if (!best_j) return std::nullopt;
  const std::size_t d = lo + *best_j;
  const double x = last[*best_j];
  // Nearby forward moves need moderate evidence; going back or jumping beyond 12 tokens needs much
  // more. The unpenalised score is tested.
  if (x >= 2.4 && v <= d && d <= v + 12) return d;
  if (x >= 4.4 && (d < v || d > v + 12)) return d;
  // A small step on the newest word alone, when it matched a content word.
  if (d >= v + 1 && d <= v + 2 && real[*best_j] && notes_.tokens[d - 1].weight >= 1.0 && x >= 1.4) return d;
  return std::nullopt;
}

}  // namespace palvoro
