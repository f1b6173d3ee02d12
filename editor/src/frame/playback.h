#pragma once
// The playback clock: moves the playhead each frame, silently when there is
// no player, else following the player's own time; shuttling overrides
// playing; a range played with stop-at returns the playhead and stops.

#include <memory>

#include "compositor/src/playback/player.h"
#include "editor/src/frame/editor.h"

namespace palvoro::frame {

// dt: the frame time in seconds (clamped to 0.1 here).
void run_playback_clock(Editor& editor, ui_kit::Host& host, double dt);

// The delay to the next frame of a playback drawn at `rate` frames a
// second, from the playhead `t_ms`.
double next_frame_delay(double t_ms, std::uint32_t rate);

// The compositor's player behind the clock.
class CompositorClockPlayer : public ClockPlayer {
 public:
  explicit CompositorClockPlayer(std::unique_ptr<player::Player> player) : player_(std::move(player)) {}
  void play_from(double seconds) override { player_->play_from(seconds); }
  void pause() override { player_->pause(); }
  bool playing() const override { return player_->playing(); }
  std::optional<double> current_seconds() const override;
  player::Player& player() { return *player_; }

 private:
  std::unique_ptr<player::Player> player_;
};

}  // namespace palvoro::frame
