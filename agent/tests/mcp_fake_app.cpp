/*
 * Plays the application's end of the agent pipe. One thread accepts connections and starts another
 * for each of them, which reads calls line by line, records them and writes back what the handler
 * returns. The recorded calls and the list of threads share one mutex, which is not held while a
 * handler runs. The destructor ends the accept loop first, then waits for the connections, so
 * clients must have closed theirs by then. standard_app supplies a handler that keeps the state of
 * a single job.
 */
#include "agent/tests/mcp_fake_app.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>
#include <optional>

#include <nlohmann/json.hpp>

#include "agent/src/wire/pipe.h"
#include "base/testing/testing.h"

namespace palvoro::mcp_test {

std::string temp_socket_path() {
  // The folders live until the test program ends, then go with everything
  // in them.
  static std::mutex mutex;
  static std::vector<std::unique_ptr<test::TempDir>> dirs;
  std::lock_guard lock(mutex);
  dirs.push_back(std::make_unique<test::TempDir>("pv-mcp"));
  return (dirs.back()->path() / "agent.sock").string();
}

FakeApp::FakeApp(std::string socket_path, Handler handler) : path_(std::move(socket_path)), handler_(std::move(handler)) {
  auto server = PipeServer::bind(path_);
  // A failed bind throws, so a test stops here instead of waiting for answers that cannot come.
  if (!server) throw std::runtime_error("fake app: " + server.error().to_string());
  auto shared = std::make_shared<PipeServer>(std::move(*server));
  accept_thread_ = std::thread([this, shared] {
    for (;;) {
      auto connection = shared->accept();
      // Looked at before the connection is used, because the last one is only the destructor's
      // wake-up call.
      if (stopping_.load()) return;
      if (!connection) continue;
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, conn = std::move(*connection)]() mutable {
        // The reader owns a second handle to the connection, which leaves `conn` free for writing
        // replies.
        auto reading = conn.try_clone();
        if (!reading) return;
        wire::BufferedReader reader([r = std::move(*reading)](std::span<std::uint8_t> b) mutable { return r.read(b); });
        for (;;) {
          auto call = wire::read_line_message<Call>(reader, wire::kCallLineLimit);
          if (!call || !*call) return;
          {
            std::lock_guard lock(mutex_);
            // Recorded before the handler runs, so a test that has its reply is sure to find the
            // call in calls().
            calls_.push_back(**call);
          }
          if ((*call)->tool == "presence") continue;  // held open until the peer leaves
          Reply reply = handler_(**call);
          // The caller's id replaces whatever the handler set, so handlers need not fill it in.
          reply.id = (*call)->id;
          if (!reply.write_line(conn)) return;
        }
      });
    }
  });
}

FakeApp::~FakeApp() {
  // Set before the connection below; the other way round, the loop could take that connection, see
  // no stop and wait in accept again.
  stopping_.store(true);
  (void)pipe::connect_client(path_);  // wakes the accept loop
  accept_thread_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    // The threads are joined without the mutex, since each of them may still need it to record a
    // call. No thread can be added any more, as the accept thread has ended.
    connections.swap(connections_);
  }
  for (auto& t : connections) t.join();
  std::error_code ec;
  // Deletes the folder around the socket, so the path must lie in a folder of its own, as
  // temp_socket_path gives.
  std::filesystem::remove_all(std::filesystem::path(path_).parent_path(), ec);
}

std::vector<Call> FakeApp::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<Call> FakeApp::calls_of(std::string_view tool) const {
  std::vector<Call> out;
  for (auto& c : calls())
    if (c.tool == tool) out.push_back(c);
  return out;
}

// The count goes up before it is compared: with `job_polls` 2 the first job_status says "running"
// and the second "done", and with 1 or less the first is already "done". A new export starts the
// count again and clears a cancellation.
FakeApp::Handler standard_app(int job_polls) {
  struct Job {
    std::mutex mutex;
    int polls = 0;
    bool cancelled = false;
  };
  auto job = std::make_shared<Job>();
  return [job, job_polls](const Call& call) -> Reply {
    Reply reply;
    reply.ok = true;
    // Calls may come from several connection threads at once, and all copies of the handler share
    // this one job.
    std::lock_guard lock(job->mutex);
    if (call.tool == "status") {
      reply.text = "Palvoro is open.";
      reply.data = {{"project", "Demo"}};
    } else if (call.tool == "export") {
      job->polls = 0;
      job->cancelled = false;
      reply.text = "Exporting.";
      reply.data = {{"job_id", "job-1"}, {"state", "running"}, {"kind", "export"}};
    } else if (call.tool == "job_status") {
      ++job->polls;
      if (job->cancelled) {
        reply = Reply::error("cancelled", "The job was cancelled.");
      } else if (job->polls >= job_polls) {
        reply.text = "Exported.";
        reply.data = {{"job_id", "job-1"}, {"state", "done"}, {"path", "/tmp/demo.mp4"}};
      } else {
        reply.data = {{"job_id", "job-1"}, {"state", "running"}, {"progress", 0.5}};
      }
    } else if (call.tool == "cancel_job") {
      job->cancelled = true;
      reply.text = "Cancelled.";
    } else if (call.tool == "get_timeline") {
      reply.data = {{"duration", 12.5}, {"clips", json::Value::array()}};
    } else {
      reply.text = "ok";
    }
    return reply;
  };
}

}  // namespace palvoro::mcp_test
