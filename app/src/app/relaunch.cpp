#include "app/src/app/relaunch.h"

#include <unistd.h>

#include <fmt/format.h>

#include "platform/src/process.h"

namespace palvoro::app {

RelaunchCommand relaunch_command(const std::filesystem::path& program, long pid) {
  return RelaunchCommand{program, {"--after", std::to_string(pid)}};
}

Status relaunch_program(const std::filesystem::path& program) {
  const RelaunchCommand c = relaunch_command(program, static_cast<long>(::getpid()));
  return platform::start_detached(c.program, c.args);
}

void relaunch() {
  const auto program = platform::current_program();
  if (!program) return;
  if (auto st = relaunch_program(*program); !st) {
    fmt::print(stderr, "couldn't arrange the relaunch: {}\n", st.error().to_string());
  }
}

}  // namespace palvoro::app
