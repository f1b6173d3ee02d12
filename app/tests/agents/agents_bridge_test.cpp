// The UI thread's admission and routing of agent calls: the order of the
// checks, the person's consent, held calls, and the two moments when every
// held call is answered at once.

#include <algorithm>

#include <gtest/gtest.h>

#include "agent/src/catalog/catalog.h"
#include "agent/src/wire/identity.h"
#include "app/src/agents/bridge.h"
#include "app/tests/agents/fake_host.h"
#include "ai/src/keys/ai_keys.h"
#include "ai/src/settings/ai_settings.h"
#include "base/testing/testing.h"

namespace palvoro::agents {
namespace {

using testing::agent;
using testing::code_of;

using testing::FakeHost;

using namespace std::chrono_literals;

const AgentInfo kAllowed = agent('a');
const AgentInfo kStranger = agent('b');

// One request with its own way back.
struct Sent {
  AgentRequest request;
  Receiver<Reply> replies;
  Receiver<CallEvent> events;

  std::optional<Reply> reply() {
    auto r = replies.try_receive();
    return r ? std::optional<Reply>(std::move(*r)) : std::nullopt;
  }
};

Sent make(const AgentInfo& who, std::string tool, json::Value args = json::Value::object()) {
  static std::uint64_t id = 0;
  auto [reply_tx, reply_rx] = bounded_channel<Reply>(kReplyQueue);
  auto [event_tx, event_rx] = channel<CallEvent>();
  Sent s{AgentRequest{std::move(reply_tx), std::move(event_tx),
                      Call{++id, who, std::move(tool), std::move(args), catalog::fingerprint()}, {}, 1},
         std::move(reply_rx), std::move(event_rx)};
  return s;
}

std::string code_of(const std::optional<Reply>& r) {
  if (!r) return "<none>";
  if (r->ok) return "ok";
  return r->data.is_object() && r->data.contains("code") ? r->data["code"].get<std::string>() : "<failed>";
}

struct Rig {
  Rig() { host.settings_.allowed_agents = {*kAllowed.installation_label()}; }
  // Admits a request; returns what came back at once.
  std::string admit(const AgentInfo& who, std::string tool, json::Value args = json::Value::object()) {
    Sent s = make(who, std::move(tool), std::move(args));
    auto replies = std::move(s.replies);
    bridge.admit(std::move(s.request));
    auto r = replies.try_receive();
    kept.push_back(std::move(replies));
    return r ? code_of(std::optional<Reply>(std::move(*r))) : "<held>";
  }

  palvoro::test::TempDir dir;
  FakeHost host;
  Bridge bridge{host, (dir / "agent.sock").string()};
  std::vector<Receiver<Reply>> kept;
};

class BridgeTest : public ::testing::Test, public Rig {};

TEST_F(BridgeTest, ChecksRunInOrder) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> before;
    AgentInfo who;
    std::string tool;
    json::Value args;
    std::string code;
  };
  const json::Value none = json::Value::object();
  const std::vector<Case> cases = {
      {"no installation label", {}, AgentInfo{"claude-code", "1", ""}, "status", none, "reconnect_required"},
      {"bad arguments before consent", {}, kStranger, "wait", {{"seconds", "x"}}, "bad_arguments"},
      {"allowed", {}, kAllowed, "status", none, "ok"},
      {"a known tool without a project", {}, kAllowed, "get_timeline", none, "no_project"},
      {"an unknown tool", {}, kAllowed, "fly", none, "unknown_tool"},
      {"paused: status passes", [](Rig& t) { t.bridge.set_paused(true); }, kAllowed, "status", none, "ok"},
      {"paused: job_status passes", [](Rig& t) { t.bridge.set_paused(true); }, kAllowed, "job_status",
       {{"job_id", "j1"}}, "no_project"},
      {"paused: others refused", [](Rig& t) { t.bridge.set_paused(true); }, kAllowed, "get_timeline", none,
       "paused"},
      {"not yet allowed: asked", {}, kStranger, "status", none, "<held>"},
      {"revoked for this run",
       [](Rig& t) { t.bridge.revoke(*kStranger.installation_label()); }, kStranger, "status", none,
       "not_allowed"},
      {"64 already waiting",
       [](Rig& t) {
         for (int i = 0; i < 64; ++i) t.admit(kStranger, "status");
       },
       kAllowed, "status", none, "busy"},
  };
  for (const auto& c : cases) {
    Rig t;
    if (c.before) c.before(t);
    const std::size_t prompts = t.host.prompts.size();
    EXPECT_EQ(t.admit(c.who, c.tool, c.args), c.code) << c.name;
    if (c.code == "not_allowed") {
      EXPECT_EQ(t.host.prompts.size(), prompts) << c.name << ": asked";
    }
  }
}

