#pragma once
// The program's log: standard error goes into `palvoro.log` in the per-user
// data folder when the program has no usable standard error of its own
// (started from a desktop menu, at login, by a link); important lines are
// stamped with the local time and always land in the file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace palvoro::app {

inline constexpr std::uint64_t kLogLimit = 4194304;  // bytes kept before the file is emptied

std::filesystem::path log_path();

// True when standard error leads nowhere: the descriptor is closed or it is
// the null device.
bool stderr_unusable();

// When standard error is unusable, points it at the log file (trimmed
// first). Called once, first thing in `main`.
void redirect_stderr_to_log();

// One important line: on standard error as it is (unless that already is the
// log file) and in the log file with the local date and time in front.
// Never fails towards the caller; safe from any thread.
void log_line(std::string_view message);

// Every line the program logs ("area: message") lands in the log file too,
// stamped as above, wherever its standard error goes (a terminal, a file
// given with 2>). Where standard error already is the log file, nothing is
// added. Called once in `main`, after `redirect_stderr_to_log`.
void keep_logged_lines_in_file();

// Empties the log file once it is larger than `kLogLimit`.
void trim_log();
void trim_log_at(const std::filesystem::path& path);

// "YYYY-MM-DD" and "HH:MM:SS" of a time in seconds since 1970 (UTC).
std::string utc_date_time(std::uint64_t seconds);
std::uint64_t unix_seconds_now();

// The start banner, then the crash hook.
void announce_start(std::string_view version, std::string_view build);
std::string start_banner(std::string_view version, std::string_view build, std::uint64_t now);

}  // namespace palvoro::app
