#include "compositor/src/soundtrack/export_soundtrack.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "compositor/src/soundtrack/clicks.h"
#include "compositor/src/soundtrack/export_mix.h"
#include "compositor/src/soundtrack/live_mix.h"
#include "compositor/src/soundtrack/mix_layers.h"
#include "compositor/src/audio/narration_clips.h"
#include "compositor/src/audio/recording_audio.h"
#include "compositor/src/scene/scene.h"

namespace palvoro::exporting {

std::uint64_t sound_frame(double seconds) {
  const double v = std::round(seconds * kSoundRate);
  if (!(v > 0)) return 0;
  if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

namespace {

bool music_will_play(const MusicSettings& m) {
  return m.path && !m.path->empty() && !m.muted && m.volume > 0;
}

bool clicks_will_play(const Scene& scene) {
  const ClickSettings& c = scene.style.audio.clicks;
  return c.enabled && c.volume > 0 && !clicks::plan(scene, c).moments.empty();
}

}  // namespace

Result<std::optional<ExportAudio>> prepare_audio(const Scene& scene,
                                                 std::optional<std::pair<double, double>> stretch) {
  const AudioStyle& style = scene.style.audio;

  // Recorded sources. A scene without a recording folder has none.
  std::optional<RecordingAudio> recorded;
  if (!scene.recording_folder.empty()) {
    const auto lengths = scene.session_lengths();
    auto r = RecordingAudio::load(scene.recording_folder, lengths);
    if (!r) return fail(r.error());
    recorded = std::move(*r);
  }
  bool recorded_sound = false;
  if (recorded)
    for (const auto& s : recorded->sessions) recorded_sound = recorded_sound || !s.tracks.empty();

  const bool music = music_will_play(style.music);
  const bool clicks = clicks_will_play(scene);
  // The song is decoded and levelled while the voice is made.
  audio::EarlyMusic early = audio::EarlyMusic::start(scene);

  // Clips with unusable times are left out; one whose file cannot be decoded
  // comes back without samples and stays silent.
  std::vector<narration::ClipSound> clips;
  for (const AudioClip& c : scene.audio_clips) {
    if (!std::isfinite(c.output_start_ms) || !std::isfinite(c.length_ms) || !(c.length_ms > 0) ||
        !std::isfinite(c.rate) || !(c.rate > 0))
      continue;
    if (auto s = narration::load_clip(c, kSoundRate); s && s->samples) clips.push_back(std::move(*s));
  }
  narration::sweep_cache();

  const bool voice = recorded_sound || !clips.empty();
  if (!voice && !music && !clicks) return std::optional<ExportAudio>{};

  const std::uint64_t total = audio::timeline_frames(scene.slices());
  std::uint64_t start = 0;
  std::uint64_t end = total;
  if (stretch) {
    start = std::min(sound_frame(std::max(stretch->first, 0.0)), total);
    end = std::min(sound_frame(stretch->second), total);
  }
  const std::uint64_t length = end > start ? end - start : 0;

  // The project's volume lines shape every track they name, the microphone
  // also falling silent where a camera take's own voice plays, as in the
  // preview.
  const std::vector<volume::OutputVolumeLine> lines = live::output_lines(scene, scene.volume_lines);

  ExportAudio out;
  if (recorded_sound) {
    std::vector<playback::TrackMix> tracks;
    for (const TrackSetting& t : scene.track_settings)
      tracks.push_back(playback::TrackMix{.volume = t.volume, .preset = t.preset, .kind = t.kind, .muted = t.muted});
    // Tracks with a clean-up preset are cleaned up alone before they join the mix.
    auto mixed = audio::export_mix(*recorded, scene.slices(), tracks,
                                   audio::MixWindow{start, static_cast<std::size_t>(length)}, lines);
    if (!mixed) return fail(mixed.error());
    out.samples = std::move(*mixed);
  }
  // Exactly two values per frame of the stretch, silence past the recorded sound.
  out.samples.resize(2 * length, 0.0f);

  narration::mix_block(clips, lines, out.samples, static_cast<std::int64_t>(start));

  if (style.normalize && voice && !out.samples.empty()) {
    auto report = audio::normalize_loudness(out.samples.data(), out.samples.size(), style);
    if (!report) return fail(report.error());
    out.loudness = *report;
  }

  auto layers = audio::add_music_and_clicks(scene, out.samples.data(), out.samples.size(), start, lines, &early);
  if (!layers) return fail(layers.error());
  out.notes = std::move(layers->warnings);

  // The target is the loudness of what is exported, music and clicks
  // included: the voice was brought to it so that the music could be
  // levelled and ducked against it, and now the whole mix is, keeping the
  // balance between them. (Music in the pauses counts towards the
  // programme's loudness: without this a talk with music under it came out
  // several decibels below the target.)
  if (out.loudness && layers->changed) {
    auto whole = audio::normalize_loudness(out.samples.data(), out.samples.size(), style);
    if (!whole) return fail(whole.error());
    out.loudness->after_lufs = whole->after_lufs;
    out.loudness->gain_db += whole->gain_db;
    out.loudness->true_peak_db = whole->true_peak_db;
    out.loudness->limited = out.loudness->limited || whole->limited;
  }

  const double raw = std::isfinite(style.master_volume) ? std::clamp(style.master_volume, 0.0, 2.0) : 1.0;
  const bool volume_changed = std::fabs(raw - 1.0) > 1e-6 && !out.samples.empty();
  if (volume_changed) audio::apply_master_volume(out.samples.data(), out.samples.size(), style);

  if (out.loudness && (volume_changed || layers->changed)) {
    auto m = audio::measure_loudness(out.samples.data(), out.samples.size());
    if (!m) return fail(m.error());
    out.loudness->after_lufs = m->lufs;
    out.loudness->true_peak_db = m->true_peak_db;
  }

  if (!voice && !layers->changed) return std::optional<ExportAudio>{};
  return std::optional<ExportAudio>{std::move(out)};
}

}  // namespace palvoro::exporting
