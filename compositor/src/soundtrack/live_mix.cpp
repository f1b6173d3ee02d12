/*
 * Turns the slices of an edit into blocks of 48 kHz stereo, and works out in the background what
 * those blocks and the layers mixed over them depend on. render_tracks reads and time-stretches
 * the recording; render_block builds on it, running each processed track alone through its chain,
 * gains and volume line before adding it to the rest. LiveMixState carries the chains from block
 * to block, so blocks must follow each other without gaps to keep them. LivePrep takes requests on
 * a worker and publishes immutable snapshots under a lock. Its last stage calls render_block
 * itself, using the analyses and speech found just before.
 */
#include "compositor/src/soundtrack/live_mix.h"

#include <algorithm>
#include <cmath>

#include <ebur128.h>
#include <fmt/format.h>

#include "compositor/src/soundtrack/mix_layers.h"
#include "compositor/src/audio/music_library.h"
#include "compositor/src/audio/sound_buffer.h"
#include "compositor/src/audio/speech_cache.h"
#include "compositor/src/audio/time_stretch.h"

namespace palvoro::playback {
namespace {

// Sped-up or slowed parts of short windows are stretched in tiles of 100 ms
// faded over 10 ms; windows of 10 s or more (exports) in one piece.
constexpr std::uint64_t kTile = 4800;
constexpr std::uint64_t kTileBlend = 480;
// Compared with the part of one slice that falls inside the window, so a long window over many
// short stretched slices is still tiled.
constexpr std::size_t kWholeStretch = 480000;

// Rounds to the nearest frame: 10.01 ms is 480.48, so frame 480. Negative times and NaN fail the
// comparison and give 0, which keeps the conversion to unsigned defined.
std::uint64_t frame_of_ms(double ms) {
  const double f = std::round(ms / 1000.0 * 48000.0);
  return f > 0 ? static_cast<std::uint64_t>(f) : 0;
}

double slice_value(const Slice& s, AudioKind kind) {
  double v = kind == AudioKind::Microphone ? s.volume : kind == AudioKind::System ? s.system_volume : s.device_volume;
  // Parts played more than twice as fast are mostly noise: much quieter.
  if (s.is_source() && s.time_scale > 0 && 1.0 / s.time_scale > 2.000001) v *= 0.2;
  return v;
}

// Dips the sound to silence over 192 frames on each side of every cut
// between slices that do not continue each other.
void declick_joins(float* samples, std::size_t length, std::uint64_t first, std::span<const Slice> slices) {
  // length counts floats, two per frame, while every position here is a frame of the timeline.
  const std::uint64_t end = first + length / 2;
  const auto placed = timeline::placed_slices(slices);
  for (std::size_t i = 0; i + 1 < placed.size(); ++i) {
    const Slice& a = placed[i].slice;
    const Slice& b = placed[i + 1].slice;
    // A cut that goes on at the same source time and the same speed has no jump in the waveform,
    // so a dip there would itself be heard.
    if (a.is_source() && b.is_source() && std::fabs(b.source_start_ms - a.source_end_ms) <= 1e-6 &&
        std::fabs(b.time_scale - a.time_scale) <= 1e-9)
      continue;
    const std::uint64_t h = frame_of_ms(placed[i].end_ms());
    // The subtraction is guarded because the frames are unsigned and a joint near the start would
    // wrap. Clamping to the window lets a dip that straddles two windows be drawn half in each,
    // since the gain depends on the distance to the joint and not on the window.
    const std::uint64_t lo = std::max<std::uint64_t>(h > 192 ? h - 192 : 0, first);
    const std::uint64_t hi = std::min<std::uint64_t>(h + 192, end);
    for (std::uint64_t x = lo; x < hi; ++x) {
      const auto d = static_cast<float>(x > h ? x - h : h - x);
      // Gain is the distance over 192: 0 on the joint itself, 0.5 at 96 frames from it, back to 1
      // at 192.
      const float g = std::min(d / 192.0f, 1.0f);
      samples[2 * (x - first)] *= g;
      samples[2 * (x - first) + 1] *= g;
    }
  }
}

// One kind's sound (or every kind's, under their levels) through the slices.
Result<std::vector<float>> render_through(const RecordingAudio& audio, std::span<const Slice> slices,
                                          std::span<const TrackLevel> levels, std::uint64_t first,
                                          std::size_t frames) {
  std::vector<float> out;
  const std::uint64_t end = first + frames;
  bool written = false;
  // Takes the part by rvalue so that the common case, one slice filling the whole window, costs no
  // second buffer and no addition. Otherwise the window buffer is made on first use and parts are
  // added at their offset from first.
  auto add = [&](std::vector<float>&& part, std::uint64_t at, std::size_t n) {
    // A part that covers the whole window becomes the window.
    if (!written && at == first && n == frames && part.size() == 2 * frames) {
      out = std::move(part);
    } else {
      if (out.empty()) out = audio::sound_buffer(2 * frames);
      for (std::size_t i = 0; i < 2 * n; ++i) out[2 * (at - first) + i] += part[i];
    }
    written = true;
  };
  for (const auto& p : timeline::placed_slices(slices)) {
    if (!p.slice.is_source()) continue;
    // Both ends go through the same rounding, so slices that meet at the same time in milliseconds
    // also meet on the same frame, with neither a gap nor an overlap.
    const std::uint64_t s0 = frame_of_ms(p.start_ms), s1 = frame_of_ms(p.end_ms());
    const std::uint64_t a = std::max(s0, first), b = std::min(s1, end);
    if (a >= b) continue;
    const double scale = p.slice.time_scale > 0 ? p.slice.time_scale : 1.0;
    // time_scale is output time per source time, hence the division. At 0.5, a window that starts
    // 48000 frames into the slice is 1 s into the output but 2 s into the source.
    const double source_s = p.slice.source_start_ms / 1000.0 + static_cast<double>(a - s0) / 48000.0 / scale;
    const std::size_t n = static_cast<std::size_t>(b - a);
    if (std::fabs(scale - 1.0) < 1e-9) {
      auto mix = audio.read_mix(source_s, n, levels);
      if (!mix) return fail(std::move(mix.error()));
      add(std::move(*mix), a, n);
      continue;
    }
    // Sped up or slowed down without changing the pitch. A stretch of output
    // frames [from, from + count) of the slice starts 0.05 s early so that
    // it has settled when the wanted part begins.
    auto stretch = [&](std::uint64_t from, std::size_t count) -> Result<std::vector<float>> {
      const double src = p.slice.source_start_ms / 1000.0 + static_cast<double>(from) / 48000.0 / scale;
      // The 4800 extra source frames are 2400 of run-up and 2400 of reserve at the end. For a tile
      // of 5280 frames at time_scale 0.5, 15360 frames are read and become about 7680; the run-up,
      // now 0.5 * 2400 = 1200 frames, is dropped, and about 6480 remain to take 5280 from.
      const auto m = static_cast<std::size_t>(std::ceil(static_cast<double>(count) / scale + 4800.0));
      auto mix = audio.read_mix(src - 0.05, m, levels);
      if (!mix) return fail(std::move(mix.error()));
      const auto stretched = audio::time_stretch(mix->data(), mix->size(), 1.0 / scale);
      const auto drop = static_cast<std::size_t>(std::llround(scale * 2400.0));
      // The stretcher may return less than was asked for. What is missing stays at the zeros of
      // part, so the result has count frames in either case.
      const std::size_t have = stretched.size() / 2 > drop ? std::min(count, stretched.size() / 2 - drop) : 0;
      std::vector<float> part(2 * count, 0.0f);
      std::copy_n(stretched.begin() + static_cast<std::ptrdiff_t>(2 * drop), 2 * have, part.begin());
      return part;
    };
    const std::uint64_t r0 = a - s0, r1 = b - s0;  // the wanted frames of the slice
    if (n >= kWholeStretch) {
      auto part = stretch(r0, n);
      if (!part) return fail(std::move(part.error()));
      add(std::move(*part), a, n);
      continue;
    }
    // Short windows (the preview's blocks) are made of fixed tiles of the
    // slice, each stretched on its own and faded into the next over 10 ms:
    // consecutive windows then join without a seam.
    std::vector<float> part(2 * n, 0.0f);
    // Starts at the earliest tile whose fading tail still reaches the window. With r0 = 5000,
    // (5000 - 480) / 4800 is 0, because tile 0 sounds up to frame 5279; with r0 = 5300 it is 1.
    // Tiles are counted from the start of the slice, not of the window, so neighbouring windows
    // compute identical tiles.
    for (std::uint64_t t = (r0 > kTileBlend ? r0 - kTileBlend : 0) / kTile; t * kTile < r1; ++t) {
      const std::uint64_t t0 = t * kTile;
      auto tile = stretch(t0, kTile + kTileBlend);
      if (!tile) return fail(std::move(tile.error()));
      for (std::uint64_t x = std::max(t0, r0); x < std::min(t0 + kTile + kTileBlend, r1); ++x) {
        float w = 1.0f;
        // In the overlap the two weights add up to 1: at frame 5040 tile 1 has risen to 240 / 480
        // = 0.5 and tile 0 has fallen to 0.5. Tile 0 has no predecessor to fade from, so it starts
        // at full weight.
        if (t > 0 && x < t0 + kTileBlend) w = static_cast<float>(x - t0) / kTileBlend;
        if (x >= t0 + kTile) w = 1.0f - static_cast<float>(x - t0 - kTile) / kTileBlend;
        part[2 * (x - r0)] += w * (*tile)[2 * (x - t0)];
        part[2 * (x - r0) + 1] += w * (*tile)[2 * (x - t0) + 1];
      }
    }
    add(std::move(part), a, n);
  }
  // Reached with an empty buffer when no source slice touches the window; callers still get two
  // values per frame.
  if (out.empty()) out = audio::sound_buffer(2 * frames);
  // Runs once over the assembled window, because a dip covers the end of one part and the
  // beginning of the next.
  declick_joins(out.data(), out.size(), first, slices);
  return out;
}

}  // namespace

// Multiplies the samples in place by each slice's value for this kind. The change from one slice
// to the next is a ramp over the first 480 frames (10 ms) of the later slice; the first slice of
// the timeline starts at its own value. Going from 1.0 to 0.4, the gain 240 frames in is 0.7.
void apply_slice_gains(float* samples, std::size_t length, std::uint64_t first, std::span<const Slice> slices,
                       AudioKind kind) {
  const bool all_one = std::all_of(slices.begin(), slices.end(), [&](const Slice& s) { return slice_value(s, kind) == 1.0; });
  if (all_one) return;
  const auto placed = timeline::placed_slices(slices);
  const std::size_t frames = length / 2;
  // Number of window frames already scaled. Starting each slice at or after it keeps a frame from
  // being multiplied twice.
  std::size_t at = 0;
  double previous = 1.0;
  for (std::size_t i = 0; i < placed.size() && at < frames; ++i) {
    const std::uint64_t s0 = frame_of_ms(placed[i].start_ms), s1 = frame_of_ms(placed[i].end_ms());
    const double v = slice_value(placed[i].slice, kind);
    const double from = i == 0 ? v : previous;
    // Updated for slices that end before the window too, so a window that opens in the middle of a
    // ramp, or right on a joint, continues from the correct value.
    previous = v;
    for (std::uint64_t n = std::max(s0, first + at); n < s1 && n < first + frames; ++n) {
      // Measured from the start of the slice rather than of the window, so a ramp split across two
      // blocks has no step.
      const double t = std::min(static_cast<double>(n - s0) / 480.0, 1.0);
      const auto g = static_cast<float>(from + (v - from) * t);
      samples[2 * (n - first)] *= g;
      samples[2 * (n - first) + 1] *= g;
      at = static_cast<std::size_t>(n - first) + 1;
    }
  }
}

// Renders the given tracks for output frames [first, first + frames). Without slice_gains the
// tracks are read as one mix at their levels, for callers that apply the slice volumes themselves
// later, as render_block does after its chains. With slice_gains the recording is read once for
// each kind it contains.
Result<std::vector<float>> render_tracks(const RecordingAudio& audio, std::span<const Slice> slices,
                                         std::span<const TrackMix> tracks, std::uint64_t first, std::size_t frames,
                                         bool slice_gains) {
  std::vector<TrackLevel> levels;
  for (const auto& t : tracks) levels.push_back({t.kind, t.volume, t.muted});
  if (!slice_gains) return render_through(audio, slices, levels, first, frames);
  // Each kind has its own slice volumes: render the kinds apart.
  std::vector<float> out(2 * frames, 0.0f);
  for (const AudioKind kind : audio.track_kinds()) {
    std::vector<TrackLevel> alone;
    for (const AudioKind k : audio.track_kinds()) {
      // Mutes the other kinds and leaves this one at full volume unless a track setting names it.
      // A recorded kind without a setting is therefore heard at 1.0, and if several settings name
      // the same kind the last one counts.
      TrackLevel l{k, 1.0, k != kind};
      for (const auto& t : tracks) {
        if (t.kind == k && k == kind) l = {k, t.volume, t.muted};
      }
      alone.push_back(l);
    }
    auto one = render_through(audio, slices, alone, first, frames);
    if (!one) return fail(std::move(one.error()));
    apply_slice_gains(one->data(), one->size(), first, slices, kind);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] += (*one)[i];
  }
  return out;
}

}  // namespace palvoro::playback

