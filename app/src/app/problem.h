#pragma once
// The record of the last fatal error (`last-problem.json` in the per-user
// data folder) and the crash hook that writes it. The next start tells the
// person once; the feedback report attaches it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/error.h"
#include "base/src/json/json.h"

namespace palvoro::app {

struct Problem {
  std::uint64_t when = 0;
  std::string version;
  std::string build;
  std::string thread;
  std::string place;
  std::string message;
  bool told = false;

  bool operator==(const Problem&) const = default;

  static std::filesystem::path file(const std::filesystem::path& folder);
  static Status write(const std::filesystem::path& folder, const Problem& problem);
  // None when the file is missing or does not read; the cause is not kept.
  static std::optional<Problem> read(const std::filesystem::path& folder);
  static std::optional<Problem> read_untold(const std::filesystem::path& folder);
  static void mark_told(const std::filesystem::path& folder);
  // "{message} (thread '{thread}', {place}; Palvoro {version} ({build}), {date} {time} UTC)"
  static std::string summary(const Problem& problem);
};
PV_JSON(Problem);

// At most `max` characters (Unicode scalar values); a longer text keeps its
// first max - 1 and ends in "…".
std::string truncate_chars(std::string_view text, std::size_t max);
// The prefix, then the text cut to what room is left; the prefix alone when
// fewer than 40 characters would be left for the text.
std::string prefix_then_truncated(std::string_view prefix, std::string_view text, std::size_t max);

// Fills `out` (at least 20 bytes) with "YYYY-MM-DD HH:MM:SS" for seconds since
// 1970 in UTC; safe inside a signal handler.
void format_utc(std::uint64_t seconds, char* out);

// Installs the handlers of fatal errors: an uncaught exception or a call of
// std::terminate, and the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT), which run on an alternate stack. Each writes the report line
// with a stack trace to standard error and the record into `folder`, then
// the process ends as it would have.
void install_crash_hook(std::string version, std::string build, std::filesystem::path folder);

}  // namespace palvoro::app
