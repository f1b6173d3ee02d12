#include "net/src/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "base/testing/testing.h"

namespace palvoro::net {
namespace {

using namespace std::chrono_literals;

// A loopback server whose slow answers end when the test lets them go.
class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
      // One byte at a time, each well inside any wait between bytes (a type
      // the server library does not compress, so each byte goes out at once).
      res.set_chunked_content_provider("application/octet-stream", [this](std::size_t, httplib::DataSink& sink) {
        if (released_for(50ms)) return false;
        return sink.write("x", 1);
      });
    });
    server_.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [this](std::size_t offset, httplib::DataSink& sink) {
        if (offset == 0) return sink.write("begin", 5);
        wait_for_release();
        return false;
      });
    });
    server_.Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
      wait_for_release();
      res.status = 500;
    });
    server_.Get("/range", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        range_ = req.get_header_value("Range");
        ++range_hits_;
      }
      res.set_content("abcdef", "text/plain");
    });
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/range"); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  void TearDown() override {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    cv_.notify_all();
    server_.stop();
    thread_.join();
  }

  bool released_for(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, d, [&] { return released_; });
  }
  void wait_for_release() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return released_; });
  }
  std::string url(const char* path) const { return fmt::format("http://127.0.0.1:{}{}", port_, path); }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool released_ = false;
  std::string range_;
  int range_hits_ = 0;
};

// Each limit ends the exchange it is meant for and says which it was; a
// server that keeps sending a byte now and then no longer holds a request
// past its deadline.
TEST_F(HttpTest, EveryExchangeEnds) {
  struct Case {
    const char* name;
    const char* path;
    AgentSettings settings;
    Failure::Cause cause;
    Failure::Stage stage;
  };
  AgentSettings trickle;
  trickle.total = 1s;
  trickle.idle = 2s;
  trickle.head = 2s;
  AgentSettings stall;
  stall.idle = 300ms;
  AgentSettings silent;
  silent.head = 300ms;
  AgentSettings silent_total;
  silent_total.total = 500ms;
  const std::vector<Case> cases = {
      {"bytes trickling in past the deadline", "/trickle", trickle, Failure::Cause::Total, Failure::Stage::Reading},
      {"a body that stops", "/stall", stall, Failure::Cause::Idle, Failure::Stage::Reading},
      {"no answer", "/silent", silent, Failure::Cause::Head, Failure::Stage::NoAnswer},
      {"no answer within the deadline", "/silent", silent_total, Failure::Cause::Total, Failure::Stage::NoAnswer},
  };
  test::for_each_case(cases, [&](const Case& c) {
    Agent agent{c.settings};
    Request request;
    request.url = url(c.path);
    auto r = send(agent, std::move(request));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().cause, c.cause) << r.error().description;
    EXPECT_EQ(r.error().stage, c.stage) << r.error().description;
  });
}

// A deadline the caller sets for several exchanges ends this one at that
// moment when it comes first, and the message names the agent's total; one
// already past sends nothing.
TEST_F(HttpTest, TheCallersDeadlineEndsAnExchangeBeforeItsTotal) {
  AgentSettings settings;
  settings.total = 60s;
  settings.idle = 2s;
  Agent agent{settings};
  Request request;
  request.url = url("/trickle");
  request.deadline = std::chrono::steady_clock::now() + 500ms;
  auto r = send(agent, std::move(request));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().cause, Failure::Cause::Total);
  EXPECT_EQ(r.error().description, "the request took longer than 60 s");

  Request late;
  late.url = url("/range");
  late.deadline = std::chrono::steady_clock::now() - 1ms;
  auto past = send(agent, std::move(late));
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().cause, Failure::Cause::Total);
  EXPECT_EQ(past.error().stage, Failure::Stage::NoAnswer);
  std::lock_guard lock(mutex_);
  EXPECT_EQ(range_hits_, 0);  // the server never heard of it
}

