#pragma once
// Coughs and throat clears heard in a track: short, loud, noise-like bursts
// that stand well above the track's quiet floor, with a sharp onset and
// quiet on either side. Speech recognition writes none of them down.

#include <cstddef>
#include <filesystem>
#include <span>
#include <utility>
#include <vector>

#include "base/src/error.h"

namespace palvoro::coughs {

using Bursts = std::vector<std::pair<double, double>>;

// Listens to a track handed over a stretch at a time; it keeps 16 bytes per
// 10 ms, never the sound itself.
class Listener {
 public:
  // Interleaved stereo 48 kHz samples, in order, any number at a time.
  void feed(std::span<const float> stereo_48k);
  // The bursts heard, as (start, end) in seconds, in time order.
  Bursts bursts() const;

  struct Frame {
    double db = -120;
    double crossings = 0;
  };

 private:
  std::vector<Frame> frames_;
  std::vector<float> pending_;  // the mono samples of a 10 ms frame not yet whole
};

// The bursts in interleaved stereo 48 kHz samples.
Bursts detect(std::span<const float> stereo_48k);

// The bursts of a recording's microphone, else of its one kind of track
// when it has only one; none for a recording with several and no
// microphone. The sound is read a stretch at a time.
Result<Bursts> listen(const std::filesystem::path& folder, std::span<const double> session_lengths);

}  // namespace palvoro::coughs
