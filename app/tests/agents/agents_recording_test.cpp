// Agents' recordings: the target a call names, the person's consent, and
// the waits that answer record_start and record_stop once something
// happened.

#include <functional>

#include <array>

#include <gtest/gtest.h>

#include "agent/src/catalog/catalog.h"
#include "agent/src/wire/identity.h"
#include "app/src/agents/bridge.h"
#include "app/tests/agents/fake_host.h"
#include "base/testing/testing.h"

namespace palvoro::agents {
namespace {

using testing::agent;
using testing::code_of;


record::Targets targets() {
  record::Targets t;
  Display d;
  d.id = 1;
  d.name = "Built-in";
  d.size = {1920, 1080};
  Display e = d;
  e.id = 2;
  e.name = "Side";
  e.origin = {1920, 0};
  t.displays = {d, e};
  t.windows = {{11, "Reports", "Browser", 100, 100, 800, 600, 5}, {12, "", "Terminal", 2000, 50, 400, 300, 6}};
  t.microphones = {{"mic-1", "USB Microphone"}};
  return t;
}

TEST(RecordStartArguments, FindTheTargetOrSayWhy) {
  struct Case {
    json::Value args;
    std::string code;
    std::string describe_or_text;
  };
  const std::vector<Case> cases = {
      {{{"display", "MAIN"}}, "ok", "the whole screen (Built-in)"},
      {{{"display", 2}}, "ok", "the whole screen (Side)"},
      {{{"display", false}}, "not_found", "No display false. Displays: Built-in (id 1), Side (id 2)."},
      {{{"window", "browser"}}, "ok", "the window \u201cReports\u201d of Browser"},
      {{{"window", {{"app", "Reports"}}}}, "not_found", "No window on screen matches"},
      {{{"window", {{"id", 12}}}}, "ok", "a Terminal window"},
      {{{"area", {{"x", 10}, {"y", 10}, {"width", 31}, {"height", 400}}}}, "bad_arguments",
       "That area is too small to record."},
      // Its centre on the first display's right edge: clipped to that display.
      {{{"area", {{"x", 1820}, {"y", 0}, {"width", 200}, {"height", 200}}}}, "ok",
       "an area of the screen (100 \u00d7 200 points)"},
      {{{"area", {{"x", 5000}, {"y", 0}, {"width", 200}, {"height", 200}}}}, "bad_arguments",
       "That area isn't on a display."},
      {{{"display", "main"}, {"window", 11}}, "bad_arguments", "Say what to record"},
      {{{"display", "main"}, {"microphone", "webcam"}}, "bad_arguments", "No microphone called \"webcam\"."},
      {{{"display", "main"}, {"size", {{"width", 800}, {"height", 600}}}}, "bad_arguments",
       "size resizes a window; it only goes with window."},
      // Phones and tablets are no target here.
      {{{"device", "phone"}}, "bad_arguments", "Say what to record"},
  };
  settings::Settings s;
  for (const auto& c : cases) {
    auto got = record::prepare(c.args, targets(), s);
    if (auto* r = std::get_if<Reply>(&got)) {
      EXPECT_EQ(code_of(*r), c.code) << c.args.dump() << ": " << r->text;
      EXPECT_EQ(r->text.rfind(c.describe_or_text, 0), 0u) << r->text;
    } else {
      EXPECT_EQ(c.code, "ok") << c.args.dump();
      EXPECT_EQ(record::describe(std::get<record::RecordRequest>(got).target), c.describe_or_text);
    }
  }
}

// Where the desktop's dialog picks the window (a Wayland desktop, whose list
// holds only its X11 windows), a window the list lacks is not "nothing on
// screen": the agent hears how to record it, and "window": "ask" records the
// one the person picks; the person's question says so, and how to stop.
TEST(RecordStartArguments, WhereTheDesktopPicksWindowsTheAgentMayLetThePersonPick) {
  record::Targets t = targets();
  t.desktop_picks_windows = true;
  settings::Settings s;
  auto missing = record::prepare({{"window", "foot"}}, t, s);
  ASSERT_TRUE(std::holds_alternative<Reply>(missing));
  const Reply& refused = std::get<Reply>(missing);
  EXPECT_EQ(code_of(refused), "not_found");
  EXPECT_NE(refused.text.find("Listed now: Browser \u2014 \"Reports\" (id 11)"), std::string::npos) << refused.text;
  EXPECT_NE(refused.text.find("give \"window\": \"ask\""), std::string::npos) << refused.text;
  EXPECT_EQ(refused.text.find("nothing"), std::string::npos) << refused.text;

  // "ask" wins over a window whose name holds the word.
  t.windows.push_back({13, "Task list", "Planner", 0, 0, 500, 400, 7});
  for (const char* ask : {"ask", " ASK "}) {
    auto got = record::prepare({{"window", ask}, {"countdown", 2}}, t, s);
    ASSERT_TRUE(std::holds_alternative<record::RecordRequest>(got)) << ask;
    const auto& r = std::get<record::RecordRequest>(got);
    ASSERT_TRUE(std::holds_alternative<record::WindowTarget>(r.target));
    EXPECT_TRUE(std::get<record::WindowTarget>(r.target).ask);
    EXPECT_EQ(record::describe(r.target), "the window the person picks in the desktop\u2019s dialog");
    EXPECT_EQ(record::target_json(r.target).value("picked_by", std::string()), "the desktop's dialog");
    const record::Question q = record::question("Agent", r, false, "Stop it any time with your stop shortcut (F9).");
    EXPECT_EQ(q.title, "Allow Agent to record a window?");
    EXPECT_NE(q.body.find("It records the window you pick in the desktop\u2019s dialog next"), std::string::npos)
        << q.body;
    EXPECT_NE(q.body.find("Stop it any time with your stop shortcut (F9)."), std::string::npos) << q.body;
    EXPECT_EQ(q.body.find("tray"), std::string::npos) << q.body;
  }
  auto sized = record::prepare({{"window", "ask"}, {"size", {{"width", 800}, {"height", 600}}}}, t, s);
  ASSERT_TRUE(std::holds_alternative<Reply>(sized));
  EXPECT_EQ(code_of(std::get<Reply>(sized)), "bad_arguments");

  // Where the list is whole, "ask" is a name like any other.
  t.desktop_picks_windows = false;
  auto named = record::prepare({{"window", "ask"}}, t, s);
  ASSERT_TRUE(std::holds_alternative<record::RecordRequest>(named));
  EXPECT_FALSE(std::get<record::WindowTarget>(std::get<record::RecordRequest>(named).target).ask);
  t.windows.pop_back();
  auto none = record::prepare({{"window", "ask"}}, t, s);
  ASSERT_TRUE(std::holds_alternative<Reply>(none));
  EXPECT_NE(std::get<Reply>(none).text.find("On screen now: Browser"), std::string::npos);
}

// How long the desktop's answer about the agent's pointer and keyboard
// holds, as the question tells it: for this take only where the desktop
// keeps no answer (and for any window), possibly longer for a screen where
// it can, and nothing claimed before it is known.
TEST(RecordStartArguments, TheQuestionSaysHowLongTheDesktopsAnswerHolds) {
  const record::Targets t = targets();
  settings::Settings s;
  struct Case {
    json::Value args;
    std::optional<bool> kept;
    const char* ending;
  };
  const char* const lead = "Your desktop then asks you to allow remote interaction: that is its pointer and keyboard";
  const Case cases[] = {
      {{{"display", "main"}}, false, ", for this take only."},
      {{{"display", "main"}}, true, ", for this take, or for later takes of a screen too if you let it remember."},
      {{{"display", "main"}}, std::nullopt, "."},
      {{{"window", 11}}, true, ", for this take only."},
      {{{"window", 11}}, false, ", for this take only."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump() + (c.kept ? (*c.kept ? " kept" : " not kept") : " unknown"));
    auto got = record::prepare(c.args, t, s);
    ASSERT_TRUE(std::holds_alternative<record::RecordRequest>(got));
    const std::string body =
        record::question("Agent", std::get<record::RecordRequest>(got), true, record::kStopFromTray, true, c.kept).body;
    EXPECT_NE(body.find(std::string(lead) + c.ending + " "), std::string::npos) << body;
  }
}

// size gives the recorded window its frame before the countdown: clamped to
// the smallest and largest sizes, scaled down to fit its display, and moved
// back onto it; the size it has already asks for nothing.
TEST(RecordStartArguments, SizeFitsTheWindowOntoItsDisplay) {
  struct Case {
    json::Value size;
    std::optional<std::array<double, 4>> frame;  // x, y, width, height; none: no resize
  };
  const Case cases[] = {
      {{{"width", 1440}, {"height", 900}}, std::array<double, 4>{100, 100, 1440, 900}},
      {json::Value::array({100, 100}), std::array<double, 4>{100, 100, 320, 240}},
      {{{"width", 3840}, {"height", 2160}}, std::array<double, 4>{0, 0, 1920, 1080}},
      {{{"width", 1900}, {"height", 600}}, std::array<double, 4>{20, 100, 1900, 600}},
      {{{"width", 800}, {"height", 600}}, std::nullopt},
  };
  settings::Settings s;
  for (const Case& c : cases) {
    auto got = record::prepare({{"window", {{"id", 11}}}, {"size", c.size}}, targets(), s);
    ASSERT_TRUE(std::holds_alternative<record::RecordRequest>(got)) << c.size.dump();
    const auto& resize = std::get<record::RecordRequest>(got).resize;
    ASSERT_EQ(resize.has_value(), c.frame.has_value()) << c.size.dump();
    if (!resize) continue;
    EXPECT_EQ(resize->window, 11u);
    EXPECT_EQ((std::array<double, 4>{resize->x, resize->y, resize->width, resize->height}), *c.frame) << c.size.dump();
  }
  const auto refused = record::prepare({{"window", {{"id", 11}}}, {"size", {{"width", 800}}}}, targets(), s);
  ASSERT_TRUE(std::holds_alternative<Reply>(refused));
  EXPECT_EQ(std::get<Reply>(refused).text, "size takes {\"width\", \"height\"} in points.");
}

TEST(RecordStartArguments, CountdownAndDevices) {
  settings::Settings s;
  s.countdown = false;
  s.microphone_id = "chosen";
  struct Case {
    json::Value countdown;
    std::uint32_t seconds;
  };
  for (const Case& c : std::vector<Case>{{0, 1}, {25, 10}, {4, 4}, {2.5, 3}, {nullptr, 3}}) {
    json::Value args = {{"display", true}, {"microphone", true}};
    if (!c.countdown.is_null()) args["countdown"] = c.countdown;
    auto r = std::get<record::RecordRequest>(record::prepare(args, targets(), s));
    EXPECT_EQ(r.countdown, c.seconds) << c.countdown.dump();
    EXPECT_TRUE(r.microphone);
    EXPECT_EQ(r.microphone_id, "chosen");
  }
  auto named = std::get<record::RecordRequest>(record::prepare({{"display", true}, {"microphone", "usb"}}, targets(), s));
  EXPECT_EQ(named.microphone_id, "mic-1");
}

// A part records what its recording has: the computer's sound among it,
// and the person is told so before it starts.
TEST(RecordStartArguments, APartTakesTheRecordingsSoundAndSaysSo) {
  settings::Settings s;
  const record::PartPlanned planned{"end", "at the end", "demo"};
  struct Case {
    record::PartSound sound;
    const char* with;  // how the question names the sources; empty: none
  };
  const Case cases[] = {
      {{false, true, true}, ", with your microphone and "},
      {{false, false, true}, ", with "},
      {{true, false, false}, ", with your camera."},
      {{false, false, false}, ""},
  };
  for (const Case& c : cases) {
    auto got = record::prepare({{"display", true}, {"part", "end"}}, targets(), s, planned, c.sound);
    ASSERT_TRUE(std::holds_alternative<record::RecordRequest>(got));
    const auto& r = std::get<record::RecordRequest>(got);
    EXPECT_EQ(r.system_audio, c.sound.system_audio);
    EXPECT_EQ(r.microphone, c.sound.microphone);
    EXPECT_EQ(r.camera, c.sound.camera);
    const std::string body = record::question("Agent", r, false).body;
    if (std::string(c.with).empty()) {
      EXPECT_EQ(body.find(", with "), std::string::npos) << body;
    } else {
      EXPECT_NE(body.find(c.with), std::string::npos) << body;
    }
    EXPECT_EQ(body.find("sound") != std::string::npos, c.sound.system_audio) << body;
  }
}

struct Calls {
  testing::FakeHost host;
  palvoro::test::TempDir dir;
  Bridge bridge{host, (dir / "agent.sock").string()};
  std::vector<Receiver<Reply>> replies;
  Calls() { host.shown = targets(); }

