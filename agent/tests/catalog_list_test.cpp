// The tool list as agents receive it: a snapshot of every entry, a few
// entries checked by hand, the fingerprint, and the prompt descriptors.

#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/src/catalog/catalog.h"
#include "agent/src/catalog/prompts.h"
#include "base/src/json/json.h"
#include "base/testing/testing.h"

namespace palvoro::catalog {
namespace {

using V = json::Value;

std::string data_path(const char* name) { return std::string(PALVORO_AGENT_TEST_DATA) + "/" + name; }

// The whole `tools/list` answer: any change to a name, title, description,
// schema or hint shows up here. Set PALVORO_UPDATE_GOLDEN=1 to rewrite the
// file after an intended change, and review the difference.
TEST(CatalogList, MatchesSnapshot) {
  std::string actual = json::dump_pretty(tool_list()) + "\n";
  std::string path = data_path("tools_list.json");
  if (std::getenv("PALVORO_UPDATE_GOLDEN")) {
    test::write_text(path, actual);
    test::write_text(data_path("fingerprint.txt"), fingerprint() + "\n");
  }
  std::string expected = test::read_text(path);
  ASSERT_FALSE(expected.empty()) << "missing " << path;
  EXPECT_TRUE(actual == expected) << "the tool list differs from " << path;
}

TEST(CatalogList, HasTheToolsInOrderWithUniqueNames) {
  auto all = tools();
  ASSERT_EQ(all.size(), 52u);
  EXPECT_EQ(all.front().name, "status");
  EXPECT_EQ(all[32].name, "edit");
  EXPECT_EQ(all.back().name, "send_feedback");
  std::set<std::string_view> names;
  for (const auto& t : all) {
    EXPECT_TRUE(names.insert(t.name).second) << t.name;
    ASSERT_NE(t.input_schema, nullptr) << t.name;
    // Every input schema is an object at the top, so agents can pass members.
    EXPECT_EQ(t.input_schema()["type"], "object") << t.name;
  }
}

// Every required argument is one the tool lists, and an empty call passes
// exactly the tools that require nothing.
TEST(CatalogList, RequiredArgumentsAreListed) {
  for (const auto& t : tools()) {
    V schema = t.input_schema();
    if (t.name == "manage_slide_templates") continue;  // one closed object per action
    ASSERT_TRUE(schema["required"].is_array()) << t.name;
    for (const auto& r : schema["required"]) EXPECT_TRUE(schema["properties"].contains(r.get<std::string>())) << t.name;
    auto failure = check_arguments(t.name, V::object());
    if (schema["required"].empty()) {
      EXPECT_FALSE(failure) << t.name << ": " << *failure;
    } else {
      EXPECT_EQ(failure.value_or(""), "arguments." + schema["required"][0].get<std::string>() + " is required") << t.name;
    }
  }
}

// The catalog keeps no state but the fingerprint and the prepared schemas,
// both made once however many threads ask first.
TEST(CatalogList, ThreadsAgree) {
  std::vector<std::string> fingerprints(4);
  std::vector<std::string> messages(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      fingerprints[i] = fingerprint();
      messages[i] = check_arguments("export", *json::parse(R"({"fps": 61})")).value_or("");
    });
  }
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(fingerprints[i], fingerprint());
    EXPECT_EQ(messages[i], "arguments.fps is outside the supported range");
  }
}

TEST(CatalogList, FindsByExactName) {
  ASSERT_TRUE(find_tool("job_status"));
  EXPECT_EQ(find_tool("job_status")->title, "Job status");
  EXPECT_FALSE(find_tool("Status"));
  EXPECT_FALSE(find_tool(" status"));
  EXPECT_FALSE(find_tool(""));
}

TEST(CatalogList, EntryHintsFollowTheFlags) {
  V entry = tool_entry(*find_tool("export"));
  EXPECT_EQ(json::dump_compact(entry["annotations"]),
            R"({"destructiveHint":true,"idempotentHint":false,"openWorldHint":true,"readOnlyHint":false,"title":"Export"})");
  // The idempotent hint follows read_only, not waits_for_job.
  V status = tool_entry(*find_tool("job_status"));
  EXPECT_EQ(status["annotations"]["idempotentHint"], true);
  EXPECT_FALSE(status.contains("waits_for_job"));
  EXPECT_EQ(std::vector<std::string>({"annotations", "description", "inputSchema", "name", "title"}),
            [&] {
              std::vector<std::string> keys;
              for (auto it = status.begin(); it != status.end(); ++it) keys.push_back(it.key());
              return keys;
            }());
}

