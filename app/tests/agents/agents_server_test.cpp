// The application's end of the agent pipe, through the agent library's own
// client: framing limits, the places of calls in progress and the session
// cap, silent connections, and that stopping leaves no thread behind.

#include <dirent.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "agent/src/catalog/catalog.h"
#include "agent/src/mcp/backend.h"
#include "agent/src/mcp/tool_call.h"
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
namespace fs = std::filesystem;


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
// with its tool's name, or holds them while `hold_` is set.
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
        if (r && hold_.load()) {
          std::lock_guard lock(held_mutex_);
          held_.push_back(std::move(*r));
          continue;
        }
        if (r) answer(std::move(*r));
        if (!hold_.load()) {
          std::lock_guard lock(held_mutex_);
          for (auto& h : held_) answer(std::move(h));
          held_.clear();
        }
      }
    });
  }
  void TearDown() override {
    hold_.store(false);
    done_.store(true);
    if (ui_.joinable()) ui_.join();
    held_.clear();
    server_.reset();
  }

  static void answer(AgentRequest r) {
    Reply reply;
    reply.ok = true;
    reply.text = r.call.tool;
    report_call(std::move(r), std::move(reply));
  }
  std::size_t held() {
    std::lock_guard lock(held_mutex_);
    return held_.size();
  }
  void answer_one_held() {
    std::lock_guard lock(held_mutex_);
    if (held_.empty()) return;
    answer(std::move(held_.front()));
    held_.erase(held_.begin());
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
  std::atomic<bool> hold_{false};
  std::atomic<int> wakes_{0};
  std::mutex held_mutex_;
  std::vector<AgentRequest> held_;
};

// True once the application has closed `c`: a read sees the end of the
// stream (or the connection's error) before `limit`.
bool closed_by_peer(PipeConnection& c, std::chrono::seconds limit) {
  if (!c.set_read_timeout(limit)) return false;
  std::uint8_t buf[256];
  for (;;) {
    auto n = c.read(buf);
    if (!n) return n.error().kind() != ErrorKind::TimedOut && n.error().kind() != ErrorKind::WouldBlock;
    if (*n == 0) return true;
  }
}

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

TEST_F(AgentServerTest, SilentConnectionsTakeNoPlaceAndAreClosedSoon) {
  // More connections than calls may be in progress at once, none sending a
  // whole line: silent ones, one with half a line, one that dribbles bytes
  // and never ends its line.
  std::vector<PipeConnection> silent;
  for (std::size_t i = 0; i < kMaxBusyConnections + 4; ++i) {
    auto c = pipe::connect_client(name_);
    ASSERT_TRUE(c);
    silent.push_back(std::move(*c));
  }
  const std::string half = "{\"id\":1,\"tool\":";
  ASSERT_TRUE(silent[0].write_all({reinterpret_cast<const std::uint8_t*>(half.data()), half.size()}));
  auto dribbled = pipe::connect_client(name_);
  ASSERT_TRUE(dribbled);
  std::atomic<bool> stop_dribbling{false};
  std::thread dribbler([&] {
    const std::uint8_t space = ' ';
    while (!stop_dribbling.load() && dribbled->write_all({&space, 1})) std::this_thread::sleep_for(100ms);
  });
  ASSERT_TRUE(eventually([&] { return server_->live_connections() == kMaxBusyConnections + 5; }));
  EXPECT_EQ(server_->busy_connections(), 0u);

  // A real call beside them is answered at once.
  auto c = client();
  ASSERT_TRUE(c);
  auto reply = c->call(agent(), "status", json::Value::object());
  ASSERT_TRUE(reply) << reply.error().to_string();
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->text, "status");

  // Every one of them is closed by the application within a few seconds.
  for (std::size_t i = 0; i < silent.size(); ++i) EXPECT_TRUE(closed_by_peer(silent[i], 6 * kLineTimeout)) << i;
  EXPECT_TRUE(closed_by_peer(*dribbled, 6 * kLineTimeout));
  stop_dribbling.store(true);
  dribbler.join();
  // A connection that had its answer is idle again, and goes the same way.
  EXPECT_TRUE(closed_by_peer(c->connection(), 6 * kLineTimeout));
  EXPECT_TRUE(eventually([&] { return server_->live_connections() == 0; }));
}

