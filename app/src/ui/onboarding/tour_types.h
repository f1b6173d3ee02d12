// What the tour page and the tour player tell each other: the player's
// state read every frame, and the requests the page collects.
#pragma once

#include <cstdint>

namespace palvoro::onboarding {

struct TourStatus {
  bool duration_known = false;
  double duration = 0;   // seconds
  double position = 0;   // seconds, never negative
  float speed = 1;
  bool playing = false;
  bool waiting = false;  // playing but stalled for data or seeking
  bool floating = false; // the player's own window is visible
  std::uint8_t load_state = 0;  // 0 loading, 1 ready, 2 failed
};

struct TourCommand {
  enum class Kind : std::uint8_t { Play, Pause, Seek, Speed, Float, FullScreen, BringBack, Retry };
  Kind kind = Kind::Play;
  double seconds = 0;  // Seek
  float rate = 1;      // Speed

  static TourCommand of(Kind k) { return TourCommand{k, 0, 1}; }
  static TourCommand seek(double s) { return TourCommand{Kind::Seek, s, 1}; }
  static TourCommand speed(float r) { return TourCommand{Kind::Speed, 0, r}; }
  friend bool operator==(const TourCommand&, const TourCommand&) = default;
};

}  // namespace palvoro::onboarding
