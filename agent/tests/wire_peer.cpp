// Roles that the test binary plays when started as a peer. They run from a
// static initializer, before the test framework, and end the process.

#include "agent/tests/wire_peer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "agent/src/wire/identity.h"
#include "agent/src/wire/messages.h"
#include "agent/src/wire/pipe.h"

extern char** environ;

namespace palvoro::wire_test {
namespace {

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Prints this process's credential twice.
int role_credential() {
  say(wire::process_credential());
  say(wire::process_credential());
  return 0;
}

// Serves the pipe PEER_PIPE for one client, answering its first line.
int role_serve() {
  const char* name = std::getenv("PEER_PIPE");
  auto server = PipeServer::bind(name ? name : "");
  if (!server) {
    say("error: " + server.error().to_string());
    return 1;
  }
  say("ready");
  auto conn = server->accept();
  if (!conn) return 1;
  Reply r;
  r.id = 1;
  r.ok = true;
  r.text = "served";
  (void)r.write_line(*conn);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return 0;
}

// Opens PEER_PIPE without checking the server (as a hostile client would),
// writes a line and prints what comes back.
int role_connect() {
  const char* name = std::getenv("PEER_PIPE");
  auto ep = platform::pipe::open(name ? name : "");
  if (!ep) {
    say("error: " + ep.error().to_string());
    return 1;
  }
  const std::string_view line = "{\"id\":1,\"tool\":\"status\"}\n";
  (void)ep->write_some({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
  std::string got;
  for (int i = 0; i < 100; ++i) {
    std::uint8_t buf[256];
    auto n = ep->read_some(buf);
    if (n && *n == 0) break;
    if (n) got.append(reinterpret_cast<const char*>(buf), *n);
    (void)ep->wait(false, std::chrono::milliseconds(50));
  }
  say(got.empty() ? "closed" : got);
  return 0;
}

struct RunRole {
  RunRole() {
    const char* role = std::getenv("PALVORO_WIRE_PEER");
    if (!role) return;
    const std::string_view r(role);
    int code = 2;
    if (r == "hello") {
      say("hello");
      code = 0;
    } else if (r == "credential") {
      code = role_credential();
    } else if (r == "serve") {
      code = role_serve();
    } else if (r == "connect") {
      code = role_connect();
    }
    std::fflush(stdout);
    std::_Exit(code);
  }
} run_role;

}  // namespace

PeerRun start_peer(const std::string& role, const std::vector<std::string>& env, bool other_user) {
  PeerRun run;
  std::error_code ec;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) return run;
  int fds[2];
  if (::pipe(fds) != 0) return run;

  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    const std::string_view kv(*e);
    if (kv.rfind("PALVORO_", 0) == 0 || kv.rfind("PEER_", 0) == 0) continue;
    envs.emplace_back(kv);
  }
  envs.push_back("PALVORO_WIRE_PEER=" + role);
  envs.insert(envs.end(), env.begin(), env.end());
  std::vector<std::string> args;
  if (other_user) args = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", self};
  else args = {self};

  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);

  const std::string program = other_user ? "/usr/bin/setpriv" : self;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return run;
  }
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execve(program.c_str(), argv.data(), envp.data());
    std::_Exit(127);
  }
  ::close(fds[1]);
  run.pid = pid;
  run.out = fds[0];
  return run;
}

std::string read_peer_line(const PeerRun& peer) {
  std::string line;
  char c;
  while (::read(peer.out, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

int finish_peer(PeerRun& peer) {
  if (peer.pid < 0) return -1;
  int status = 0;
  ::waitpid(peer.pid, &status, 0);
  ::close(peer.out);
  peer.pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool can_switch_user(std::string* why) {
  if (::geteuid() != 0) {
    *why = "starting a peer as another user needs root";
    return false;
  }
  if (::access("/usr/bin/setpriv", X_OK) != 0) {
    *why = "setpriv is not installed";
    return false;
  }
  PeerRun p = start_peer("hello", {}, true);
  if (p.pid < 0) {
    *why = "could not start a peer";
    return false;
  }
  const std::string line = read_peer_line(p);
  finish_peer(p);
  if (line != "hello") {
    *why = "the test binary cannot run as uid 65534 here (folder permissions)";
    return false;
  }
  return true;
}

}  // namespace palvoro::wire_test
