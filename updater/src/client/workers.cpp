/*
 * Writes each log line with its newline in one fwrite, then flushes stderr.
 */
#include "updater/src/client/workers.h"

#include <cstdio>

namespace palvoro::updater {

void log_line(const std::string& line) {
  std::string l = line;
  l.push_back('\n');
  std::fwrite(l.data(), 1, l.size(), stderr);
  std::fflush(stderr);
}

}  // namespace palvoro::updater
