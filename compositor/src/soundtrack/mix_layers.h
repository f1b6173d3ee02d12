#pragma once
// The generated layers of an export's soundtrack: background music and click
// sounds, each ducked under the voice, then a final guard on the peaks. Also
// the 10 ms level envelope of a mix and the reading of a gain curve, which the
// live preview shares.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "base/src/thread.h"
#include "compositor/src/audio/music_bed.h"
#include "compositor/src/audio/volume_lines.h"

namespace palvoro {
class Scene;
struct Slice;
}  // namespace palvoro

namespace palvoro::audio {

// The music bed, prepared on a thread of its own while the voice is still
// being mixed and cleaned up. Only with loudness normalisation on: the music
// is then levelled against the target loudness and does not depend on the
// voice. Joined on destruction.
class EarlyMusic {
 public:
  EarlyMusic() = default;
  EarlyMusic(EarlyMusic&&) noexcept = default;
  EarlyMusic& operator=(EarlyMusic&&) noexcept = default;
  ~EarlyMusic();

  // Starts nothing when the scene has no music or normalisation is off.
  static EarlyMusic start(const Scene& scene);
  // Waits for the bed; none when nothing was started.
  std::optional<Result<music::MusicBed>> take();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  Thread thread_;
};

struct LayerResult {
  std::vector<std::string> warnings;  // in the order they arose
  bool changed = false;               // a layer reached the buffer
};

// Adds music and clicks into `buffer` (`length` floats whose first frame is
// output frame `start_frame`), after the loudness normalisation and before
// the master volume. `lines` are the output volume lines (the music track's
// line shapes the music). Fails only when the final loudness measurement
// does (with normalisation on).
// `early`, when given, is the music bed started ahead for the same scene.
Result<LayerResult> add_music_and_clicks(const Scene& scene, float* buffer, std::size_t length,
                                         std::uint64_t start_frame,
                                         std::span<const volume::OutputVolumeLine> lines = {},
                                         EarlyMusic* early = nullptr);

// One level in dB per 480 frames, each over a 960-frame window of the mono mix.
std::vector<double> level_envelope(const float* buffer, std::size_t length, std::size_t frames);

// The curve read at a frame offset from its first frame, straight between its
// 480-frame points; 1 for an empty curve, the last point past its end.
float gain_curve_at(std::span<const double> curve, std::uint64_t offset);

// The output length of the slices in 48 kHz frames.
std::uint64_t timeline_frames(std::span<const Slice> slices);

}  // namespace palvoro::audio
