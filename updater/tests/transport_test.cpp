/*
 * Drives the curl transport against a loopback server whose routes each behave in one particular
 * way: answering, redirecting, stalling, trickling or breaking off. SetUp registers the routes,
 * and the handlers note the headers and bodies they receive in the fixture's members. A test makes
 * its request first and reads those members after the call has returned. Errors are compared by
 * their exact text, so rewording a message in the transport means changing it here too.
 */
#include "updater/src/client/transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/testing/testing.h"
#include "updater_fixtures.h"

namespace palvoro::updater {
namespace {

using namespace std::chrono_literals;

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& h = server_.http();
    h.Get("/feed", [this](const httplib::Request& req, httplib::Response& res) {
      seen_key_ = req.get_header_value("apikey");
      seen_agent_ = req.get_header_value("User-Agent");
      res.set_content("{}", "application/json");
    });
    h.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    h.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
      // One byte over the limit: the expected message puts kMaxFeedBytes at 10485760, so this body
      // has 10485761 bytes.
      res.set_content(std::string(kMaxFeedBytes + 1, 'x'), "application/octet-stream");
    });
    h.Get("/same-host", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/feed"); });
    h.Get("/other-host", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://localhost:" + std::to_string(server_.port()) + "/feed");
    });
    h.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      // Longer than the 300 ms first-byte limit of short_timeouts and shorter than its 2 s total,
      // so it is the first-byte limit that runs out.
      std::this_thread::sleep_for(1500ms);
      res.set_content("late", "text/plain");
    });
    h.Get("/stall", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        // The first chunk leaves at once and satisfies the first-byte limit. The 1.5 s pause after
        // it exceeds the 300 ms allowed between reads but stays below the 2 s total, which gives
        // the reading error.
        if (offset == 0) {
          sink.write("begin", 5);
          return true;
        }
        std::this_thread::sleep_for(1500ms);
        sink.done();
        return true;
      });
    });
    // One byte every 50 ms: never a long wait between bytes, and never done.
    h.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
        // 400 bytes at 50 ms each take about 20 s, longer than both the 2 s total of
        // short_timeouts and the 15 s that the default feed deadline allows.
        if (offset >= 400) return false;
        std::this_thread::sleep_for(50ms);
        return sink.write(" ", 1);
      });
    });
    // Five same-host redirects, each a body dribbled for 1 s, well inside
    // every gap limit: one hop keeps to the deadline, the five together not.
    h.Get(R"(/hop/(\d))", [](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.matches[1]);
      // Starting from /hop/1, hops 1 to 4 each dribble 20 bytes at 50 ms, about 1 s, so the chain
      // needs some 4 s before /hop/5 answers. A deadline begun anew at each hop would let it
      // through.
      if (n >= 5) {
        res.set_content("{}", "application/json");
        return;
      }
      res.status = 302;
      res.set_header("Location", "/hop/" + std::to_string(n + 1));
      res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
        if (offset >= 20) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(50ms);
        return sink.write(" ", 1);
      });
    });
    h.Get("/package", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(600000, 'p'), "application/octet-stream");
    });
    h.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
      // Announces 600000 bytes but sends three pieces of 100000, at offsets 0, 100000 and 200000,
      // so the body ends short of its announced length.
      res.set_content_provider(600000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset >= 300000) return false;  // the connection drops halfway
        std::string piece(100000, 'c');
        sink.write(piece.data(), piece.size());
        return true;
      });
    });
    h.Post("/events", [this](const httplib::Request& req, httplib::Response& res) {
      posted_ = req.body;
      seen_type_ = req.get_header_value("content-type");
      seen_agent_ = req.get_header_value("User-Agent");
      // Read at each request, so a test can change the answer between two posts.
      res.status = post_status_;
    });
    server_.start();
  }

  // The total is kept well above the two 300 ms limits, so a row runs into the limit it is meant
  // for and not into the deadline.
  TransportTimeouts short_timeouts() {
    TransportTimeouts t;
    t.feed.first_byte = 300ms;
    t.feed.read = 300ms;
    t.feed.total = 2s;
    return t;
  }

  fixtures::LoopbackServer server_;
  std::string seen_key_, seen_agent_, seen_type_, posted_;
  int post_status_ = 200;
};