namespace palvoro::live {
namespace {

bool audible(const TrackMix& t) { return !t.muted && t.volume > 0; }
bool needs_analysis(const TrackMix& t) { return t.preset != TrackPreset::None && audible(t); }
bool needs_speech(const TrackMix& t) { return t.preset == TrackPreset::Podcast && audible(t); }

bool music_audible(const MusicSettings& m) { return m.path && !m.path->empty() && !m.muted && m.volume > 0; }

std::uint64_t output_frames(std::span<const Slice> slices) { return audio::timeline_frames(slices); }

// Null and empty count as the same. Sharing one pointer is the quick way out; otherwise the lines
// are compared pairwise, so their order matters.
bool lines_equal(const std::shared_ptr<const std::vector<volume::OutputVolumeLine>>& a,
                 const std::shared_ptr<const std::vector<volume::OutputVolumeLine>>& b) {
  if (a == b) return true;
  const std::size_t na = a ? a->size() : 0, nb = b ? b->size() : 0;
  if (na != nb) return false;
  for (std::size_t i = 0; i < na; ++i) {
    if (!(*a)[i].same_points((*b)[i])) return false;
  }
  return true;
}

bool clips_equal(const std::shared_ptr<const std::vector<narration::ClipSound>>& a,
                 const std::shared_ptr<const std::vector<narration::ClipSound>>& b) {
  if (a == b) return true;
  static const std::vector<narration::ClipSound> none;
  return (a ? *a : none) == (b ? *b : none);
}

// The voice mix is rendered and measured for just three uses: normalisation, music, and clicks
// that duck. Clicks without moments do not ask for it, which spares a pass over the whole
// timeline.
bool mix_needed(const LiveMixRequest& r) {
  const auto& c = r.mix.style.clicks;
  const bool clicks_duck = c.enabled && c.duck && c.volume > 0 && r.mix.clicks && !r.mix.clicks->moments.empty();
  return r.mix.style.normalize || music_audible(r.mix.style.music) || clicks_duck;
}

// Compares the inputs of the measured voice mix and leaves out the style, so moving the music
// volume, for example, does not force the voice to be measured again.
bool mix_matches(const MixAnalysis& m, const LiveMixRequest& r) {
  return m.slices == r.slices && m.tracks == r.tracks && clips_equal(m.clips, r.mix.clips) &&
         lines_equal(m.lines, r.mix.lines);
}

VolumeTrack volume_track(AudioKind kind) {
  switch (kind) {
    case AudioKind::Microphone: return VolumeTrack::Microphone;
    case AudioKind::System: return VolumeTrack::System;
    case AudioKind::ExternalDevice: return VolumeTrack::Device;
  }
  return VolumeTrack::Microphone;
}

// The span borrows from the settings' shared vector, so the settings must outlive its use. A null
// pointer gives an empty span.
std::span<const narration::ClipSound> clips_of(const MixSettings& m) {
  return m.clips ? std::span<const narration::ClipSound>(*m.clips) : std::span<const narration::ClipSound>{};
}
std::span<const volume::OutputVolumeLine> lines_of(const MixSettings& m) {
  return m.lines ? std::span<const volume::OutputVolumeLine>(*m.lines) : std::span<const volume::OutputVolumeLine>{};
}

}  // namespace

// Whether a prepared bed still serves these settings: same songs in the same order, same crossfade
// and repeat, and the same timeline length, since the bed's loudness was measured over that many
// frames.
bool music_matches(const PreparedMusic& bed, const MusicSettings& m, std::uint64_t frames) {
  const auto wanted = music::songs(m);
  if (wanted.size() != bed.songs.size()) {
    // Empty paths are skipped when the bed is made.
    std::vector<std::filesystem::path> kept;
    for (const auto& p : wanted) {
      if (!p.empty()) kept.push_back(p);
    }
    if (kept.size() != bed.songs.size()) return false;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (kept[i] != bed.songs[i].first) return false;
    }
  } else {
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      if (wanted[i] != bed.songs[i].first) return false;
    }
  }
  return bed.frames == frames && bed.crossfade_ms == m.loop_crossfade_ms && bed.repeat == m.repeat;
}