// An edit operation that the operation reader refuses is answered in the
// reader's words, whatever the schema says of it first; one the reader
// takes but the schema bounds keeps the schema's words.
TEST_F(BridgeTest, EditOperationsTheReaderRefusesAreAnsweredInItsWords) {
  struct Case {
    json::Value ops;
    std::string text;
  };
  const Case cases[] = {
      {json::Value::array({{{"op", "update_slide"}, {"title", "New"}}}),
       "Operation 1 (update_slide) doesn't read: missing field `id`. Nothing was changed."},
      {json::Value::array({{{"op", "cut"}, {"from", 1}, {"to", 2}}, {{"op", "duplicate_slide"}}}),
       "Operation 2 (duplicate_slide) doesn't read: missing field `id`. Nothing was changed."},
      {json::Value::array({{{"op", "add_slide"}, {"seconds", 0.5}}}),
       "arguments.ops[0].seconds is outside the supported range"},
  };
  for (const auto& c : cases) {
    Sent s = make(kAllowed, "edit", {{"ops", c.ops}});
    auto replies = std::move(s.replies);
    bridge.admit(std::move(s.request));
    auto r = replies.try_receive();
    ASSERT_TRUE(r) << c.ops.dump();
    EXPECT_EQ(code_of(std::optional<Reply>(*r)), "bad_arguments") << r->text;
    EXPECT_EQ(r->text.substr(0, c.text.size()), c.text) << c.ops.dump();
  }
}

TEST_F(BridgeTest, ACancelledRequestGetsNoAnswerAndNoActivity) {
  Sent s = make(kAllowed, "click", {{"x", 1}, {"y", 1}});
  s.request.cancellation.cancel();
  bridge.admit(std::move(s.request));
  EXPECT_FALSE(s.reply());
  EXPECT_FALSE(s.events.try_receive());
  EXPECT_TRUE(bridge.activity().empty());
}

TEST_F(BridgeTest, AllowingLetsHeldCallsRunInOrderAndDecliningRefusesThem) {
  Sent a = make(kStranger, "status"), b = make(kStranger, "wait", {{"seconds", 0}});
  bridge.admit(std::move(a.request));
  bridge.admit(std::move(b.request));
  ASSERT_EQ(host.prompts.size(), 1u);  // one question for both
  EXPECT_EQ(host.prompts[0].title,
            "Allow " + agent_label_short(*kStranger.installation_label()) + " to use Palvoro?");
  bridge.accept(host.open);
  EXPECT_EQ(code_of(a.reply()), "ok");
  EXPECT_EQ(host.settings_.allowed_agents.back(), *kStranger.installation_label());
  EXPECT_GT(host.saves, 0);
  bridge.pump();  // the wait of -3 s is due at once
  auto waited = b.reply();
  ASSERT_TRUE(waited);
  EXPECT_EQ(waited->text, "Waited 0 s.");

  const AgentInfo third = agent('c');
  Sent c = make(third, "status");
  bridge.admit(std::move(c.request));
  bridge.decline(host.open);
  auto refused = c.reply();
  EXPECT_EQ(code_of(refused), "not_allowed");
  EXPECT_NE(refused->text.find("didn't allow Claude Code"), std::string::npos);
  // Declined for the rest of the run, without asking again.
  const std::size_t asked = host.prompts.size();
  EXPECT_EQ(admit(third, "status"), "not_allowed");
  EXPECT_EQ(host.prompts.size(), asked);
}

