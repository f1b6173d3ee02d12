#include "recorder/src/own_windows.h"

#include <algorithm>

#include "platform/src/screen/capture_exclusion.h"
#include "platform/src/screen/window_frames.h"

namespace palvoro {
namespace {

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

std::size_t OwnWindowExclusion::keep_own_windows_out() {
  last_pass_ = Clock::now();
  std::size_t newly = 0;
  for (const platform::screen::OwnWindow& w : platform::screen::own_top_level_windows()) {
    if (contains(excluded_, w.id)) continue;
    const bool wanted =
        contains(rules_.exclude_window_ids, w.id) ||
        (rules_.own_process_excluded && (!rules_.keep_excluded_normal_windows || w.floating));
    if (!wanted) continue;
    if (!w.excluded) {
      if (!platform::screen::mark_excluded_from_capture(w.id, true)) continue;
      marked_.push_back(w.id);
    }
    excluded_.push_back(w.id);
    ++newly;
  }
  // A listed window is the program's own even when it does not name its
  // process (a panel made straight on the X connection).
  for (std::uint32_t id : rules_.exclude_window_ids) {
    if (contains(excluded_, id) || !platform::screen::window_exists(id)) continue;
    if (!platform::screen::is_excluded_from_capture(id)) {
      if (!platform::screen::mark_excluded_from_capture(id, true)) continue;
      marked_.push_back(id);
    }
    excluded_.push_back(id);
    ++newly;
  }
  return newly;
}

void OwnWindowExclusion::refresh(Clock::time_point now) {
  if (now - last_pass_ < std::chrono::seconds(1)) return;
  keep_own_windows_out();
}

void OwnWindowExclusion::restore_own_windows() {
  // A window destroyed meanwhile refuses the request; that is ignored.
  for (std::uint32_t id : marked_) (void)platform::screen::mark_excluded_from_capture(id, false);
  marked_.clear();
  excluded_.clear();
}

}  // namespace palvoro