// Tells whether a snapshot holds everything a request needs. It is both the worker's test for
// having nothing to do and the condition wait_until_prepared waits on, so anything prepare adds as
// a requirement must be checked here as well.
bool is_prepared(const LiveMixSnapshot& snapshot, const LiveMixRequest& request) {
  for (const auto& t : request.tracks) {
    if (needs_analysis(t)) {
      // An entry whose analysis gave no result (a silent or very short track)
      // counts as done: analysing it again would give nothing either.
      const bool found = std::any_of(snapshot.analyses.begin(), snapshot.analyses.end(), [&](const auto& e) {
        return e.kind == t.kind && e.preset == t.preset;
      });
      if (!found) return false;
    }
    if (needs_speech(t)) {
      // An entry with null intervals, left by a failed detection, also counts, so the detection is
      // not repeated for each request.
      const bool found = std::any_of(snapshot.speech.begin(), snapshot.speech.end(),
                                     [&](const auto& e) { return e.kind == t.kind; });
      if (!found) return false;
    }
  }
  if (music_audible(request.mix.style.music)) {
    if (!snapshot.music || !music_matches(*snapshot.music, request.mix.style.music, output_frames(request.slices)))
      return false;
  }
  if (mix_needed(request)) {
    if (!snapshot.mix || !mix_matches(*snapshot.mix, request)) return false;
  }
  return true;
}

