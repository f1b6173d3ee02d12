// One tools/call through the palvoro-mcp program to a fake application and
// back, and tools/list, measured from the client's side of standard input
// and output. The fake application answers at once from memory.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/src/wire/messages.h"
#include "agent/src/wire/pipe.h"

namespace palvoro {
namespace {

// Serves the agent pipe and answers every call with a short ok reply.
class QuickApp {
 public:
  explicit QuickApp(std::string path) : path_(std::move(path)) {
    auto server = PipeServer::bind(path_);
    if (!server) throw std::runtime_error(server.error().to_string());
    server_ = std::make_unique<PipeServer>(std::move(*server));
    thread_ = std::thread([this] {
      for (;;) {
        auto conn = server_->accept();
        if (stop_) return;
        if (!conn) continue;
        std::thread([c = std::move(*conn)]() mutable {
          auto r = c.try_clone();
          if (!r) return;
          wire::BufferedReader reader([rd = std::move(*r)](std::span<std::uint8_t> b) mutable { return rd.read(b); });
          for (;;) {
            auto call = wire::read_line_message<Call>(reader, wire::kCallLineLimit);
            if (!call || !*call) return;
            if ((*call)->tool == "presence") continue;
            Reply reply;
            reply.id = (*call)->id;
            reply.ok = true;
            reply.text = "Palvoro is open.";
            if (!reply.write_line(c)) return;
          }
        }).detach();
      }
    });
  }
  ~QuickApp() {
    stop_ = true;
    (void)pipe::connect_client(path_);
    thread_.join();
  }

 private:
  std::string path_;
  std::unique_ptr<PipeServer> server_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Program {
  pid_t pid = -1;
  int in = -1, out = -1;
  std::string buffered;

  Program(const std::string& socket) {
    int to_child[2], from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) throw std::runtime_error("pipe");
    // The environment is built before fork: the child of a threaded process
    // may only make async-signal-safe calls.
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    env_text.push_back("PALVORO_AGENT_SOCKET=" + socket);
    env_text.push_back("PALVORO_AGENT_NO_LAUNCH=1");
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid = ::fork();
    if (pid == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      ::close(to_child[1]);
      ::close(from_child[0]);
      char* const argv[] = {const_cast<char*>(PALVORO_MCP_PROGRAM), nullptr};
      ::execve(PALVORO_MCP_PROGRAM, argv, envp.data());
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    in = to_child[1];
    out = from_child[0];
  }
  ~Program() {
    ::close(in);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(out);
  }
  std::string request(const std::string& line) {
    std::string_view rest = line;
    while (!rest.empty()) {
      auto n = ::write(in, rest.data(), rest.size());
      if (n <= 0) throw std::runtime_error("write");
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    for (;;) {
      auto nl = buffered.find('\n');
      if (nl != std::string::npos) {
        std::string answer = buffered.substr(0, nl);
        buffered.erase(0, nl + 1);
        return answer;
      }
      char chunk[65536];
      auto n = ::read(out, chunk, sizeof chunk);
      if (n <= 0) throw std::runtime_error("read");
      buffered.append(chunk, static_cast<std::size_t>(n));
    }
  }
};

std::string socket_path() {
  auto dir = std::filesystem::temp_directory_path() / ("pv-mcp-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / "agent.sock").string();
}

// Initialises the server, then times one status call per iteration; an
// answer without `expected` ends the run.
void status_calls(benchmark::State& state, Program& program, const char* expected) {
  program.request(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"clientInfo":{"name":"bench","version":"1"}}})"
                  "\n");
  std::int64_t id = 1;
  for (auto _ : state) {
    std::string answer = program.request(R"({"jsonrpc":"2.0","id":)" + std::to_string(id++) +
                                         R"(,"method":"tools/call","params":{"name":"status","arguments":{}}})" "\n");
    if (answer.find(expected) == std::string::npos) {
      state.SkipWithError(answer.c_str());
      return;
    }
  }
}

void BM_ToolCallRoundTrip(benchmark::State& state) {
  const std::string socket = socket_path();
  QuickApp app(socket);
  Program program(socket);
  status_calls(state, program, "Palvoro is open.");
}
BENCHMARK(BM_ToolCallRoundTrip)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same call answered by the running program: PALVORO_BENCH_APP_SOCKET
// names the socket of a Palvoro started for it (under a private display),
// which must already allow this agent server.
void BM_StatusThroughTheProgram(benchmark::State& state) {
  const char* socket = std::getenv("PALVORO_BENCH_APP_SOCKET");
  if (!socket || !*socket) {
    state.SkipWithError("PALVORO_BENCH_APP_SOCKET is not set");
    return;
  }
  Program program(socket);
  status_calls(state, program, "is running.");
}
BENCHMARK(BM_StatusThroughTheProgram)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ToolsList(benchmark::State& state) {
  const std::string socket = socket_path();
  Program program(socket);
  std::int64_t id = 1;
  for (auto _ : state) {
    std::string answer =
        program.request(R"({"jsonrpc":"2.0","id":)" + std::to_string(id++) + R"(,"method":"tools/list"})" "\n");
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_ToolsList)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace palvoro
