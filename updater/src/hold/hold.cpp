/*
 * Decides frame by frame whether an armed build installs now, keeping the idle start in the Hold
 * that the caller passes in again.
 */
#include "updater/src/hold/hold.h"

namespace palvoro::updater::hold {

std::chrono::seconds idle_wait(const Hold& h) { return h.critical ? kCriticalIdleWait : kIdleWait; }

std::optional<Duration> time_left(const Hold& h, bool auto_install, Instant now) {
  if (!auto_install || h.installing || !h.armed || !h.since) return std::nullopt;
  const Instant due = *h.since + idle_wait(h);
  return due > now ? due - now : Duration::zero();
}

bool decide(Hold& h, bool auto_install, bool busy, bool editor_open, Instant now) {
  bool yes = false;
  if (!h.armed) {
    h.since.reset();
  } else if (h.installing) {
    yes = false;
  } else if (busy) {
    // Busy time discards the idle start, so the full wait begins anew afterwards, while a request
    // stays pending until a frame that isn't busy.
    h.since.reset();
  } else if (editor_open) {
    h.since.reset();
    yes = h.requested;
  } else {
    if (!h.since) h.since = now;
    yes = h.requested || (auto_install && now - *h.since >= idle_wait(h));
  }
  if (yes) {
    h.installing = true;
    h.requested = false;
  }
  return yes;
}

}  // namespace palvoro::updater::hold