  // Sends a call; its index among the calls.
  std::size_t send(const AgentInfo& who, std::string tool, json::Value args = json::Value::object(),
                   Cancellation call = {}) {
    auto [reply_tx, reply_rx] = bounded_channel<Reply>(kReplyQueue);
    auto [event_tx, event_rx] = channel<CallEvent>();
    (void)event_rx;
    bridge.admit(AgentRequest{std::move(reply_tx), std::move(event_tx),
                              Call{replies.size() + 1, who, std::move(tool), std::move(args), catalog::fingerprint()},
                              std::move(call), 1});
    replies.push_back(std::move(reply_rx));
    return replies.size() - 1;
  }
  std::optional<Reply> answer(std::size_t i) {
    auto r = replies[i].try_receive();
    return r ? std::optional<Reply>(std::move(*r)) : std::nullopt;
  }
};

TEST(AgentRecordingFlow, AskedStartedControlledAndReported) {
  Calls t;
  const AgentInfo me{"claude-code", "1", std::string(64, 'a')}, other{"codex", "1", std::string(64, 'b')};
  t.host.settings_.allowed_agents = {*me.installation_label(), *other.installation_label()};
  const auto start = t.send(me, "record_start", {{"display", "main"}, {"countdown", 2}});
  ASSERT_TRUE(t.bridge.question());
  EXPECT_TRUE(t.bridge.question()->record);
  EXPECT_EQ(t.host.prompts.back().title,
            "Allow " + agent_label_short(*me.installation_label()) + " to record your whole screen?");
  EXPECT_EQ(code_of(*t.answer(t.send(other, "record_start", {{"display", 1}}))), "busy");  // one at a time
  t.bridge.accept(t.host.open);
  ASSERT_EQ(t.host.started.size(), 1u);
  EXPECT_TRUE(t.host.settings_.recording_agents.empty());  // a screen is asked about every time
  t.bridge.pump();
  EXPECT_FALSE(t.answer(start));  // still counting down
  // The take runs, but no frame of it is written yet: not started.
  t.host.state = "recording";
  t.host.frames_written = false;
  t.bridge.pump();
  EXPECT_FALSE(t.answer(start));
  t.host.frames_written = true;
  t.bridge.pump();
  auto started = t.answer(start);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->text.rfind("Recording the whole screen (Built-in). Do the demo now", 0), 0u) << started->text;
  EXPECT_EQ(started->data["target"]["kind"], "display");
  auto status = t.answer(t.send(me, "status"));
  EXPECT_NE(status->text.find(" is recording the whole screen (Built-in). Drive the demo"), std::string::npos)
      << status->text;
  EXPECT_EQ(status->data["record"]["rect"], json::Value::parse(R"({"height":1080.0,"width":1920.0,"x":0.0,"y":0.0})"));

