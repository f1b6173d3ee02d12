#pragma once
// Keeping the program's own windows out of the captured picture: a pass over
// this process's top-level windows marks those that are to be left out, and
// the marks it made are taken off again at the end.

#include <chrono>
#include <cstdint>
#include <vector>

namespace palvoro {

struct OwnWindowRules {
  // Always left out, also when the window names no process.
  std::vector<std::uint32_t> exclude_window_ids;
  bool own_process_excluded = false;              // this process's windows are left out
  // With own_process_excluded: only floating panels are left out, ordinary
  // windows stay in the picture.
  bool keep_excluded_normal_windows = false;
};

class OwnWindowExclusion {
 public:
  using Clock = std::chrono::steady_clock;

  explicit OwnWindowExclusion(OwnWindowRules rules) : rules_(std::move(rules)) {}
  // Takes off the marks this exclusion made.
  ~OwnWindowExclusion() { restore_own_windows(); }
  OwnWindowExclusion(const OwnWindowExclusion&) = delete;
  OwnWindowExclusion& operator=(const OwnWindowExclusion&) = delete;

  // One pass over this process's windows; gives how many were newly left
  // out. A window that cannot be marked is tried again on the next pass.
  std::size_t keep_own_windows_out();
  // A pass when at least a second has gone by since the last one, so that
  // windows opened during the recording are left out within about a second.
  void refresh(Clock::time_point now);
  // Takes the mark off every window this exclusion marked that still exists;
  // windows that carried the mark before are left as they are.
  void restore_own_windows();

  const std::vector<std::uint32_t>& excluded() const { return excluded_; }

 private:
  OwnWindowRules rules_;
  std::vector<std::uint32_t> excluded_;  // left out, by this exclusion or before it
  std::vector<std::uint32_t> marked_;    // the marks this exclusion made
  Clock::time_point last_pass_ = Clock::now();
};

}  // namespace palvoro
