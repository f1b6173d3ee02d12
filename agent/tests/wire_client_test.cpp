// The agent server's calls over a real pipe to an application stand-in:
// ids, foreign replies, the application closing, cancellation with its
// watcher, presence, and the background work slots.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "agent/src/wire/client.h"
#include "base/src/thread.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs an AgentClient and a scripted application in one process, joined by a pipe bound in each
// test's temporary folder. The application's thread reads one call at a time, records it and lets
// the test's lambda reply, while the test thread blocks in the client. What the application saw is
// checked only after finish() has joined its thread, since the recorded calls carry no lock. The
// last two tests need no pipe: they exercise the cancellation token and the process-wide count of
// work slots directly.
constexpr const char* kFingerprint = "00112233aabbccdd";

// An application stand-in: accepts one connection and hands each call it
// reads to `answer`, which writes what it likes.
class FakeApp {
 public:
  using Answer = std::function<void(const Call&, PipeConnection&)>;

  // The pipe is bound here, before the thread starts, so a client may connect as soon as the
  // constructor returns. The thread captures this and uses the members, so the object has to stay
  // where it was built until finish() has joined.
  FakeApp(const std::string& name, Answer answer) {
    auto server = PipeServer::bind(name);
    EXPECT_TRUE(server) << server.error().to_string();
    server_ = std::move(*server);
    thread_ = std::move(*Thread::spawn("fake-app", [this, answer = std::move(answer)] {
      auto conn = server_.accept();
      if (!conn) return;
      {
        // The copy kept in conn_ lets the test thread interrupt a read that is blocked on the
        // application's thread. Both threads touch conn_, hence the lock.
        std::lock_guard lock(mutex_);
        conn_ = *conn;
      }
      wire::BufferedReader reader([c = *conn](std::span<std::uint8_t> b) mutable { return c.read(b); });
      for (;;) {
        auto call = wire::read_line_message<Call>(reader, wire::kCallLineLimit);
        // A read error and a clean end of the stream (a result without a message) both end the
        // loop, so interrupting the connection is enough to stop the thread.
        if (!call || !call->has_value()) break;
        // Recorded before answering, so a call counts even when its answer closes the connection.
        calls_.push_back(**call);
        answer(**call, *conn);
      }
      done_ = true;
    }));
  }
  // Tests that already called finish() come through here a second time, so both the interrupt and
  // the join have to accept being repeated.
  ~FakeApp() { finish(); }

  // Closes the connection and waits for the stand-in to stop.
  void finish() {
    // The order matters: joining first would wait on a thread still blocked in its read. Before a
    // connection has been accepted close() has nothing to interrupt, so a test connects its client
    // first.
    close();
    thread_.join();
  }
  // Returned without a lock; call finish() first, or the application's thread may still be
  // appending.
  const std::vector<Call>& calls() const { return calls_; }
  void close() {
    std::lock_guard lock(mutex_);
    if (conn_) conn_->interrupt();
  }

 private:
  PipeServer server_;
  std::mutex mutex_;
  std::optional<PipeConnection> conn_;
  std::vector<Call> calls_;
  std::atomic<bool> done_{false};
  Thread thread_;
};

// A failed ASSERT leaves only this function, so the calling script goes on to its next line after
// a failed write.
void send(PipeConnection& c, Reply r) { ASSERT_TRUE(r.write_line(c)); }

Reply ok_reply(std::uint64_t id, std::string text) {
  Reply r;
  r.id = id;
  r.ok = true;
  r.text = std::move(text);
  return r;
}

class ClientTest : public test::TempDirTest {
 protected:

  AgentClient connect() {
    auto c = AgentClient::connect(name_, kFingerprint);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns a client.
    EXPECT_TRUE(c) << c.error().to_string();
    return std::move(*c);
  }

