/*
 * Builds a shortened copy of a recording in which long pauses are cut down, and maps times in that
 * copy back to the original. The constructor records each kept stretch as a piece, and
 * original_ms() looks times up in those pieces.
 */
#include "transcribe/src/lib/heard_sound.h"

#include <algorithm>
#include <cmath>

#include "transcribe/src/lib/transcription.h"

namespace palvoro::transcribe {
namespace {

std::size_t to_sample(double ms, std::size_t limit) {
  // Written as a negation so that NaN also gives 0, as negative times do.
  if (!(ms > 0)) return 0;
  return std::min(static_cast<std::size_t>(ms * kSampleRate / 1000.0), limit);
}

double to_ms(std::size_t sample) { return static_cast<double>(sample) * 1000.0 / kSampleRate; }

}  // namespace

HeardSound::HeardSound(std::span<const float> samples, std::span<const SoundRun> runs, std::size_t kept_quiet,
                       std::size_t tail) {
  const std::size_t n = samples.size();
  // The stretches of the original to keep, in order and apart.
  std::vector<std::pair<std::size_t, std::size_t>> kept;
  if (runs.empty()) {
    if (n > 0) kept.emplace_back(0, n);
  } else {
    for (const SoundRun& r : runs) {
      const std::size_t a = to_sample(r.start_ms, n), b = to_sample(r.end_ms, n);
      // The quiet before the first sound is a pause like any other: heard
      // whole up to twice the quiet kept, and never shortened below that.
      const std::size_t before = kept.empty() ? 2 * kept_quiet : kept_quiet;
      // Sample counts are unsigned, so the start is held at 0 rather than wrapping.
      const std::size_t from = a > before ? a - before : 0;
      const std::size_t to = std::min(n, b + kept_quiet);
      // Overlapping or touching stretches merge, so no sample is heard twice. This relies on runs
      // sorted by start.
      if (!kept.empty() && from <= kept.back().second) {
        kept.back().second = std::max(kept.back().second, to);
      } else {
        kept.emplace_back(from, to);
      }
    }
  }
  std::size_t heard = 0;
  for (const auto& [from, to] : kept) heard += to - from;
  const std::size_t sound_end = runs.empty() ? 0 : to_sample(runs.back().end_ms, n);
  // With no runs, the whole buffer counts as quiet and is padded only when shorter than `tail`.
  const std::size_t quiet_after =
      runs.empty() ? heard : kept.back().second - std::min(sound_end, kept.back().second);
  const std::size_t pad = quiet_after >= tail ? 0 : tail - quiet_after;
  samples_.reserve(heard + pad);
  for (const auto& [from, to] : kept) {
    pieces_.push_back({from, samples_.size(), to - from});
    for (std::size_t i = from; i < to; ++i) samples_.push_back(std::isfinite(samples[i]) ? samples[i] : 0.0f);
  }
  if (!runs.empty()) sound_end_ms_ = to_ms(pieces_.back().at + (sound_end - pieces_.back().from));
  // The padding belongs to no piece.
  samples_.resize(samples_.size() + pad, 0.0f);
}

double HeardSound::original_ms(double heard_ms) const {
  if (pieces_.empty()) return heard_ms;
  const double at = heard_ms * kSampleRate / 1000.0;
  // Finds the last piece starting at or before the time. At 16 kHz, with pieces from 0 (19200
  // long) and from 28800, 1250 ms is sample 20000, 800 into the second, so 1850 ms.
  auto it = std::upper_bound(pieces_.begin(), pieces_.end(), at,
                             [](double t, const Piece& p) { return t < static_cast<double>(p.at); });
  if (it == pieces_.begin()) return to_ms(pieces_.front().from);
  const Piece& p = *(it - 1);
  const bool last = it == pieces_.end();
  double into = std::max(at - static_cast<double>(p.at), 0.0);
  // The last piece has no upper limit, so times in the padding run on past its end.
  if (!last) into = std::min(into, static_cast<double>(p.length));
  return (static_cast<double>(p.from) + into) * 1000.0 / kSampleRate;
}

}  // namespace palvoro::transcribe
