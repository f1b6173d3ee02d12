#pragma once
// Speed change of stereo 48 kHz sound without pitch change, by waveform-
// similarity overlap-add (Hann pieces of 2048 frames every 1024 output frames).

#include <cstddef>
#include <vector>

namespace palvoro::audio {

// `speed` is input frames consumed per output frame (1 / the slice's time
// scale); the output has round(input frames / speed) frames.
std::vector<float> time_stretch(const float* input, std::size_t length, double speed);

}  // namespace palvoro::audio
