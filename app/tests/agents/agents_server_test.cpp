// The application's end of the agent pipe, through the agent library's own
// client: framing limits, the connection and session caps, and that stopping
// leaves no thread behind.

#include <dirent.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "agent/src/catalog/catalog.h"
#include "agent/src/wire/client.h"
#include "agent/src/wire/pipe.h"
#include "app/src/agents/server.h"
#include "base/testing/testing.h"

#include "app/tests/agents/fake_host.h"

namespace palvoro::agents {
namespace {

using testing::agent;
using testing::code_of;

using namespace std::chrono_literals;
using test::TempDir;


// Threads of this process whose name starts with `prefix`.
int threads_named(std::string_view prefix) {
  int n = 0;
  DIR* d = ::opendir("/proc/self/task");
  if (!d) return -1;
  while (auto* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind(prefix, 0) == 0) ++n;
  }
  ::closedir(d);
  return n;
}

template <class F>
bool eventually(F f, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The server plus a stand-in for the UI thread that answers every request
// with its tool's name.
class AgentServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = (dir_ / "agent.sock").string();
    auto started = AgentServer::start_on(name_, [this] { wakes_.fetch_add(1); });
    ASSERT_TRUE(started) << started.error();
    server_ = std::move(*started);
    ui_ = std::thread([this] {
      while (!done_.load()) {
        auto r = server_->requests().receive_for(20ms);
        if (!r) continue;
        Reply reply;
        reply.ok = true;
        reply.text = r->call.tool;
        report_call(std::move(*r), std::move(reply));
      }
    });
  }
  void TearDown() override {
    done_.store(true);
    if (ui_.joinable()) ui_.join();
    server_.reset();
  }

  Result<AgentClient> client() { return AgentClient::connect(name_, catalog::fingerprint()); }

