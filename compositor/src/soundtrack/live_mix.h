#pragma once
// The preview's live mix: the recorded tracks rendered through the slices a
// block at a time with their clean-up chains, volumes, volume lines and the
// narration and voiceover clips; and the background worker that prepares
// what is too slow for a block (track analyses, speech, the music bed, the
// loudness and levels of the voice mix) and publishes it as one immutable
// snapshot.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/src/condition.h"
#include "base/src/error.h"
#include "base/src/kept_latest_job.h"
#include "compositor/src/soundtrack/clicks.h"
#include "compositor/src/audio/dsp.h"
#include "compositor/src/audio/music_bed.h"
#include "compositor/src/audio/narration_clips.h"
#include "compositor/src/audio/recording_audio.h"
#include "compositor/src/audio/speech.h"
#include "compositor/src/audio/volume_lines.h"
#include "compositor/src/style/audio.h"
#include "project/src/audio_tracks.h"
#include "project/src/timeline.h"

namespace palvoro {
class Scene;
}

namespace palvoro::playback {

struct TrackMix {
  double volume = 1.0;
  TrackPreset preset = TrackPreset::None;
  AudioKind kind = AudioKind::Microphone;
  bool muted = false;
  bool operator==(const TrackMix&) const = default;
};

// The recording's sound through the slices for output frames
// [first, first + frames): each kind at its volume (muted or at 0 silent,
// kinds without an entry at 1), with each slice's own volume for the kind
// when `slice_gains` is set. A sped-up or slowed part is read faster or
// slower (its pitch follows).
Result<std::vector<float>> render_tracks(const RecordingAudio& audio, std::span<const Slice> slices,
                                         std::span<const TrackMix> tracks, std::uint64_t first, std::size_t frames,
                                         bool slice_gains);

// Multiplies one track's block by each slice's volume for the kind (× 0.2 on
// parts sped up more than twice), ramping over the first 480 frames of each
// slice from the previous slice's value.
void apply_slice_gains(float* samples, std::size_t length, std::uint64_t first, std::span<const Slice> slices,
                       AudioKind kind);

}  // namespace palvoro::playback

namespace palvoro::live {

using playback::TrackMix;

struct MixSettings {
  AudioStyle style;
  std::shared_ptr<const clicks::ClickPlan> clicks;
  std::shared_ptr<const std::vector<narration::ClipSound>> clips;
  std::shared_ptr<const std::vector<volume::OutputVolumeLine>> lines;
};

// Everything the preview plays besides the recording itself, taken from the
// scene when sound starts and again after every edit while it plays: the
// slices, the per-track mix, the style's sound settings with the click plan,
// the clips ready to mix and the output volume lines, and the output length.
// Immutable once built; its shared parts are read by the feed and the
// preparation worker without locks. The worker prepares for it as its
// request; the feed mixes from it.
struct AudioPlan {
  std::vector<Slice> slices;
  std::vector<TrackMix> tracks;
  MixSettings mix;
  double output_duration = 0;  // seconds

