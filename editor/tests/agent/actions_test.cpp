// Actions for agents on a real editor with a saved project open: the list
// and its query, refused and hinted commands, an action that makes an undo
// step, unknown ids with suggestions, and seek; all through the editor's
// entry as the router calls it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "editor/src/agent/entry.h"
#include "editor/tests/agent/answered.h"
#include "editor/src/sheets/editor_sheets.h"
#include "editor/src/sheets/export_sheet.h"
#include "editor/src/state/editor_state.h"
#include "editor/tests/frame/frame_fixture.h"

namespace palvoro::agents {
namespace {

// Sends agent tool calls through dispatch_editor_tool and checks both halves of each Reply, the
// sentence in text and the JSON in data. Arguments are written as JSON text and go through call,
// which waits out an outcome that answers later, so the checks read a finished reply. The tests
// work on the fixture's editor and host, and order matters within a test: a split, a moved
// playhead or a raised flag stays in place for the calls after it.
class AgentActions : public test::FrameFixture {
 protected:
  // The tool name goes to wait_for_answer too, so that a call that never answers is reported under
  // its own name.
  Reply call(std::string_view tool, const char* args) {
    return wait_for_answer(editor, dispatch_editor_tool(&editor, &host, tool, json::Value::parse(args)), tool);
  }
  // at() throws when "actions" or an "id" is missing, so a reply of the wrong shape fails the test
  // instead of passing as an empty list.
  std::vector<std::string> ids(const Reply& r) {
    std::vector<std::string> out;
    for (const auto& a : r.data.at("actions")) out.push_back(a.at("id").get<std::string>());
    return out;
  }
};

TEST_F(AgentActions, ListAndQuery) {
  const Reply all = call("list_actions", "{}");
  ASSERT_TRUE(all.ok);
  const std::size_t n = all.data.at("actions").size();
  EXPECT_GT(n, 50u);
  // The sentence has to open with the count: the text before its first space is compared with the
  // size of the array.
  EXPECT_EQ(all.text.substr(0, all.text.find(' ')), std::to_string(n));
  // A query of nothing but spaces counts as no query and gives the full list.
  EXPECT_EQ(call("list_actions", R"({"query": "   "})").data.at("actions").size(), n);

  const auto exports = ids(call("list_actions", R"({"query": "EXPORT"})"));
  // The query is in capitals and the id in small letters, so this holds only while matching
  // ignores case.
  EXPECT_NE(std::find(exports.begin(), exports.end(), "export"), exports.end());
  EXPECT_LT(exports.size(), n);
  EXPECT_TRUE(ids(call("list_actions", R"({"query": "no such words anywhere"})")).empty());

  for (const auto& a : all.data.at("actions")) {
    if (a.at("id") == "split") {
      // Comparing the whole dump also shows that an action open to agents carries no "agents" or
      // "instead" key.
      EXPECT_EQ(a.dump(), R"({"group":"Edit","id":"split","name":"Split at playhead","shortcut":"C"})");
    }
    if (a.at("id") == "record-yourself") {
      EXPECT_EQ(a.at("agents"), false);
      EXPECT_EQ(a.at("instead"), "Use ask_for_camera to have the person film themselves.");
    }
  }
  // The list needs no project.
  editor.project.reset();
  // std::get throws on any other outcome, so the list has to be answered at once, even with a null
  // editor and host.
  EXPECT_TRUE(std::get<Reply>(dispatch_editor_tool(nullptr, nullptr, "list_actions", json::Value::object())).ok);
}

TEST_F(AgentActions, RunningActions) {
  open_project();
  frame();
  // 4 s lies inside the 10 s video, so the split makes two slices of one and the length stays
  // 10.0.
  editor.project->playhead_ms = 4000;

  const Reply split = call("run_action", R"({"id": "split"})");
  ASSERT_TRUE(split.ok) << split.text;
  EXPECT_EQ(split.data.at("action"), "split");
  ASSERT_TRUE(split.data.at("step").is_string());
  EXPECT_EQ(split.text, "Ran “Split at playhead”: it made the undo step “" + split.data.at("step").get<std::string>() + "”.");
  EXPECT_EQ(editor.project->project.slices.size(), 2u);
  EXPECT_EQ(split.data.at("length").dump(), "10.0");

  const Reply play = call("run_action", R"({"id": "shuttle_back"})");  // normalised to shuttle-back
  // A null step means that the action ran but added nothing to the undo history.
  EXPECT_TRUE(play.data.at("step").is_null());
  EXPECT_NE(play.text.find("Nothing in the project changed"), std::string::npos);

  // Exporting the frame changes nothing in the project, but says what file it writes.
  editor.project->playhead_ms = 2500;
  const Reply frame = call("run_action", R"({"id": "export-frame"})");
  ASSERT_TRUE(frame.ok) << frame.text;
  ASSERT_TRUE(editor.sheets);
  ASSERT_EQ(editor.sheets->exporting.frame_paths.size(), 1u);
  const std::string file = editor.sheets->exporting.frame_paths.back().string();
  EXPECT_EQ(frame.data.at("file"), file);
  EXPECT_TRUE(frame.data.at("step").is_null());
  EXPECT_EQ(frame.text.find("Nothing in the project changed"), std::string::npos) << frame.text;
  EXPECT_NE(frame.text.find("the frame at 0:02.5 to " + file), std::string::npos) << frame.text;
  // The file is written by a job that can still be running when the reply arrives, so the test
  // waits up to a minute for it.
  ASSERT_TRUE(editor.sheets->exporting.frame_jobs.set->settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(1)));