  // A raw connection that writes `bytes` and returns what came back before
  // the end of the stream.
  std::string exchange_raw(const std::string& bytes) {
    auto c = pipe::connect_client(name_);
    EXPECT_TRUE(c);
    if (!c) return "<no connection>";
    EXPECT_TRUE(c->write_all({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
    std::string got;
    std::uint8_t buf[4096];
    while (true) {
      auto n = c->read(buf);
      if (!n || *n == 0) break;
      got.append(reinterpret_cast<char*>(buf), *n);
      if (got.find('\n') != std::string::npos) break;
    }
    return got;
  }

  TempDir dir_;
  std::string name_;
  std::unique_ptr<AgentServer> server_;
  std::thread ui_;
  std::atomic<bool> done_{false};
  std::atomic<int> wakes_{0};
};

TEST_F(AgentServerTest, TwoCallsOnOneConnectionGetTwoRepliesWithTheirIds) {
  auto c = client();
  ASSERT_TRUE(c) << c.error().to_string();
  auto first = c->call(agent(), "status", json::Value::object());
  auto second = c->call(agent(), "list_targets", json::Value::object());
  ASSERT_TRUE(first) << first.error().to_string();
  ASSERT_TRUE(second) << second.error().to_string();
  EXPECT_EQ(first->text, "status");
  EXPECT_EQ(second->text, "list_targets");
  EXPECT_EQ(first->id + 1, second->id);
  EXPECT_GT(wakes_.load(), 0);  // each request woke the UI thread
}

TEST_F(AgentServerTest, ALineOfTheLimitIsAnsweredAndOneByteMoreClosesWithoutReply) {
  auto line_of = [](std::size_t total) {
    Call call{7, agent(), "status", json::Value::object({{"pad", ""}}), ""};
    std::string base = call.to_line();
    const std::size_t pad = total - base.size();
    call.args["pad"] = std::string(pad, 'x');
    std::string line = call.to_line();
    EXPECT_EQ(line.size(), total);
    return line;
  };
  const std::string answered = exchange_raw(line_of(wire::kCallLineLimit));
  auto reply = wire::parse_line<Reply>(answered);
  ASSERT_TRUE(reply) << answered.substr(0, 200);
  EXPECT_EQ(reply->id, 7u);
  EXPECT_EQ(exchange_raw(line_of(wire::kCallLineLimit + 1)), "");
  // Lines that are not calls end their connection the same way.
  for (const std::string bad : {"not json\n", "\xff\xfe\n", "{\"tool\":\"status\"}\n", "[1,2]\n"})
    EXPECT_EQ(exchange_raw(bad), "") << bad;
}

TEST_F(AgentServerTest, TheSeventeenthConnectionIsClosedUntilOneEnds) {
  std::vector<PipeConnection> held;
  for (std::size_t i = 0; i < kMaxConnections; ++i) {
    auto c = pipe::connect_client(name_);
    ASSERT_TRUE(c);
    held.push_back(std::move(*c));
  }
  ASSERT_TRUE(eventually([&] { return server_->live_connections() == kMaxConnections; }));
  auto extra = client();
  ASSERT_TRUE(extra);
  EXPECT_FALSE(extra->call(agent(), "status", json::Value::object()));
  held.pop_back();
  ASSERT_TRUE(eventually([&] { return server_->live_connections() == kMaxConnections - 1; }));
  auto again = client();
  ASSERT_TRUE(again);
  auto reply = again->call(agent(), "status", json::Value::object());
  ASSERT_TRUE(reply) << reply.error().to_string();
  EXPECT_TRUE(reply->ok);
}

TEST_F(AgentServerTest, SessionsAreCappedAndDoNotCountAsRequestConnections) {
  auto presence = [&](const AgentInfo& who) -> std::pair<std::optional<PipeConnection>, Reply> {
    auto c = pipe::connect_client(name_);
    EXPECT_TRUE(c);
    Call hello{1, who, "presence", json::Value::object(), catalog::fingerprint()};
    EXPECT_TRUE(hello.write_line(*c));
    wire::BufferedReader reader([&](std::span<std::uint8_t> b) { return c->read(b); });
    auto r = wire::read_line_message<Reply>(reader, wire::kReplyLineLimit);
    EXPECT_TRUE(r && *r);
    return {std::move(*c), r && *r ? **r : Reply{}};
  };
  EXPECT_EQ(presence(AgentInfo{"claude-code", "1", ""}).second.data["code"], "reconnect_required");
  std::vector<PipeConnection> sessions;
  for (std::uint64_t i = 0; i < kMaxSessions; ++i) {
    auto [c, r] = presence(agent());
    ASSERT_EQ(r.text, "Hello.") << i;
    sessions.push_back(std::move(*c));
  }
  auto [c65, busy] = presence(agent());
  EXPECT_EQ(busy.data["code"], "busy");
  EXPECT_EQ(busy.text, "Too many agent sessions.");
  c65.reset();
  ASSERT_TRUE(eventually([&] { return server_->live_sessions() == kMaxSessions; }));
  // Request connections still have their sixteen places.
  auto call = client();
  ASSERT_TRUE(call);
  EXPECT_TRUE(call->call(agent(), "status", json::Value::object()));
  // Writing anything on a session ends it.
  const std::string any = "{}\n";
  ASSERT_TRUE(sessions[0].write_all({reinterpret_cast<const std::uint8_t*>(any.data()), any.size()}));
  ASSERT_TRUE(eventually([&] { return server_->live_sessions() == kMaxSessions - 1; }));
  std::size_t opened = 0, closed = 0;
  while (auto e = server_->session_events().try_receive())
    (std::holds_alternative<SessionOpened>(*e) ? opened : closed)++;
  EXPECT_EQ(opened, kMaxSessions);
  EXPECT_GE(closed, 1u);
}

TEST(AgentServer, StoppingWhileTheListenerWaitsLeavesNoThread) {
  TempDir dir;
  const int before = threads_named("agent-");
  auto started = AgentServer::start_on((dir / "agent.sock").string(), {});
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(eventually([] { return threads_named("agent-pipe") == 1; }));
  (*started)->stop();
  // A joined thread's entry in /proc can outlast the join by a moment.
  EXPECT_TRUE(eventually([&] { return threads_named("agent-") == before; }));
}

TEST(AgentServer, ASecondServerOnTheSameNameIsRefused) {
  TempDir dir;
  const std::string name = (dir / "agent.sock").string();
  auto first = AgentServer::start_on(name, {});
  ASSERT_TRUE(first);
  auto second = AgentServer::start_on(name, {});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Another copy of Palvoro is answering agents. Quit it to use this one.");
}

TEST_F(AgentServerTest, AThousandConnectionsAtOnceLeaveTheThreadCountWhereItWas) {
  ASSERT_TRUE(eventually([] { return threads_named("agent-pipe") == 1; }));
  const int before = threads_named("agent-");
  std::vector<PipeConnection> held;
  for (int i = 0; i < 1000; ++i) {
    auto c = pipe::connect_client(name_);
    if (c) held.push_back(std::move(*c));
  }
  EXPECT_LE(server_->live_connections(), kMaxConnections);
  held.clear();
  ASSERT_TRUE(eventually([&] { return server_->live_threads() == 0; }));
  EXPECT_TRUE(eventually([&] { return threads_named("agent-") <= before; }))
      << threads_named("agent-") << " threads, " << before << " before";
}

TEST_F(AgentServerTest, AConnectionClosedMidCallDropsItsReply) {
  // The stand-in UI answers after the client has gone: nothing fails.
  {
    auto c = pipe::connect_client(name_);
    ASSERT_TRUE(c);
    Call call{1, agent(), "status", json::Value::object(), ""};
    ASSERT_TRUE(call.write_line(*c));
  }
  ASSERT_TRUE(eventually([&] { return server_->live_threads() == 0; }));
  auto c = client();
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->call(agent(), "status", json::Value::object()));
}

TEST(AgentReport, TheResultPathComesFromFinishedExportsOnly) {
  struct Case {
    const char* tool;
    json::Value data;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {"export", {{"folder", "/x/out"}}, "/x/out"},
      {"export", {{"files", {"/x/a.mp4", "/x/b.mp4"}}}, "/x/a.mp4"},
      {"job_status", {{"files", {"/x/a.mp4"}}, {"state", "done"}}, "/x/a.mp4"},
      {"job_status", {{"files", {"/x/a.mp4"}}, {"state", "running"}}, std::nullopt},
      {"status", {{"folder", "/x/out"}}, std::nullopt},
      {"export", {{"files", json::Value::array()}}, std::nullopt},
      {"export", {{"folder", 3}}, std::nullopt},
  };
  for (const auto& c : cases) {
    Reply r;
    r.ok = true;
    r.data = c.data;
    EXPECT_EQ(result_path_of(c.tool, r), c.path) << c.tool << " " << c.data.dump();
  }
}

TEST(AgentReport, AReplyCarriesItsCallsIdAndAnEvent) {
  auto [reply_tx, reply_rx] = bounded_channel<Reply>(kReplyQueue);
  auto [event_tx, event_rx] = channel<CallEvent>();
  AgentRequest request{reply_tx, event_tx, Call{42, agent(), "export", json::Value::object(), ""}, {}, 9};
  report_call(std::move(request), Reply::with_data(Reply{0, true, "done", nullptr, {}}, {{"folder", "/o"}}));
  auto r = reply_rx.try_receive();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->id, 42u);
  EXPECT_EQ(r->to_line(), "{\"id\":42,\"ok\":true,\"text\":\"done\",\"data\":{\"folder\":\"/o\"}}\n");
  auto e = event_rx.try_receive();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->connection, 9u);
  EXPECT_EQ(e->call, 42u);
  EXPECT_EQ(e->result_path, "/o");
  EXPECT_EQ(e->label, *agent().installation_label());
}

}  // namespace
}  // namespace palvoro::agents