  // Members are initialized in the order declared, so dir_ has to stay above name_, which is built
  // from it.
  const fs::path dir_ = dir();
  const std::string name_ = (dir_ / "agent.sock").string();
  const AgentInfo agent_{"claude-code", "2.1", std::string(64, 'c')};
};

TEST_F(ClientTest, CallsAreNumberedAndForeignRepliesSkipped) {
  FakeApp app(name_, [](const Call& call, PipeConnection& c) {
    // The foreign reply goes first: for call 1 the client reads id 101, has to drop it and read on
    // to id 1. Taking the first line as the answer would return "foreign".
    send(c, ok_reply(call.id + 100, "foreign"));
    send(c, ok_reply(call.id, "answer to " + call.tool));
  });
  AgentClient client = connect();
  // 900,000 ms is 15 minutes, the longest a read waits for the application.
  EXPECT_EQ(client.connection().read_timeout_ms(), 900'000u);
  auto a = client.call(agent_, "status", json::Value::object());
  auto b = client.call(agent_, "look", json::parse(R"({"x":1})").value());
  ASSERT_TRUE(a) << a.error().to_string();
  ASSERT_TRUE(b) << b.error().to_string();
  EXPECT_EQ(a->id, 1u);
  EXPECT_EQ(a->text, "answer to status");
  EXPECT_EQ(b->id, 2u);
  EXPECT_EQ(b->text, "answer to look");

  app.finish();
  ASSERT_EQ(app.calls().size(), 2u);
  EXPECT_EQ(app.calls()[1].agent, agent_);
  EXPECT_EQ(app.calls()[1].catalog, kFingerprint);
  EXPECT_EQ(app.calls()[1].args, json::parse(R"({"x":1})").value());
}

TEST_F(ClientTest, ApplicationClosingEndsTheCall) {
  FakeApp app(name_, [&](const Call& call, PipeConnection& c) {
    // Call 1 gets a reply with id 2 and then the end of the stream. The client has to skip the
    // reply and still report the closing as an error, not wait on or return the wrong text.
    send(c, ok_reply(call.id + 1, "not yours"));
    c.interrupt();
  });
  AgentClient client = connect();
  auto r = client.call(agent_, "status", json::Value::object());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "Palvoro closed the connection");
  EXPECT_EQ(r.error().kind(), ErrorKind::UnexpectedEof);
}

// Progress lines of the call come before its answer: each is handed to the
// call's listener and the call goes on to its answer. A call without a
// listener asks for none.
TEST_F(ClientTest, ProgressLinesAreHeardBeforeTheAnswer) {
  FakeApp app(name_, [](const Call& call, PipeConnection& c) {
    // The flag in the call decides whether progress is sent, so the same script serves both the
    // call with a listener and the one without.
    if (call.progress) {
      // Carries id 2 while call 1 is waiting; its absence from heard shows that progress lines are
      // matched by id just as answers are.
      send(c, Reply::progress_line(call.id + 1, "someone else's"));
      send(c, Reply::progress_line(call.id, "the person is asked whether to save the open project"));
      send(c, Reply::progress_line(call.id, "still asked"));
    }
    send(c, ok_reply(call.id, "stopped"));
  });
  AgentClient client = connect();
  std::vector<std::string> heard;
  // The listener fills heard without a lock, and the test reads it once the call has returned.
  auto r = client.call_cancellable(agent_, "record_stop", json::Value::object(), Cancellation(),
                                   [&](const std::string& text) { heard.push_back(text); });
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->text, "stopped");
  EXPECT_FALSE(r->progress);
  EXPECT_EQ(heard, (std::vector<std::string>{"the person is asked whether to save the open project", "still asked"}));
  auto plain = client.call(agent_, "record_stop", json::Value::object());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->text, "stopped");
  app.finish();
  ASSERT_EQ(app.calls().size(), 2u);
  EXPECT_TRUE(app.calls()[0].progress);
  EXPECT_FALSE(app.calls()[1].progress);
  // The flag and the progress text travel only when set.
  EXPECT_EQ(app.calls()[1].to_line().find("progress"), std::string::npos);
  EXPECT_EQ(Reply::progress_line(3, "x").to_line(), "{\"id\":3,\"ok\":true,\"text\":\"\",\"data\":null,\"progress\":\"x\"}\n");
}

