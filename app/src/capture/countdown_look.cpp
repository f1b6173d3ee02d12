/*
 * Turns the seconds left into the number, ring and fades of one frame, and key codes into effects,
 * with no state and no clock of its own.
 */
#include "app/src/capture/countdown_look.h"

#include <algorithm>
#include <cmath>

#include "app/src/capture/keys.h"

namespace palvoro::countdown {

Look look_at(double remaining, bool starting) {
  Look l;
  // Written as a negation so that NaN also takes this branch.
  if (starting || !(remaining > 0)) {
    l.starting = true;
    return l;
  }
  // With 2.4 s left, n = 3 and f = 0.4; at exactly 2 s, n = 2 and the ring is full again.
  const double n = std::max(std::ceil(remaining), 1.0);
  l.number = n >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(n);
  const double f = std::clamp(remaining - (n - 1), 0.0, 1.0);
  const double e = 1 - f;
  // The number shrinks fast, then slowly: 0.09 s in, p = 0.5, a = 0.875 and the size is 1.015 * 88
  // = 89.32.
  const double p = std::clamp(e / 0.18, 0.0, 1.0);
  const double a = 1 - std::pow(1 - p, 3);
  l.ring = f;
  l.number_size = (1.12 - 0.12 * a) * 88;
  l.number_fade = std::clamp(0.35 + 0.65 * a, 0.0, 1.0);
  l.dot_fade = std::clamp(0.6 + 0.4 * f, 0.0, 1.0);
  return l;
}

KeyEffect on_key(std::uint32_t code) {
  using namespace capture::keys;
  if (code == kReturn || code == kSpace || code == kKeypadEnter) return KeyEffect::start_now;
  if (code == kEscape) return KeyEffect::cancel;
  return KeyEffect::unhandled;
}

}  // namespace palvoro::countdown
