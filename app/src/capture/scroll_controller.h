#pragma once
// How the prompter's notes move: a steady speed, the voice pace while the
// person is heard speaking (adapting to their corrections by hand), or a
// glide that brings the followed word to the reading line; nudges from the
// prompter shortcuts on top. Pure state, stepped by a 16 ms timer.

#include <optional>

namespace palvoro::prompter {

class VoiceDetector {
 public:
  // `level` is a linear amplitude; returns whether speech is heard.
  bool update(float level, double dt);
  void reset() { *this = VoiceDetector(); }
  bool speaking() const { return speaking_; }
  double floor_db() const { return floor_; }

 private:
  bool started_ = false;
  double floor_ = -80;
  double speech_time_ = 0;
  double silence_time_ = 0;
  bool speaking_ = false;
};

struct ScrollInputs {
  bool words_known = false;
  double points_per_word = 0;
  std::optional<double> target;  // word-following target position
  bool has_tap = false;
  float level = 0;  // the microphone's amplitude
  double speed = 36;
  double voice_wpm = 160;
  double position = 0;
  double max_scroll = 0;
  bool active = false;
  bool follow_voice = false;
  bool instant_nudges = false;
  double dt = 0;
};

struct ScrollResult {
  double position = 0;
  std::optional<double> new_wpm;  // the voice pace adapted to the person's corrections
};

class ScrollController {
 public:
  ScrollResult step(const ScrollInputs& in);

  void add_nudge(double points) { nudge_ += points; }
  // A change of the scroll position that the person did not make (text size,
  // docking, back to the top): not to be taken for a correction.
  void forget_activity() { was_active_ = false; }
  // A manual correction of the voice pace from a shortcut.
  void add_correction(double points) {
    correction_ += points;
    since_correction_ = 0;
  }

  double velocity() const { return velocity_; }
  double pending_nudge() const { return nudge_; }
  bool speaking() const { return speaking_; }
  bool seeking() const { return seeking_; }
  bool was_active() const { return was_active_; }

 private:
  VoiceDetector detector_;
  bool was_active_ = false;
  double last_position_ = 0;
  std::optional<double> target_;
  bool seeking_ = false;
  double advance_ = 0;
  double speak_time_ = 0;
  double correction_ = 0;
  double since_correction_ = 0;
  double velocity_ = 0;
  double nudge_ = 0;
  bool speaking_ = false;
};

}  // namespace palvoro::prompter