TEST_F(ClientTest, CancellationBeforeTheCallSendsNothing) {
  FakeApp app(name_, [](const Call& call, PipeConnection& c) { send(c, ok_reply(call.id, "")); });
  AgentClient client = connect();
  Cancellation cancel;
  cancel.cancel();
  auto r = client.call_cancellable(agent_, "status", json::Value::object(), cancel);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "request cancelled");
  EXPECT_EQ(r.error().kind(), ErrorKind::Interrupted);
  // The client still works and the refused call used no id.
  auto next = client.call(agent_, "status", json::Value::object());
  ASSERT_TRUE(next) << next.error().to_string();
  // Had the refused call taken a number, this one would be 2. The check for cancellation therefore
  // comes before an id is given out.
  EXPECT_EQ(next->id, 1u);
  app.finish();
  EXPECT_EQ(app.calls().size(), 1u);
}

TEST_F(ClientTest, DeadlineInterruptsAWaitingCall) {
  FakeApp app(name_, [](const Call&, PipeConnection&) {});  // never answers
  AgentClient client = connect();
  const auto t0 = Clock::now();
  // The deadline works by interrupting the connection, so the caller sees the same error as when
  // the application closes it, not "request cancelled".
  auto r = client.call_cancellable(agent_, "wait_until", json::Value::object(), Cancellation().with_timeout(300ms));
  const auto took = Clock::now() - t0;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "Palvoro closed the connection");
  // The lower bound leaves 10 ms for timer rounding. The upper one is loose for slow machines yet
  // far below the 15 minute read time-out, so only the deadline can have ended the wait.
  EXPECT_GE(took, 290ms);
  EXPECT_LT(took, 5s);
  // The interrupted client fails at once from now on.
  const auto t1 = Clock::now();
  EXPECT_FALSE(client.call(agent_, "status", json::Value::object()));
  EXPECT_LT(Clock::now() - t1, 1s);
}

TEST_F(ClientTest, CancelFromAnotherThreadAndAFinishedCallLeavesTheClientUsable) {
  FakeApp app(name_, [](const Call& call, PipeConnection& c) {
    if (call.tool == "fast") send(c, ok_reply(call.id, "done"));
  });
  AgentClient client = connect();
  Cancellation cancel;
  // The same token serves both calls. A watcher that outlived this one would interrupt the pipe
  // when the token is cancelled later.
  auto fast = client.call_cancellable(agent_, "fast", json::Value::object(), cancel);
  ASSERT_TRUE(fast);
  EXPECT_EQ(fast->text, "done");
  EXPECT_FALSE(client.connection().interrupted()) << "a call that finished leaves the pipe alone";

  auto canceller = Thread::spawn("cancel", [&] {
    // The pause lets the slow call get under way. Cancelled before it starts, it would fail with
    // "request cancelled" instead.
    std::this_thread::sleep_for(100ms);
    cancel.cancel();
  });
  auto slow = client.call_cancellable(agent_, "slow", json::Value::object(), cancel);
  // Joined before the ASSERT, which may leave the test while the thread still refers to cancel.
  canceller->join();
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().to_string(), "Palvoro closed the connection");
}