// Renders output frames [f, f + g). Tracks with a preset or a volume line are rendered alone and
// the others together, then narration clips are added to the sum. On a jump, when f is not where
// the previous block ended, the chains are thrown away because their history belongs to other
// sound.
Result<std::vector<float>> render_block(LiveMixState& state, const RecordingAudio& audio,
                                        std::span<const AudioKind> kinds, std::span<const Slice> slices,
                                        std::span<const TrackMix> tracks, std::span<const narration::ClipSound> clips,
                                        std::span<const volume::OutputVolumeLine> lines,
                                        const LiveMixSnapshot& snapshot, std::uint64_t f, std::size_t g) {
  auto processed = [&](const TrackMix& t) {
    return audible(t) && (t.preset != TrackPreset::None || volume::line_for_track(lines, volume_track(t.kind)));
  };
  std::vector<const TrackMix*> own;
  for (const auto& t : tracks) {
    if (processed(t)) own.push_back(&t);
  }
  std::vector<float> acc;
  if (own.empty()) {
    auto plain = playback::render_tracks(audio, slices, tracks, f, g, true);
    if (!plain) return fail(std::move(plain.error()));
    acc = std::move(*plain);
    state.chains.clear();
  } else {
    if (!state.valid || state.end_frame != f) state.chains.clear();
    std::vector<TrackMix> rest(tracks.begin(), tracks.end());
    // Mutes the separately rendered tracks in the common mix; otherwise they would be heard twice.
    for (auto& t : rest) {
      if (processed(t)) t.muted = true;
    }
    auto plain = playback::render_tracks(audio, slices, rest, f, g, true);
    if (!plain) return fail(std::move(plain.error()));
    acc = std::move(*plain);

    for (const TrackMix* t : own) {
      std::vector<TrackMix> single;
      // Full volume for the one track, with its own volume applied at the very end. The chain thus
      // receives the same level at which prepare analysed the track.
      for (const AudioKind k : kinds) single.push_back({1.0, TrackPreset::None, k, k != t->kind});
      if (std::none_of(kinds.begin(), kinds.end(), [&](AudioKind k) { return k == t->kind; })) {
        // A kind the recording lacks renders silence.
        for (auto& s : single) s.muted = true;
      }
      std::vector<float> block;
      if (t->preset == TrackPreset::None) {
        auto r = playback::render_tracks(audio, slices, single, f, g, false);
        if (!r) return fail(std::move(r.error()));
        block = std::move(*r);
      } else {
        auto it = std::find_if(state.chains.begin(), state.chains.end(),
                               [&](const auto& c) { return c.kind == t->kind && c.preset == t->preset; });
        if (it == state.chains.end()) {
          std::optional<dsp::TrackAnalysis> analysis;
          for (const auto& e : snapshot.analyses) {
            if (e.kind == t->kind && e.preset == t->preset && e.result) analysis = e.result;
          }
          auto chain = std::make_unique<dsp::VoiceChain>(t->preset, analysis);
          // A noise-removing chain works 480 frames ahead. A new one is primed with [f, f + 480),
          // and each block then hands over [f + 480, f + 480 + g). With f = 0 and g = 1024, that
          // is 0 to 479, then 480 to 1503, and the next block continues at 1504, so the chain's
          // input has no holes.
          if (chain->removes_noise()) {
            auto prime = playback::render_tracks(audio, slices, single, f, 480, false);
            if (!prime) return fail(std::move(prime.error()));
            chain->prime(prime->data(), prime->size());
          }
          state.chains.push_back({t->kind, t->preset, std::move(chain)});
          it = std::prev(state.chains.end());
        }
        std::vector<float> lookahead;
        if (it->chain->removes_noise()) {
          block.assign(2 * g, 0.0f);
          auto r = playback::render_tracks(audio, slices, single, f + 480, g, false);
          if (!r) return fail(std::move(r.error()));
          lookahead = std::move(*r);
        } else {
          auto r = playback::render_tracks(audio, slices, single, f, g, false);
          if (!r) return fail(std::move(r.error()));
          block = std::move(*r);
        }
        std::vector<float> gains;
        bool with_gains = false;
        if (t->preset == TrackPreset::Podcast) {
          std::shared_ptr<const std::vector<speech::Interval>> intervals;
          for (const auto& e : snapshot.speech) {
            if (e.kind == t->kind) intervals = e.intervals;
          }
          if (intervals) {
            // The spans depend on the intervals and the slices but not on the block, so they are
            // kept between blocks. Intervals are compared by pointer, slices by value; an outdated
            // entry of the kind is removed first, which leaves at most one per kind.
            auto cached = std::find_if(state.spans.begin(), state.spans.end(), [&](const auto& s) {
              return s.kind == t->kind && s.intervals == intervals && s.slices.size() == slices.size() &&
                     std::equal(s.slices.begin(), s.slices.end(), slices.begin());
            });
            if (cached == state.spans.end()) {
              std::erase_if(state.spans, [&](const auto& s) { return s.kind == t->kind; });
              auto spans = std::make_shared<const speech::SpeechSpans>(speech::output_spans(*intervals, slices));
              state.spans.push_back({std::vector<Slice>(slices.begin(), slices.end()), t->kind, intervals, spans});
              cached = std::prev(state.spans.end());
            }
            gains = cached->spans->pause_gains(f, g);
            with_gains = true;
          }
        }
        it->chain->process(block.data(), block.size(), lookahead.empty() ? nullptr : lookahead.data(),
                           lookahead.size(), gains, with_gains);
      }
      // Slice volumes and the volume line come after the chain, so that its processing does not
      // react to level changes made in the edit.
      playback::apply_slice_gains(block.data(), block.size(), f, slices, t->kind);
      if (const auto* line = volume::line_for_track(lines, volume_track(t->kind))) line->line.apply(block, f, 2);
      const auto v = static_cast<float>(t->volume);
      const std::size_t n = std::min(block.size(), acc.size());
      for (std::size_t i = 0; i < n; ++i) acc[i] += block[i] * v;
    }
    // Drops chains whose track was muted, turned down to zero or given another preset. If the
    // track returns, it gets a new chain instead of one with a gap in its history.
    std::erase_if(state.chains, [&](const auto& c) {
      return std::none_of(tracks.begin(), tracks.end(), [&](const TrackMix& t) {
        return t.kind == c.kind && t.preset == c.preset && audible(t) && t.preset != TrackPreset::None;
      });
    });
  }
  state.valid = true;
  state.end_frame = f + g;
  narration::mix_block(clips, lines, acc, static_cast<std::int64_t>(f));
  return acc;
}

