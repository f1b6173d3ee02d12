#pragma once
// The voice clean-up chain of a track's preset: noise removal, a fixed
// equaliser, a level evener, a de-esser, a compressor and the quieting of
// pauses. The whole-clip form runs over a finished buffer; `VoiceChain` is the
// streaming form that keeps its state from block to block. Sound is
// interleaved stereo 32-bit floats at 48 kHz; lengths are counts of floats.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "compositor/src/audio/denoise.h"
#include "compositor/src/audio/speech.h"
#include "project/src/audio_tracks.h"

namespace palvoro::dsp {

// One second-order section for both channels, transposed direct form II.
struct Biquad {
  double z1l = 0, z2l = 0, z1r = 0, z2r = 0;
  double a1 = 0, a2 = 0, b0 = 1, b1 = 0, b2 = 0;

  void process(float* samples, std::size_t length);
};

// Audio-cookbook designs at 48 kHz.
Biquad high_pass(double f, double q);
Biquad low_pass(double f, double q);
Biquad peaking(double f, double q, double gain_db);
Biquad low_shelf(double f, double gain_db);
Biquad high_shelf(double f, double gain_db);
Biquad band_pass(double f, double q);  // 0 dB peak gain

std::vector<Biquad> preset_filters(TrackPreset preset);
void run_cascade(std::vector<Biquad>& cascade, float* samples, std::size_t length);

struct Compressor {
  double threshold_db = 0;
  double ratio = 1;
  double knee_db = 0;
  double attack_ms = 0;
  double release_ms = 0;
  double makeup_db = 0;

  // `envelope` is the gain reduction in dB carried between calls.
  void process(double& envelope, float* samples, std::size_t length) const;
};
inline constexpr Compressor kVoiceCompressor{-24, 2.5, 6, 10, 120, 4};
inline constexpr Compressor kPodcastCompressor{-22, 3.5, 6, 5, 100, 5};

// A mono band-pass section for the de-esser's detector.
struct MonoSection {
  double z1 = 0, z2 = 0, a1 = 0, a2 = 0, b0 = 1, b1 = 0, b2 = 0;
  double process(double x);
};

struct DeEsser {
  Biquad low;
  MonoSection detector;
  double threshold_db = 0;
  double max_reduction_db = 0;
  double envelope = 0;
  double gain_db = 0;

  // Split at `split_hz`, detector at 1.3 times it.
  static DeEsser design(double split_hz, double threshold_db, double max_reduction_db);
  void process(float* samples, std::size_t length);
};

// Streaming level evener: measures each 400 ms block and ramps to its new
// gain during the next.
struct Leveler {
  double start_db = 0;
  double end_db = 0;
  double target_db = -20;
  double range_db = 10;
  double sum = 0;
  std::size_t index = 0;
  double speech_sum = 0;
  double smoothed_db = 0;

  void process(float* samples, std::size_t length, std::span<const float> speech_gains = {},
               bool with_gains = false);
};

inline constexpr std::size_t kLevelBlock = 19200;

// Whole-clip evener; `speech_blocks` (one per 19200-frame block), when given,
// lets only speech blocks move the gain.
void even_levels(float* samples, std::size_t length, double target_db, double range_db,
                 const std::vector<bool>* speech_blocks);
// The same from per-frame speech gains: a block is speech when its gains sum
// to at least half its length.
void even_levels_with_gains(float* samples, std::size_t length, double target_db, double range_db,
                            std::span<const float> gains);

// Threshold 12 dB under the buffer's peak, then one de-esser pass.
void de_esser(float* samples, std::size_t length, double split_hz, double max_reduction_db);

// The preset's chain over a whole buffer in place. `spans` (podcast only)
// quiet the pauses; `first_frame` is the buffer's first output frame.
void apply_preset(float* samples, std::size_t length, TrackPreset preset, const speech::SpeechSpans* spans,
                  std::uint64_t first_frame);

// The quiet level, loud level and peak of a track after its preset's
// equaliser, in 50 ms windows.
struct TrackAnalysis {
  double p10_db = 0;
  double p90_db = 0;
  double peak = 0;
  bool operator==(const TrackAnalysis&) const = default;
};

class TrackAnalyzer {
 public:
  explicit TrackAnalyzer(TrackPreset preset);
  void feed(const float* samples, std::size_t length);
  // None for fewer than ten windows above -100 dB.
  std::optional<TrackAnalysis> finish();
  static std::optional<TrackAnalysis> analyse(const float* samples, std::size_t length);

 private:
  TrackAnalyzer() = default;
  std::vector<Biquad> cascade_;
  std::vector<float> scratch_;
  std::vector<double> levels_;
  double sum_ = 0;
  std::size_t count_ = 0;
  double peak_ = 0;
};

// The streaming chain of one track and preset.
class VoiceChain {
 public:
  VoiceChain(TrackPreset preset, const std::optional<TrackAnalysis>& analysis);

  // Feeds sound to the noise removal without producing output.
  void prime(const float* samples, std::size_t length);
  // One block in place; `lookahead` is the same track 480 frames later
  // (used only with noise removal); `gains` per-frame pause gains or none.
  void process(float* block, std::size_t length, const float* lookahead, std::size_t lookahead_length,
               std::span<const float> gains = {}, bool with_gains = false);

  bool de_esser_on() const { return de_esser_on_; }
  bool removes_noise() const { return denoiser_.has_value(); }

 private:
  std::optional<denoise::StreamingDenoiser> denoiser_;
  std::vector<Biquad> cascade_;
  Leveler leveler_;
  bool leveler_on_ = false;
  DeEsser de_esser_;
  bool de_esser_on_ = false;
  Compressor compressor_;
  bool compressor_on_ = false;
  double envelope_ = 0;
  bool speech_ = false;
};

}  // namespace palvoro::dsp