// A first call waits for the person's Allow aloud: a caller that takes
// progress hears at once what its call waits for (its own question, or
// another agent's before it), once per few seconds, and then its answer.
TEST_F(BridgeTest, ACallWaitingForThePersonsAllowSaysSo) {
  const AgentInfo later = agent('c');
  Sent first = make(kStranger, "status"), second = make(later, "status");
  first.request.call.progress = true;
  second.request.call.progress = true;
  bridge.admit(std::move(first.request));
  bridge.admit(std::move(second.request));
  ASSERT_EQ(host.prompts.size(), 1u);
  const auto first_pump = Clock::now();
  bridge.pump();
  auto heard = first.reply();
  ASSERT_TRUE(heard && heard->progress);
  EXPECT_EQ(*heard->progress,
            "the person is asked whether you may use Palvoro (the question is in the bottom-right corner of the "
            "Palvoro window)");
  auto behind = second.reply();
  ASSERT_TRUE(behind && behind->progress);
  EXPECT_EQ(*behind->progress, "the person has another question to answer before yours");
  EXPECT_FALSE(host.repaints.empty()) << "nothing wakes the window to tell it again";
  bridge.pump();
  // Told once per few seconds (a machine that stalled that long between
  // the two frames may tell it again).
  if (Clock::now() - first_pump < kProgressEvery) {
    EXPECT_FALSE(first.reply()) << "told again within a few seconds";
  }
  while (auto again = first.reply()) EXPECT_TRUE(again->progress);
  bridge.accept(host.open);
  auto answered = first.reply();
  ASSERT_TRUE(answered);
  EXPECT_FALSE(answered->progress);
  EXPECT_EQ(code_of(answered), "ok");
}

TEST_F(BridgeTest, WaitsClampTheirSeconds) {
  struct Case {
    json::Value args;
    double seconds;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{{{"seconds", 90}}, 60, "Waited 60 s."},
                                         {{{"seconds", -3}}, 0, "Waited 0 s."},
                                         {{{"seconds", 2.5}}, 2.5, "Waited 2.5 s."},
                                         {json::Value::object(), 1, "Waited 1 s."}}) {
    // Routed directly: the catalog's own check keeps agents' calls in range.
    Sent s = make(kAllowed, "wait", c.args);
    bridge.dispatch_call(std::move(s.request));
    ASSERT_EQ(bridge.waiting().size(), 1u);
    const auto& t = std::get<TimedReply>(bridge.waiting()[0].wait);
    EXPECT_EQ(t.reply.text, c.text);
    EXPECT_EQ(t.reply.data["waited"].get<double>(), c.seconds);
    EXPECT_NEAR(std::chrono::duration<double>(t.due - Clock::now()).count(), c.seconds, 0.5);
    bridge.shut_down();
    EXPECT_EQ(code_of(s.reply()), "quitting");
  }
}

TEST_F(BridgeTest, TurningAgentsOffAnswersHeldCallsAndStopsTheListener) {
  bridge.pump();
  ASSERT_TRUE(bridge.server()) << bridge.start_failure().value_or("");
  Sent s = make(kStranger, "status");
  bridge.admit(std::move(s.request));
  ASSERT_NE(host.open, 0u);
  host.settings_.agents_enabled = false;
  bridge.pump();
  auto r = s.reply();
  EXPECT_EQ(code_of(r), "turned_off");
  EXPECT_EQ(r->text, "The person turned coding agents off in Palvoro\u2019s Settings \u203a Agents.");
  EXPECT_EQ(host.open, 0u);
  EXPECT_FALSE(bridge.server());
}

TEST_F(BridgeTest, AQuestionWhoseCallsAreGoneIsWithdrawn) {
  Sent s = make(kStranger, "status");
  const Cancellation cancel = s.request.cancellation;
  bridge.admit(std::move(s.request));
  ASSERT_TRUE(bridge.question());
  cancel.cancel();
  bridge.pump();
  EXPECT_FALSE(bridge.question());
  EXPECT_EQ(host.open, 0u);
}