  // Opening a project during the take is refused by whose take it is, not
  // blamed on the person.
  const auto own_open = t.answer(t.send(me, "open_project", {{"path", "latest"}}));
  EXPECT_EQ(code_of(*own_open), "busy");
  EXPECT_EQ(own_open->text, "You are recording; stop with record_stop, then open the project.");
  const auto other_open = t.answer(t.send(other, "open_project", {{"path", "latest"}}));
  EXPECT_EQ(code_of(*other_open), "busy");
  EXPECT_EQ(other_open->text, agent_label_short(*me.installation_label()) + " is recording; try again when it stops.");

  EXPECT_EQ(code_of(*t.answer(t.send(other, "record_pause"))), "not_yours");
  EXPECT_EQ(t.answer(t.send(me, "record_pause"))->text,
            "Paused: nothing is recorded until record_resume (the pause becomes a cut).");
  EXPECT_EQ(code_of(*t.answer(t.send(me, "record_marker"))), "paused");
  EXPECT_EQ(t.answer(t.send(me, "record_resume"))->text, "Recording again.");
  EXPECT_EQ(t.answer(t.send(me, "record_marker", {{"label", "  intro  "}}))->data["label"], "intro");
  // The name reaches the recorder with the marker, so a later edit finds it.
  EXPECT_EQ(t.host.marker_labels, (std::vector<std::string>{"intro"}));

  EXPECT_EQ(code_of(*t.answer(t.send(other, "click", {{"target", {10, 10}}}))), "not_yours");
  t.host.settings_.agents_drive = false;
  EXPECT_EQ(code_of(*t.answer(t.send(me, "click", {{"target", {10, 10}}}))), "drive_off");
  t.host.settings_.agents_drive = true;

  const auto stop = t.send(me, "record_stop", {{"open", false}});
  EXPECT_FALSE(t.answer(stop));
  EXPECT_EQ(t.host.state, "finishing");
  const auto made = t.dir / "recording-1";
  t.host.settings_.recent.insert(t.host.settings_.recent.begin(), made);
  t.host.state = "idle";
  t.bridge.pump();
  auto stopped = t.answer(stop);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->text,
            "Recorded \u201crecording-1\u201d. open_project opens it. It wasn't opened, so nothing was trimmed.");
  ASSERT_FALSE(t.host.settings_.agent_projects.empty());
  EXPECT_EQ(t.host.settings_.agent_projects[0].agent, *me.installation_label());
  EXPECT_EQ(code_of(*t.answer(t.send(me, "record_pause"))), "not_recording");
  EXPECT_EQ(code_of(*t.answer(t.send(me, "click", {{"target", {10, 10}}}))), "not_recording");
  const auto look = t.answer(t.send(me, "look"));
  EXPECT_EQ(code_of(*look), "not_recording");
  EXPECT_EQ(look->text.rfind("look works on what you are recording", 0), 0u);
}

