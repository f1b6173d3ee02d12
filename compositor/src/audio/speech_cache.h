#pragma once
// Speech windows of one track kind of a recording, measured once and kept in
// the per-user speech cache, and the speech intervals made from them.

#include <vector>

#include "base/src/error.h"
#include "compositor/src/audio/recording_audio.h"
#include "compositor/src/audio/speech.h"

namespace palvoro::speech {

// Cached when possible, else measured over the kind's track alone (10 s at a
// time) and stored. The only error is a read error of the recording's sound.
Result<std::vector<Window>> track_windows(const RecordingAudio& audio, AudioKind kind);

// The windows merged into speech intervals over the recording's length.
Result<std::vector<Interval>> detect(const RecordingAudio& audio, AudioKind kind);

}  // namespace palvoro::speech