TEST_F(ClientTest, Presence) {
  struct Case {
    std::function<void(const Call&, PipeConnection&)> answer;
    std::string outcome;
  };
  const Case cases[] = {
      {[](const Call& call, PipeConnection& c) {
         send(c, ok_reply(77, "noted"));  // any id, ok: discarded
         send(c, ok_reply(call.id, "still here"));
         c.interrupt();
       },
       "ok"},
      {[](const Call&, PipeConnection& c) { send(c, Reply::error("not_allowed", "The person didn't allow it.")); },
       "The person didn't allow it."},
  };
  for (const auto& c : cases) {
    // The previous round's application is destroyed at the end of the loop body, so the same name
    // can be bound again.
    FakeApp app(name_, c.answer);
    AgentClient client = connect();
    auto held = wire::hold_presence(std::move(client), agent_);
    EXPECT_EQ(held ? "ok" : held.error().to_string(), c.outcome);
    if (!held) {
      EXPECT_EQ(held.error().kind(), ErrorKind::PermissionDenied);
    }
    app.finish();
  }
}

TEST_F(ClientTest, PresenceUsesTheNextIdWithoutAdvancingIt) {
  std::optional<Call> seen;
  FakeApp app(name_, [&](const Call& call, PipeConnection& c) {
    // Written on the application's thread and read by the test only after finish() has joined it.
    seen = call;
    c.interrupt();
  });
  AgentClient client = connect();
  ASSERT_TRUE(wire::hold_presence(std::move(client), agent_));
  app.finish();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->id, 1u);
  EXPECT_EQ(seen->tool, "presence");
  EXPECT_EQ(seen->args, json::Value::object());
  EXPECT_EQ(seen->catalog, kFingerprint);
}

TEST(Cancellation, SharedFlagAndEarliestDeadline) {
  Cancellation base;
  EXPECT_FALSE(base.is_done());
  const auto soon = Clock::now() + 50ms;
  Cancellation early = base.with_deadline(soon);
  // One hour from now is later than the 50 ms already set, so the earlier deadline is kept.
  Cancellation still_early = early.with_timeout(1h);
  EXPECT_EQ(still_early.deadline(), soon) << "a later deadline does not replace an earlier one";
  EXPECT_FALSE(base.deadline());

  Cancellation past = base.with_deadline(Clock::now() - 1ms);
  EXPECT_TRUE(past.is_done());
  EXPECT_FALSE(base.is_done()) << "a copy's deadline is its own";

  still_early.cancel();
  EXPECT_TRUE(base.is_done()) << "cancelling a copy cancels the one it came from";
  // Adding the longest duration to the present time would overflow the clock, so the result is no
  // deadline at all.
  EXPECT_FALSE(Cancellation().with_timeout(Clock::duration::max()).deadline()) << "an unreachable time-out";
}

TEST(AgentWork, SixteenSlots) {
  std::vector<agent_work::Slot> held;
  // The count belongs to the process, so the test needs every slot free when it starts and has to
  // leave them free.
  for (int i = 0; i < agent_work::kSlots; ++i) {
    auto s = agent_work::try_take_slot();
    ASSERT_TRUE(s) << i;
    held.push_back(std::move(*s));
  }
  EXPECT_FALSE(agent_work::try_take_slot()) << "the 17th is refused";
  held.pop_back();
  auto again = agent_work::try_take_slot();
  EXPECT_TRUE(again) << "a slot given back can be taken again";
  held.clear();
  again.reset();
  EXPECT_EQ(agent_work::slots_in_use(), 0);

  // Many threads racing never take more than 16.
  std::atomic<int> most{0};
  std::vector<Thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.push_back(std::move(*Thread::spawn("slots", [&] {
      for (int i = 0; i < 2000; ++i) {
        auto s = agent_work::try_take_slot();
        int now = agent_work::slots_in_use();
        int prev = most.load();
        // Raises most to the highest count seen. A failed exchange reloads prev: with now 5 and
        // prev 3, if another thread stores 6 first, prev becomes 6 and the loop ends without
        // lowering it.
        while (now > prev && !most.compare_exchange_weak(prev, now)) {
        }
      }
    })));
  }
  // Destroying the threads has to wait for them to end; the checks below read final values only
  // because of that.
  threads.clear();
  EXPECT_LE(most.load(), agent_work::kSlots);
  EXPECT_EQ(agent_work::slots_in_use(), 0);
}

}  // namespace
}  // namespace palvoro
