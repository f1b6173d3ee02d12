// What the tour page and the tour player tell each other: the player's
// status read every frame, and the requests the page collects.
#pragma once

#include <cstdint>

#include "app/src/native/tour_player.h"

namespace palvoro::onboarding {

// The tour player's own status record: the page reads it every frame.
using TourStatus = palvoro::TourStatus;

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