// On a desktop that asks the person before an agent's pointer and keyboard
// act, the question says so; while its dialog is up, a caller that takes
// progress hears what the start waits for, and the start does not time out.
TEST(AgentRecordingFlow, TheDesktopsOwnQuestionIsForetoldAndWaitedForAloud) {
  struct Case {
    bool asks_for_input, drive;
    json::Value target;
    bool foretold;
    const char* progress;
    const char* started;
  };
  const char* const with_input =
      "the desktop asks the person what to record and whether to allow remote interaction (your pointer and keyboard)";
  const char* const plain = "the desktop asks the person what to record";
  const json::Value screen = {{"display", "main"}};
  // A window the person picks on the desktop's dialog gets no pointer and
  // keyboard: neither the question nor the wait speaks of them.
  const json::Value picked = {{"window", "ask"}};
  const Case cases[] = {
      {true, true, screen, true, with_input, "Recording the whole screen"},
      {true, false, screen, false, plain, "Recording the whole screen"},
      {false, true, screen, false, plain, "Recording the whole screen"},
      {true, true, picked, false, plain, "Recording the window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.asks_for_input << c.drive << c.target.dump());
    Calls t;
    const AgentInfo me{"claude-code", "1", std::string(64, 'a')};
    t.host.settings_.allowed_agents = {*me.installation_label()};
    t.host.settings_.agents_drive = c.drive;
    t.host.asks_for_input = c.asks_for_input;
    t.host.shown.desktop_picks_windows = true;
    auto [reply_tx, reply_rx] = bounded_channel<Reply>(kReplyQueue);
    auto [event_tx, event_rx] = channel<CallEvent>();
    json::Value args = c.target;
    args["countdown"] = 1;
    Call call{1, me, "record_start", std::move(args), catalog::fingerprint()};
    call.progress = true;
    t.bridge.admit(AgentRequest{std::move(reply_tx), std::move(event_tx), std::move(call), {}, 1});
    ASSERT_FALSE(t.host.prompts.empty());
    const std::string body = t.host.prompts.back().body;
    EXPECT_EQ(body.find("allow remote interaction") != std::string::npos, c.foretold) << body;
    t.bridge.accept(t.host.open);
    t.host.asking_desktop = true;
    t.bridge.pump();
    auto heard = reply_rx.try_receive();
    ASSERT_TRUE(heard);
    ASSERT_TRUE(heard->progress) << heard->text;
    EXPECT_EQ(*heard->progress, c.progress);
    // Answered: the take starts, and the call hears it.
    t.host.asking_desktop = false;
    t.host.state = "recording";
    t.bridge.pump();
    auto started = reply_rx.try_receive();
    ASSERT_TRUE(started);
    EXPECT_FALSE(started->progress);
    EXPECT_EQ(started->text.rfind(c.started, 0), 0u) << started->text;
  }
}

// A window the person picks on the desktop's dialog is told to no app: the
// start says the pointer and keyboard tools can't reach it, and they say so
// too, naming look as what reads the take.
TEST(AgentRecordingFlow, AWindowPickedOnTheDesktopsDialogSaysWhatItAllows) {
  Calls t;
  const AgentInfo me{"claude-code", "1", std::string(64, 'a')};
  t.host.settings_.allowed_agents = {*me.installation_label()};
  t.host.settings_.recording_agents = {*me.installation_label()};
  t.host.shown.desktop_picks_windows = true;
  t.host.asks_for_input = true;
  const auto start = t.send(me, "record_start", {{"window", "ask"}, {"countdown", 1}});
  t.host.state = "recording";
  t.bridge.pump();
  auto started = t.answer(start);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->data.value("pointer_and_keyboard", true), false) << started->text;
  EXPECT_NE(started->text.find("look shows what the take records"), std::string::npos) << started->text;
  EXPECT_EQ(started->text.find("click, type"), std::string::npos) << started->text;
  const std::pair<const char*, json::Value> calls[] = {
      {"click", {{"target", {10, 10}}}}, {"type", {{"text", "x"}}}, {"cue", {{"target", {10, 10}}}}};
  for (const auto& [tool, args] : calls) {
    auto refused = t.answer(t.send(me, tool, args));
    ASSERT_TRUE(refused) << tool;
    EXPECT_EQ(code_of(*refused), "window_unknown") << tool << ": " << refused->text;
    EXPECT_NE(refused->text.find("look shows what the take records"), std::string::npos) << refused->text;
  }
}

TEST(AgentRecordingFlow, AllowedWindowsAreRememberedAndDiscardsAnswerAtOnce) {
  Calls t;
  const AgentInfo me{"claude-code", "1", std::string(64, 'a')};
  t.host.settings_.allowed_agents = {*me.installation_label()};
  const auto first = t.send(me, "record_start", {{"window", 11}});
  EXPECT_EQ(t.host.prompts.back().button, "Allow");
  t.bridge.accept(t.host.open);
  EXPECT_EQ(t.host.settings_.recording_agents, std::vector<std::string>{*me.installation_label()});
  EXPECT_EQ(t.answer(t.send(me, "record_stop", {{"discard", true}}))->text, "Thrown away: nothing was kept.");
  t.bridge.pump();
  EXPECT_EQ(code_of(*t.answer(first)), "record_failed");
  // The next window recording starts without a question.
  const std::size_t asked = t.host.prompts.size();
  t.send(me, "record_start", {{"window", "reports"}});
  EXPECT_EQ(t.host.prompts.size(), asked);
  EXPECT_EQ(t.host.started.size(), 2u);
  // A start that fails says why.
  t.host.state = "idle";
  t.host.start_fails = "Only 1.5 GB is free on the recordings disk.";
  t.bridge.pump();
  EXPECT_EQ(code_of(*t.answer(t.send(me, "record_start", {{"window", 11}}))), "record_failed");
}


// Once the agent asks for another take, its last one is not reported again
// as if just made: record_stop says nothing is recording, whether the new
// take waits for the person, was declined or was refused outright.
TEST(AgentRecordingFlow, AStopAfterAStartThatDidNotBeginSaysNothingIsRecording) {
  const AgentInfo me = testing::agent();
  for (const std::string ending : {"asked", "declined", "refused"}) {
    SCOPED_TRACE(ending);
    Calls t;
    t.host.settings_.allowed_agents = {*me.installation_label()};
    t.host.settings_.recording_agents = {*me.installation_label()};
    (void)t.send(me, "record_start", {{"window", 11}});
    t.host.state = "recording";
    t.bridge.pump();
    const auto stop = t.send(me, "record_stop", {{"open", false}});
    t.host.settings_.recent.insert(t.host.settings_.recent.begin(), t.dir / "recording-1");
    t.host.state = "idle";
    t.bridge.pump();
    const auto stopped = t.answer(stop);
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(stopped->ok) << stopped->text;

    if (ending == "refused") t.host.no_room = "Only 1.2 GB is free on the recordings disk.";
    const auto again = t.send(me, "record_start", {{"display", "main"}});
    if (ending == "declined") t.bridge.decline(t.host.open);
    t.bridge.pump();
    if (ending != "asked") {
      const auto failed = t.answer(again);
      ASSERT_TRUE(failed);
      EXPECT_FALSE(failed->ok);
    }
    const auto second_stop = t.send(me, "record_stop");
    t.bridge.pump();
    const auto nothing = t.answer(second_stop);
    ASSERT_TRUE(nothing) << "the stop waits for a take that is over";
    EXPECT_EQ(code_of(*nothing), "not_recording") << nothing->text;
    EXPECT_EQ(nothing->text, "Nothing you started is recording. Start with record_start.");
  }
}

