#pragma once
// Tones for the tests that play sound through the real sound server: a WAV
// file of a sine tone, a player process that plays it into a device, and the
// amplitude of one frequency in what was heard (other sound mixed in by tests
// running beside it changes the level but not that amplitude).

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace palvoro::platform::testing {

// A 48 kHz stereo 16-bit WAV file of a sine tone at amplitude 16000/32768.
void write_tone_wav(const std::filesystem::path& path, double hz, double seconds);

// Amplitude of the component at `hz` in 48 kHz samples (Goertzel).
double tone_amplitude(const std::vector<float>& samples, double hz);

// The largest amplitude of `hz` over windows of `window` samples (stepping a
// fifth of a window): a null sink may hand its first data over late, and a
// loaded machine may let a player run dry for a moment.
double loudest_tone_amplitude(const std::vector<float>& samples, double hz, std::size_t window = 24000);

// A child process playing `file` into a sound server device; stopped and
// reaped when destroyed. `program` is paplay or a copy of it under another
// name.
class TonePlayer {
 public:
  TonePlayer(const std::filesystem::path& file, const std::string& device, const std::string& program = "paplay");
  ~TonePlayer();
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

}  // namespace palvoro::platform::testing