TEST_F(TransportTest, FeedRequests) {
  auto t = make_curl_transport(short_timeouts());
  struct Case {
    const char* name;
    std::string path;
    std::string result;  // "ok" or the error
  };
  const std::vector<Case> cases = {
      {"answer", "/feed", "ok"},
      {"status outside 2xx", "/missing", "the server said 404"},
      {"reply too large", "/huge", "the response is bigger than 10485760 bytes"},
      {"redirect on the same host", "/same-host", "ok"},
      {"redirect to another host", "/other-host", "the server redirected the request to another host"},
      {"no answer in time", "/slow", "the server didn't answer in time"},
      {"body stalls", "/stall", "reading the response timed out"},
      {"body trickles past the deadline", "/trickle", "the request took longer than 2 s"},
      {"redirects that trickle past the deadline together", "/hop/1", "the request took longer than 2 s"},
  };
  test::for_each_case(cases, [&](const Case& c) {
    // Cleared for each row, or a key left by an earlier one would hide a request that lost its
    // apikey header, for instance on the way through the redirect.
    seen_key_.clear();
    auto r = t->get(server_.url(c.path), {{"apikey", "TOKEN"}});
    EXPECT_EQ(test::ok_or_error(r), c.result);
    if (c.result == "ok") {
      EXPECT_EQ(*r, "{}");
      EXPECT_EQ(seen_key_, "TOKEN");
      EXPECT_TRUE(seen_agent_.starts_with("Palvoro/0.3.3 (")) << seen_agent_;
    }
  });
}

// A feed dribbled out for 20 s ends at the feed's own deadline, not at the
// two minutes a download or an agent may take.
TEST_F(TransportTest, ADribbledFeedEndsAtTheFeedsOwnDeadline) {
  // With the default limits a byte every 50 ms never leaves a long gap, so only the total can end
  // the request. This test therefore takes about 15 s to run.
  auto t = make_curl_transport();
  EXPECT_EQ(test::ok_or_error(t->get(server_.url("/trickle"), {})), "the request took longer than 15 s");
}

TEST_F(TransportTest, Downloads) {
  auto t = make_curl_transport();
  std::string got;
  std::vector<std::uint64_t> progress;
  auto sink = [&](std::string_view piece) -> Status {
    // The transport hands data over in pieces of at most kDownloadPiece bytes, whatever sizes
    // arrive from the network.
    EXPECT_LE(piece.size(), kDownloadPiece);
    got.append(piece);
    return ok();
  };
  auto on_progress = [&](std::uint64_t n) { progress.push_back(n); };
  auto n = t->download(server_.url("/package"), 600000, sink, on_progress);
  PV_ASSERT_OK(n);
  EXPECT_EQ(*n, 600000u);
  EXPECT_EQ(got, std::string(600000, 'p'));
  ASSERT_FALSE(progress.empty());
  // Progress reports the running total and not the size of each piece, so the last value is the
  // whole package.
  EXPECT_EQ(progress.back(), 600000u);

  got.clear();
  auto big = t->download(server_.url("/package"), 1000, sink, on_progress);
  EXPECT_EQ(test::error_text(big), "the download is bigger than the feed said (1000 bytes)");
  // The sink isn't even given the first 1000 bytes, although those alone would fit the announced
  // size.
  EXPECT_TRUE(got.empty()) << "nothing beyond the announced size is written";

  auto cut = t->download(server_.url("/cut"), 600000, sink, on_progress);
  EXPECT_FALSE(cut.has_value());

  auto missing = t->download(server_.url("/missing"), 10, sink, on_progress);
  EXPECT_EQ(test::error_text(missing), "the server said 404");
}

TEST_F(TransportTest, Posts) {
  auto t = make_curl_transport();
  PV_EXPECT_OK(t->post(server_.url("/events"), {{"apikey", "TOKEN"}}, R"({"event":"installed"})"));
  EXPECT_EQ(posted_, R"({"event":"installed"})");
  EXPECT_EQ(seen_type_, "application/json");
  // A post names only the program and its version, whereas a feed request adds a part in
  // parentheses.
  EXPECT_EQ(seen_agent_, "Palvoro/0.3.3");
  post_status_ = 401;
  EXPECT_EQ(test::error_text(t->post(server_.url("/events"), {}, "{}")), "the server said 401");
}

TEST_F(TransportTest, ShutDownEndsRequests) {
  auto t = make_curl_transport();
  std::thread stopper([&] {
    // After 200 ms the request is waiting in the handler's 1.5 s sleep, so the shutdown meets a
    // request under way.
    std::this_thread::sleep_for(200ms);
    t->shut_down();
  });
  auto r = t->get(server_.url("/slow"), {});
  stopper.join();
  EXPECT_EQ(test::error_text(r), "the request was cancelled");
  // Shutting down is final: a later request fails too, even to a route that would answer at once.
  EXPECT_FALSE(t->get(server_.url("/feed"), {}).has_value());
}

}  // namespace
}  // namespace palvoro::updater