// A take that the disk would refuse is refused before the person is asked,
// a screen, a new window or a part alike; once there is room, the question
// comes as before.
TEST(AgentRecordingFlow, ALowDiskRefusesTheTakeBeforeThePersonIsAsked) {
  const AgentInfo me = testing::agent();
  const std::string full = "Only 1.2 GB is free on the recordings disk; free up space before recording.";
  for (const json::Value& args : {json::Value{{"display", "main"}}, json::Value{{"window", 11}},
                                  json::Value{{"window", 11}, {"part", "end"}}}) {
    Calls t;
    t.host.settings_.allowed_agents = {*me.installation_label()};
    t.host.no_room = full;
    auto refused = t.answer(t.send(me, "record_start", args));
    ASSERT_TRUE(refused) << args.dump();
    EXPECT_EQ(code_of(*refused), "record_failed") << args.dump();
    EXPECT_EQ(refused->text, full);
    EXPECT_TRUE(t.host.prompts.empty()) << args.dump() << ": the person was asked";
    EXPECT_FALSE(t.bridge.question());
    EXPECT_TRUE(t.host.started.empty());
    t.host.no_room.reset();
    (void)t.send(me, "record_start", args);
    EXPECT_EQ(t.host.prompts.size(), 1u) << args.dump();
  }
}

TEST(AgentRecordingFlow, AnotherRecordingStartingAnswersTheWaitsOnTheOldOne) {
  Calls t;
  const AgentInfo me{"claude-code", "1", std::string(64, 'a')};
  t.host.settings_.allowed_agents = {*me.installation_label()};
  t.host.settings_.recording_agents = {*me.installation_label()};
  // The program counts the agent's own start as it begins: its start waits
  // on the recording that starts, which is left alone.
  t.host.on_start = [&] { t.bridge.note_new_recording(); };
  const auto start = t.send(me, "record_start", {{"window", 11}, {"countdown", 3}});
  ASSERT_EQ(t.host.started.size(), 1u);
  t.bridge.pump();
  EXPECT_FALSE(t.answer(start));
  // The person starts another recording during the countdown.
  t.bridge.note_new_recording();
  auto changed = t.answer(start);
  ASSERT_TRUE(changed);
  EXPECT_EQ(code_of(*changed), "recording_changed");
  EXPECT_EQ(changed->text, "A different recording started.");

  // A stop that waits for its recording to be finished hears the same.
  Calls u;
  u.host.settings_.allowed_agents = t.host.settings_.allowed_agents;
  u.host.settings_.recording_agents = t.host.settings_.recording_agents;
  const auto second = u.send(me, "record_start", {{"window", 11}});
  u.host.state = "recording";
  u.bridge.pump();
  ASSERT_TRUE(u.answer(second));  // answered before: nothing more for it
  const auto stop = u.send(me, "record_stop");
  EXPECT_FALSE(u.answer(stop));
  u.bridge.note_new_recording();
  auto stopped = u.answer(stop);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->text, "A different recording started.");
  EXPECT_FALSE(u.answer(second));
}

TEST(IdleTrim, PlansCutTheWaitsOutsideTheActivity) {
  struct Case {
    double s, e, length;
    std::optional<double> at;
    const char* ops;
    double start, end;
  } cases[] = {
      {4.0, 20.0, 30.0, std::nullopt, R"([{"from":0.0,"op":"cut","to":3.0},{"from":22.5,"op":"cut","to":"end"}])", 3.0, 7.5},
      {2.2, 26.5, 30.0, std::nullopt, "[]", 0, 0},                                 // both waits too short
      {3.0, 6.0, 12.0, 40.0, R"([{"from":40.0,"op":"cut","to":42.0},{"from":48.5,"op":"cut","to":52.0}])", 2.0, 3.5},
      {4.12345, 4.5, 5.0, std::nullopt, R"([{"from":0.0,"op":"cut","to":3.123}])", 3.12345, 0},  // no end wait
      // An end cut would start inside the start cut: only the start is cut.
      {9.0, 1.0, 30.0, std::nullopt, R"([{"from":0.0,"op":"cut","to":8.0}])", 8.0, 0},
  };
  for (const auto& c : cases) {
    const auto plan = record::trim_plan(c.s, c.e, c.length, c.at);
    EXPECT_EQ(plan.ops, json::Value::parse(c.ops)) << c.s << " " << c.e;
    EXPECT_DOUBLE_EQ(plan.start, c.start) << c.s;
    EXPECT_DOUBLE_EQ(plan.end, c.end) << c.s;
  }
}

// A recording of the whole screen that is running, started by `me`.
void start_recording(Calls& t, const AgentInfo& me, json::Value extra = json::Value::object()) {
  t.host.settings_.allowed_agents = {*me.installation_label()};
  json::Value args = {{"display", "main"}};
  for (auto& [k, v] : extra.items()) args[k] = v;
  t.send(me, "record_start", args);
  t.bridge.accept(t.host.open);
  t.host.state = "recording";
  t.host.seconds = 0.5;
  t.host.take_started = Clock::now();
  t.bridge.pump();
}

// Stops, lets the recording become a project that is open, and pumps.
std::size_t stop_into_project(Calls& t, const AgentInfo& me, json::Value args = json::Value::object()) {
  const auto stop = t.send(me, "record_stop", args);
  const auto made = t.dir / "Demo";
  t.host.settings_.recent.insert(t.host.settings_.recent.begin(), made);
  t.host.state = "idle";
  t.host.seconds.reset();
  t.host.take_started.reset();
  t.host.editor = made;
  t.host.project = {{"clicks", 2}, {"length", 30.0}, {"name", "Demo"}};
  t.bridge.pump();
  return stop;
}

TEST(IdleTrim, TheWaitsAroundTheAgentsActionsAreCutInOneStep) {
  Calls t;
  const AgentInfo me = testing::agent();
  start_recording(t, me);
  t.host.seconds = 4.0;
  EXPECT_TRUE(t.answer(t.send(me, "record_marker"))->ok);
  t.host.seconds = 18.0;
  const auto waited = t.send(me, "wait", {{"seconds", 2}});  // the wait counts to its end
  (void)waited;
  t.host.tool_answers = {Reply::error("busy", "The editor is busy."),
                         ok_reply("Trimmed.", json::Value::object())};
  const auto stop = stop_into_project(t, me);
  // The editor was busy: the trim and the report wait for the next frame.
  EXPECT_FALSE(t.answer(stop));
  t.bridge.pump();
  ASSERT_EQ(t.host.tool_calls.size(), 2u);
  EXPECT_EQ(t.host.tool_calls[1].first, "edit");
  EXPECT_EQ(t.host.tool_calls[1].second,
            json::Value::parse(R"({"label":"Trim the waits","ops":[{"from":0.0,"op":"cut","to":3.0},)"
                               R"({"from":22.5,"op":"cut","to":"end"}]})"));
  auto report = t.answer(stop);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->text,
            "Recorded \u201cDemo\u201d (30.0 s, 2 clicks). It's open in the editor: read it with get_timeline, then "
            "edit. Trimmed 3.0 s of waiting at the start and 7.5 s at the end (one step: undo brings them back).");
  EXPECT_EQ(report->data["trimmed"], json::Value::parse(R"({"end":7.5,"note":"Trimmed 3.0 s of waiting at the start and )"
                                                        R"(7.5 s at the end (one step: undo brings them back).","start":3.0})"));
  EXPECT_EQ(report->data["path"], (t.dir / "Demo").string());
  EXPECT_EQ(report->data["project"]["name"], "Demo");
  // Decided once: nothing is trimmed again.
  t.bridge.pump();
  EXPECT_EQ(t.host.tool_calls.size(), 2u);
}

