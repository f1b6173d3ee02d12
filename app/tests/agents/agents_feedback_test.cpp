// send_feedback: the message checks, the body passed to the feedback
// client, the worker's two outcomes and the shared background slots.

#include <gtest/gtest.h>

#include "agent/src/catalog/catalog.h"
#include "agent/src/wire/client.h"
#include "app/src/agents/bridge.h"
#include "app/tests/agents/fake_host.h"
#include "base/testing/testing.h"

namespace palvoro::agents {
namespace {

using namespace std::chrono_literals;
using testing::agent;

// A host whose feedback client records each body and answers with an id or
// an error; the worker's wake-up arrives on a channel.
class FeedbackHost : public testing::FakeHost {
 public:
  FeedbackHost() {
    auto [tx, rx] = channel<int>();
    woke_tx = std::move(tx);
    woke = std::move(rx);
  }
  AgentServer::Wake waker() override {
    return [tx = woke_tx]() mutable { (void)tx.try_send(1); };
  }
  std::optional<FeedbackSend> feedback_sender() override {
    if (!client) return std::nullopt;
    return FeedbackSend([this](const json::Value& body) -> Result<std::string> {
      sent.push_back(body);
      if (refusal) return fail(*refusal);
      return std::string("fb-17");
    });
  }
  json::Value feedback_details() override { return json::Value::object({{"version", "1.2.3"}}); }

  bool client = true;
  std::optional<std::string> refusal;
  std::vector<json::Value> sent;  // written by the worker, read after its wake-up
  Sender<int> woke_tx;
  Receiver<int> woke;
};

struct FeedbackRig {
  FeedbackRig() { host.settings_.allowed_agents = {*agent('a').installation_label()}; }

  // Routes one call; a parked call is answered once its worker wakes the
  // bridge. The reply, or none when nothing came.
  std::optional<Reply> call(json::Value args) {
    auto [reply_tx, reply_rx] = bounded_channel<Reply>(kReplyQueue);
    auto [event_tx, event_rx] = channel<CallEvent>();
    bridge.dispatch_call(AgentRequest{std::move(reply_tx), std::move(event_tx),
                                      Call{1, agent('a'), "send_feedback", std::move(args), catalog::fingerprint()},
                                      {}, 1});
    if (!bridge.waiting().empty()) {
      if (!host.woke.receive_for(10s)) return std::nullopt;
      bridge.pump();
    }
    auto r = reply_rx.try_receive();
    return r ? std::optional<Reply>(std::move(*r)) : std::nullopt;
  }

  palvoro::test::TempDir dir;
  FeedbackHost host;
  Bridge bridge{host, (dir / "agent.sock").string()};
};

TEST(AgentFeedback, RefusesWithoutAUsableMessageOrClient) {
  FeedbackRig rig;
  struct Row {
    const char* name;
    json::Value args;
    const char* code;
  };
  std::string long_multibyte;
  for (int i = 0; i < 5000; ++i) long_multibyte += "\xC3\xA9";
  const Row rows[] = {
      {"blank", {{"message", "  \n "}}, "no_message"},
      {"not text", {{"message", 5}}, "no_message"},
      {"missing", json::Value::object(), "no_message"},
      {"5000 two-byte characters", {{"message", long_multibyte}}, "ok"},
      {"5001 characters", {{"message", long_multibyte + "e"}}, "too_long"},
  };
  test::for_each_case(rows, [&](const Row& r) {
    auto reply = rig.call(r.args);
    ASSERT_TRUE(reply);
    EXPECT_EQ(testing::code_of(*reply), r.code);
  });
  EXPECT_EQ(rig.call({{"message", long_multibyte + "e"}})->text, "Keep the message under 5000 characters.");

  rig.host.client = false;
  auto none = rig.call({{"message", "Hi"}});
  EXPECT_EQ(testing::code_of(*none), "unavailable");
  EXPECT_EQ(none->text, "This build of Palvoro can't send feedback: the person can press Report a problem on Palvoro's projects screen, choose Copy the details and send them with a report of their own.");
}

TEST(AgentFeedback, SendsTheBodyAndAnswersWithTheId) {
  FeedbackRig rig;
  auto reply = rig.call({{"message", "  Love the zooms  "}, {"include_details", "no"}});
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->data.dump(), R"({"id":"fb-17"})");
  EXPECT_EQ(reply->text, "Sent to the Palvoro team. The person isn't signed in, so there's no address to reply to.");
  ASSERT_EQ(rig.host.sent.size(), 1u);
  EXPECT_EQ(rig.host.sent[0].dump(),
            R"({"agent_name":")" + *agent('a').installation_label() +
                R"(","app":{"version":"1.2.3"},"message":"Love the zooms","screen":"agent","source":"agent"})");

  // Details left out only for a plain false; a refusal from the service is
  // the reply's text, with no code.
  rig.host.refusal = "The feedback service couldn't be reached.";
  auto failed = rig.call({{"message", "Again"}, {"include_details", false}});
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->ok);
  EXPECT_EQ(failed->text, "The feedback service couldn't be reached.");
  EXPECT_FALSE(failed->data.is_object() && failed->data.contains("code"));
  EXPECT_FALSE(rig.host.sent[1].contains("app"));
  EXPECT_EQ(agent_work::slots_in_use(), 0);
}

TEST(AgentFeedback, BusyWhileEveryBackgroundSlotIsTaken) {
  FeedbackRig rig;
  std::vector<agent_work::Slot> taken;
  while (auto slot = agent_work::try_take_slot()) taken.push_back(std::move(*slot));
  auto reply = rig.call({{"message", "Hi"}});
  ASSERT_TRUE(reply);
  EXPECT_EQ(testing::code_of(*reply), "busy");
  EXPECT_TRUE(rig.host.sent.empty());
}

}  // namespace
}  // namespace palvoro::agents
