#pragma once
// When a downloaded build may install: never while the person works, at
// once when asked, on quitting, or after an idle hour with auto install on
// (five minutes for a critical build).

#include <chrono>
#include <optional>

namespace palvoro::updater {

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

struct Hold {
  std::optional<Instant> since;  // idle, with no project open, since then
  bool critical = false;
  bool requested = false;
  bool installing = false;
  bool armed = false;

  // Clears everything and disarms.
  void reset() { *this = Hold{}; }
};

namespace hold {

inline constexpr std::chrono::seconds kIdleWait{3600};
inline constexpr std::chrono::seconds kCriticalIdleWait{300};

// How long the hold must stay idle before it installs by itself.
std::chrono::seconds idle_wait(const Hold& h);

// The time until the automatic installation: none with auto install off,
// an installation begun, nothing armed or no idle start; zero once due.
std::optional<Duration> time_left(const Hold& h, bool auto_install, Instant now);

// The decision of one frame: whether to quit and install now. Sets
// `installing` (and clears `requested`) when it says yes.
bool decide(Hold& h, bool auto_install, bool busy, bool editor_open, Instant now);

}  // namespace hold
}  // namespace palvoro::updater