// On a busy computer the take's first frame comes seconds after the take
// began: the agent's actions are placed on the video as it plays them, so
// the start cut ends a second before the first of them, not seconds into
// them, and the end cut starts 2.5 s after the last one as the video has it.
TEST(IdleTrim, TheWaitsAreMeasuredOnTheVideoWhoseFirstFrameCameLate) {
  Calls t;
  const AgentInfo me = testing::agent();
  start_recording(t, me);
  // The marker is 3 s into the video, 7.5 s after the take began.
  const double marked = record::unix_ms_now();
  Session late;
  late.index = 0;
  late.start_unix_ms = marked - 3000;
  late.end_unix_ms = late.start_unix_ms + 12000;
  late.start_process_ms = 100;
  late.end_process_ms = 12100;
  t.host.sessions = {late};
  t.host.seconds = 7.5;
  EXPECT_TRUE(t.answer(t.send(me, "record_marker"))->ok);
  (void)t.send(me, "wait", {{"seconds", 1}});
  t.host.tool_answers = {ok_reply("Trimmed.", json::Value::object())};
  const auto stop = t.send(me, "record_stop");
  const auto made = t.dir / "Demo";
  t.host.settings_.recent.insert(t.host.settings_.recent.begin(), made);
  t.host.state = "idle";
  t.host.seconds.reset();
  t.host.take_started.reset();
  t.host.editor = made;
  t.host.project = {{"clicks", 0}, {"length", 12.0}, {"name", "Demo"}};
  t.bridge.pump();
  ASSERT_EQ(t.host.tool_calls.size(), 1u);
  const json::Value ops = t.host.tool_calls[0].second["ops"];
  ASSERT_EQ(ops.size(), 2u) << ops.dump();
  // Times stamped by this test's own clock: within a tenth of a second.
  EXPECT_EQ(ops[0]["from"], 0.0);
  EXPECT_NEAR(ops[0]["to"].get<double>(), 2.0, 0.1) << ops.dump();
  EXPECT_NEAR(ops[1]["from"].get<double>(), 6.5, 0.1) << ops.dump();
  EXPECT_EQ(ops[1]["to"], "end");
  auto report = t.answer(stop);
  ASSERT_TRUE(report);
  EXPECT_NE(report->text.find("Trimmed 2.0 s of waiting at the start and 5.5 s at the end"), std::string::npos)
      << report->text;
}

// Moments on the wall clock become seconds of the take's video.
TEST(IdleTrim, MomentsAreSecondsOfTheVideoAsItsSessionsPlayIt) {
  auto session = [](std::uint64_t index, double start, double end, std::optional<std::uint64_t> retake_of = {}) {
    Session s;
    s.index = index;
    s.start_unix_ms = start;
    s.end_unix_ms = end;
    s.retake_of = retake_of;
    return s;
  };
  // A take whose first frame came at 5000; paused from 9000, resumed with a
  // frame at 12000 until 14000.
  const std::vector<Session> paused = {session(0, 5000, 9000), session(1, 12000, 14000)};
  // A take thrown away at 9000 and recorded again from 10000 until 14000.
  const std::vector<Session> again = {session(0, 5000, 9100), session(1, 10000, 14000, 0)};
  struct Case {
    const std::vector<Session>* sessions;
    double at;
    std::optional<double> seconds;
  } cases[] = {
      {&paused, 2000, 0.0},  {&paused, 6500, 1.5},   {&paused, 9000, 4.0}, {&paused, 10000, 4.0},
      {&paused, 13000, 5.0}, {&paused, 20000, 6.0},  // past the end: its end
      {&again, 12500, 2.5},                           // the thrown-away take isn't in the video
  };
  for (const Case& c : cases)
    EXPECT_EQ(record::take_seconds_at(*c.sessions, c.at), c.seconds) << c.at;
  EXPECT_EQ(record::take_seconds_at({}, 1000), std::nullopt);  // no session to go by
}

// The editor answers a made edit once it is saved. The trim is made once
// and waits for that answer: sent again on the next frames it would cut the
// trimmed video again (its beginning lost, the marker in it with it), or fail
// on times past its new end while the first trim stands.
TEST(IdleTrim, ATrimAnsweredOnceSavedIsMadeOnceAndToldAsMade) {
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "its answer lost");
    Calls t;
    const AgentInfo me = testing::agent();
    start_recording(t, me);
    t.host.seconds = 4.0;
    EXPECT_TRUE(t.answer(t.send(me, "record_marker"))->ok);
    t.host.seconds = 18.0;
    (void)t.send(me, "wait", {{"seconds", 2}});
    auto [saved, answer] = kept_answer<Reply>();
    t.host.later.push_back(std::move(answer));
    t.host.tool_answers = {Reply::error("edit_failed", "Operation 1 (cut) failed: 3.000 s is outside the video.")};
    const auto stop = stop_into_project(t, me);
    for (int frame = 0; frame < 5; ++frame) t.bridge.pump();
    ASSERT_EQ(t.host.tool_calls.size(), 1u) << t.host.tool_calls.back().second.dump();
    EXPECT_FALSE(t.answer(stop)) << "told before the trim was answered";
    if (answered)
      ASSERT_TRUE(saved.give(ok_reply("Done: 2 operations as one step.", json::Value::object())));
    else
      saved = Answering<Reply>();
    t.bridge.pump();
    auto report = t.answer(stop);
    ASSERT_TRUE(report);
    EXPECT_EQ(t.host.tool_calls.size(), 1u);
    if (answered) {
      EXPECT_NE(report->text.find("Trimmed 3.0 s of waiting at the start and 7.5 s at the end"), std::string::npos)
          << report->text;
      EXPECT_EQ(report->data["trimmed"]["start"], 3.0);
    } else {
      EXPECT_NE(report->text.find("stopped without an answer"), std::string::npos) << report->text;
      EXPECT_EQ(report->text.find("weren't trimmed"), std::string::npos) << report->text;
    }
  }
}

