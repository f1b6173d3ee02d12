#pragma once
// Starting the program again after it quits (after an update or a restart
// the person asked for). The new copy waits for this process to end.

#include <filesystem>
#include <string>
#include <vector>

#include "base/src/error.h"

namespace palvoro::app {

struct RelaunchCommand {
  std::filesystem::path program;
  std::vector<std::string> args;  // "--after" and this process's id
};

RelaunchCommand relaunch_command(const std::filesystem::path& program, long pid);

// Starts the running program again with "--after" and this process's id;
// nothing happens when the program's path is unknown, and a failed start is
// one line on standard error.
void relaunch();
Status relaunch_program(const std::filesystem::path& program);

}  // namespace palvoro::app