  // Capitals and spaces are normalised as well, to record-yourself, and the refusal repeats the
  // "instead" sentence of the list.
  const Reply refused = call("run_action", R"({"id": "Record Yourself"})");
  EXPECT_EQ(refused.data.at("code"), "not_allowed");
  EXPECT_EQ(refused.text, "Use ask_for_camera to have the person film themselves.");

  const Reply zoom = call("run_action", R"({"id": "zoom"})");
  EXPECT_EQ(zoom.data.at("code"), "bad_arguments");
  // rfind from position 0 matches only at the start, which leaves the suggested ids free to
  // change.
  EXPECT_EQ(zoom.text.rfind("There is no action \"zoom\"; did you mean ", 0), 0u) << zoom.text;
  const Reply none = call("run_action", R"({"id": "qqq"})");
  EXPECT_EQ(none.text, "There is no action \"qqq\" (see list_actions).");
  EXPECT_EQ(call("run_action", "{}").text, "run_action takes the action's id (see list_actions).");

  // The same split ran earlier in this test, so the busy answer comes from the recording flag and
  // not from the action.
  editor.voiceover_recording = true;
  EXPECT_EQ(call("run_action", R"({"id": "split"})").data.at("code"), "busy");
}

TEST_F(AgentActions, SeekMovesThePlayheadAndStopsPlayback) {
  // This has to come before open_project, as it needs an editor without a project.
  EXPECT_EQ(call("seek", R"({"at": 1})").data.at("code"), "no_project");
  open_project();
  editor.playing = true;
  const Reply r = call("seek", R"({"at": 65.25})");
  EXPECT_EQ(r.data.at("code"), "bad_arguments");  // past the 10 s video
  const Reply end = call("seek", R"({"at": "end"})");
  ASSERT_TRUE(end.ok) << end.text;
  EXPECT_EQ(end.text, "The playhead is at 0:10.0.");
  EXPECT_EQ(end.data.dump(), R"({"playhead":10.0})");
  EXPECT_EQ(editor.project->playhead_ms, 10000);
  EXPECT_FALSE(editor.playing);
  EXPECT_EQ(call("seek", "{}").text, "seek takes \"at\": where to put the playhead.");
  // A tool that the editor's entry does not handle gives NotMine, which a caller can tell apart
  // from a failed reply.
  EXPECT_TRUE(std::holds_alternative<NotMine>(dispatch_editor_tool(&editor, &host, "status", json::Value::object())));
}

}  // namespace
}  // namespace palvoro::agents
