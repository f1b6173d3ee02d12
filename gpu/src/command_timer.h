#pragma once
// The measuring mode's timer around one command (command_timing.h); does
// nothing while the mode is off. Private to gpu/: the context must be
// current on the calling thread.

#include <sys/types.h>

#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "gpu/src/command_timing.h"

namespace palvoro::gpu {

class CommandTimer {
 public:
  CommandTimer(std::string name, double pixels);
  ~CommandTimer();
  CommandTimer(const CommandTimer&) = delete;
  CommandTimer& operator=(const CommandTimer&) = delete;

 private:
  bool on_ = false;
  std::string name_;
  double pixels_ = 0;
  double own_ = 0;
  std::vector<pid_t> threads_;
  std::vector<double> start_;
};

}  // namespace palvoro::gpu
