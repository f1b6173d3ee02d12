#pragma once
// For the tests and benchmarks that drive the program through palvoro-mcp:
// a process started with its standard streams where the test wants them,
// and palvoro-mcp spoken to as an MCP client speaks, one JSON-RPC message a
// line. Header only, for every such binary.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace palvoro::mcp_process {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

// Starts `args` with `env`, standard error appended to `err`, standard input
// and output on `in` and `out` (the null device when -1). -1 when it could
// not be started.
inline pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& err,
            int in = -1, int out = -1) {
  std::vector<std::string> a = args, e = env;
  std::vector<char*> argv, envp;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (in >= 0) posix_spawn_file_actions_adddup2(&fa, in, 0);
  else posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (out >= 0) posix_spawn_file_actions_adddup2(&fa, out, 1);
  else posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// palvoro-mcp with pipes on its standard input and output, spoken to as an
// MCP client speaks: one JSON-RPC message a line.
class Mcp {
 public:
  Mcp(const fs::path& program, const std::vector<std::string>& env, const fs::path& err)
      : Mcp(std::vector<std::string>{program.string()}, env, err) {}
  // The same, run as `args` (a program that runs palvoro-mcp: the first
  // argument is a path).
  Mcp(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& err) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = spawn(args, env, err, in[0], out[1]);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~Mcp() {
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0) {
      for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(10ms);
      }
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }

  // No request waits past this (a test's own time, which must run out
  // before its runner's does).
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Told, in words, of each request that got no answer, before the caller
  // sees the null: a test's fixture adds what the program was doing.
  std::function<void(const std::string&)> on_silence;

  // The answer to one request; null when none came within `limit` (or by
  // the deadline), and then `silence()` says which request and why.
  Json request(const std::string& method, const Json& params, std::chrono::seconds limit = 30s) {
    const int id = ++last_id_;
    send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    const auto asked = std::chrono::steady_clock::now();
    auto end = asked + limit;
    if (deadline && *deadline < end) end = *deadline;
    bool ended = false;
    while (std::chrono::steady_clock::now() < end) {
      auto line = next_line(end);
      if (!line) {
        ended = closed_;
        break;
      }
      Json m = Json::parse(*line, nullptr, false);
      if (m.is_object() && m.contains("id") && m["id"] == id) return m;
    }
    const bool call = method == "tools/call" && params.is_object() && params.contains("name");
    const std::string what = call ? params["name"].dump() : method;
    if (ended) {
      const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - asked);
      silence_ = "palvoro-mcp ended its output before it answered " + what + " (after " +
                 std::to_string(waited.count()) + " s)";
    } else {
      silence_ = "no answer to " + what + " within " +
                 std::to_string(std::chrono::ceil<std::chrono::seconds>(end - asked).count()) + " s";
      if (deadline && end == *deadline) silence_ += " (the test's own time ran out)";
    }
    if (on_silence) on_silence(silence_);
    return nullptr;
  }
  // What the last request that got no answer was, and how long it waited.
  const std::string& silence() const { return silence_; }
  pid_t pid() const { return pid_; }
  // Sends a tool call without waiting for its answer; its request id.
  int send_call(const std::string& tool, const Json& args) {
    const int id = ++last_id_;
    send({{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", args}}}});
    return id;
  }
  // Sends a tool call that asks for progress under `token`, without waiting.
  int send_call_with_progress(const std::string& tool, const Json& args, const Json& token) {
    const int id = ++last_id_;
    send({{"jsonrpc", "2.0"},
          {"id", id},
          {"method", "tools/call"},
          {"params", {{"name", tool}, {"arguments", args}, {"_meta", {{"progressToken", token}}}}}});
    return id;
  }
  // The next message of any kind (an answer or a notification); null when
  // none came within `limit`.
  Json next_message(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    if (auto line = next_line(end)) return Json::parse(*line, nullptr, false);
    return nullptr;
  }
  // The next answer to any request; null when none came within `limit`.
  Json next_answer(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (auto line = next_line(end)) {
      Json m = Json::parse(*line, nullptr, false);
      if (m.is_object() && m.contains("id")) return m;
    }
    return nullptr;
  }
  void notify(const std::string& method) { send({{"jsonrpc", "2.0"}, {"method", method}}); }
  bool initialize(const std::string& client) {
    Json r = request("initialize", {{"protocolVersion", "2025-06-18"},
                                    {"capabilities", Json::object()},
                                    {"clientInfo", {{"name", client}, {"version", "1.0"}}}});
    if (!r.contains("result")) return false;
    notify("notifications/initialized");
    return true;
  }
  // A tool's result: its text, whether it failed, and its data.
  struct Result {
    std::string text;
    bool error = true;
    Json data;
    std::string code() const { return data.is_object() ? data.value("code", std::string()) : std::string(); }
  };
  Result call(const std::string& tool, const Json& args, std::chrono::seconds limit = 200s) {
    const Json answer = request("tools/call", {{"name", tool}, {"arguments", args}}, limit);
    Result out = result_of(answer);
    if (answer.is_null()) out.text = silence_;
    return out;
  }
  static Result result_of(const Json& r) {
    Result out;
    if (!r.contains("result")) {
      out.text = "no answer: " + r.dump();
      return out;
    }
    const Json& res = r["result"];
    out.error = res.value("isError", false);
    if (res.contains("content") && res["content"].is_array())
      for (const Json& c : res["content"])
        if (c.value("type", "") == "text" && out.text.empty()) out.text = c.value("text", "");
    if (res.contains("structuredContent")) out.data = res["structuredContent"];
    return out;
  }

 private:
  void send(const Json& m) {
    const std::string line = m.dump() + "\n";
    std::size_t at = 0;
    while (at < line.size()) {
      const ssize_t n = ::write(input_, line.data() + at, line.size() - at);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }
  std::optional<std::string> next_line(std::chrono::steady_clock::time_point end) {
    for (;;) {
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{output_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[65536];
      const ssize_t n = ::read(output_, chunk, sizeof chunk);
      if (n <= 0) {
        closed_ = true;
        return std::nullopt;
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
  bool closed_ = false;
  std::string silence_;
  int last_id_ = 0;
  std::string buffer_;
};


}  // namespace palvoro::mcp_process
