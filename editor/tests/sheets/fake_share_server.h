/*
 * Answers the share API's routes with canned JSON and keeps the uploads and posters it receives in
 * memory. start() registers the handlers and then starts the server; on routes that can fail, a
 * request first takes a queued status, and state is then read or changed under m. Tests queue
 * statuses in fail_next beforehand and look at uploads, posters and count() afterwards to see what
 * the client sent.
 */
#pragma once
// A share server on loopback for the sheets' sharing tests.

#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "net/testing/fake_server.h"
#include "base/src/json/json.h"

namespace palvoro::test {

// A share server on loopback: videos, resumable uploads in 1000-byte parts,
// posters; each route can be told to fail with a status.
class FakeShareServer {
 public:
  FakeServer server;
  std::mutex m;
  // One status is taken per request to the named route, and 0 lets a request through: {0, 503}
  // lets the first succeed and fails the second. The keys looked up are POST video, PATCH video,
  // POST upload, PUT part, DELETE video and GET stats.
  std::map<std::string, std::deque<int>> fail_next;  // "POST video", "PATCH video", "PUT part", ...
  struct Upload {
    std::uint64_t size = 0;
    std::map<std::uint32_t, std::string> parts;
  };
  std::map<std::string, Upload> uploads;
  std::map<std::string, std::string> posters;  // video id → bytes
  int next_video = 1, next_upload = 1;
  std::string stats_body = R"({"loads":12,"views":9,"unique_views":7,"average_percent_watched":130,"completion_rate":0.456,"cta_clicks":3,"dropoff":[1,0.8,0.5],"bucket_percent":10})";

  // Locks m itself, and std::mutex is not recursive, so handlers must call this before taking
  // their own lock.
  int failure(const std::string& what) {
    std::lock_guard lock(m);
    auto& q = fail_next[what];
    if (q.empty()) return 0;
    const int s = q.front();
    q.pop_front();
    return s;
  }
  static std::string video(const std::string& id) {
    return R"({"id":")" + id + R"(","slug":"s)" + id + R"(","title":"T","version":2,"ready":true,"url":"https://share.test/s)" +
           id + R"(","embed_url":"https://share.test/e)" + id + "\"}";
  }
  // The caller must hold m. An id not yet in uploads would be added with size 0, so the upload
  // lookup checks for it first. Parts are listed by number whatever order they arrived in, and
  // part_count rounds up: 2500 bytes make 3 parts.
  std::string state(const std::string& id) {
    const Upload& u = uploads[id];
    std::string parts;
    for (const auto& [n, bytes] : u.parts)
      parts += (parts.empty() ? "" : ",") + std::string(R"({"part":)") + std::to_string(n) + R"(,"size":)" +
               std::to_string(bytes.size()) + "}";
    return R"({"upload_id":")" + id + R"(","video_id":"v","version":1,"size":)" + std::to_string(u.size) +
           R"(,"part_size":1000,"part_count":)" + std::to_string((u.size + 999) / 1000) + R"(,"parts":[)" + parts + "]}";
  }
  void start() {
    const auto failing = [this](const std::string& what, httplib::Response& res) {
      if (int s = failure(what)) {
        res.status = s;
        res.set_content(R"({"error":{"code":"nope","message":"refused"}})", "application/json");
        return true;
      }
      return false;
    };
    // The failing lambda is a local of start(), so handlers copy it; a reference would dangle once
    // start() returns.
    server.post("/api/videos", [=, this](const httplib::Request&, httplib::Response& res) {
      if (failing("POST video", res)) return;
      std::lock_guard lock(m);
      res.set_content(video("v" + std::to_string(next_video++)), "application/json");
    });
    server.patch(R"(/api/videos/(\w+))", [=, this](const httplib::Request& req, httplib::Response& res) {
      if (failing("PATCH video", res)) return;
      res.set_content(video(req.matches[1]), "application/json");
    });
    server.post(R"(/api/videos/(\w+)/uploads)", [=, this](const httplib::Request& req, httplib::Response& res) {
      if (failing("POST upload", res)) return;
      std::lock_guard lock(m);
      const std::string id = "up" + std::to_string(next_upload++);
      uploads[id].size = json::Value::parse(req.body)["size"].get<std::uint64_t>();
      res.set_content(state(id), "application/json");
    });
    server.get(R"(/api/videos/(\w+)/uploads/(\w+))", [=, this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(m);
      if (!uploads.count(req.matches[2])) {
        res.status = 404;
        return;
      }
      res.set_content(state(req.matches[2]), "application/json");
    });
    server.put(R"(/api/videos/(\w+)/uploads/(\w+)/parts/(\d+))", [=, this](const httplib::Request& req, httplib::Response& res) {
      if (failing("PUT part", res)) return;
      std::lock_guard lock(m);
      // A part sent again replaces the earlier bytes under its number.
      uploads[req.matches[2]].parts[std::uint32_t(std::stoul(req.matches[3]))] = req.body;
      res.status = 204;
    });
    server.post(R"(/api/videos/(\w+)/uploads/(\w+)/complete)", [=, this](const httplib::Request& req, httplib::Response& res) {
      res.set_content(video(req.matches[1]), "application/json");
    });
    // The entry stays in uploads, so its parts can still be inspected afterwards.
    server.del(R"(/api/videos/(\w+)/uploads/(\w+))", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server.del(R"(/api/videos/(\w+))", [=, this](const httplib::Request&, httplib::Response& res) {
      if (failing("DELETE video", res)) return;
      res.status = 204;
    });
    server.get(R"(/api/videos/(\w+)/stats)", [=, this](const httplib::Request&, httplib::Response& res) {
      if (failing("GET stats", res)) return;
      std::lock_guard lock(m);
      res.set_content(stats_body, "application/json");
    });
    server.put(R"(/api/videos/(\w+)/poster)", [=, this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(m);
      posters[req.matches[1]] = req.body;
      res.set_content(video(req.matches[1]), "application/json");
    });
    // Started last, so that no request can arrive before its route exists.
    server.start();
  }
  // Paths must match in full: counting /api/videos leaves out /api/videos/v1.
  int count(const std::string& method, const std::string& path) {
    int n = 0;
    for (const SeenRequest& r : server.seen())
      if (r.method == method && r.path == path) ++n;
    return n;
  }
};

}  // namespace palvoro::test