// Silent connections closed at their deadline give their threads back at
// once (each holds a stack until it is joined), not when another client
// happens to connect.
TEST_F(AgentServerTest, SilentConnectionsClosedAtTheirDeadlineLeaveNoThreadHeld) {
  std::vector<PipeConnection> silent;
  for (int i = 0; i < 40; ++i) {
    auto c = pipe::connect_client(name_);
    ASSERT_TRUE(c);
    silent.push_back(std::move(*c));
  }
  ASSERT_TRUE(eventually([&] { return server_->live_connections() == 40; }));
  // Each holds its two threads until its deadline (started as the machine
  // lets them start).
  EXPECT_TRUE(eventually([&] { return server_->held_threads() >= 80u; })) << server_->held_threads();
  for (std::size_t i = 0; i < silent.size(); ++i) EXPECT_TRUE(closed_by_peer(silent[i], 6 * kLineTimeout)) << i;
  EXPECT_TRUE(eventually([&] { return server_->held_threads() == 0; }, 6 * kLineTimeout))
      << server_->held_threads() << " threads not joined";
  EXPECT_EQ(server_->live_connections(), 0u);
}

// Calls from separate threads, each on a connection of its own, that count
// their answers.
struct Callers {
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  std::atomic<int> busy{0};
  void start(const std::string& name, const AgentInfo& who, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      threads.emplace_back([this, name, who] {
        auto c = AgentClient::connect(name, catalog::fingerprint());
        if (!c) return;
        auto r = c->call(who, "status", json::Value::object());
        if (r && r->ok) ok.fetch_add(1);
        if (r && code_of(*r) == "busy") busy.fetch_add(1);
      });
    }
  }
  void join() {
    for (auto& t : threads) t.join();
    threads.clear();
  }
};

TEST_F(AgentServerTest, CallsBeyondSixteenWaitTheirTurnAndTooManyWaitingAreToldWhy) {
  hold_.store(true);
  // Sixteen calls that the stand-in UI holds take every place; as many more
  // of the same agent as may wait wait for one.
  Callers first, waiting;
  first.start(name_, agent(), kMaxBusyConnections);
  ASSERT_TRUE(eventually([&] { return held() == kMaxBusyConnections; }));
  EXPECT_EQ(server_->busy_connections(), kMaxBusyConnections);
  waiting.start(name_, agent(), kMaxWaitingPerCaller);
  ASSERT_TRUE(eventually([&] { return server_->waiting_calls() == kMaxWaitingPerCaller; }, 60s));
  // Silent connections beside them change nothing.
  std::vector<PipeConnection> silent;
  for (int i = 0; i < 20; ++i) {
    auto s = pipe::connect_client(name_);
    ASSERT_TRUE(s);
    silent.push_back(std::move(*s));
  }

  // One more of that agent is refused at once with the reason, on a
  // connection that stays.
  auto extra = client();
  ASSERT_TRUE(extra);
  auto refused = extra->call(agent(), "status", json::Value::object());
  ASSERT_TRUE(refused) << refused.error().to_string();
  EXPECT_FALSE(refused->ok);
  EXPECT_EQ(refused->data["code"], "busy");
  EXPECT_EQ(refused->text, "Palvoro is busy with 16 agent calls; try again");
  EXPECT_TRUE(wire::asks_to_retry(*refused));
  // palvoro-mcp tries again while the call's time allows, then gives the
  // agent the same words.
  const auto before = std::chrono::steady_clock::now();
  const Reply via_backend = mcp::PipeBackend(agent().credential, name_).call_cancellable(
      agent(), "status", json::Value::object(), Cancellation().with_timeout(1500ms));
  // The tries go on to just before the limit, whatever the random spread
  // of the pauses between them.
  EXPECT_GE(std::chrono::steady_clock::now() - before, 1200ms);
  EXPECT_EQ(via_backend.text, "Palvoro is busy with 16 agent calls; try again");
  const json::Value shown = mcp::tool_result(via_backend);
  EXPECT_EQ(shown["isError"], true);
  EXPECT_EQ(shown["content"][0]["text"], "Palvoro is busy with 16 agent calls; try again");

  // Places that come free go to the waiting calls, and every call is answered.
  hold_.store(false);
  first.join();
  waiting.join();
  EXPECT_EQ(first.ok.load() + waiting.ok.load(), int(kMaxBusyConnections + kMaxWaitingPerCaller));
  auto taken = extra->call(agent(), "status", json::Value::object());
  ASSERT_TRUE(taken) << taken.error().to_string();
  EXPECT_TRUE(taken->ok);
  EXPECT_TRUE(eventually([&] { return server_->busy_connections() == 0 && server_->waiting_calls() == 0; }));
}

