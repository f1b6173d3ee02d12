/*
 * Turns the command line into what the start of the program needs: a process to wait for, requests
 * to open, or a text to print and exit. Each function scans the arguments anew and shares no state
 * with the others. They agree on "--after": after_pid reads its value for wait_for_previous_copy,
 * while launch_requests and command_line_answer step over it. The instance lock is tried once,
 * with no waiting, so a previous copy has to be waited for before it.
 */
#include "app/src/app/startup.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "base/src/file.h"
#include "base/src/fsutil.h"
#include "platform/src/pipe/local_pipe.h"

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif

namespace palvoro::app {

namespace pipe = platform::pipe;
using namespace std::chrono_literals;

std::optional<std::uint32_t> after_pid(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--after") continue;
    if (i + 1 >= args.size()) return std::nullopt;
    std::string_view v = args[i + 1];
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    // Ten digits are the length of the largest id, so the sum below cannot overflow 64 bits.
    // Leading zeros count towards the ten.
    if (v.empty() || v.size() > 10) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : v) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + std::uint64_t(c - '0');
    }
    // Ten digits can still be too many: 4294967296 passes the length check and is refused here,
    // before the cast would turn it into 0.
    if (n > 4294967295ull) return std::nullopt;
    return std::uint32_t(n);
  }
  return std::nullopt;
}

void wait_for_previous_copy(const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  auto pid = after_pid(args);
  // An id above INT32_MAX would turn negative as a pid_t, and 0 names no process to wait for.
  if (!pid || *pid == 0 || *pid > std::uint32_t(INT32_MAX)) return;
  // A pid descriptor becomes readable when the process ends; it follows the
  // process itself, so a recycled id cannot fool it.
  const File fd(int(::syscall(SYS_pidfd_open, pid_t(*pid), 0)));
  // The call fails when the process has already ended, for one, and then there is nothing to wait
  // for.
  if (!fd) return;
  pollfd p{fd.fd(), POLLIN, 0};
  // Fixed once, so signals don't lengthen the wait: with a limit of 60 s, an interruption after 20
  // s leaves 40 s for the next poll.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Checked before the poll, which takes a negative timeout as "wait forever".
    if (left.count() <= 0) break;
    int r = ::poll(&p, 1, int(left.count()));
    if (r < 0 && errno == EINTR) continue;
    // The process's end, the timeout and any other error all end the wait alike; the caller isn't
    // told which it was.
    break;
  }
}

LockOutcome take_instance_lock(const std::filesystem::path& folder) {
  // Starts as `LockFailed`, so the failing paths only add the error text.
  LockOutcome out;
  // The data folder: made, or narrowed, for its owner alone.
  if (auto made = fsutil::open_private_dir(folder); !made) {
    out.error = made.error().to_string();
    return out;
  }
  auto lock = platform::FileLock::try_lock(folder / "instance.lock");
  if (lock) {
    out.kind = LockOutcome::Kind::Locked;
    out.lock = std::move(*lock);
  } else if (platform::is_already_locked(lock.error())) {
    out.kind = LockOutcome::Kind::HeldElsewhere;
  } else {
    out.error = lock.error().to_string();
  }
  return out;
}

std::filesystem::path hand_over_pipe() { return pipe::default_folder() / "palvoro-instance"; }

// GCC 12 reports the string alternative of a moved LaunchRequest as maybe
// uninitialised when the variant's move is inlined into the vector's growth.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
std::vector<LaunchRequest> launch_requests(const std::vector<std::string>& args, bool has_program) {
  std::vector<LaunchRequest> out;
  for (std::size_t i = has_program ? 1 : 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--after") {
      // Skips the value too, or a folder that happens to be named like the process id would be
      // opened as a project.
      ++i;
      continue;
    }
    // Links are tried before the disk, so an argument that parses as a link is never looked up as
    // a path.
    if (auto cmd = link::parse_or_unknown(a)) {
      out.push_back({*cmd, a});
      continue;
    }
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as missing instead of throwing.
    if (!a.empty() && std::filesystem::exists(a, ec)) out.push_back({a, {}});
  }
  return out;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool started_in_background(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--background" || a == "--at-login") return true;
  return false;
}

std::string usage_text() {
  return "Usage: Palvoro [--background | --at-login] [LINK | PROJECT]...\n"
         "Record the screen, camera, microphone, system sound, clicks and keys, and edit\n"
         "the recording into a product demo or tutorial.\n"
         "\n"
         "  LINK            a palvoro:// link, for example palvoro://new-recording,\n"
         "                  palvoro://open-projects or palvoro://open-settings/shortcuts\n"
         "  PROJECT         a project folder to open in the editor, or a video to make\n"
         "                  a project of\n"
         "  --background    start without a window; the tray icon stays\n"
         "  --at-login      the same, as the desktop starts it at login\n"
         "  -h, --help      print this help and exit\n"
         "  -V, --version   print the version and exit\n"
         "\n"
         "One copy runs at a time: a second start hands its links and projects to the\n"
         "running copy and exits. Links that record, export or discard ask first.\n"
         "\n"
         "The links, the files Palvoro keeps and the environment it reads: man Palvoro.\n"
         "Coding agents drive Palvoro through palvoro-mcp (man palvoro-mcp).\n";
}

std::optional<CommandLineAnswer> command_line_answer(const std::vector<std::string>& args, std::string_view version,
                                                     std::string_view build) {
  // The first unknown option is only remembered during the scan, so a later "--help" or
  // "--version" still wins: "--foo --help" prints the usage with status 0.
  std::optional<std::string> unknown;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // What follows is not checked for options here; launch_requests has no such stop and still
    // looks at it.
    if (a == "--") break;
    if (a == "--help" || a == "-h") return CommandLineAnswer{usage_text(), 0};
    if (a == "--version" || a == "-V") {
      std::string line = "Palvoro " + std::string(version);
      if (!build.empty() && build != "0") line += " (build " + std::string(build) + ")";
      return CommandLineAnswer{line + "\n", 0};
    }
    if (a == "--after") {
      ++i;  // a relaunch's process id
      continue;
    }
    // Links and paths never start with a dash; a lone "-" is no option.
    if (!unknown && a.size() > 1 && a[0] == '-' && a != "--background" && a != "--at-login") unknown = a;
  }
  if (unknown) return CommandLineAnswer{"Palvoro: unknown option " + *unknown + "\n\n" + usage_text(), 2};
  return std::nullopt;
}

}  // namespace palvoro::app
