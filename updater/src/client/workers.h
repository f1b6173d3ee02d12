#pragma once
// The updater's log lines go to standard error.

#include <string>


namespace palvoro::updater {

// One line on standard error.
void log_line(const std::string& line);

}  // namespace palvoro::updater
