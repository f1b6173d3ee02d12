#include "app/src/app/app_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>

#include <fmt/format.h>

#include "app/src/app/problem.h"
#include "base/src/log.h"
#include "base/src/dirs.h"
#include "base/src/file.h"
#include "base/src/fsutil.h"

namespace palvoro::app {

namespace {
std::atomic<bool> g_redirected{false};

// Standard error is not ours to close: written through, errors dropped.
void write_stderr(std::string_view text) { (void)fd_io::write_all(2, text.data(), text.size()); }

// The log for appending, owner-only: a log an older version left readable by
// others is narrowed when it is opened, as the program's other files are.
Result<File> open_log(const std::filesystem::path& path) {
  auto fd = File::open(path, O_WRONLY | O_APPEND | O_CREAT, fsutil::kPrivateFileMode);
  if (!fd) return fd;
  struct stat st{};
  if (::fstat(fd->fd(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) {
    (void)::fchmod(fd->fd(), st.st_mode & 07700);
  }
  return fd;
}
}  // namespace

std::filesystem::path log_path() { return app_data_dir() / "palvoro.log"; }

bool stderr_unusable() {
  struct stat st{};
  if (::fstat(2, &st) != 0) return true;
  struct stat null_st{};
  if (::stat("/dev/null", &null_st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == null_st.st_rdev) return true;
  return false;
}


void redirect_stderr_to_log() {
  if (!stderr_unusable()) return;
  const auto path = log_path();
  (void)fsutil::open_private_dir(path.parent_path());
  trim_log_at(path);
  auto fd = open_log(path);
  if (!fd) return;
  if (::dup2(fd->fd(), 2) < 0) return;
  g_redirected = true;
}

namespace {
// The line in the log file with the local date and time in front.
void append_to_log(std::string_view message) {
  auto fd = open_log(log_path());
  if (!fd) return;
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // One write per line: appends from several threads never interleave.
  (void)fd->write_all(fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} {}\n", local.tm_year + 1900, local.tm_mon + 1,
                           local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, message));
}
}  // namespace

void log_line(std::string_view message) {
  if (!g_redirected) write_stderr(fmt::format("{}\n", message));
  append_to_log(message);
}

void keep_logged_lines_in_file() {
  log::set_hook([](std::string_view area, std::string_view message) {
    // Standard error already is the file: the line is in it once.
    if (g_redirected) return;
    append_to_log(area.empty() ? std::string(message) : fmt::format("{}: {}", area, message));
  });
}

void trim_log() { trim_log_at(log_path()); }

void trim_log_at(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return;
  if (std::uint64_t(st.st_size) <= kLogLimit) return;
  // Emptied in place: a standard error opened for appending keeps writing at
  // the new end.
  (void)::truncate(path.c_str(), 0);
}

std::string utc_date_time(std::uint64_t seconds) {
  char buf[32];
  format_utc(seconds, buf);
  return std::string(buf);
}

std::uint64_t unix_seconds_now() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return s < 0 ? 0 : std::uint64_t(s);
}

std::string start_banner(std::string_view version, std::string_view build, std::uint64_t now) {
  return fmt::format("--- Palvoro {} ({}) started {} UTC ---\n", version, build, utc_date_time(now));
}

void announce_start(std::string_view version, std::string_view build) {
  const std::string banner = start_banner(version, build, unix_seconds_now());
  write_stderr(banner);
  // The file shows where each start begins, wherever standard error goes.
  if (!g_redirected) {
    if (auto fd = open_log(log_path())) (void)fd->write_all(banner);
  }
  install_crash_hook(std::string(version), std::string(build), app_data_dir());
}

}  // namespace palvoro::app