TEST_F(HttpTest, CancelEndsAnExchangeUnderWay) {
  Agent agent;
  Request request;
  request.url = url("/trickle");
  CancelFlag cancel = request.cancel;
  int pieces = 0;
  request.sink = [&](std::string_view) {
    if (++pieces == 3) cancel.cancel();
    return ok();
  };
  auto r = send(agent, std::move(request));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().cause, Failure::Cause::Cancelled);
  EXPECT_EQ(r.error().description, "the request was cancelled");

  // A request cancelled before it starts never goes out.
  Request again;
  again.url = url("/range");
  again.cancel.cancel();
  auto refused = send(agent, std::move(again));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().cause, Failure::Cause::Cancelled);
}

TEST_F(HttpTest, RangesAndRedirectsNotFollowed) {
  Agent agent;
  Request ranged;
  ranged.url = url("/range");
  ranged.range_from = 3;
  auto r = send(agent, std::move(ranged));
  ASSERT_TRUE(r) << r.error().description;
  EXPECT_EQ(range_, "bytes=3-");

  Request moved;
  moved.url = url("/moved");
  auto m = send(agent, std::move(moved));
  ASSERT_TRUE(m) << m.error().description;
  EXPECT_EQ(m->status, 302);
  EXPECT_EQ(m->redirect_url, url("/range"));

  Request followed;
  followed.url = url("/moved");
  followed.follow_redirects = true;  // only to https: this one is refused
  EXPECT_FALSE(send(agent, std::move(followed)));
}

// A server whose certificate no authority of this computer vouches for (as
// every server is when the authorities' package is missing): the failure
// says it is the certificate, not the connection. The server is openssl's
// own, with a certificate made for the test.
TEST(HttpsCertificate, AnUncheckableCertificateIsToldAsSuch) {
  if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl is not installed";
  test::TempDir dir;
  const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  ASSERT_EQ(std::system(fmt::format("openssl req -x509 -newkey rsa:2048 -nodes -keyout '{}' -out '{}' -days 2 "
                                    "-subj /CN=127.0.0.1 >/dev/null 2>&1",
                                    key, cert)
                            .c_str()),
            0);
  // A port of its own: the system picks one free, and the server takes it.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  socklen_t len = sizeof at;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&at), &len);
  const int port = ntohs(at.sin_port);
  ::close(probe);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    const std::string accept = fmt::format("127.0.0.1:{}", port);
    ::execlp("openssl", "openssl", "s_server", "-accept", accept.c_str(), "-cert", cert.c_str(), "-key", key.c_str(),
             "-www", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // It says ACCEPT once it listens.
  std::string said;
  char c;
  while (said.find("ACCEPT") == std::string::npos && ::read(out[0], &c, 1) == 1) said.push_back(c);
  ASSERT_NE(said.find("ACCEPT"), std::string::npos) << said;
  Agent agent{AgentSettings{}};
  Request request;
  request.url = fmt::format("https://127.0.0.1:{}/", port);
  auto r = send(agent, std::move(request));
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  ::close(out[0]);
  ASSERT_FALSE(r);
  EXPECT_TRUE(is_certificate_problem(r.error().description)) << r.error().description;
  EXPECT_EQ(r.error().description.rfind(std::string(kCertificateProblem), 0), 0u) << r.error().description;
  EXPECT_NE(r.error().description.find("ca-certificates"), std::string::npos);
  // A connection that never came is not one.
  Request refused;
  refused.url = fmt::format("https://127.0.0.1:{}/", port);
  auto nobody = send(agent, std::move(refused));
  ASSERT_FALSE(nobody);
  EXPECT_FALSE(is_certificate_problem(nobody.error().description)) << nobody.error().description;
}

TEST(SameOrigin, SchemeHostAndPort) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"same", "https://h.example/a", "https://h.example/b?x=1", true},
      {"the scheme's port", "https://h.example/a", "https://h.example:443/b", true},
      {"host case", "https://H.example/a", "https://h.example/a", true},
      {"another scheme", "https://h.example/a", "http://h.example/a", false},
      {"another port", "http://127.0.0.1:80/a", "http://127.0.0.1:81/a", false},
      {"another host", "https://h.example/a", "https://h.example.evil/a", false},
      {"a user part is not the host", "https://h.example/a", "https://h.example@evil.example/a", false},
      {"not a URL", "https://h.example/a", "::", false},
  };
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(same_origin(c.a, c.b), c.same); });
}

}  // namespace
}  // namespace palvoro::net
