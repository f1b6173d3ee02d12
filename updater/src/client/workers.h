#pragma once
// The updater's worker threads are a `Workers` set of its own (joined when
// the updater goes); its log lines go to standard error.

#include <string>

#include "base/src/workers.h"

namespace palvoro::updater {

// One line on standard error.
void log_line(const std::string& line);

}  // namespace palvoro::updater
