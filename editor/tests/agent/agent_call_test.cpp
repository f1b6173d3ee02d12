// Background agent calls: the shared slot budget, and the reply that the
// call's job completes on the window thread.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "agent/src/wire/client.h"
#include "base/src/thread.h"
#include "editor/src/agent/agent_call.h"

namespace palvoro::agent_work {
namespace {

// The reply of a call once its job has ended, taken in on this thread as the
// frame that looks for it does.
std::optional<Reply> reply_of(agents::Pending& pending) {
  EXPECT_TRUE(pending.jobs && pending.jobs->settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  auto got = pending.take();
  return got ? std::optional<Reply>(std::move(*got)) : std::nullopt;
}

TEST(AgentCall, TheWorkRunsOnItsOwnThreadAndGivesItsSlotBackFirst) {
  const int before = slots_in_use();
  auto outcome = spawn_call([] {
    Reply r;
    r.ok = true;
    r.text = thread_name();
    return r;
  });
  auto* pending = std::get_if<agents::Pending>(&outcome);
  ASSERT_NE(pending, nullptr);
  EXPECT_FALSE(pending->reply.take()) << "the reply was kept before the window took it in";
  auto reply = reply_of(*pending);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->text, "agent-call");
  // The slot was free before the reply could be collected.
  EXPECT_EQ(slots_in_use(), before);
}

TEST(AgentCall, WithEverySlotTakenTheCallIsBusyAndNothingRuns) {
  std::vector<Slot> taken;
  while (auto s = try_take_slot()) taken.push_back(std::move(*s));
  bool ran = false;
  auto outcome = spawn_call([&] {
    ran = true;
    return Reply{};
  });
  auto* reply = std::get_if<Reply>(&outcome);
  ASSERT_NE(reply, nullptr);
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->data.at("code"), "busy");
  EXPECT_EQ(reply->text, "Background work is at capacity; retry shortly.");
  taken.clear();
  EXPECT_FALSE(ran);
}

TEST(AgentCall, CallsStartedTogetherEachGetTheirOwnThread) {
  std::vector<agents::Pending> waiting;
  for (int i = 0; i < 3; ++i) {
    auto outcome = spawn_call([i] {
      Reply r;
      r.ok = true;
      r.text = std::to_string(i);
      return r;
    });
    ASSERT_TRUE(std::holds_alternative<agents::Pending>(outcome));
    waiting.push_back(std::move(std::get<agents::Pending>(outcome)));
  }
  for (int i = 0; i < 3; ++i) {
    auto r = reply_of(waiting[i]);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, std::to_string(i));
  }
}

}  // namespace
}  // namespace palvoro::agent_work
