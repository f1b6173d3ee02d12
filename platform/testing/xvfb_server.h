#pragma once
// A private Xvfb for one test: started on a display number the server picks
// itself, with RandR and MIT-SHM, and stopped (by its own process id) when
// the object goes. While it lives, DISPLAY names it and XAUTHORITY is unset;
// both are given back afterwards.

#include <memory>
#include <string>
#include <vector>
#include <sys/types.h>

#include "base/src/error.h"

namespace palvoro::platform::testing {

class XvfbServer {
 public:
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Fails with the reason when Xvfb is missing or does not come up within
  // 20 seconds; tests then skip with that reason.
  static Result<std::unique_ptr<XvfbServer>> start(int width = 1280, int height = 720);

  const std::string& display() const { return display_; }

  // Runs an X client program (xrandr, xrdb, xdotool, ...) on this display and
  // waits for it; `input` goes to its standard input. The arguments are
  // passed as they are, without a shell.
  Status run(const std::vector<std::string>& args, const std::string& input = {}) const;

 private:
  XvfbServer() = default;
  pid_t pid_ = -1;
  std::string display_;
  std::string old_display_;
  bool had_display_ = false;
  std::string old_xauthority_;
  bool had_xauthority_ = false;
};

}  // namespace palvoro::platform::testing
