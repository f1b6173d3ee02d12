/*
 * Runs an httplib server on a background thread of the test's own process and keeps a copy of each
 * request that its wrapped routes receive. A test adds routes, calls start(), points its client at
 * url(), then reads seen() or count(). Handlers run on the server's threads while the test reads
 * from its own, so the list of requests sits behind a lock.
 */
#pragma once
// A fake web service on 127.0.0.1 for the client tests: routes answer as the
// real services would, and every request is recorded so that a test can look
// at its method, path, query, headers and body.

#include <chrono>
#include <functional>
#include <strings.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace palvoro::test {

struct SeenRequest {
  std::string method;
  std::string path;
  std::string query;  // the raw query string as sent
  std::multimap<std::string, std::string> headers;
  std::string body;
  int remote_port = 0;  // tells one connection from another

  // Names match without regard to case. An absent header gives the same empty string as an empty
  // one; has_header() tells them apart.
  std::string header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
      if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    }
    return {};
  }
  bool has_header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
      if (strcasecmp(k.c_str(), name.c_str()) == 0) return true;
    }
    return false;
  }
};

class FakeServer {
 public:
  FakeServer() = default;
  ~FakeServer() { stop(); }
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  // Routes added directly here are not recorded unless their handler calls record().
  httplib::Server& http() { return server_; }

  // Routes that record each request before answering it.
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  void get(const std::string& pattern, Handler h) { server_.Get(pattern, wrap(std::move(h))); }
  void post(const std::string& pattern, Handler h) { server_.Post(pattern, wrap(std::move(h))); }
  void put(const std::string& pattern, Handler h) { server_.Put(pattern, wrap(std::move(h))); }
  void patch(const std::string& pattern, Handler h) { server_.Patch(pattern, wrap(std::move(h))); }
  void del(const std::string& pattern, Handler h) { server_.Delete(pattern, wrap(std::move(h))); }

  void record(const httplib::Request& req) {
    SeenRequest r;
    r.method = req.method;
    r.path = req.path;
    // A target of "/v1/a?x=1&y=2" leaves "x=1&y=2", still percent-encoded; without a '?' the query
    // stays empty.
    auto q = req.target.find('?');
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
    r.body = req.body;
    r.remote_port = req.remote_port;
    std::lock_guard lock(mutex_);
    seen_.push_back(std::move(r));
  }

  void start() {
    // Binding comes before the thread starts, so port_ is already set when url() is first needed.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void stop() {
    server_.stop();
    // The check lets stop() run twice, or without start(), as happens when the destructor follows
    // an explicit stop().
    if (thread_.joinable()) thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<SeenRequest> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return seen_.size();
  }

 private:
  Handler wrap(Handler h) {
    return [this, h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
      // Recorded first, so a client that has its answer finds the request in seen().
      record(req);
      h(req, res);
    };
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // Guards seen_ only.
  std::mutex mutex_;
  std::vector<SeenRequest> seen_;
};

}  // namespace palvoro::test
