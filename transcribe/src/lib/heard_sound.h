#pragma once
// The sound whisper.cpp is given for a buffer of speech: the samples with
// every long quiet between runs of sound shortened, and a way back from
// times in it to times in the samples. Each 30 s window the model hears
// costs the same, however little of it is speech, so a recording's pauses
// are not heard out in full.

#include <cstddef>
#include <span>
#include <vector>

#include "transcribe/src/lib/words.h"

namespace palvoro::transcribe {

class HeardSound {
 public:
  // Keeps every run of sound with `kept_quiet` samples of the quiet on each
  // side of it (a quiet up to twice that stays whole) and drops the middle
  // of longer ones; the quiet before the first sound is one more such
  // pause, kept whole up to twice `kept_quiet` and cut to that when longer; then adds silence after the sound where fewer than
  // `tail` quiet samples follow it. Samples that are not finite numbers are
  // heard as silence. Without runs of sound every sample is kept.
  HeardSound(std::span<const float> samples, std::span<const SoundRun> runs, std::size_t kept_quiet,
             std::size_t tail);

  std::span<const float> samples() const { return samples_; }
  // Where the last run of sound ends in the heard samples, in ms; 0 without
  // sound.
  double sound_end_ms() const { return sound_end_ms_; }
  // The time in the original samples of a time in the heard ones (both in
  // ms): a time in a kept piece maps into that piece, a time at the join of
  // two pieces to the start of the later one, a time in the silence added
  // at the end past the last piece.
  double original_ms(double heard_ms) const;

 private:
  struct Piece {
    std::size_t from = 0;  // first sample of the original
    std::size_t at = 0;    // where it lands in the heard samples
    std::size_t length = 0;
  };
  std::vector<float> samples_;
  std::vector<Piece> pieces_;
  double sound_end_ms_ = 0;
};

}  // namespace palvoro::transcribe