// Returns the ducking gains for a level curve shifted by offset_db, recomputing them when an input
// changed. With an offset of 6, a level of -30 is treated as -24. Levels are compared by pointer,
// which works because a published vector is const and replaced rather than edited. There are two
// slots; higher numbers share the second.
std::shared_ptr<const std::vector<double>> ducking_curve(DuckingMemo& memo, std::size_t slot, double depth_db,
                                                         double offset_db,
                                                         const std::shared_ptr<const std::vector<double>>& levels) {
  auto& s = memo.slots[std::min<std::size_t>(slot, 1)];
  if (s.curve && s.levels == levels && s.depth == depth_db && s.offset == offset_db) return s.curve;
  std::vector<double> shifted = levels ? *levels : std::vector<double>{};
  for (double& l : shifted) l += offset_db;
  s.levels = levels;
  s.depth = depth_db;
  s.offset = offset_db;
  s.curve = std::make_shared<const std::vector<double>>(music::duck_gains(shifted, depth_db));
  return s.curve;
}

// The preparation worker.

Result<std::unique_ptr<LivePrep>> LivePrep::start(RecordingAudio audio) {
  std::unique_ptr<LivePrep> prep(new LivePrep());
  // The recording is in place before the job starts, since the worker reads it without a lock.
  prep->audio_ = std::move(audio);
  KeptLatestJob<LiveMixRequest>::Steps steps;
  steps.run = [p = prep.get()](const LiveMixRequest& request, std::uint64_t generation) {
    p->serve(request, generation);
  };
  PV_TRY(prep->job_.start("audio prep", std::move(steps)));
  return prep;
}

