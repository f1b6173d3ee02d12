#include "compositor/src/audio/speech_cache.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/src/fsutil.h"
#include "compositor/src/audio/analysis_cache.h"

namespace palvoro::speech {

Result<std::vector<Window>> track_windows(const RecordingAudio& audio, AudioKind kind) {
  const AudioKind kinds[] = {kind};
  const auto key = analysis_cache::key(audio.folder, kinds, "speech-v2");
  const auto folder = analysis_cache::folder("speech");
  std::optional<std::filesystem::path> file;
  if (key && folder) file = *folder / (fmt::format("{:016x}", *key) + ".json");
  if (file) {
    if (auto text = fsutil::read_file(*file)) {
      if (auto cached = parse_windows_json(*text)) {
        analysis_cache::touch(*file);
        return std::move(*cached);
      }
    }
  }

  const double total_s = audio.total_seconds();
  const double total_frames = std::round(total_s * 48000.0);
  const std::uint64_t total = !(total_frames > 0) ? 0
                              : total_frames >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                                                       : static_cast<std::uint64_t>(total_frames);
  std::vector<TrackLevel> levels;
  for (const auto k : audio.track_kinds()) levels.push_back({k, 1.0, k != kind});
  // Only the requested kind is heard: a kind the recording lacks mixes silence.
  if (levels.empty() || std::find_if(levels.begin(), levels.end(), [&](const TrackLevel& l) { return l.kind == kind; }) == levels.end()) {
    levels.push_back({kind, 1.0, false});
  }
  Meter meter;
  for (std::uint64_t pos = 0; pos < total;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(total - pos, 480000));
    auto block = audio.read_mix(static_cast<double>(pos) / 48000.0, n, levels);
    if (!block) return fail(std::move(block.error()));
    meter.feed_48k_stereo(*block);
    pos += n;
  }
  auto windows = meter.windows();
  if (file) (void)analysis_cache::write(*file, windows_json(windows));
  return windows;
}

Result<std::vector<Interval>> detect(const RecordingAudio& audio, AudioKind kind) {
  auto windows = track_windows(audio, kind);
  if (!windows) return fail(std::move(windows.error()));
  return merge_windows(*windows, audio.total_seconds());
}

}  // namespace palvoro::speech
