// The palvoro-mcp program itself, run as a child process: how it ends when
// its client goes away.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <string_view>

#include "base/src/fsutil.h"
#include "base/testing/testing.h"

namespace palvoro::mcp {
namespace {

// The program with pipes on its standard input and output, started with the
// default SIGPIPE action whatever this process uses.
class Program {
 public:
  explicit Program(const std::filesystem::path& socket) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    const std::string program = PALVORO_MCP_PROGRAM;
    const std::string socket_text = socket.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::signal(SIGPIPE, SIG_DFL);
      ::setenv("PALVORO_AGENT_NO_LAUNCH", "1", 1);
      ::setenv("PALVORO_AGENT_SOCKET", socket_text.c_str(), 1);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~Program() {
    close_input();
    close_output();
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0 && input_ >= 0; }
  Status send(std::string_view line) { return fsutil::write_all(input_, line); }
  void close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  void close_output() {
    if (output_ >= 0) ::close(output_);
    output_ = -1;
  }

  // The wait status once the program has ended, waiting at most `limit`;
  // none when it is still running then.
  std::optional<int> wait_end(std::chrono::milliseconds limit) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd < 0) return std::nullopt;
    pollfd p{pidfd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(limit.count()));
    ::close(pidfd);
    if (ready != 1) return std::nullopt;
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    status_ = status;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::optional<int> status_;
};

// A client that closes the program's output while keeping its input open:
// the next answer fails to write, and the program stops as at the end of
// input instead of dying of SIGPIPE or waiting for more input.
TEST(McpProgram, AClientClosingTheOutputEndsTheProgramCleanly) {
  test::TempDir dir;
  Program program(dir / "no-app.sock");
  ASSERT_TRUE(program.started());
  program.close_output();
  ASSERT_TRUE(program.send("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n"));
  // A generous limit that only a hanging program reaches.
  const auto status = program.wait_end(std::chrono::seconds(20));
  ASSERT_TRUE(status) << "the program kept running with its output gone";
  EXPECT_FALSE(WIFSIGNALED(*status)) << "killed by signal " << WTERMSIG(*status);
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST(McpProgram, TheEndOfInputEndsTheProgram) {
  test::TempDir dir;
  Program program(dir / "no-app.sock");
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.send("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n"));
  program.close_input();
  const auto status = program.wait_end(std::chrono::seconds(20));
  ASSERT_TRUE(status);
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
}  // namespace palvoro::mcp