// A burst of two hundred calls of one agent at once: sixteen are in
// progress, the rest wait their turn, and every one is answered.
TEST_F(AgentServerTest, ABurstOfTwoHundredCallsOfOneAgentIsAnsweredWhole) {
  constexpr std::size_t kBurst = 200;
  hold_.store(true);
  Callers burst;
  burst.start(name_, agent(), kBurst);
  ASSERT_TRUE(eventually([&] {
    return held() == kMaxBusyConnections && server_->waiting_calls() == kBurst - kMaxBusyConnections;
  }, 60s)) << held() << " held, " << server_->waiting_calls() << " waiting, " << burst.busy.load() << " told busy";
  hold_.store(false);
  burst.join();
  EXPECT_EQ(burst.ok.load(), int(kBurst));
  EXPECT_EQ(burst.busy.load(), 0);
}

TEST_F(AgentServerTest, AnAgentThatKeepsEveryPlaceBusyDoesNotKeepAnotherOut) {
  hold_.store(true);
  Callers greedy;
  greedy.start(name_, agent('a'), kMaxBusyConnections + kMaxWaitingPerCaller);
  ASSERT_TRUE(eventually(
      [&] { return held() == kMaxBusyConnections && server_->waiting_calls() == kMaxWaitingPerCaller; }, 60s));
  // Another agent's one call waits behind sixteen of the first one's ...
  std::atomic<bool> answered{false};
  std::thread polite([&] {
    auto c = client();
    if (!c) return;
    auto r = c->call(agent('b'), "polite", json::Value::object());
    answered.store(r && r->ok && r->text == "polite");
  });
  ASSERT_TRUE(eventually([&] { return server_->waiting_calls() == kMaxWaitingPerCaller + 1; }));
  // ... and takes the first place that comes free.
  answer_one_held();
  ASSERT_TRUE(eventually([&] { return held() == kMaxBusyConnections; }));
  {
    std::lock_guard lock(held_mutex_);
    ASSERT_EQ(held_.back().call.tool, "polite");
    EXPECT_TRUE(held_.back().is_from(agent('b').installation_label().value()));
  }
  EXPECT_EQ(server_->waiting_calls(), kMaxWaitingPerCaller);
  hold_.store(false);
  polite.join();
  greedy.join();
  EXPECT_TRUE(answered.load());
  EXPECT_EQ(greedy.ok.load(), int(kMaxBusyConnections + kMaxWaitingPerCaller));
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
  // Calls still have their sixteen places.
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

// At a session's end the runtime folder goes with the socket in it: the stop
// still ends the listener and every connection at once, though nothing can
// connect to wake it.
TEST(AgentServer, StoppingAfterTheSocketAndItsFolderWentEndsEveryThread) {
  TempDir dir;
  const fs::path folder = dir / "runtime";
  fs::create_directories(folder);
  const std::string name = (folder / "agent.sock").string();
  const int before = threads_named("agent-");
  auto started = AgentServer::start_on(name, {});
  ASSERT_TRUE(started) << started.error();
  auto connected = pipe::connect_client(name);
  ASSERT_TRUE(connected);
  ASSERT_TRUE(eventually([&] { return (*started)->live_connections() == 1; }));
  fs::remove_all(folder);

  auto server = std::move(*started);
  auto stopped = std::make_shared<std::promise<void>>();
  std::thread stopper([&server, stopped] {
    server->stop();
    stopped->set_value();
  });
  if (stopped->get_future().wait_for(10s) != std::future_status::ready) {
    // The stop hangs: the case fails, and the stuck thread is left to the
    // process's end.
    ADD_FAILURE() << "the stop did not end in 10 s";
    (void)server.release();
    stopper.detach();
    return;
  }
  stopper.join();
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
  EXPECT_LE(server_->live_connections(), kMaxLiveConnections);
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
  report_call(std::move(request), Reply::with_data(Reply{0, true, "done", nullptr, {}, std::nullopt}, {{"folder", "/o"}}));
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