TEST(IdleTrim, WaitsAreKeptWhenAskedOrWhenTheRecordingCannotBeTrimmed) {
  const AgentInfo me = testing::agent();
  struct Case {
    const char* name;
    std::function<void(Calls&)> during;
    json::Value stop;
    const char* note;
  } cases[] = {
      {"asked at the stop", [&](Calls& t) { t.send(me, "record_marker"); }, {{"trim_idle", false}},
       "The waits before and after were kept: you asked to keep it."},
      {"no action", [](Calls&) {}, json::Value::object(),
       "Nothing was trimmed: Palvoro saw no clicks, typing or cues from you in it."},
      {"the person restarted the take",
       [&](Calls& t) {
         t.host.seconds = 3.0;
         t.send(me, "record_marker");
         t.host.take_started = Clock::now() + std::chrono::seconds(1);
         t.bridge.pump();
         t.send(me, "record_marker");
       },
       json::Value::object(), "The waits before and after were kept: it has more than one take."},
      {"the agent restarted the take",
       [&](Calls& t) {
         t.host.seconds = 3.0;
         t.send(me, "record_marker");
         t.send(me, "record_restart");
         t.host.state = "recording";
         t.host.take_started = Clock::now() + std::chrono::seconds(1);
         t.bridge.pump();
         t.host.seconds = 2.0;
         t.send(me, "record_marker");
         // The trim goes ahead; here the editor refuses it.
         t.host.tool_answers = {Reply::error("bad_arguments", "No such clip.")};
       },
       json::Value::object(), "The waits weren't trimmed: No such clip."},
      {"not opened", [&](Calls& t) { t.send(me, "record_marker"); }, {{"open", false}},
       "It wasn't opened, so nothing was trimmed."},
  };
  for (const auto& c : cases) {
    Calls t;
    start_recording(t, me);
    c.during(t);
    const auto stop = stop_into_project(t, me, c.stop);
    auto report = t.answer(stop);
    ASSERT_TRUE(report) << c.name;
    EXPECT_EQ(report->data["trimmed"]["note"], c.note) << c.name;
    EXPECT_EQ(report->data["trimmed"]["start"], 0) << c.name;
    EXPECT_EQ(t.host.tool_calls.size(), t.host.tool_answers.size()) << c.name;
  }
}

TEST(AgentPartRecording, RefusalsComeBeforeAnythingStarts) {
  const AgentInfo me = testing::agent();
  struct Case {
    const char* name;
    json::Value args;
    std::function<void(testing::FakeHost&)> set_up;
    const char* code;
    const char* text;
  } cases[] = {
      {"no project", {{"window", 11}, {"part", "next"}},
       [](testing::FakeHost& h) { h.part_refusal = Reply::error_with_text("no_project", record::kPartNeedsProject); },
       "no_project", record::kPartNeedsProject},
      {"the editor records", {{"window", 11}, {"part", "next"}},
       [](testing::FakeHost& h) { h.part_refusal = Reply::error_with_text("busy", "A part is already being recorded."); },
       "busy", "A part is already being recorded."},
      {"its own microphone", {{"window", 11}, {"part", "end"}, {"microphone", false}}, [](testing::FakeHost&) {},
       "bad_arguments", "A part records the sound and camera the recording has; leave out microphone."},
      {"from a phone", {{"device", "phone"}, {"part", "end"}}, [](testing::FakeHost&) {}, "bad_arguments",
       "arguments has no property device"},
      {"the project changed while asking", {{"window", 11}, {"part", "end"}},
       [](testing::FakeHost& h) {
         h.part_start_refusal = Reply::error(
             "project_changed", "The project changed while waiting for recording consent. Retry in the intended project.");
       },
       "project_changed", "The project changed while waiting for recording consent. Retry in the intended project."},
  };
  for (const auto& c : cases) {
    Calls t;
    t.host.settings_.allowed_agents = t.host.settings_.recording_agents = {*me.installation_label()};
    c.set_up(t.host);
    auto reply = t.answer(t.send(me, "record_start", c.args));
    ASSERT_TRUE(reply) << c.name;
    EXPECT_EQ(code_of(*reply), c.code) << c.name;
    EXPECT_EQ(reply->text, c.text) << c.name;
    EXPECT_NE(t.host.state, "counting down") << c.name;
    t.bridge.pump();
    EXPECT_EQ(code_of(*t.answer(t.send(me, "record_stop"))), "not_recording") << c.name;
  }
}

