/*
 * Mixes background music and click sounds into a finished voice buffer and then holds the peaks
 * down. Music can be prepared ahead on its own thread; the mixing step collects that bed if there
 * is one and otherwise prepares it on the spot. Voice levels are measured before either layer goes
 * in, so both duck under the voice and not under each other. Clicks are added first, then music,
 * and the peak guard runs last and only if a layer was added. Buffers hold two floats per frame,
 * while the level and gain curves hold one point per 480 frames.
 */
#include "compositor/src/soundtrack/mix_layers.h"

#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "compositor/src/soundtrack/clicks.h"
#include "compositor/src/audio/loudness.h"
#include "compositor/src/audio/music_bed.h"
#include "compositor/src/scene/scene.h"
#include "compositor/src/style/audio.h"
#include "project/src/timeline.h"

namespace palvoro::audio {
namespace {

void warn(std::vector<std::string>& warnings, std::string text) {
  fmt::print(stderr, "compositor: warning: {}\n", text);
  warnings.push_back(std::move(text));
}

// The test `!(path empty)` matters as well as the optional itself: a path that is set but empty
// counts as no music.
bool music_plays(const MusicSettings& m) { return m.path && !m.path->empty() && !m.muted && m.volume > 0; }

}  // namespace

// Written by the music thread and read by `take()` only after the join, so it needs no lock.
struct EarlyMusic::Shared {
  bool done = false;
  music::MusicBed bed;
  std::optional<Error> error;
};

EarlyMusic::~EarlyMusic() { thread_.join(); }

EarlyMusic EarlyMusic::start(const Scene& scene) {
  EarlyMusic early;
  const AudioStyle& style = scene.style.audio;
  if (!style.normalize || !music_plays(style.music)) return early;
  auto shared = std::make_shared<Shared>();
  // The thread gets its own copies of the settings, target and length, so it never reads the
  // scene, which may change or go away once `start` has returned.
  auto thread = Thread::spawn("music", [shared, settings = style.music, target = style.target_lufs,
                                        frames = timeline_frames(scene.slices())] {
    auto bed = music::MusicBed::prepare(settings, frames, target);
    if (bed) {
      shared->bed = std::move(*bed);
    } else {
      shared->error = std::move(bed.error());
    }
    // Set last, after the bed or the error is in place; while it is false `take()` reports that
    // nothing was prepared.
    shared->done = true;
  });
  // Without a thread the music is prepared in its turn.
  if (!thread) return early;
  // Stored only once the thread exists. If spawning failed, `shared_` stays null, `take()` gives
  // none and the mixing step prepares the bed itself.
  early.shared_ = std::move(shared);
  early.thread_ = std::move(*thread);
  return early;
}

// Moves the shared state out, so the bed can be taken once; a second call gives none.
std::optional<Result<music::MusicBed>> EarlyMusic::take() {
  thread_.join();
  const auto shared = std::move(shared_);
  if (!shared || !shared->done) return std::nullopt;
  if (shared->error) return Result<music::MusicBed>(fail(std::move(*shared->error)));
  return Result<music::MusicBed>(std::move(shared->bed));
}

std::vector<double> level_envelope(const float* buffer, std::size_t length, std::size_t frames) {
  frames = std::min(frames, length / 2);
  // Rounds up so a short tail still gets a level: 1000 frames give 3 steps, whose windows are 0 to
  // 960, 480 to 1000 and 960 to 1000.
  const std::size_t steps = (frames + 479) / 480;
  std::vector<double> levels(steps);
  for (std::size_t i = 0; i < steps; ++i) {
    const std::size_t a = 480 * i, b = std::min(480 * (i + 2), frames);
    double sum = 0;
    for (std::size_t k = a; k < b; ++k) {
      const double m = static_cast<double>(buffer[2 * k] + buffer[2 * k + 1]) * 0.5;
      sum += m * m;
    }
    const double count = b > a ? static_cast<double>(b - a) : 1.0;
    // The floor keeps the logarithm finite: digital silence reads as -120 dB.
    levels[i] = 10.0 * std::log10(std::max(sum / count, 1e-12));
  }
  return levels;
}

// Offset 720 lies at x = 1.5, so the result is halfway between points 1 and 2. Both indices are
// clamped to the last point, which therefore holds for everything after it.
float gain_curve_at(std::span<const double> curve, std::uint64_t offset) {
  if (curve.empty()) return 1.0f;
  const double x = static_cast<double>(offset) / 480.0;
  const double fl = std::floor(x);
  // The literal rounds to 2^64 as a double, and converting a value that large to the integer type
  // would be undefined, so it saturates instead.
  const std::uint64_t h = fl >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                                       : static_cast<std::uint64_t>(fl);
  const double t = x - fl;
  const std::uint64_t last = curve.size() - 1;
  const double a = curve[std::min(h, last)];
  const double b = curve[std::min(h == std::numeric_limits<std::uint64_t>::max() ? h : h + 1, last)];
  return static_cast<float>(t * b + (1 - t) * a);
}

std::uint64_t timeline_frames(std::span<const Slice> slices) {
  // Lengths are summed in milliseconds and rounded once, so rounding errors do not add up over
  // many slices.
  double ms = 0;
  for (const auto& p : timeline::placed_slices(slices)) ms += p.len_ms();
  const double frames = std::round(ms / 1000.0 * 48000.0);
  // Written as a negation so that NaN also gives 0.
  if (!(frames > 0)) return 0;
  if (frames >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(frames);
}

Result<LayerResult> add_music_and_clicks(const Scene& scene, float* buffer, std::size_t length,
                                         std::uint64_t start_frame, std::span<const volume::OutputVolumeLine> lines,
                                         EarlyMusic* early) {
  const AudioStyle& style = scene.style.audio;
  const ClickSettings& click_settings = style.clicks;
  const MusicSettings& music_settings = style.music;
  const bool clicks_on = click_settings.enabled && click_settings.volume > 0;
  const bool music_on = music_settings.path && !music_settings.path->empty() && !music_settings.muted &&
                        music_settings.volume > 0;
  LayerResult result;
  if (!clicks_on && !music_on) return result;
  const std::size_t frames = length / 2;

  std::optional<music::MusicBed> bed;
  std::optional<Result<music::MusicBed>> ahead = early ? early->take() : std::nullopt;
  // A bed prepared ahead was levelled against the target loudness, so it is used only with
  // normalisation on. If its preparation failed, the music is skipped with a warning and not tried
  // again.
  if (music_on && ahead && style.normalize) {
    if (*ahead) {
      bed = std::move(**ahead);
    } else {
      warn(result.warnings, "background music skipped: " + ahead->error().to_string());
    }
  } else if (music_on) {
    // Without normalisation the music is levelled against the buffer's own loudness; the target
    // stays as the reference when the measurement fails or is not finite.
    double reference = style.target_lufs;
    if (!style.normalize) {
      auto measured = measure_loudness(buffer, length);
      if (measured && std::isfinite(measured->lufs)) reference = measured->lufs;
    }
    auto prepared = music::MusicBed::prepare(music_settings, timeline_frames(scene.slices()), reference);
    if (prepared) {
      bed = std::move(*prepared);
    } else {
      warn(result.warnings, "background music skipped: " + prepared.error().to_string());
    }
  }
  const bool music_ducking = bed && music_settings.ducking;

  std::vector<double> music_duck, click_duck;
  bool have_envelope = false;
  std::vector<double> levels;
  if (music_ducking || (clicks_on && click_settings.duck)) {
    // An entirely silent buffer has nothing to duck under, so no curves are made and the layers
    // keep their full level. The scan stops at the first non-zero sample.
    bool silent = true;
    for (std::size_t i = 0; i < 2 * frames && silent; ++i) silent = buffer[i] == 0.0f;
    if (!silent) {
      levels = level_envelope(buffer, length, frames);
      have_envelope = true;
      if (music_ducking) music_duck = music::duck_gains(levels, music_settings.duck_db);
    }
  }

  if (clicks_on) {
    clicks::ClickPlan plan = clicks::plan(scene, click_settings);
    for (auto& w : plan.warnings) warn(result.warnings, std::move(w));
    std::optional<clicks::DuckGain> duck;
    if (have_envelope && click_settings.duck) {
      click_duck = music::duck_gains(levels, -7.0);
      // `f` counts output frames while the curve begins at the buffer's first frame, hence the
      // subtraction; it is unsigned, so `f` must not lie before `start_frame`.
      duck = [&click_duck, start_frame](std::uint64_t f) { return gain_curve_at(click_duck, f - start_frame); };
    }
    if (clicks::render(plan, click_settings, buffer, length, start_frame, duck ? &*duck : nullptr)) result.changed = true;
  }

  if (bed) {
    const auto* line = volume::line_for_track(lines, VolumeTrack::Music);
    std::optional<music::GainProvider> provider;
    if (!music_duck.empty() || line) {
      provider = [&music_duck, line, start_frame](std::uint64_t f) {
        float g = music_duck.empty() ? 1.0f : gain_curve_at(music_duck, f - start_frame);
        // Unlike the ducking curve, the volume line is read at the absolute output frame.
        if (line) g *= line->line.gain_at_frame(f);
        return g;
      };
    }
    bed->mix_into(buffer, length, start_frame, start_frame, start_frame + frames, provider ? &*provider : nullptr);
    result.changed = true;
  }

  if (result.changed) {
    if (style.normalize) {
      limit_peaks(buffer, length, limiter_ceiling(style));
      auto measured = measure_loudness(buffer, length);
      if (!measured) return fail(std::move(measured.error()));
      // If the true peak is still over the limit after limiting, the whole buffer is turned down
      // to 0.05 dB below it. With a limit of -1.0 and a measured -0.4 the gain is -0.65 dB, a
      // factor of about 0.93.
      if (measured->true_peak_db > style.true_peak_db) {
        const float g = std::pow(10.0f, static_cast<float>(style.true_peak_db - measured->true_peak_db - 0.05) / 20.0f);
        for (std::size_t i = 0; i < length; ++i) buffer[i] *= g;
      }
    } else {
      limit_peaks(buffer, length, 0.999f);
    }
  }
  return result;
}

}  // namespace palvoro::audio
