#pragma once
// Which output frame the preview draws next while playing. Frame k is due at
// k / fps on the playhead. When the player comes round later than that (a
// slow draw, a busy machine), the frames whose time has already passed are
// skipped and counted: the newest due frame is drawn, so one late frame does
// not make every later one late.

#include <cstdint>
#include <optional>

namespace palvoro::player {

struct FrameCounts {
  std::uint64_t shown = 0;
  std::uint64_t skipped = 0;  // passed before they could be drawn
  friend bool operator==(const FrameCounts&, const FrameCounts&) = default;
};

class FramePacer {
 public:
  explicit FramePacer(double fps);

  // Playing from playhead time t at `fps` frames a second (below 1 counts as
  // 1): the next frame is the one shown at t. The counts go on.
  void restart(double t, double fps);

  // The frame to draw when the playhead stands at `now`: the newest frame
  // due by then, counting those passed over as skipped; none while the next
  // frame is not due yet.
  std::optional<std::int64_t> frame_to_draw(double now);

  double frame_time(std::int64_t k) const { return static_cast<double>(k) / fps_; }
  // When the next frame falls due, on the playhead.
  double next_due() const { return frame_time(next_); }
  const FrameCounts& counts() const { return counts_; }

 private:
  std::int64_t frame_at(double t) const;

  double fps_;
  std::int64_t next_ = 0;
  FrameCounts counts_;
};

}  // namespace palvoro::player