// Agents' edits take turns with the window however often the window looks
// at their calls: edits that each take 5 ms, with the window looking again
// as fast as it can, run in the order they came; no edit begins once a
// turn's share of the window's time is spent, and the next turn's edits wait
// for that turn's end (however long each edit took on a busy machine). The
// window comes back for the waiting ones without a frame of its own, and
// draws what changed a frame later, never at once.
TEST_F(BridgeTest, EditsTakeTurnsWithTheWindow) {
  host.tool_answers = {ok_reply("Done.", json::Value::object())};
  host.tool_cost = 5ms;
  std::vector<Receiver<Reply>> answers;
  constexpr int kEdits = 10;
  for (int i = 0; i < kEdits; ++i) {
    Sent s = make(kAllowed, "edit",
                  {{"ops", json::Value::array({{{"op", "add_marker"}, {"at", 1.0}}})}, {"label", std::to_string(i)}});
    answers.push_back(std::move(s.replies));
    bridge.admit(std::move(s.request));
  }
  EXPECT_LT(host.tool_calls.size(), static_cast<std::size_t>(kEdits)) << "some wait for their turn";
  EXPECT_FALSE(host.agent_steps.empty()) << "the window is asked to come back for them";
  // The edits each look of the window ran, with when the look began.
  struct Look {
    Clock::time_point began;
    std::size_t first = 0, end = 0;
  };
  std::vector<Look> looks{{Clock::time_point{}, 0, host.tool_calls.size()}};  // those run as they came in
  const auto give_up = Clock::now() + 10s;
  while (host.tool_calls.size() < static_cast<std::size_t>(kEdits) && Clock::now() < give_up) {
    const auto began = Clock::now();
    const std::size_t before = host.tool_calls.size();
    bridge.pump();
    if (host.tool_calls.size() > before) looks.push_back({began, before, host.tool_calls.size()});
  }
  ASSERT_EQ(host.tool_calls.size(), static_cast<std::size_t>(kEdits));
  for (int i = 0; i < kEdits; ++i) {
    EXPECT_EQ(host.tool_calls[static_cast<std::size_t>(i)].second["label"], std::to_string(i)) << "in their order";
    EXPECT_TRUE(answers[static_cast<std::size_t>(i)].try_receive()) << "edit " << i << " answered";
  }
  // Back to back, one look would run them all.
  EXPECT_GE(looks.size(), 3u) << "the edits took turns with the window";
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  for (std::size_t l = 0; l < looks.size(); ++l) {
    const Look& look = looks[l];
    Clock::duration spent{};
    for (std::size_t i = look.first; i + 1 < look.end; ++i) spent += host.tool_times[i].second - host.tool_times[i].first;
    EXPECT_LT(spent, kEditsEachTurn) << "look " << l << " began edit " << look.end - 1 << " after " << ms(spent)
                                     << " ms of edits";
    // A turn begins at a look, no sooner than a turn after the one before.
    if (l >= 2) {
      const Clock::duration after = host.tool_times[look.first].first - looks[l - 1].began;
      EXPECT_GE(after, kAgentTurn) << "look " << l << " ran edits " << ms(after) << " ms into the turn before";
    }
  }
  EXPECT_TRUE(std::none_of(host.repaints.begin(), host.repaints.end(), [](auto d) { return d.count() == 0; }))
      << "no frame is asked for at once for an edit";
  EXPECT_TRUE(std::any_of(host.repaints.begin(), host.repaints.end(), [](auto d) { return d == kAgentFrameGap; }))
      << "what changed is drawn";
}

