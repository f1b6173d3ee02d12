#include "updater/src/client/installer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "base/src/file.h"
#include "updater/src/client/workers.h"
#include "platform/src/authority/pkexec.h"
#include "platform/src/process.h"
#include "updater/src/client/config.h"

extern char** environ;

namespace palvoro::updater {

namespace fs = std::filesystem;

namespace {

struct Ran {
  int code = -1;          // the exit status; -1 when it did not start or ended by a signal
  int spawn_error = 0;    // errno of a failed start
  bool started = false;   // the helper's first line was seen
  std::string tail;       // the end of its output
  std::string last_line;  // the last line of its output that held anything
};

// Runs the command with its standard input on the null device and its
// output read here (the last line kept for a failure), and waits for it.
Ran run_and_wait(const InstallerCommand& c, const std::function<void()>& started) {
  Ran r;
  const std::string program = c.program.string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto pipe = open_pipe(O_CLOEXEC);
  if (!pipe) {
    r.spawn_error = EMFILE;
    return r;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, pipe->write.fd(), 1);
  posix_spawn_file_actions_adddup2(&fa, pipe->write.fd(), 2);
  // A session of its own, with no controlling terminal: pkexec then never
  // asks for the password on the terminal the program was started from
  // (a prompt the person may not see, and which fails on some systems even
  // with the right password), and says plainly when the desktop has no
  // password dialog.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  // A bare name is looked up on PATH, as a shell would; a path is used as it is.
  const int rc = program.find('/') == std::string::npos
                     ? ::posix_spawnp(&pid, program.c_str(), &fa, &attr, argv.data(), environ)
                     : ::posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  pipe->write = File();
  if (rc != 0) {
    r.spawn_error = rc;
    return r;
  }
  // Only the tail matters; the output of a long installation is not kept.
  std::string tail;
  char buf[4096];
  bool told_started = false;
  const std::string started_line = std::string(install_helper::kStartedLine) + "\n";
  for (;;) {
    auto n = pipe->read.read_some(std::span<char>(buf, sizeof buf));
    if (!n || *n == 0) break;
    tail.append(buf, *n);
    if (!told_started && tail.find(started_line) != std::string::npos) {
      told_started = true;
      if (started) started();
    }
    if (tail.size() > 16384) tail.erase(0, tail.size() - 8192);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
  r.started = told_started;
  std::size_t end = tail.size();
  while (end > 0) {
    std::size_t start = tail.rfind('\n', end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    std::string line = tail.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) {
      // The helper's own lines carry its name; the person reads only what
      // follows it.
      const std::string prefix = std::string(install_helper::kHelperName) + ": ";
      if (line + "\n" == started_line) break;
      if (line.starts_with(prefix)) line.erase(0, prefix.size());
      r.last_line = line.substr(0, 300);
      break;
    }
    end = start == 0 ? 0 : start - 1;
  }
  r.tail = std::move(tail);
  return r;
}

}  // namespace

InstallOutcome pkexec_outcome(int code, bool helper_started, const std::string& output,
                              const std::function<std::optional<bool>()>& could_ask) {
  switch (code) {
    case install_helper::kInstalled: return InstallOutcome::Installed;
    // A package that is no longer a readable regular file was replaced too.
    case install_helper::kNotChecked:
    case install_helper::kUnreadable: return InstallOutcome::NotChecked;
    case install_helper::kNotPalvoro:
    case install_helper::kNotNewer: return InstallOutcome::Refused;
    default: break;
  }
  // Past this point only pkexec's own ends: the helper never ends with 126
  // or 127, and had it begun, its first line would have been seen.
  if (helper_started) return InstallOutcome::Failed;
  const auto end = platform::authority::pkexec_end(code, output, could_ask);
  if (!end) return InstallOutcome::Failed;
  switch (*end) {
    case platform::authority::PkexecEnd::Dismissed: return InstallOutcome::Dismissed;
    case platform::authority::PkexecEnd::NotAllowed: return InstallOutcome::NotAllowed;
    case platform::authority::PkexecEnd::NoAgent: return InstallOutcome::NoAgent;
    case platform::authority::PkexecEnd::PasswordRejected: return InstallOutcome::PasswordRejected;
    case platform::authority::PkexecEnd::NoPolkit: return InstallOutcome::NoPolkit;
    case platform::authority::PkexecEnd::CannotRun: return InstallOutcome::NoHelper;
  }
  return InstallOutcome::Failed;
}

std::vector<std::string> terminal_install_commands(const fs::path& helper, const install_helper::Request& request,
                                                   platform::authority::TerminalAdmin how) {
  install_helper::Request r = request;
  r.package = fs::absolute(request.package).lexically_normal();
  std::vector<std::string> argv = {helper.string()};
  for (auto& a : install_helper::request_args(r)) argv.push_back(std::move(a));
  return platform::authority::terminal_commands(argv, how);
}

InstallerCommand installer_command(const fs::path& pkexec, const fs::path& helper,
                                   const install_helper::Request& request) {
  install_helper::Request r = request;
  r.package = fs::absolute(request.package).lexically_normal();
  std::vector<std::string> args = {helper.string()};
  for (auto& a : install_helper::request_args(r)) args.push_back(std::move(a));
  return InstallerCommand{pkexec, std::move(args)};
}

fs::path install_helper_for(const fs::path& install_dir) {
  return (install_dir.parent_path() / "libexec" / "palvoro" / install_helper::kHelperName).lexically_normal();
}

InstallerCommand relaunch_command(const fs::path& install_dir, long pid) {
  return InstallerCommand{install_dir / program_file_name(), {"--after", std::to_string(pid)}};
}

InstallResult run_installer(const fs::path& pkexec, const fs::path& helper, const install_helper::Request& request,
                            const fs::path& install_dir, bool relaunch, const std::function<void()>& started) {
  InstallResult out;
  if (!helper.is_absolute() || ::access(helper.c_str(), X_OK) != 0) {
    out.outcome = InstallOutcome::NoHelper;
    out.detail = "the install helper " + helper.string() + " is missing";
    return out;
  }
  const Ran r = run_and_wait(installer_command(pkexec, helper, request), started);
  if (r.code < 0 && r.spawn_error != 0) {
    out.outcome = r.spawn_error == ENOENT ? InstallOutcome::NoPkexec : InstallOutcome::Failed;
    out.detail = fmt::format("couldn't start {}: {}", pkexec.string(), std::strerror(r.spawn_error));
    return out;
  }
  out.detail = r.last_line;
  out.outcome = pkexec_outcome(r.code, r.started, r.tail,
                               [&] { return platform::authority::polkit_could_ask(pkexec, install_helper::kPolkitAction); });
  if (out.outcome == InstallOutcome::Failed && out.detail.empty())
    out.detail = r.code < 0 ? std::string("the install helper ended abnormally")
                            : fmt::format("the install helper ended with {}", r.code);
  if (out.outcome == InstallOutcome::NoAgent)
    out.terminal_commands = terminal_install_commands(helper, request,
                                                      platform::authority::terminal_admin(platform::authority::this_machine()));
  if (out.outcome == InstallOutcome::Installed && relaunch) {
    const InstallerCommand again = relaunch_command(install_dir, static_cast<long>(::getpid()));
    if (auto st = platform::start_detached(again.program, again.args); !st)
      log_line(fmt::format("couldn't arrange the relaunch: {}", st.error().to_string()));
  }
  return out;
}

}  // namespace palvoro::updater
