#pragma once
// A fake application for the agent server's tests: it serves the agent pipe
// on a socket in a temporary folder and answers each `Call` line with what a
// handler returns, recording every call it saw.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/src/wire/messages.h"

namespace palvoro::mcp_test {

class FakeApp {
 public:
  using Handler = std::function<Reply(const Call& call)>;

  // Serves `socket_path`; the handler runs on the connection's thread.
  FakeApp(std::string socket_path, Handler handler);
  ~FakeApp();

  const std::string& socket_path() const { return path_; }
  std::vector<Call> calls() const;
  // Calls of one tool.
  std::vector<Call> calls_of(std::string_view tool) const;

 private:
  void serve_connection(int index);

  std::string path_;
  Handler handler_;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::vector<std::thread> connections_;
};

// The application's usual answers: "status" at once; "export" starts a job
// that finishes after `job_polls` status requests; "job_status" and
// "cancel_job" for that job; "get_timeline" a small timeline; anything else
// "ok". A cancelled job answers "cancelled".
FakeApp::Handler standard_app(int job_polls);

// A socket path in a fresh temporary folder.
std::string temp_socket_path();

}  // namespace palvoro::mcp_test
