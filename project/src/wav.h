#pragma once
// Short speech kept as WAV files in the project folder: writing mono 16-bit
// PCM, reading the 16-bit PCM subset back, turning it into a mono signal at a
// wanted rate, and adding such a signal into an interleaved stereo mix.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "base/src/error.h"

namespace palvoro::narration {

struct DecodedWav {
  std::uint16_t channels = 1;     // never 0
  std::uint32_t sample_rate = 0;  // Hz, as the file says
  std::vector<float> samples;     // interleaved, each 16-bit sample / 32768
};

// Writes `samples` as a mono 16-bit PCM WAV file (44-byte header, nothing
// else). The bytes go to "<name>.wav.tmp" beside the target first and are
// renamed over it, so a failed write leaves the old file in place.
Status write_wav(const std::filesystem::path& path, std::uint32_t sample_rate, std::span<const std::int16_t> samples);

// Reads a 16-bit PCM WAV file: the "fmt " chunk (the last one before the
// data), then the first "data" chunk.
Result<DecodedWav> read_wav(const std::filesystem::path& path);

// `read_wav`, then `mono_at_rate` to `wanted_rate`.
Result<std::vector<float>> read_wav_mono(const std::filesystem::path& path, std::uint32_t wanted_rate);

// Averages each frame of interleaved samples to one value and, when the rates
// differ, resamples linearly to `wanted_rate`. Trailing samples that do not
// fill a frame are dropped.
std::vector<float> mono_at_rate(std::span<const float> samples, std::uint16_t channels, std::uint32_t file_rate,
                                std::uint32_t wanted_rate);

// `count` samples taken from `src` at positions i × ratio with straight-line
// interpolation; past the end the last sample repeats.
std::vector<float> resample_linear(std::span<const float> src, double ratio, std::size_t count);

// Adds `signal` × `gain` to both channels of the stereo frames of `buffer`
// that it overlaps. Frame indices are those of the output.
void mix_into(std::span<float> buffer, std::int64_t buffer_start, std::span<const float> signal,
              std::int64_t signal_start, float gain);

}  // namespace palvoro::narration
