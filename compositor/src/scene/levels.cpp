#include "compositor/src/scene/levels.h"

#include <algorithm>
#include <cmath>

#include "compositor/src/audio/recording_audio.h"
#include "compositor/src/scene/recording.h"

namespace palvoro {

std::shared_ptr<const std::vector<float>> LoadedRecording::levels() const {
  if (!level_slot) return nullptr;
  std::call_once(level_slot->once, [&] {
    if (auto measured = levels::measure_microphone(*this)) {
      level_slot->track = std::make_shared<const std::vector<float>>(std::move(*measured));
    }
  });
  return level_slot->track;
}

namespace levels {

std::optional<LevelTrack> measure_microphone(const LoadedRecording& recording) {
  std::vector<double> lengths;
  for (const SessionSpan& s : recording.sessions) lengths.push_back(s.length);
  auto audio = RecordingAudio::load(recording.folder, lengths);
  if (!audio) return std::nullopt;
  const auto kinds = audio->track_kinds();
  if (std::find(kinds.begin(), kinds.end(), AudioKind::Microphone) == kinds.end()) return std::nullopt;
  // The microphone alone: every other kind muted.
  std::vector<TrackLevel> mix;
  for (AudioKind k : kinds) mix.push_back({k, 1.0, k != AudioKind::Microphone});

  constexpr std::size_t kBin = 480;              // 10 ms at 48 kHz
  constexpr std::size_t kBinsPerRead = 1000;     // 10 s a read
  const double total = audio->total_seconds();
  if (!(total > 0) || total > 1e7) return std::nullopt;
  const auto bins = static_cast<std::size_t>(std::ceil(total / kStep - 1e-9));
  LevelTrack out;
  out.reserve(bins);
  for (std::size_t first = 0; first < bins; first += kBinsPerRead) {
    const std::size_t count = std::min(kBinsPerRead, bins - first);
    auto block = audio->read_mix(static_cast<double>(first) * kStep, count * kBin, mix);
    if (!block) return std::nullopt;
    for (std::size_t b = 0; b < count; ++b) {
      double sum = 0;
      for (std::size_t k = 0; k < 2 * kBin; ++k) {
        const double v = (*block)[2 * kBin * b + k];
        sum += v * v;
      }
      out.push_back(static_cast<float>(std::sqrt(sum / (2 * kBin))));
    }
  }
  return out;
}

}  // namespace levels
}  // namespace palvoro
