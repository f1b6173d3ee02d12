#include "platform/testing/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

#include "base/src/fsutil.h"

namespace palvoro::platform::testing {
namespace {

std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

Result<std::unique_ptr<XvfbServer>> XvfbServer::start(int width, int height) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return fail(Error::system(errno, "making a pipe for Xvfb"));
  std::vector<std::string> args = {"Xvfb",     "-displayfd", "3", "-noreset", "-nolisten", "tcp",
                                   "+extension", "RANDR",    "+extension", "MIT-SHM", "-screen", "0",
                                   fmt::format("{}x{}x24", width, height)};
  auto argv = argv_of(args);
  pid_t pid = fork();
  if (pid < 0) {
    int e = errno;
    close(fds[0]);
    close(fds[1]);
    return fail(Error::system(e, "starting Xvfb"));
  }
  if (pid == 0) {
    dup2(fds[1], 3);  // dup2 clears close-on-exec on the copy
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execvp("Xvfb", argv.data());
    _exit(127);
  }
  close(fds[1]);
  auto server = std::unique_ptr<XvfbServer>(new XvfbServer());
  server->pid_ = pid;
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (number.empty() || number.back() != '\n') {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[32];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    number.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (number.empty() || number.back() != '\n') {
    return fail("Xvfb is not installed or did not start");  // the destructor stops it
  }
  number.pop_back();
  server->display_ = ":" + number;
  if (const char* d = std::getenv("DISPLAY")) {
    server->had_display_ = true;
    server->old_display_ = d;
  }
  if (const char* a = std::getenv("XAUTHORITY")) {
    server->had_xauthority_ = true;
    server->old_xauthority_ = a;
  }
  setenv("DISPLAY", server->display_.c_str(), 1);
  unsetenv("XAUTHORITY");
  return server;
}

XvfbServer::~XvfbServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (!display_.empty()) {
    if (had_display_) setenv("DISPLAY", old_display_.c_str(), 1); else unsetenv("DISPLAY");
    if (had_xauthority_) setenv("XAUTHORITY", old_xauthority_.c_str(), 1);
  }
}

Status XvfbServer::run(const std::vector<std::string>& args, const std::string& input) const {
  if (args.empty()) return fail("no program to run", ErrorKind::InvalidInput);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return fail(Error::system(errno, "making a pipe"));
  std::vector<std::string> copy = args;
  auto argv = argv_of(copy);
  pid_t pid = fork();
  if (pid < 0) {
    int e = errno;
    close(fds[0]);
    close(fds[1]);
    return fail(Error::system(e, "starting " + args[0]));
  }
  if (pid == 0) {
    dup2(fds[0], 0);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[0]);
  Status written = fsutil::write_all(fds[1], input);
  close(fds[1]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!written) return fail(written.error().context("feeding " + args[0]));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return fail(fmt::format("{} failed (status {})", args[0], status));
  }
  return ok();
}

}  // namespace palvoro::platform::testing
