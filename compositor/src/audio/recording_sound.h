#pragma once
// A recording's sound by kind of track (microphone, system, external device)
// as one stereo 48 kHz buffer per kind, sessions laid end to end.

#include <filesystem>
#include <span>
#include <vector>

#include "base/src/error.h"
#include "recording-format/src/metadata.h"
#include "recording-format/src/sound_by_kind.h"

namespace palvoro::audio {

// The recording format reads it; the mixers take it by this name.
using KindSound = TrackKindSound;

// One buffer per kind the recording has, in kind order. Each session takes
// exactly its given length (seconds): shorter sound is padded with silence,
// longer sound is cut, so that later sessions stay in step with their video.
// A track that cannot be read fails the call ("loading <dir>: <cause>").
Result<std::vector<KindSound>> recording_sound_by_kind(const std::filesystem::path& folder,
                                                       std::span<const double> session_lengths);

// The recording's kinds of sound, sorted; empty when metadata.json cannot be
// read.
std::vector<AudioKind> recording_audio_kinds(const std::filesystem::path& folder);

}  // namespace palvoro::audio
