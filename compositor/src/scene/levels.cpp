#include "compositor/src/scene/levels.h"

#include <algorithm>
#include <cmath>

#include "compositor/src/audio/levels.h"
#include "compositor/src/scene/recording.h"

namespace palvoro {

std::shared_ptr<const std::vector<float>> LoadedRecording::levels() const {
  if (!level_slot) return nullptr;
  std::call_once(level_slot->once, [&] {
    // Measured once per recording content and kept in the per-user levels
    // cache, so opening the same recording again reads a small file instead.
    std::vector<double> lengths;
    for (const SessionSpan& s : sessions) lengths.push_back(s.length);
    level_slot->track = levels::microphone_rms(folder, lengths);
  });
  return level_slot->track;
}

}  // namespace palvoro
