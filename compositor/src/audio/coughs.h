#pragma once
// Coughs and throat clears heard in a track: short, loud, noise-like bursts
// that stand well above the track's quiet floor, with a sharp onset and
// quiet on either side. Speech recognition writes none of them down.

#include <span>
#include <utility>
#include <vector>

namespace palvoro::coughs {

// The bursts in interleaved stereo 48 kHz samples, as (start, end) in
// seconds, in time order.
std::vector<std::pair<double, double>> detect(std::span<const float> stereo_48k);

}  // namespace palvoro::coughs
