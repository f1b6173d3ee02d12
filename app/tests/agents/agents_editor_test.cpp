// Calls for the editor's tools go through the bridge's admission and routing
// to the editor's entry and come back with what the entry answers in
// process; tools the editor does not know keep the bridge's own answers.

#include <gtest/gtest.h>

#include "agent/src/catalog/catalog.h"
#include "app/src/agents/bridge.h"
#include "app/tests/agents/fake_host.h"
#include "base/testing/testing.h"
#include "editor/src/agent/entry.h"
#include "editor/src/agent/transcript_read.h"
#include "editor/src/session/editor.h"

namespace palvoro::agents {
namespace {

using testing::agent;

// The fake program with an editor holding a session in memory.
class EditorHost : public testing::FakeHost {
 public:
  ToolOutcome editor_tool(const AgentInfo&, std::string_view tool, const json::Value& args) override {
    return dispatch_editor_tool(&editor_, nullptr, tool, args);
  }
  Editor editor_{EditorOptions{}};
};

TEST(BridgeToEditor, EditorToolsAnswerAsInProcess) {
  palvoro::test::TempDir dir;
  EditorHost host;
  const AgentInfo who = agent('a');
  host.settings_.allowed_agents = {*who.installation_label()};
  Bridge bridge{host, (dir / "agent.sock").string()};

  auto call = [&](std::string tool, json::Value args) {
    static std::uint64_t id = 0;
    auto [reply_tx, reply_rx] = bounded_channel<Reply>(kReplyQueue);
    auto [event_tx, event_rx] = channel<CallEvent>();
    bridge.admit(AgentRequest{std::move(reply_tx), std::move(event_tx),
                              Call{++id, who, std::move(tool), std::move(args), catalog::fingerprint()}, {}, 1});
    // Reads answer from their own thread; the loop's pump hands the answer on.
    std::optional<Reply> r;
    EXPECT_TRUE(palvoro::test::eventually([&] {
      if (auto got = reply_rx.try_receive()) r = std::move(*got);
      if (!r) bridge.pump();
      return r.has_value();
    }));
    return r.value_or(Reply{});
  };

  // Without a project the editor's tools say so.
  EXPECT_EQ(call("get_transcript", json::Value::object()).data.at("code"), "no_project");

  host.editor_.project.emplace();
  EditorState& s = *host.editor_.project;
  s.project.source_duration_ms = 4000;
  s.project.slices = {Slice::source(0, 4000)};
  Transcript t;
  t.language = "en";
  Word w;
  w.text = "Hello";
  w.start_ms = 500;
  w.end_ms = 900;
  t.words = {w};
  s.transcript = t;

  const json::Value args = json::Value::parse(R"({"include_cut": true})");
  const Reply routed = call("get_transcript", args);
  const Reply direct = get_transcript(&s, args);
  EXPECT_TRUE(routed.ok);
  EXPECT_EQ(routed.text, direct.text);
  EXPECT_EQ(routed.data, direct.data);
  EXPECT_EQ(call("seek", json::Value::parse(R"({"at": 2})")).text, "The playhead is at 0:02.0.");
  EXPECT_EQ(s.playhead_ms, 2000);
  // The bridge's own tools are not the editor's.
  EXPECT_TRUE(call("status", json::Value::object()).ok);
}

}  // namespace
}  // namespace palvoro::agents
