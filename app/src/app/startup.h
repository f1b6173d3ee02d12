#pragma once
// The start of the program: one running copy per user (a lock file in the
// data folder), the hand-over of a second copy's command line to the
// running one over a local pipe, the wait for a previous copy after an
// update ("--after <pid>"), and the launch requests made of the command line.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/src/app/link.h"
#include "base/src/error.h"
#include "platform/src/file_lock.h"

namespace palvoro::app {

// ---- "--after"

// The process id named after the first "--after" (the scan starts at the
// program path and ends at that first occurrence): digits with one optional
// leading "+", at most 4294967295. None when there is none or it is bad.
std::optional<std::uint32_t> after_pid(const std::vector<std::string>& args);

// Waits for the process "--after" names to end, at most `limit`; returns at
// once when it names none or the process cannot be watched.
void wait_for_previous_copy(const std::vector<std::string>& args,
                            std::chrono::milliseconds limit = std::chrono::seconds(60));

// ---- the one-instance lock

struct LockOutcome {
  enum class Kind { Locked, HeldElsewhere, LockFailed } kind = Kind::LockFailed;
  platform::FileLock lock;  // held while `Locked`
  std::string error;        // `LockFailed`: the system's words
};

LockOutcome take_instance_lock(const std::filesystem::path& folder);

// ---- hand-over

// The running copy's pipe: "palvoro-instance" in the user's runtime folder.
std::filesystem::path hand_over_pipe();

// ---- launch requests

// A link or an existing path named on the command line, in argument order.
struct LaunchRequest {
  std::variant<link::LinkCommand, std::string> what;  // a link, or the argument naming a path
  std::string given;                                   // a link's text as it was given
  friend bool operator==(const LaunchRequest&, const LaunchRequest&) = default;
};

// The requests of the arguments after the program path (or of a hand-over
// payload when `has_program` is false): "--after" and its value are skipped,
// links parse, arguments naming an existing file or folder are paths, the
// rest ("--background", unknown options) is dropped.
std::vector<LaunchRequest> launch_requests(const std::vector<std::string>& args, bool has_program = true);

// True when an argument is exactly "--background" or "--at-login".
bool started_in_background(const std::vector<std::string>& args);

// The usage, as "--help" prints it.
std::string usage_text();

// What the command line asks to be printed instead of starting: "--help"
// ("-h") and "--version" ("-V") among the arguments after the program path
// print on standard output and exit 0; an option Palvoro doesn't know prints
// its name and the usage on standard error and exits 2. Either way there is
// no window, no log and no hand-over to a running copy. None for a command
// line that starts the program. `build` is left out when empty or 0.
struct CommandLineAnswer {
  std::string text;
  int status = 0;  // 0: standard output; 2: standard error, a usage error
};
std::optional<CommandLineAnswer> command_line_answer(const std::vector<std::string>& args, std::string_view version,
                                                     std::string_view build);

}  // namespace palvoro::app
