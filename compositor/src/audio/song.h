#pragma once
// Sound files the program mixes but did not record (songs, custom click
// sounds), decoded through the media layer to stereo 48 kHz floats.

#include <filesystem>
#include <vector>

#include "base/src/error.h"

namespace palvoro::music {

// Interleaved stereo 32-bit floats at 48 kHz. Errors: "music file <path> not
// found", "opening <path>: <reason>", "decoding <path>: <reason>", "<path>
// has no audio", "decoding <path>: a sample rate of <n> Hz is out of range"
// (under 1 kHz or over 1.536 MHz). A damaged stream ends the song where the damage starts;
// samples that are not finite numbers become silence.
Result<std::vector<float>> decode_song(const std::filesystem::path& path);

}  // namespace palvoro::music