  // Never fails: a clip that cannot be decoded gives an empty entry, a
  // custom click sound that cannot be decoded a warning in the click plan.
  // `volume_lines` are the project's lines; the first form takes the ones
  // the scene carries.
  static AudioPlan from_scene(const Scene& scene);
  static AudioPlan from_scene(const Scene& scene, std::span<const VolumeLine> volume_lines);
};
using LiveMixRequest = AudioPlan;

// The project's volume lines on the output timeline at 48 kHz, with the
// microphone silenced over the scene's camera takes.
std::vector<volume::OutputVolumeLine> output_lines(const Scene& scene, std::span<const VolumeLine> volume_lines);

struct TrackAnalysisEntry {
  AudioKind kind = AudioKind::Microphone;
  TrackPreset preset = TrackPreset::None;
  std::optional<dsp::TrackAnalysis> result;
};

struct SpeechEntry {
  AudioKind kind = AudioKind::Microphone;
  std::shared_ptr<const std::vector<speech::Interval>> intervals;  // none: the detection failed
};

struct PreparedMusic {
  music::PlaylistPtr playlist;
  std::vector<std::pair<std::filesystem::path, music::SongPtr>> songs;
  std::uint64_t frames = 0;
  double crossfade_ms = 0;
  bool repeat = false;
  std::optional<double> loudness;
};

struct MixAnalysis {
  std::optional<double> lufs;
  std::shared_ptr<const std::vector<double>> levels;
  std::vector<Slice> slices;
  std::vector<TrackMix> tracks;
  std::shared_ptr<const std::vector<narration::ClipSound>> clips;
  std::shared_ptr<const std::vector<volume::OutputVolumeLine>> lines;
};

struct LiveMixSnapshot {
  std::vector<TrackAnalysisEntry> analyses;
  std::vector<SpeechEntry> speech;
  std::optional<PreparedMusic> music;
  std::optional<MixAnalysis> mix;
};
using SnapshotPtr = std::shared_ptr<const LiveMixSnapshot>;

// Whether prepared music was made for these settings' songs, crossfade and
// repeat over a timeline of `frames` output frames.
bool music_matches(const PreparedMusic& bed, const MusicSettings& m, std::uint64_t frames);

// Whether the snapshot holds everything the request needs, up to date. A
// track whose analysis gave no result counts as analysed.
bool is_prepared(const LiveMixSnapshot& snapshot, const LiveMixRequest& request);

// What carries over from one block to the next in one playback.
struct LiveMixState {
  bool valid = false;
  std::uint64_t end_frame = 0;
  struct Chain {
    AudioKind kind;
    TrackPreset preset;
    std::unique_ptr<dsp::VoiceChain> chain;
  };
  std::vector<Chain> chains;
  struct Spans {
    std::vector<Slice> slices;
    AudioKind kind;
    std::shared_ptr<const std::vector<speech::Interval>> intervals;
    std::shared_ptr<const speech::SpeechSpans> spans;
  };
  std::vector<Spans> spans;
};

// The g frames of the voice mix from output frame f, as 2·g floats.
Result<std::vector<float>> render_block(LiveMixState& state, const RecordingAudio& audio,
                                        std::span<const AudioKind> kinds, std::span<const Slice> slices,
                                        std::span<const TrackMix> tracks, std::span<const narration::ClipSound> clips,
                                        std::span<const volume::OutputVolumeLine> lines,
                                        const LiveMixSnapshot& snapshot, std::uint64_t f, std::size_t g);

// Two remembered ducking curves: 0 for the music, 1 for the click sounds.
struct DuckingMemo {
  struct Slot {
    std::shared_ptr<const std::vector<double>> levels;
    double depth = 0;
    double offset = 0;
    std::shared_ptr<const std::vector<double>> curve;
  };
  std::array<Slot, 2> slots;
};

std::shared_ptr<const std::vector<double>> ducking_curve(DuckingMemo& memo, std::size_t slot, double depth_db,
                                                         double offset_db,
                                                         const std::shared_ptr<const std::vector<double>>& levels);

// The background worker's handle: the newest request prepared on the
// "audio prep" thread, one after another, a request replaced before it began
// never prepared. A request is prepared once: one whose preparation failed,
// or that one whole preparation cannot satisfy, is not tried again until
// the next. Dropping the handle stops the worker.
class LivePrep {
 public:
  ~LivePrep();
  LivePrep(const LivePrep&) = delete;
  LivePrep& operator=(const LivePrep&) = delete;

  // Starts the "audio prep" thread.
  static Result<std::unique_ptr<LivePrep>> start(RecordingAudio audio);

  // Replaces any request waiting and wakes the worker; the preparation
  // under way ends at its next chance, keeping what it finished.
  void submit(LiveMixRequest request);
  SnapshotPtr snapshot() const;
  // Whether `generation` (the count of requests submitted) is the newest
  // and the worker goes on.
  bool is_current(std::uint64_t generation) const;
  // True as soon as the newest request is prepared; false after the
  // time-out or without a request.
  bool wait_until_prepared(std::chrono::milliseconds timeout) const;

  // How long the worker waits for a quieter moment before preparing (edits in
  // quick succession cost one preparation). 200 ms unless a test shortens it.
  std::chrono::milliseconds settle{200};

 private:
  LivePrep() = default;
  void serve(const LiveMixRequest& request, std::uint64_t generation);
  void prepare(const LiveMixRequest& request, std::uint64_t generation);

  RecordingAudio audio_;
  mutable std::mutex lock_;
  // Each publication of the snapshot and each submission, for
  // `wait_until_prepared`.
  mutable Condition published_{"live mix: the snapshot prepared"};
  std::uint64_t generation_ = 0;
  std::optional<LiveMixRequest> newest_;  // what `generation_` asked for
  SnapshotPtr current_ = std::make_shared<const LiveMixSnapshot>();
  KeptLatestJob<LiveMixRequest> job_;
};

}  // namespace palvoro::live