// The worker's step holds a raw pointer to this object, so the job is ended before any member is
// destroyed.
LivePrep::~LivePrep() { job_.end(); }

void LivePrep::submit(LiveMixRequest request) {
  LiveMixRequest kept = request;
  {
    // Under the lock, so that the worker never sees a request newer than
    // the generation it reads.
    std::lock_guard lock(lock_);
    newest_ = std::move(kept);
    generation_ = job_.ask(std::move(request), [](const LiveMixRequest&, const auto&) {});
  }
  // A new request can already be served by the current snapshot, so waiters are woken to test
  // again even though nothing was published.
  published_.notify_all();
}

SnapshotPtr LivePrep::snapshot() const {
  std::lock_guard lock(lock_);
  return current_;
}

bool LivePrep::is_current(std::uint64_t generation) const {
  std::lock_guard lock(lock_);
  return !job_.stopping() && generation_ == generation;
}

// Returns false on timeout, which is also the outcome when no request was ever submitted. The test
// uses the newest request, so one submitted during the wait replaces the one waited for.
bool LivePrep::wait_until_prepared(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(lock_);
  return published_.wait_for(lock, timeout, [&] { return newest_ && is_prepared(*current_, *newest_); });
}

// The worker's turn for one request: nothing when what is published
// serves it already, else a preparation once the edits have settled.
void LivePrep::serve(const LiveMixRequest& request, std::uint64_t generation) {
  if (is_prepared(*snapshot(), request)) return;
  // Edits in quick succession: wait for the last of them.
  if (!job_.quiet_for(settle)) return;
  prepare(request, generation);
}

