#include "platform/src/input/input_grant.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/src/file.h"
#include "base/src/fsutil.h"
#include "platform/src/authority/pkexec.h"

extern char** environ;

namespace palvoro::platform::input {

namespace {

// Runs `argv` (argv[0] looked up on PATH when `search` is set), its input
// from the null device, its output dropped, and waits. The exit code (-1
// when it could not be started, with `spawn_error` set; 128 + the signal
// when one ended it), the end of what it wrote to its error stream and the
// last line of that. `own_session` starts it with no controlling terminal.
// Once `stop` is set it is sent SIGTERM (once) and still waited for.
struct Ran {
  int code = -1;
  int spawn_error = 0;
  bool stopped = false;
  std::string said;
  std::string last_line;
};

Ran run(const std::vector<std::string>& args, bool search, bool own_session = false,
        const CancelFlag* stop = nullptr) {
  Ran out;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    out.spawn_error = errno;
    return out;
  }
  File read_end(err_pipe[0]);
  File write_end(err_pipe[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.fd(), 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (own_session) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const int rc = search ? ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ)
                        : ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  write_end = File();
  if (rc != 0) {
    out.spawn_error = rc;
    return out;
  }
  // What it says is kept short: the last line of at most the last 16 KiB.
  std::string said;
  char buf[4096];
  for (;;) {
    if (stop && !out.stopped && stop->is_cancelled()) {
      out.stopped = true;
      ::kill(pid, SIGTERM);
    }
    if (stop && !out.stopped) {
      // Short waits, so that the stop is seen while the dialog is up.
      pollfd p{read_end.fd(), POLLIN, 0};
      const int ready = ::poll(&p, 1, 100);
      if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    }
    const ssize_t n = ::read(read_end.fd(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    said.append(buf, static_cast<std::size_t>(n));
    if (said.size() > 16384) said.erase(0, said.size() - 16384);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  out.code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  out.said = said;
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  const auto nl = said.rfind('\n');
  out.last_line = nl == std::string::npos ? said : said.substr(nl + 1);
  return out;
}

const char* udevadm() {
  for (const char* p : {"/usr/bin/udevadm", "/bin/udevadm", "/sbin/udevadm", "/usr/sbin/udevadm"})
    if (::access(p, X_OK) == 0) return p;
  return nullptr;
}

}  // namespace

std::string_view access_rule() {
  return "# Written by Palvoro: the person at this computer may read the keyboards and mice,\n"
         "# so that a screen recording on a Wayland desktop can show their clicks and keys.\n"
         "# Delete this file to take the access back.\n"
         "SUBSYSTEM==\"input\", KERNEL==\"event*\", TAG+=\"uaccess\"\n";
}

std::string_view verb_word(GrantVerb verb) { return verb == GrantVerb::Remove ? "remove" : "grant"; }

std::string_view polkit_action(GrantVerb verb) {
  return verb == GrantVerb::Remove ? "app.palvoro.Palvoro.input-access.remove" : "app.palvoro.Palvoro.input-access.grant";
}

bool access_rule_present(const std::filesystem::path& rule_path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(rule_path, ec));
}

namespace {

// Runs the udevadm steps in order; the first that fails is told.
Status run_udevadm(const std::vector<std::vector<std::string>>& steps) {
  for (const auto& step : steps) {
    const Ran r = run(step, false);
    if (r.code != 0) {
      std::string why = r.spawn_error ? std::strerror(r.spawn_error) : r.last_line;
      if (why.empty()) why = "exit code " + std::to_string(r.code);
      return fail(Error("udevadm " + step[1] + " failed: " + why));
    }
  }
  return ok();
}

}  // namespace

Status install_access_rule(const std::filesystem::path& rule_path) {
  fsutil::AtomicOptions options;
  options.mode = 0644;
  options.exact_mode = true;
  // A system whose udev has no local rules yet has no folder for them: it
  // is made as udev's own package would make it.
  const std::filesystem::path folder = rule_path.parent_path();
  std::error_code ec;
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(Error::system(ec.value(), "creating " + folder.string()));
    std::filesystem::permissions(folder, std::filesystem::perms(0755), ec);
  }
  if (auto st = fsutil::write_atomic(rule_path, access_rule(), options); !st) return st;
  const char* tool = udevadm();
  if (!tool)
    return fail(Error("the rule is in place, but udevadm is missing, so it applies after a restart of the computer"));
  return run_udevadm({
                               {tool, "control", "--reload"},
                               {tool, "trigger", "--action=change", "--subsystem-match=input"},
                               {tool, "settle", "--timeout=10"},
                           });
}

Status remove_access_rule(const std::filesystem::path& rule_path, const std::filesystem::path& device_dir) {
  if (::unlink(rule_path.c_str()) != 0 && errno != ENOENT)
    return fail(Error::system(errno, "removing " + rule_path.string()));
  const char* tool = udevadm();
  // udev must forget the rule before the devices are told again, or the
  // change events would tag them once more.
  if (tool)
    if (auto st = run_udevadm({{tool, "control", "--reload"}}); !st) return st;
  // The login manager gave the seat's user an access list entry on each
  // tagged node; a node keeps it until udev acts on it again, so the lists
  // go here and the change events below give back what other rules grant.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(device_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("event", 0) != 0) continue;
    if (::lremovexattr(it->path().c_str(), "system.posix_acl_access") != 0 && errno != ENODATA && errno != ENOTSUP)
      return fail(Error::system(errno, "taking the access off " + it->path().string()));
  }
  if (!tool) return ok();  // no udev here (a container, a chroot): nothing else holds the access
  return run_udevadm({
                               {tool, "trigger", "--action=change", "--subsystem-match=input"},
                               {tool, "settle", "--timeout=10"},
                           });
}

std::vector<std::string> grant_command(const std::filesystem::path& helper, GrantVerb verb) {
  return {"pkexec", helper.string(), std::string(verb_word(verb))};
}

GrantResult run_grant(const std::filesystem::path& helper, GrantVerb verb, const CancelFlag* stop) {
  GrantResult out;
  if (!helper.is_absolute() || ::access(helper.c_str(), X_OK) != 0) {
    out.outcome = GrantOutcome::Failed;
    out.detail = "the helper " + helper.string() + " is missing";
    return out;
  }
  // A session of its own: pkexec never asks on the terminal the program was
  // started from, and says plainly when the desktop has no password dialog.
  const Ran r = run(grant_command(helper, verb), true, true, stop);
  if (r.stopped && r.code != 0) {
    out.outcome = GrantOutcome::Cancelled;
    return out;
  }
  if (r.code < 0) {
    out.outcome = r.spawn_error == ENOENT ? GrantOutcome::NoPkexec : GrantOutcome::Failed;
    out.detail = std::strerror(r.spawn_error ? r.spawn_error : EIO);
    return out;
  }
  out.detail = r.last_line;
  if (r.code == 0) {
    out.outcome = GrantOutcome::Granted;
    return out;
  }
  // The helper itself never ends with pkexec's 126 or 127.
  const auto end = authority::pkexec_end(r.code, r.said, [&] { return authority::polkit_could_ask("pkexec", polkit_action(verb)); });
  if (!end) {
    out.outcome = GrantOutcome::Failed;
    return out;
  }
  switch (*end) {
    case authority::PkexecEnd::Dismissed: out.outcome = GrantOutcome::Cancelled; break;
    case authority::PkexecEnd::NotAllowed: out.outcome = GrantOutcome::NotAllowed; break;
    case authority::PkexecEnd::PasswordRejected: out.outcome = GrantOutcome::PasswordRejected; break;
    case authority::PkexecEnd::NoPolkit: out.outcome = GrantOutcome::PolkitNotRunning; break;
    case authority::PkexecEnd::CannotRun: out.outcome = GrantOutcome::Failed; break;
    case authority::PkexecEnd::NoAgent:
      out.outcome = GrantOutcome::NoAgent;
      out.terminal_commands = authority::terminal_commands({helper.string(), std::string(verb_word(verb))},
                                                           authority::terminal_admin(authority::this_machine()));
      break;
  }
  return out;
}

}  // namespace palvoro::platform::input
