/*
 * Computes the prompter's next scroll position from the inputs of one timer step.
 * ScrollController::step picks a mode, eases the kept velocity toward that mode's speed and adds
 * part of the pending nudge. In the voice pace it also feeds VoiceDetector and may adapt the words
 * per minute. Scrolling by hand is recognised by comparing the given position with the last one
 * returned, so any other jump needs forget_activity before the next step.
 */
#include "app/src/capture/scroll_controller.h"

#include <algorithm>
#include <cmath>

namespace palvoro::prompter {

bool VoiceDetector::update(float level, double dt) {
  dt = std::isfinite(dt) ? std::clamp(dt, 0.0, 0.1) : 0.0;
  const double magnitude = std::abs(static_cast<double>(level));
  const double db =
      (!std::isfinite(magnitude) || magnitude <= 1e-5) ? -100.0 : std::max(20 * std::log10(magnitude), -100.0);
  double floor = started_ ? floor_ : std::clamp(db, -80.0, -32.0);
  // Speech must stand 10 dB above the tracked background level, and never counts below -50 dB.
  const double threshold = std::max(floor + 10, -50.0);
  if (db < floor) {
    floor += (1 - std::exp(-dt / 0.4)) * (db - floor);
  } else {
    // The floor rises more slowly during speech, so a long sentence hardly lifts the threshold
    // over the voice itself.
    const double rate = db < threshold ? 1.5 : 0.5;
    floor = std::min(db, floor + rate * dt);
  }
  floor_ = std::clamp(floor, -80.0, -32.0);
  started_ = true;

  if (db >= threshold) {
    speech_time_ += dt;
    silence_time_ = 0;
    if (speech_time_ >= 0.08) speaking_ = true;
  } else {
    speech_time_ = 0;
    silence_time_ += dt;
    // Speech starts after 0.08 s but ends only after 0.6 s of quiet, which bridges the short gaps
    // between words.
    if (silence_time_ >= 0.6) speaking_ = false;
  }
  return speaking_;
}

ScrollResult ScrollController::step(const ScrollInputs& in) {
  const double dt = std::isfinite(in.dt) ? std::clamp(in.dt, 0.0, 0.1) : 0.0;
  const double max = std::isfinite(in.max_scroll) && in.max_scroll > 0 ? in.max_scroll : 0.0;
  const double e = std::isfinite(in.position) ? std::clamp(in.position, 0.0, max) : 0.0;
  const bool f = in.active;

  const bool word = f && in.follow_voice && in.has_tap && in.target.has_value();
  const bool pace = f && in.follow_voice && in.has_tap && in.words_known && !word;

  // Scrolling by hand while active: a correction of the pace, or the end of a glide.
  if (was_active_) {
    const double o = e - last_position_;
    if (std::abs(o) > 0.5) {
      if (pace) {
        correction_ += o;
        since_correction_ = 0;
      } else if (word) {
        seeking_ = false;
      }
    }
  }

  if (word) {
    // Only a changed target starts a glide, so one ended by hand is not resumed while the target
    // stays the same.
    if (!target_ || *target_ != *in.target) {
      target_ = in.target;
      seeking_ = true;
    }
  } else {
    target_.reset();
    seeking_ = false;
  }

  if (pace) {
    speaking_ = detector_.update(in.level, dt);
  } else {
    detector_.reset();
    speaking_ = false;
  }
  const double u = target_ ? std::clamp(*target_, 0.0, max) : 0.0;

  double v = 0;
  if (!f) {
    v = 0;
  } else if (word) {
    // The speed falls with the distance left: 300 points away asks for 500 points a second.
    v = seeking_ ? std::clamp((u - e) / 0.6, -900.0, 900.0) : 0.0;
  } else if (pace) {
    v = speaking_ ? std::clamp(in.voice_wpm, 80.0, 260.0) / 60 * in.points_per_word : 0.0;
  } else {
    v = std::max(in.speed, 0.0);
  }
  if (!std::isfinite(v)) v = 0;

  const double tau = std::abs(v) > std::abs(velocity_) ? 0.3 : 0.2;
  velocity_ += (1 - std::exp(-dt / tau)) * (v - velocity_);
  if (std::abs(velocity_ - v) <= 0.05) velocity_ = v;

  double d;
  if (word) {
    d = std::clamp(e + dt * velocity_, 0.0, max);
    // The glide ends within half a point of the target or once this step has crossed it, which
    // prevents swinging back and forth.
    if (seeking_ && (std::abs(u - e) < 0.5 || (d - u) * (e - u) < 0)) {
      d = u;
      velocity_ = 0;
      seeking_ = false;
    }
  } else {
    d = (dt == 0 || !std::isfinite(velocity_)) ? e : std::clamp(e + dt * velocity_, 0.0, max);
  }
  if (!std::isfinite(d)) d = e;

  double step = in.instant_nudges ? nudge_ : (1 - std::exp(-dt / 0.08)) * nudge_;
  // The easing alone would never finish, so the last quarter point is paid at once.
  if (std::abs(nudge_ - step) <= 0.25) step = nudge_;
  const double position = std::clamp(d + step, 0.0, max);
  nudge_ -= step;
  if (position <= 0 || position >= max) nudge_ = 0;

  ScrollResult result{position, std::nullopt};
  if (pace) {
    // Uses d, before the nudge is added, so nudges do not count as progress of the pace.
    advance_ += std::max(d - e, 0.0);
    if (speaking_) speak_time_ += dt;
    if (correction_ != 0) {
      since_correction_ += dt;
      // Waits for half a second without a new correction, so several small scrolls are judged as
      // one.
      if (since_correction_ >= 0.5) {
        const double correction = correction_;
        correction_ = 0;
        if (speak_time_ >= 4 && advance_ >= 40) {
          const double ratio = (correction + advance_) / advance_;
          if (ratio >= 0.5 && ratio <= 2) {
            // The square root softens the change: 40 points of correction on 200 of advance is a
            // ratio of 1.2, and 160 words per minute becomes about 175.
            const double wpm = std::clamp(std::sqrt(std::clamp(ratio, 0.8, 1.25)) * in.voice_wpm, 80.0, 260.0);
            if (std::abs(wpm - in.voice_wpm) >= 0.5) result.new_wpm = wpm;
          }
        }
        advance_ = 0;
        speak_time_ = 0;
      }
    }
  }
  was_active_ = f;
  // Kept with the nudge included, or the next step would take the nudge for scrolling by hand.
  last_position_ = position;
  return result;
}

}  // namespace palvoro::prompter