// An edit applied a slice a frame whose caller gives up (cancels, times
// out, goes away) before it is all applied is stopped and put back, so that
// it is not kept and saved behind an answer that said it failed; one whose
// operations are all in (its answer waits for the save) stays, as does one
// whose caller still waits.
TEST_F(BridgeTest, AnEditWhoseCallerGaveUpWhileItWasAppliedIsStopped) {
  struct Case {
    std::string name;
    bool gives_up, applied_first;
    int stops;
  };
  const std::vector<Case> cases = {{"gave up while applied", true, false, 1},
                                   {"gave up once applied", true, true, 0},
                                   {"still waiting", false, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.batch_stops = 0;
    host.later_runs_batch = true;
    auto [answering, answer] = kept_answer<Reply>();
    host.later.push_back(std::move(answer));
    Sent s = make(kAllowed, "edit", {{"ops", json::Value::array({{{"op", "add_marker"}, {"at", 1.0}}})}});
    const Cancellation caller = s.request.cancellation;
    bridge.admit(std::move(s.request));
    ASSERT_TRUE(host.batch_running) << "the edit is being applied";
    bridge.pump();
    if (c.applied_first) {
      host.batch_running = false;
      bridge.pump();
    }
    if (c.gives_up) caller.cancel();
    bridge.pump();
    EXPECT_EQ(host.batch_stops, c.stops);
    host.batch_running = false;
    (void)answering.give(ok_reply("Done.", json::Value::object()));
    bridge.pump();
  }
}

TEST_F(BridgeTest, RepeatedCallsRaiseTheCountOfOneActivityEntry) {
  for (int i = 0; i < 3; ++i) admit(kAllowed, "record_marker");
  ASSERT_EQ(bridge.activity().size(), 1u);
  EXPECT_EQ(bridge.activity().front().count, 3u);
  EXPECT_EQ(bridge.activity().front().text, "marked a moment");
  for (int i = 0; i < 45; ++i) admit(i % 2 ? kAllowed : agent('a'), i % 2 ? "undo" : "redo");
  EXPECT_EQ(bridge.activity().size(), kActivityLimit);
}

// Three undo calls merged into one entry; the third is refused. The entry
// counts the two that went through, and the refusal has a failed entry of
// its own, also when the answers come after a newer call joined.
TEST(AgentActivityLog, ARefusedCallIsNotCountedAsDone) {
  const Clock::time_point now = Clock::now();
  std::deque<AgentActivity> log;
  log.push_front({"Claude", "undid a step", std::nullopt, std::nullopt, now, 1, 3, 3, 2, {{1, 1}, {1, 2}, {1, 3}}});
  note_call_answered(log, CallEvent{"Claude", "Undid \u201cone\u201d.", std::nullopt, 1, 1, true});
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.front().state, 2);  // two still running
  note_call_answered(log, CallEvent{"Claude", "Nothing to undo.", std::nullopt, 1, 3, false});
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log.front().state, 0);
  EXPECT_EQ(log.front().count, 1u);
  EXPECT_EQ(log.front().error, std::optional<std::string>("Nothing to undo."));
  EXPECT_EQ(log.back().count, 2u);
  note_call_answered(log, CallEvent{"Claude", "Undid \u201ctwo\u201d.", std::nullopt, 1, 2, true});
  EXPECT_EQ(log.back().state, 1);
  EXPECT_FALSE(log.back().error);
  // A single call that fails marks its own entry.
  log.push_front({"Claude", "pressed keys", std::nullopt, std::nullopt, now, 1, 4, 1, 2, {{1, 4}}});
  note_call_answered(log, CallEvent{"Claude", "Palvoro doesn't press it.", std::nullopt, 1, 4, false});
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log.front().state, 0);
  // The settings page says which lines failed.
  EXPECT_EQ(activity_line("Claude", "pressed keys", 1, 0, true), "Claude pressed keys (failed) \u00b7 just now");
}