TEST(CatalogList, SharedSchemaGoldens) {
  EXPECT_EQ(json::dump_compact(empty_schema()),
            R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})");
  EXPECT_EQ(json::dump_compact(job_wait_schema()),
            R"({"description":"Seconds to wait for the job before answering (default 45). 0 answers at once with the job id; poll job_status after.","maximum":480.0,"minimum":0,"type":"number"})");
  EXPECT_EQ(json::dump_compact(device_switch_schema("microphone")),
            R"({"anyOf":[{"type":"boolean"},{"type":"string"}],"description":"Record the microphone: true (the person's usual one), false (default) or a device's name from list_targets."})");
  EXPECT_EQ(json::dump_compact(find_tool("wait")->input_schema()),
            R"({"additionalProperties":false,"properties":{"seconds":{"maximum":60,"minimum":0,"type":"number"}},"required":[],"type":"object"})");
  EXPECT_EQ(json::dump_compact(time_anchor_schema("Where")["anyOf"][4]),
            R"({"properties":{"marker":{"description":"Its id, or its label.","type":["integer","string"]},"offset":{"type":"number"}},"required":["marker"],"type":"object"})");
  // Lead-in and fixed text are joined with nothing between them.
  EXPECT_EQ(find_tool("click")->input_schema()["properties"]["target"]["description"].get<std::string>().substr(0, 23),
            "Where: [x, y] in points");
  // The line feed in type's description and the 26 lines of edit's.
  EXPECT_NE(find_tool("type")->description.find("pace (\n presses Return)"), std::string_view::npos);
  auto edit = find_tool("edit")->description;
  EXPECT_EQ(std::count(edit.begin(), edit.end(), '\n'), 25);
  EXPECT_NE(edit.find("stale_revision error changes nothing; read the current timeline before replanning.\n\nOperations ("),
            std::string_view::npos);
  EXPECT_NE(edit.back(), '\n');
}

TEST(CatalogList, UndoAndRedoShareTheirSchema) {
  EXPECT_EQ(find_tool("undo")->input_schema(), find_tool("redo")->input_schema());
  EXPECT_EQ(find_tool("export")->input_schema(), export_schema());
}

TEST(CatalogList, CanonicalText) {
  struct Case {
    const char* json;
    const char* canonical;
  };
  const Case cases[] = {
      {R"({"b":[1,"x"],"a":true})", R"({"a":true,"b":[1,"x",],})"},
      {"{}", "{}"},
      {"[]", "[]"},
      {"[1,2]", "[1,2,]"},
      {R"({"max":480.0,"s":"a\"b\nc","n":null})", R"({"max":480.0,"n":null,"s":"a\"b\nc",})"},
      {R"({"B":1,"a":2,"é":3})", R"({"B":1,"a":2,"é":3,})"},
  };
  for (const auto& c : cases) {
    auto v = json::parse(c.json);
    ASSERT_TRUE(v) << c.json;
    std::string out = "prefix:";
    canonical_json(*v, out);
    EXPECT_EQ(out, std::string("prefix:") + c.canonical) << c.json;
  }
}

TEST(CatalogList, FingerprintIsStableAndHexadecimal) {
  const std::string& fp = fingerprint();
  ASSERT_EQ(fp.size(), 16u);
  EXPECT_EQ(fp.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(&fingerprint(), &fp);

  // Two builds of the catalog give the same text, and the same hash.
  std::string a, b;
  for (const auto& t : tools()) canonical_json(tool_entry(t), a);
  for (const auto& t : tools()) canonical_json(tool_entry(t), b);
  EXPECT_EQ(a, b);
  // FNV-1a 64 of the buffer, zero-padded.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : a) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  EXPECT_EQ(fp, fmt::format("{:016x}", h));
}

TEST(CatalogList, FingerprintGolden) {
  // Changes whenever what agents are told changes; update it together with
  // the tool list snapshot.
  EXPECT_EQ(fingerprint(), test::read_text(data_path("fingerprint.txt")).substr(0, 16));
}

TEST(McpPrompts, ListsEveryMemberEvenWhenEmpty) {
  EXPECT_EQ(json::dump_compact(mcp::prompt_list_json({})), "[]");
  std::vector<mcp::PromptEntry> prompts;
  prompts.push_back({"demo", "Record a demo", "", {{"app", "", true}, {"length", "Seconds", false}}, nullptr});
  prompts.push_back({"tidy", "", "Tidy the edit", {}, nullptr});
  EXPECT_EQ(json::dump_compact(mcp::prompt_list_json(prompts)),
            R"([{"arguments":[{"description":"","name":"app","required":true},{"description":"Seconds","name":"length","required":false}],"description":"","name":"demo","title":"Record a demo"},)"
            R"({"arguments":[],"description":"Tidy the edit","name":"tidy","title":""}])");
}

}  // namespace
}  // namespace palvoro::catalog
