#include "compositor/src/audio/recording_sound.h"

#include "recording-format/src/folder.h"

namespace palvoro::audio {

Result<std::vector<KindSound>> recording_sound_by_kind(const std::filesystem::path& folder,
                                                       std::span<const double> session_lengths) {
  return read_sound_by_kind(folder, session_lengths);
}

std::vector<AudioKind> recording_audio_kinds(const std::filesystem::path& folder) {
  auto meta = Metadata::read(folder);
  if (!meta) return {};
  return meta->audio_kinds();
}

}  // namespace palvoro::audio
