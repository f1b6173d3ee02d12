#include "platform/src/authority/pkexec.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

extern char** environ;

namespace palvoro::platform::authority {

namespace fs = std::filesystem;

namespace {

// Runs `argv` with its standard streams on the null device and waits: its
// exit status, or -1 when it did not start or a signal ended it.
int run_quietly(const std::vector<std::string>& args, bool search) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // No controlling terminal: nothing it runs may ask on the terminal the
  // program was started from.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const int rc = search ? ::posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), environ)
                        : ::posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool said(std::string_view output, std::string_view words) { return output.find(words) != std::string_view::npos; }

// The program `name` in one of PATH's folders, as a shell would find it.
std::optional<fs::path> on_path(const std::string& path, const char* name) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    start = end + 1;
    // An empty entry is the current folder; ours is nobody's business.
    if (dir.empty() || dir.front() != '/') continue;
    const fs::path p = fs::path(dir) / name;
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0) return p;
  }
  return std::nullopt;
}

// The first word of each rule line in the sudoers files (a user name, or
// "%" and a group's name); none when the main file can't be read.
std::optional<std::set<std::string>> sudoers_names(const AdminMachine& m) {
  std::ifstream main(m.sudoers);
  if (!main) return std::nullopt;
  std::set<std::string> names;
  auto take = [&](std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string first;
      if (!(words >> first) || first.front() == '#' || first == "Defaults" || first.ends_with("_Alias")) continue;
      names.insert(first);
    }
  };
  take(main);
  std::error_code ec;
  for (fs::directory_iterator it(m.sudoers_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // sudo skips these in its included folder.
    if (name.ends_with("~") || name.find('.') != std::string::npos) continue;
    std::ifstream in(it->path());
    if (in) take(in);
  }
  return names;
}

}  // namespace

std::optional<PkexecEnd> pkexec_end(int code, std::string_view output,
                                    const std::function<std::optional<bool>()>& could_ask) {
  if (code != 126 && code != 127) return std::nullopt;
  if (said(output, "textual authentication agent") || said(output, "No authentication agent found"))
    return PkexecEnd::NoAgent;
  if (said(output, "Error getting authority") || said(output, "Error initializing authority"))
    return PkexecEnd::NoPolkit;
  // pkexec was allowed, but its exec of the program failed ("Cannot run
  // program …: Exec format error"): no password was refused.
  if (said(output, "Cannot run program")) return PkexecEnd::CannotRun;
  if (code == 126 || said(output, "Request dismissed")) return PkexecEnd::Dismissed;
  // "Not authorized": either the account may not at all, or a password was
  // asked for and not given (a wrong one, or a text prompt cancelled, end
  // alike): polkit, asked without a dialog, tells which.
  if (could_ask) {
    const std::optional<bool> ask = could_ask();
    if (ask == true) return PkexecEnd::PasswordRejected;
    if (!ask) return PkexecEnd::NoPolkit;
  }
  return PkexecEnd::NotAllowed;
}

std::optional<bool> polkit_could_ask(const fs::path& pkexec, std::string_view action) {
  const bool bare = !pkexec.has_parent_path();
  const fs::path pkcheck = bare ? fs::path("pkcheck") : pkexec.parent_path() / "pkcheck";
  const int code = run_quietly(
      {pkcheck.string(), "--action-id", std::string(action), "--process", std::to_string(::getpid())}, bare);
  if (code == 2) return true;
  if (code == 1) return false;
  return std::nullopt;
}

AdminMachine this_machine() {
  AdminMachine m;
  if (const char* p = std::getenv("PATH")) m.path = p;
  const uid_t uid = ::getuid();
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found) m.user = found->pw_name;
  const int n = ::getgroups(0, nullptr);
  std::vector<gid_t> gids(static_cast<std::size_t>(std::max(n, 0)));
  if (n > 0 && ::getgroups(n, gids.data()) == n) {
    gids.push_back(::getgid());
    for (const gid_t gid : gids) {
      struct group gr {};
      struct group* g = nullptr;
      if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &g) == 0 && g &&
          std::find(m.groups.begin(), m.groups.end(), g->gr_name) == m.groups.end())
        m.groups.push_back(g->gr_name);
    }
  }
  return m;
}

TerminalAdmin terminal_admin(const AdminMachine& m) {
  const std::optional<fs::path> sudo = on_path(m.path, "sudo");
  if (!sudo) return TerminalAdmin::Su;
  const std::optional<std::set<std::string>> names = sudoers_names(m);
  const std::set<std::string> usual = {"%sudo", "%wheel", "%admin"};
  const std::set<std::string>& named = names ? *names : usual;
  if (!m.user.empty() && named.contains(m.user)) return TerminalAdmin::Sudo;
  for (const std::string& g : m.groups)
    if (named.contains("%" + g)) return TerminalAdmin::Sudo;
  // Named by an alias or an included file this account can't read: sudo
  // itself lists what this account may do, without asking (-n).
  if (run_quietly({sudo->string(), "-n", "-l"}, false) == 0) return TerminalAdmin::Sudo;
  return TerminalAdmin::Either;
}

std::string shell_word(std::string_view word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
           c == '-' || c == '_' || c == '+' || c == ',' || c == ':';
  });
  if (plain) return std::string(word);
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

std::vector<std::string> terminal_commands(const std::vector<std::string>& argv, TerminalAdmin how) {
  std::string line;
  for (const std::string& a : argv) line += (line.empty() ? "" : " ") + shell_word(a);
  std::vector<std::string> out;
  if (how != TerminalAdmin::Su) out.push_back("sudo " + line);
  // su hands its one command to root's shell, which reads the quoted words
  // back as they were.
  if (how != TerminalAdmin::Sudo) out.push_back("su -c " + shell_word(line) + " root");
  return out;
}

}  // namespace palvoro::platform::authority
