/*
 * Turns the plan into finished sound and queues it in the ring. The thread copies plan, end and
 * position under the feed lock, mixes with no lock held, then appends the block only if the
 * position and the ring's end still match. Inside a block the order is fixed: voice, clicks,
 * music, one gain over the sum, then soft clipping. The cache belongs to the thread alone and
 * lives as long as it does.
 */
#include "compositor/src/playback/audio_feed.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "compositor/src/soundtrack/mix_layers.h"
#include "compositor/src/audio/music_bed.h"
#include "compositor/src/audio/music_library.h"

namespace palvoro::playback {
namespace {

bool measured(const live::LiveMixSnapshot& s) { return s.mix && s.mix->lufs.has_value(); }

bool music_wanted(const MusicSettings& m) { return m.path && !m.path->empty() && !m.muted && m.volume > 0; }

}  // namespace

double normalisation_gain_db(const AudioStyle& style, const live::LiveMixSnapshot& snapshot) {
  // A target of -16 with a measured -20 gives +4 dB. A measurement of minus infinity makes the
  // difference infinite, and that yields 0 dB rather than the 30 dB limit.
  if (!style.normalize || !measured(snapshot)) return 0.0;
  const double h = style.target_lufs - *snapshot.mix->lufs;
  return std::isfinite(h) ? std::clamp(h, -30.0, 30.0) : 0.0;
}

// The level is set against the voice before normalisation, because the same gain is later applied
// to the whole sum. With a voice at -20, volume 0.5 (about -6 dB) and a song at -14, the result is
// about -12 dB, a factor of 0.25.
float music_level(const MusicSettings& music, const AudioStyle& style, const live::LiveMixSnapshot& snapshot) {
  if (!snapshot.music || !snapshot.music->loudness) return 1.0f;
  const double reference = measured(snapshot) ? *snapshot.mix->lufs : style.target_lufs;
  // The floor of 0.0001 stands for -80 dB and keeps the logarithm away from zero.
  const double db = reference + 20.0 * std::log10(std::max(music.volume, 0.0001)) - *snapshot.music->loudness;
  return std::isfinite(db) ? static_cast<float>(std::pow(10.0, db / 20.0)) : 1.0f;
}

float soft_clip(float x) {
  const float a = std::fabs(x);
  if (!(a > 0.9f)) return x;
  const float y = 0.9f + 0.1f * std::tanh((a - 0.9f) / 0.1f);
  return x < 0 ? -y : y;
}

Result<std::vector<float>> mix_block(BlockMixCache& cache, const RecordingAudio& audio,
                                     std::span<const AudioKind> kinds, const live::AudioPlan& plan,
                                     const live::LiveMixSnapshot& snapshot, std::uint64_t first, std::size_t frames) {
  const live::MixSettings& mix = plan.mix;
  const auto clips = mix.clips ? std::span<const narration::ClipSound>(*mix.clips) : std::span<const narration::ClipSound>{};
  const auto lines =
      mix.lines ? std::span<const volume::OutputVolumeLine>(*mix.lines) : std::span<const volume::OutputVolumeLine>{};
  auto base = live::render_block(cache.live, audio, kinds, plan.slices, plan.tracks, clips, lines, snapshot, first, frames);
  if (!base) return fail(std::move(base.error()));
  std::vector<float> block = std::move(*base);
  // Forces the exact block length, with silence for what is short; the layers below and the ring's
  // frame count both rely on it.
  block.resize(2 * frames, 0.0f);

  const AudioStyle& style = mix.style;
  const double h = normalisation_gain_db(style, snapshot);
  const bool ducks = measured(snapshot);
  const auto levels = ducks ? snapshot.mix->levels : nullptr;
  bool layered = false;

  // Clicks, made quieter by the normalisation gain so that it leaves them at
  // their own level.
  const ClickSettings& cs = style.clicks;
  if (cs.enabled && cs.volume > 0 && mix.clicks && !mix.clicks->moments.empty()) {
    ClickSettings quieter = cs;
    // With a gain of +6 dB the clicks are rendered at about half volume, and the final gain
    // doubles them back.
    quieter.volume = cs.volume * std::pow(10.0, -h / 20.0);
    std::optional<clicks::DuckGain> duck;
    if (ducks && cs.duck) {
      auto curve = live::ducking_curve(cache.ducking, 1, -7.0, h, levels);
      duck = [curve](std::uint64_t f) { return audio::gain_curve_at(*curve, f); };
    }
    if (clicks::render(*mix.clicks, quieter, block.data(), block.size(), first, duck ? &*duck : nullptr)) layered = true;
  }

  // Music, once the worker has prepared these songs.
  const MusicSettings& ms = style.music;
  const std::uint64_t timeline = audio::timeline_frames(plan.slices);
  // Until the prepared songs match the current settings, the block simply goes out without music.
  if (music_wanted(ms) && snapshot.mix && snapshot.music && snapshot.music->playlist &&
      live::music_matches(*snapshot.music, ms, snapshot.music->frames)) {
    music::MusicBed bed;
    bed.playlist = snapshot.music->playlist;
    bed.loop_crossfade = music::ms_to_frames(std::max(ms.loop_crossfade_ms, 0.0));
    bed.fade_in = music::ms_to_frames(ms.fade_in_ms);
    bed.fade_out = music::ms_to_frames(ms.fade_out_ms);
    bed.gain = music_level(ms, style, snapshot);
    bed.repeat = ms.repeat;
    std::shared_ptr<const std::vector<double>> curve;
    if (ms.ducking && ducks) curve = live::ducking_curve(cache.ducking, 0, ms.duck_db, h, levels);
    const auto* line = volume::line_for_track(lines, VolumeTrack::Music);
    std::optional<music::GainProvider> gain;
    // With neither ducking nor a volume line, no provider is passed; with both, their gains
    // multiply.
    if (curve || line) {
      gain = [curve, line](std::uint64_t f) {
        float g = curve ? audio::gain_curve_at(*curve, f) : 1.0f;
        if (line) g *= line->line.gain_at_frame(f);
        return g;
      };
    }
    bed.mix_into(block.data(), block.size(), first, 0, timeline, gain ? &*gain : nullptr);
    layered = true;
  }

  const double m = std::isfinite(style.master_volume) ? std::clamp(style.master_volume, 0.0, 2.0) : 1.0;
  const auto g = static_cast<float>(m * std::pow(10.0, h / 20.0));
  if (std::fabs(g - 1.0f) > 0.000001f) {
    for (float& v : block) v *= g;
  }
  // A voice that was neither raised nor layered skips the clipper, so its peaks keep their shape.
  if (g > 1.0f || layered) {
    for (float& v : block) v = soft_clip(v);
  }
  return block;
}

void audio_feed_thread(const RecordingAudio& audio, FeedState& feed, SampleRing& ring, const SnapshotSource& snapshot) {
  BlockMixCache cache;
  const std::vector<AudioKind> kinds = audio.track_kinds();
  for (;;) {
    std::shared_ptr<const live::AudioPlan> plan;
    double end = 0;
    std::uint64_t l = 0;
    {
      std::unique_lock lock(feed.lock);
      for (;;) {
        // Tested before the active flag, so a stopped feed can still be ended.
        if (feed.quit) return;
        if (feed.active) break;
        feed.wake.wait(lock);
      }
      plan = feed.plan;
      end = feed.end;
      l = feed.position;
    }
    std::size_t queued = 0;
    {
      std::lock_guard lock(ring.lock);
      queued = ring.samples.size();
    }
    // Five blocks of 4800 samples reach this lead exactly. The check comes before mixing, so the
    // ring can hold up to almost one block more.
    if (queued >= kRingLeadSamples) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    std::vector<float> block;
    // Past the end, silence is still queued and the position still advances, so the output's frame
    // count keeps running.
    if (!plan || end <= static_cast<double>(l) / kOutputRate) {
      block.assign(2 * kFeedBlockFrames, 0.0f);
    } else {
      const live::SnapshotPtr snap = snapshot ? snapshot() : nullptr;
      static const live::LiveMixSnapshot empty;
      auto made = mix_block(cache, audio, kinds, *plan, snap ? *snap : empty, l, kFeedBlockFrames);
      if (made) {
        block = std::move(*made);
      } else {
        // A failed block is replaced by silence and passed over, not tried again.
        fmt::print(stderr, "audio: {}\n", made.error().to_string());
        block.assign(2 * kFeedBlockFrames, 0.0f);
      }
    }
    std::lock_guard lock(feed.lock);
    std::lock_guard ring_lock(ring.lock);
    // A seek resets the ring first and the position afterwards, under separate locks, so one test
    // alone could pass between the two steps. Samples taken by the output do not disturb this: the
    // ring's first frame rises as its length shrinks, and its end stays put.
    if (feed.position == l && ring.end_frame() == l) {
      ring.samples.insert(ring.samples.end(), block.begin(), block.end());
      feed.position = l + kFeedBlockFrames;
    }
  }
}

}  // namespace palvoro::playback
