/*
 * Writes a sine tone as a WAV file, plays a file through a child process and measures how strong
 * one frequency is in recorded samples. Writing and measuring both assume 48000 samples a second.
 */
#include "platform/testing/test_tones.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

extern char** environ;

namespace palvoro::platform::testing {

void write_tone_wav(const std::filesystem::path& path, double hz, double seconds) {
  const auto frames = static_cast<std::uint32_t>(48000 * seconds);
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  // RIFF counts the bytes after this field: 36 of header, then 4 per stereo frame. Half a second
  // is 24000 frames, so 96036.
  u32(36 + frames * 4);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(2);  // channels
  u32(48000);
  u32(48000 * 4);
  u16(4);  // block align
  u16(16);
  f.write("data", 4);
  u32(frames * 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto v = static_cast<std::int16_t>(std::lround(16000 * std::sin(2 * M_PI * hz * i / 48000.0)));
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v));
  }
}

double tone_amplitude(const std::vector<float>& samples, double hz) {
  if (samples.empty()) return 0;
  const double w = 2 * M_PI * hz / 48000.0, coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float v : samples) {
    const double s0 = v + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // The factor 2 over the sample count turns the filter's magnitude into the sine's amplitude.
  // Rounding can push the sum slightly below zero, hence the max.
  return 2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - coeff * s1 * s2, 0.0)) / static_cast<double>(samples.size());
}

double loudest_tone_amplitude(const std::vector<float>& samples, double hz, std::size_t window) {
  double best = 0;
  // At least 1, or a window under 5 samples would never advance. With fewer samples than one
  // window the result is 0.
  const std::size_t step = std::max<std::size_t>(window / 5, 1);
  for (std::size_t at = 0; at + window <= samples.size(); at += step) {
    best = std::max(best, tone_amplitude(std::vector<float>(samples.begin() + at, samples.begin() + at + window), hz));
  }
  return best;
}

TonePlayer::TonePlayer(const std::filesystem::path& file, const std::string& device, const std::string& program) {
  std::vector<std::string> args = {program, "--device=" + device, "--file-format=wav", file.string()};
  std::vector<char*> argv;
  // The pointers lead into `args`, which must not change before the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawnp(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
}

TonePlayer::~TonePlayer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace palvoro::platform::testing
