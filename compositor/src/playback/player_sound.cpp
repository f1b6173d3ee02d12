// The player's sound: opening the preview's sound output, keeping its plan
// up to date after edits, and the playhead that follows what is heard.

#include <fmt/format.h>

#include "compositor/src/soundtrack/clicks.h"
#include "compositor/src/playback/player.h"
#include "compositor/src/playback/rehearsal_shared.h"

namespace palvoro::player {
namespace {

bool music_heard(const Scene& scene) {
  const MusicSettings& m = scene.style.audio.music;
  return m.path && !m.path->empty() && !m.muted && m.volume > 0;
}

bool clicks_heard(const Scene& scene) {
  const ClickSettings& c = scene.style.audio.clicks;
  return c.enabled && c.volume > 0 && !clicks::plan(scene, c).moments.empty();
}

// Sound besides the recording's own tracks.
bool layers_heard(const Scene& scene) { return !scene.audio_clips.empty() || music_heard(scene) || clicks_heard(scene); }

// The volume lines the player was handed, else the project's lines that the
// scene carries.
live::AudioPlan plan_of(const Scene& scene, std::span<const VolumeLine> given) {
  return given.empty() ? live::AudioPlan::from_scene(scene) : live::AudioPlan::from_scene(scene, given);
}

}  // namespace

Result<std::unique_ptr<playback::AudioOutput>> open_sound(const Scene& scene, std::span<const VolumeLine> volume_lines) {
  RecordingAudio audio;
  if (!scene.recording_folder.empty()) {
    auto loaded = RecordingAudio::load(scene.recording_folder, scene.session_lengths());
    if (!loaded) return fail(std::move(loaded.error()));
    audio = std::move(*loaded);
  }
  bool tracks = false;
  for (const auto& s : audio.sessions) tracks = tracks || !s.tracks.empty();
  if (!tracks && !layers_heard(scene)) return std::unique_ptr<playback::AudioOutput>{};
  return playback::AudioOutput::start(audio, plan_of(scene, volume_lines));
}

Status Player::enable_sound(std::vector<VolumeLine> volume_lines) {
  with_sound_ = true;
  volume_lines_ = std::move(volume_lines);
  if (audio_) {
    audio_->set_plan(plan_of(scene_, volume_lines_));
    return ok();
  }
  auto opened = open_sound(scene_, volume_lines_);
  if (!opened) return fail(std::move(opened.error()));
  audio_ = std::move(*opened);
  if (audio_ && clock_.playing()) audio_->start_at(current_time().seconds);
  return ok();
}

void Player::update_sound(const Scene& scene) {
  if (audio_) {
    audio_->set_plan(plan_of(scene, volume_lines_));
    return;
  }
  // Recorded tracks cannot appear in a new scene of the same recording: only
  // the other layers can make a silent preview audible.
  if (!with_sound_ || !layers_heard(scene)) return;
  auto opened = open_sound(scene, volume_lines_);
  if (!opened) {
    fmt::print(stderr, "player: audio: {}\n", opened.error().to_string());
    return;
  }
  const PlayheadTime now = current_time();
  audio_ = std::move(*opened);
  if (audio_ && now.playing) audio_->start_at(now.seconds);
}

void Player::play_from(double t) {
  if (audio_) audio_->start_at(t);
  clock_.play_from(t);
  // The work done ahead for frames far from the playhead waits while this
  // plays, and while its first frame holds the playhead: that frame waits
  // only for the first seconds' programs and code, which go on.
  if (!plays_.holds()) plays_ = preview_plays();
  rehearsal::play_moves_from(t);
}

void Player::hold_at(double t) {
  if (audio_) audio_->stop();
  clock_.hold_at(t);
  rehearsal::play_held_at(t);
}

void Player::pause() {
  if (audio_) audio_->stop();
  clock_.pause();
  plays_.release();
  rehearsal::play_ended();
}

PlayheadTime Player::current_time() const {
  if (!audio_) return clock_.current_time();
  const AudioClock c = audio_->clock();
  return clock_.current_time(&c);
}

PlayheadTime Player::time_at_instant(double q) const {
  if (!audio_) return clock_.time_at_instant(q);
  const AudioClock c = audio_->clock();
  return clock_.time_at_instant(q, &c);
}

}  // namespace palvoro::player