TEST(AgentActivityText, DescribesCalls) {
  struct Case {
    const char* tool;
    json::Value args;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {"edit", {{"dry_run", true}}, std::nullopt},
      {"edit", {{"label", "  tighten the intro "}}, "Tighten the intro"},
      {"edit", {{"label", "iOS onboarding"}}, "iOS onboarding"},
      {"edit", {{"label", std::string(70, 'a')}}, "A" + std::string(59, 'a')},
      {"edit", json::Value::object(), "changed the edit"},
      {"set_items", {{"kind", " camera_layouts "}}, "replaced the camera layouts"},
      {"run_action", {{"id", "delete_project"}}, "ran delete project"},
      {"run_action", json::Value::object(), "ran a command"},
      {"status", json::Value::object(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_call(c.tool, c.args), c.text) << c.tool << c.args.dump();
}

TEST_F(BridgeTest, StatusSaysWhatIsOpenAndWhatToDoNext) {
  Sent s = make(kAllowed, "status");
  s.request.call.catalog = "other";
  bridge.admit(std::move(s.request));
  auto r = s.reply();
  ASSERT_TRUE(r && r->ok);
  EXPECT_EQ(r->text.rfind("Palvoro 1.2.3 is running. No project is open. Open a project", 0), 0u) << r->text;
  EXPECT_NE(r->text.find("Your palvoro-mcp is from another Palvoro build"), std::string::npos);
  EXPECT_EQ(r->data["mcp_matches_app"], false);
  EXPECT_EQ(r->data["record"]["state"], "idle");
  EXPECT_TRUE(r->data["project"].is_null());
  EXPECT_EQ(r->data["can"].size(), 8u);
}

// status reads the person's AI choices as ai.json holds them, and whether
// each service's key is there.
// list_targets and status read the accessibility permission from one place:
// what the Permissions page shows.
TEST_F(BridgeTest, ListTargetsAndStatusAgreeOnAccessibility) {
  for (const std::string word : {"granted", "denied", "not asked yet"}) {
    SCOPED_TRACE(word);
    host.shown.permissions.accessibility = word;
    Sent targets = make(kAllowed, "list_targets"), status = make(kAllowed, "status");
    bridge.admit(std::move(targets.request));
    bridge.admit(std::move(status.request));
    const auto listed = targets.reply();
    const auto told = status.reply();
    ASSERT_TRUE(listed && told);
    EXPECT_EQ(listed->data["permissions"]["accessibility"], word);
    EXPECT_EQ(told->data["pointer_and_keyboard"]["accessibility"], word == "granted");
  }
}

TEST_F(BridgeTest, StatusTellsTheAiChoicesAndKeys) {
  palvoro::test::ScopedEnv appdata("APPDATA", dir.path().string());
  const auto ai = [&] {
    Sent s = make(kAllowed, "status");
    bridge.admit(std::move(s.request));
    auto r = s.reply();
    EXPECT_TRUE(r && r->ok);
    return r ? r->data["ai"] : json::Value();
  };
  const json::Value none = ai();
  EXPECT_TRUE(none["voice"].is_null());
  EXPECT_EQ(none["voice_model"], AiSettings{}.voice_model);
  AiSettings chosen;
  chosen.voice = VoiceChoice{"v-1", "Ada", std::nullopt, std::nullopt};
  chosen.voice_model = "eleven_turbo";
  ASSERT_TRUE(AiSettings::save(chosen));
  const json::Value set = ai();
  EXPECT_EQ(set["voice"], json::Value::parse(R"({"name": "Ada", "voice_id": "v-1"})"));
  EXPECT_EQ(set["voice_model"], "eleven_turbo");
  EXPECT_TRUE(set["avatar"].is_null());
  // Keys only where they stay in this process: never the person's keyring.
  (void)keys::named_key_slots()->get(keys::kShareSlot);  // the first use chooses the store
  if (keys::keys_in_memory_only_if_known().value_or(false)) {
    auto slots = keys::ai_key_slots();
    EXPECT_FALSE(ai()["elevenlabs_key"].get<bool>());
    ASSERT_TRUE(slots.set(false, "sk-test-0123456789abcdef"));
    EXPECT_TRUE(ai()["elevenlabs_key"].get<bool>());
    EXPECT_FALSE(ai()["heygen_key"].get<bool>());
    ASSERT_TRUE(slots.clear(false));
  }
}

}  // namespace
}  // namespace palvoro::agents