TEST(AgentPartRecording, ThePartJoinsTheEditAndItsWaitsAreCutInsideIt) {
  const AgentInfo me = testing::agent();
  struct Case {
    const char* name;
    std::variant<Host::PartFound, std::string> found;
    const char* ops;  // the trim's operations; empty: no trim
    const char* text;
  } cases[] = {
      {"found at 40 s", Host::PartFound{"Part 3", 40.0, 12.0},
       R"([{"from":40.0,"op":"cut","to":42.0},{"from":48.5,"op":"cut","to":52.0}])",
       "Recorded Part 3 of \u201cDemo\u201d, after clip 2, playing 40.0\u201352.0 s: it's in the edit (the take is one "
       "undo step). Read get_timeline before editing: times after it have moved. Trimmed 2.0 s of waiting at the "
       "start and 3.5 s at the end (one step: undo brings them back)."},
      {"split before the trim", std::string("it has more than one take"), "",
       "Recorded a new part of \u201cDemo\u201d, after clip 2: it's in the edit (the take is one undo step). Read "
       "get_timeline before editing: times after it have moved. The waits before and after were kept: it has more "
       "than one take."},
  };
  for (const auto& c : cases) {
    Calls t;
    t.host.settings_.allowed_agents = t.host.settings_.recording_agents = {*me.installation_label()};
    const auto start = t.send(me, "record_start", {{"window", 11}, {"part", {{"after_clip", 2}}}, {"open", false}});
    ASSERT_EQ(t.host.started.size(), 1u) << c.name;
    const record::RecordRequest& asked = t.host.started[0];
    ASSERT_TRUE(asked.part);
    EXPECT_EQ(asked.part->value, json::Value({{"after_clip", 2}}));
    EXPECT_TRUE(asked.open);  // a part always goes into the open project
    t.host.state = "recording";
    t.host.take_started = Clock::now();
    t.bridge.pump();
    auto started = t.answer(start);
    ASSERT_TRUE(started) << c.name;
    EXPECT_EQ(started->text.rfind("Recording the window \u201cReports\u201d of Browser for a new part, after clip 2. Do "
                                  "the demo now",
                                  0),
              0u)
        << started->text;
    EXPECT_EQ(started->data["part"], "after clip 2");
    EXPECT_EQ(t.answer(t.send(me, "status"))->data["record"]["agent_recording"]["part"], "after clip 2");
    // Nothing changes the project while the part records into it, and the
    // refusal says whose take it is; reads still reach the editor.
    const AgentInfo other = testing::agent('b');
    t.host.settings_.allowed_agents.push_back(*other.installation_label());
    const std::pair<const char*, json::Value> changes[] = {
        {"edit", {{"ops", json::Value::array({{{"op", "add_marker"}, {"at", 1}}})}}},
        {"undo", json::Value::object()},
        {"export", {{"format", "mp4"}}}};
    for (const auto& [tool, args] : changes) {
      const auto own = t.answer(t.send(me, tool, args));
      EXPECT_EQ(code_of(*own), "busy") << tool;
      EXPECT_EQ(own->text, "You are recording a part of this project; stop with record_stop first.") << tool;
      const auto others = t.answer(t.send(other, tool, args));
      EXPECT_EQ(code_of(*others), "busy") << tool;
      EXPECT_EQ(others->text, agent_label_short(*me.installation_label()) +
                                  " is recording a part of this project; try again when it stops.")
          << tool;
    }
    EXPECT_TRUE(t.host.tool_calls.empty());
    t.host.tool_answers = {ok_reply("Read.", json::Value::object())};
    EXPECT_EQ(code_of(*t.answer(t.send(other, "get_timeline", json::Value::object()))), "ok");
    t.host.tool_answers.clear();
    t.host.tool_calls.clear();
    // The agent acted from 3 s to 6 s of the take.
    t.host.seconds = 3.0;
    t.send(me, "record_marker");
    t.host.seconds = 6.0;
    t.send(me, "record_marker");
    const auto stop = t.send(me, "record_stop", {{"trim_idle", true}, {"open", false}});
    t.host.state = "idle";
    t.host.editor = t.dir / "Demo";
    t.host.project = {{"clicks", 2}, {"length", 80.0}, {"name", "Demo"}};
    t.host.part_joined = t.dir / "Demo";
    t.host.part_found = c.found;
    t.host.tool_answers = {ok_reply("Cut.", json::Value::object())};
    t.bridge.pump();
    auto report = t.answer(stop);
    ASSERT_TRUE(report) << c.name;
    EXPECT_EQ(report->text, c.text) << c.name;
    EXPECT_EQ(report->data["open"], true) << c.name;
    if (*c.ops) {
      ASSERT_EQ(t.host.tool_calls.size(), 1u) << c.name;
      EXPECT_EQ(t.host.tool_calls[0].second["ops"], json::Value::parse(c.ops)) << c.name;
      EXPECT_EQ(report->data["part"],
                json::Value::parse(R"({"placed":{"end":52.0,"name":"Part 3","start":40.0},"where":"after clip 2"})"));
    } else {
      EXPECT_TRUE(t.host.tool_calls.empty()) << c.name;
      EXPECT_EQ(report->data["part"], json::Value::parse(R"({"placed":null,"where":"after clip 2"})"));
    }
  }
}

TEST(AgentPartRecording, APartThePersonStopsInItsCountdownSaysItNeverStarted) {
  Calls t;
  const AgentInfo me = testing::agent();
  t.host.settings_.allowed_agents = t.host.settings_.recording_agents = {*me.installation_label()};
  t.send(me, "record_start", {{"window", 11}, {"part", "end"}, {"open", false}});
  ASSERT_EQ(t.host.started.size(), 1u);
  t.host.state = "counting down";
  t.bridge.pump();
  // The person stops it before the countdown ends.
  t.host.state = "idle";
  t.bridge.pump();
  const auto stop = t.send(me, "record_stop");
  t.bridge.pump();
  const auto report = t.answer(stop);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->text, "The part was cancelled before it started.");
  EXPECT_EQ(code_of(*report), "cancelled");
}

// A part thrown away while it records leaves its take out of the edit, in
// the Parts tab; thrown away in its countdown, nothing was recorded at all.
TEST(AgentPartRecording, AThrownAwayPartSaysWhereItsTakeWaits) {
  const struct {
    const char* state;
    const char* text;
  } cases[] = {
      {"recording", "Thrown away: the part isn't in the video (its take waits in the Parts tab, under Not in the "
                    "video)."},
      {"paused", "Thrown away: the part isn't in the video (its take waits in the Parts tab, under Not in the "
                 "video)."},
      {"counting down", "Thrown away: nothing was kept."},
  };
  for (const auto& c : cases) {
    Calls t;
    const AgentInfo me = testing::agent();
    t.host.settings_.allowed_agents = t.host.settings_.recording_agents = {*me.installation_label()};
    t.send(me, "record_start", {{"window", 11}, {"part", "end"}, {"open", false}});
    ASSERT_EQ(t.host.started.size(), 1u) << c.state;
    t.host.state = c.state;
    t.bridge.pump();
    const auto stop = t.answer(t.send(me, "record_stop", {{"discard", true}}));
    ASSERT_TRUE(stop) << c.state;
    EXPECT_EQ(stop->text, c.text) << c.state;
    EXPECT_EQ(stop->data["discarded"], true) << c.state;
    EXPECT_EQ(t.host.stops, std::vector<bool>{true}) << c.state;
  }
}

TEST(IdleTrim, AStartTheAgentGaveUpOnIsThrownAwayDuringTheCountdown) {
  Calls t;
  const AgentInfo me = testing::agent();
  t.host.settings_.allowed_agents = {*me.installation_label()};
  Cancellation call;
  t.send(me, "record_start", {{"display", "main"}}, call);
  t.bridge.accept(t.host.open);
  ASSERT_EQ(t.host.state, "counting down");
  t.bridge.pump();
  EXPECT_TRUE(t.host.stops.empty());
  call.cancel();
  t.bridge.pump();
  EXPECT_EQ(t.host.stops, std::vector<bool>{true});
  t.host.state = "idle";
  t.bridge.pump();
  const auto stop = t.send(me, "record_stop");
  t.bridge.pump();
  const auto report = t.answer(stop);
  ASSERT_TRUE(report);
  // Its own code: no project is missing, the start was cancelled.
  EXPECT_EQ(code_of(*report), "cancelled");
  EXPECT_EQ(report->text, "The recording was cancelled before it started: nothing was recorded.");
}

}  // namespace
}  // namespace palvoro::agents