// Works on a copy of the published snapshot, so finished results carry over and just the outdated
// ones are made. The order matters: the voice mix at the end is rendered with the analyses and
// speech spans found before it.
void LivePrep::prepare(const LiveMixRequest& request, std::uint64_t generation) {
  LiveMixSnapshot next = *snapshot();
  // Moves next away, so nothing may touch it afterwards and each path publishes at most once. The
  // snapshot is built outside the lock, which is held just for the swap of the pointer.
  auto publish = [&] {
    auto ptr = std::make_shared<const LiveMixSnapshot>(std::move(next));
    {
      std::lock_guard lock(lock_);
      current_ = std::move(ptr);
    }
    published_.notify_all();
  };
  // Reports the error and publishes nothing, so the previous snapshot stays in use.
  auto failed = [&](const Error& e) {
    fmt::print(stderr, "audio: preparing the live mix: {}\n", e.to_string());
  };
  const auto kinds = audio_.track_kinds();

  // Track analyses.
  for (const auto& t : request.tracks) {
    if (!needs_analysis(t)) continue;
    const bool have = std::any_of(next.analyses.begin(), next.analyses.end(),
                                  [&](const auto& e) { return e.kind == t.kind && e.preset == t.preset; });
    if (have) continue;
    dsp::TrackAnalyzer analyzer(t.preset);
    const double total_d = std::round(audio_.total_seconds() * 48000.0);
    const std::uint64_t total = total_d > 0 ? static_cast<std::uint64_t>(total_d) : 0;
    std::vector<TrackLevel> alone;
    for (const AudioKind k : kinds) alone.push_back({k, 1.0, k != t.kind});
    if (alone.empty()) alone.push_back({t.kind, 1.0, false});
    // Pieces of 10 s let a newer request interrupt the analysis: 25 s are read as 480000, 480000
    // and 240000 frames. When interrupted, the half-fed analyzer is dropped, but tracks finished
    // earlier are published for the next turn.
    for (std::uint64_t pos = 0; pos < total; pos += 480000) {
      if (!is_current(generation)) {
        publish();
        return;
      }
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(480000, total - pos));
      auto run = audio_.read_mix(static_cast<double>(pos) / 48000.0, n, alone);
      if (!run) return failed(run.error());
      analyzer.feed(run->data(), run->size());
    }
    next.analyses.push_back({t.kind, t.preset, analyzer.finish()});
  }

  // Speech of podcast tracks.
  for (const auto& t : request.tracks) {
    if (!needs_speech(t)) continue;
    if (std::any_of(next.speech.begin(), next.speech.end(), [&](const auto& e) { return e.kind == t.kind; })) continue;
    auto found = speech::detect(audio_, t.kind);
    std::shared_ptr<const std::vector<speech::Interval>> intervals;
    if (found) {
      intervals = std::make_shared<const std::vector<speech::Interval>>(std::move(*found));
    } else {
      fmt::print(stderr, "audio: speech detection failed ({}); processing the whole track\n", found.error().to_string());
    }
    if (!is_current(generation)) {
      publish();
      return;
    }
    next.speech.push_back({t.kind, std::move(intervals)});
  }

  // The music bed.
  const auto& m = request.mix.style.music;
  const std::uint64_t frames = output_frames(request.slices);
  if (music_audible(m) && !(next.music && music_matches(*next.music, m, frames))) {
    const auto paths = music::songs(m);
    // Decides what an unreadable song means. If it is the sole one named, the preparation fails;
    // among several, an empty song takes its place under the same path, so the bed still matches
    // the settings.
    std::size_t named = 0;
    for (const auto& p : paths) named += !p.empty();
    PreparedMusic bed;
    std::vector<music::SongPtr> songs;
    for (const auto& p : paths) {
      if (p.empty()) continue;
      music::SongPtr song;
      // Songs already loaded are taken over by path, so changing the crossfade or the order does
      // not load them again.
      if (next.music) {
        for (const auto& [old_path, old_song] : next.music->songs) {
          if (old_path == p) song = old_song;
        }
      }
      if (!song) {
        auto loaded = music::load_song(p);
        if (loaded) {
          song = std::move(*loaded);
        } else if (named == 1) {
          return failed(loaded.error());
        } else {
          fmt::print(stderr, "audio: song left out of the music: {}\n", loaded.error().to_string());
          song = music::Song::make({});
        }
      }
      bed.songs.emplace_back(p, song);
      songs.push_back(std::move(song));
    }
    // Stored as given, while the playlist gets the value limited to zero or more. music_matches
    // compares with the raw setting, and a negative one would otherwise never match.
    bed.crossfade_ms = m.loop_crossfade_ms;
    bed.repeat = m.repeat;
    bed.frames = frames;
    bed.playlist = music::Playlist::make(std::move(songs), music::ms_to_frames(std::max(m.loop_crossfade_ms, 0.0)));
    bed.loudness = music::bed_loudness(m, *bed.playlist, frames);
    next.music = std::move(bed);
  }

  // The voice mix's loudness and levels.
  if (mix_needed(request) && !(next.mix && mix_matches(*next.mix, request))) {
    ebur128_state* meter = ebur128_init(2, 48000, EBUR128_MODE_I);
    if (!meter) return failed(Error("loudness meter: creating the meter failed"));
    // A state of its own, separate from any the caller of render_block keeps for playback, because
    // this pass runs from frame 0 on its own positions.
    LiveMixState state;
    auto levels = std::make_shared<std::vector<double>>();
    bool stopped = false;
    for (std::uint64_t pos = 0; pos < frames; pos += 480000) {
      if (!is_current(generation)) {
        stopped = true;
        break;
      }
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(480000, frames - pos));
      auto run = render_block(state, audio_, kinds, request.slices, request.tracks, clips_of(request.mix),
                              lines_of(request.mix), next, pos, n);
      if (!run) {
        ebur128_destroy(&meter);
        return failed(run.error());
      }
      ebur128_add_frames_float(meter, run->data(), n);
      const auto env = audio::level_envelope(run->data(), run->size(), n);
      levels->insert(levels->end(), env.begin(), env.end());
    }
    // An interrupted pass has measured part of the timeline, so its loudness is discarded; the
    // analyses, speech and music made before it are still published.
    if (!stopped) {
      MixAnalysis mix;
      double lufs = 0;
      // A silent mix has a loudness of minus infinity, which is not stored.
      if (ebur128_loudness_global(meter, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs)) mix.lufs = lufs;
      mix.levels = std::move(levels);
      mix.slices = request.slices;
      mix.tracks = request.tracks;
      mix.clips = request.mix.clips;
      mix.lines = request.mix.lines;
      next.mix = std::move(mix);
    }
    ebur128_destroy(&meter);
  }
  publish();
}

}  // namespace palvoro::live
