#pragma once
// Motion curves: progress eased by the project's motion feel, the placement
// of a timeline part while it comes in or goes out, and the motion of the two
// pictures on either side of a join. Called once per frame; no state.

#include <array>
#include <cstdint>

namespace palvoro {

// The motion character of the style's joins and parts; "off" turns its own
// motion off. A value outside the list (a byte from elsewhere) eases as calm.
enum class Feel : std::uint8_t { Off, Calm, Lively, Crisp };

// How a part appears (or, for the ending, leaves). A value outside the list
// does not move.
enum class Entrance : std::uint8_t { None, Fade, Rise, Zoom, Grow, SlideLeft, SlideRight };

// Where a part sits: offsets in the compositor's relative units, a scale
// factor and an opacity.
struct PartTransform {
  double x = 0;
  double y = 0;
  double scale = 1;
  double opacity = 1;
  bool operator==(const PartTransform&) const = default;
};

// Both pictures of a join: the incoming one and the outgoing one.
struct JoinMotion {
  double in_x = 0;
  double in_y = 0;
  double in_scale = 1;
  double in_opacity = 1;
  double out_x = 0;
  double out_y = 0;
  double out_scale = 1;
  double out_opacity = 1;
  bool blend = false;  // set for dissolves (kind 1) and zooms (kind 4)
  bool operator==(const JoinMotion&) const = default;
};

// Progress (clamped to 0..1) eased by the feel; with the feel off it is 1.
double ease_progress(double x, Feel feel);

namespace transitions {
// `entering`: x is the elapsed fraction of the entrance; otherwise x is the
// remaining fraction of the exit (1 down to 0).
PartTransform part_transform(Entrance kind, Feel feel, double x, bool entering);
}  // namespace transitions

namespace joins {
// Join kinds are the transition moves' bytes: cut 0, fade 1, float 2, push 3,
// zoom 4; kNoJoin where there is no join.
inline constexpr std::uint8_t kNoJoin = 255;
JoinMotion join_motion(std::uint8_t kind, Feel feel, double x);
}  // namespace joins

namespace placement {
// Offsets exactly 0, scale within 1e-9 of 1 and the fourth factor at least 1.
bool is_identity(const std::array<double, 4>& p);
}  // namespace placement

}  // namespace palvoro
