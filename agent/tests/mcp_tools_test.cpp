// Tool calls: the argument checks, the MCP result of a reply, and waiting on
// jobs through the application's job_status.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "agent/src/catalog/catalog.h"
#include "agent/src/mcp/methods.h"
#include "agent/src/mcp/server.h"
#include "agent/src/mcp/tool_call.h"
#include "agent/tests/mcp_test_support.h"

namespace palvoro::mcp {
namespace {

using mcp_test::ok_reply;
using mcp_test::ScriptBackend;

std::string call(McpServer& server, const std::string& params) {
  auto a = answer_line(server, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":)" + params + "}");
  return a ? json::dump_compact(*a) : "(none)";
}

TEST(McpToolCall, ParameterErrorsAndSchemaRefusals) {
  ScriptBackend backend([](std::string_view, const json::Value&, const Cancellation&) { return ok_reply("ran"); });
  McpServer server(backend, "0.3.3");
  struct Case {
    std::string params, expected;
  } cases[] = {
      {R"({})", R"({"error":{"code":-32602,"message":"tools/call needs a name"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"name":7})", R"({"error":{"code":-32602,"message":"tools/call needs a name"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"name":"frobnicate"})",
       R"({"error":{"code":-32602,"message":"unknown tool frobnicate"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"name":"status","arguments":[]})",
       R"({"error":{"code":-32602,"message":"arguments must be an object"},"id":1,"jsonrpc":"2.0"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(server, c.params), c.expected) << c.params;

  for (std::string tool : {"edit", "seek"}) {
    auto reply = json::parse(call(server, R"({"name":")" + tool + R"(","arguments":{"bogus_field":1}})"));
    ASSERT_TRUE(reply);
    const auto& result = (*reply)["result"];
    EXPECT_EQ(result["isError"], true);
    json::Value expected = {{"code", "invalid_arguments"},
                            {"tool", tool},
                            {"reference", tool == "edit" ? json::Value("palvoro://reference/slides") : json::Value()}};
    EXPECT_EQ(result["structuredContent"], expected);
    const std::string text = result["content"][0]["text"];
    const std::string tail = ". Nothing was executed; correct the field using the tool's input schema and retry.";
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  }
  EXPECT_TRUE(backend.calls().empty());
}

// A whole number written with an exponent or a fraction reaches the
// application as the integer it is; a fraction stays refused, and the id
// keeps the protocol's rule (an id of 1e3 is no integer id).
TEST(McpToolCall, WholeNumbersWrittenWithAnExponentOrAFractionAreTheirIntegers) {
  ScriptBackend backend([](std::string_view, const json::Value&, const Cancellation&) { return ok_reply("ran"); });
  McpServer server(backend, "0.3.3");
  (void)call(server, R"({"name":"undo","arguments":{"steps":1e9}})");
  (void)call(server, R"({"name":"list_projects","arguments":{"limit":2.5E1}})");
  (void)call(server, R"({"name":"redo","arguments":{"steps":1.0}})");
  (void)call(server, R"({"name":"redo","arguments":{"steps":5e1}})");
  const auto calls = backend.calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_TRUE(calls[0].second.at("steps").is_number_unsigned());
  EXPECT_EQ(calls[0].second.at("steps").get<std::uint64_t>(), 1000000000u);
  EXPECT_EQ(calls[1].second.at("limit").get<std::uint64_t>(), 25u);
  EXPECT_TRUE(calls[2].second.at("steps").is_number_unsigned());
  EXPECT_EQ(calls[2].second.at("steps").get<std::uint64_t>(), 1u);
  EXPECT_EQ(calls[3].second.at("steps").get<std::uint64_t>(), 50u);
  const auto refused = json::parse(call(server, R"({"name":"undo","arguments":{"steps":1.5e0}})"));
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["result"]["isError"], true);
  EXPECT_EQ(backend.calls().size(), 4u) << "nothing reached the application";
  const auto id = answer_line(server, R"({"jsonrpc":"2.0","id":1e3,"method":"tools/call","params":{"name":"undo","arguments":{"steps":1e0}}})");
  ASSERT_TRUE(id);
  EXPECT_EQ((*id)["error"]["code"], -32600);
}

// An edit whose operation the schema refuses goes on to the application,
// which answers in its operation reader's words; other refusals of edit
// stay the server's own.
TEST(McpToolCall, EditOperationsAreLeftToTheApplication) {
  ScriptBackend backend([](std::string_view, const json::Value&, const Cancellation&) {
    return Reply::error_with_text("bad_arguments", "Operation 1 (update_slide) doesn't read: missing field `id`.");
  });
  McpServer server(backend, "0.3.3");
  auto reply = json::parse(call(server, R"({"name":"edit","arguments":{"ops":[{"op":"update_slide","title":"New"}]}})"));
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["result"]["content"][0]["text"], "Operation 1 (update_slide) doesn't read: missing field `id`.");
  ASSERT_EQ(backend.calls().size(), 1u);
  EXPECT_TRUE(catalog::application_answers("edit", "arguments.ops[3].id is required"));
  EXPECT_FALSE(catalog::application_answers("edit", "arguments.label must have type \"string\""));
  EXPECT_FALSE(catalog::application_answers("set_items", "arguments.ops[0] is required"));
}

TEST(McpToolCall, ResultsOfReplies) {
  Reply array_data = ok_reply("");
  array_data.data = json::Value::array({1, 2});
  Reply full = Reply::error("busy", "Not now.");
  full.images.push_back({"image/jpeg", "AAAA"});
  struct Case {
    Reply reply;
    std::string expected;
  } cases[] = {
      {ok_reply(""), R"({"content":[{"text":"Done.","type":"text"}],"isError":false})"},
      {array_data, R"({"content":[{"text":"[1,2]","type":"text"}],"isError":false})"},
      {full,
       R"({"content":[{"text":"Not now.","type":"text"},{"text":"{\"code\":\"busy\"}","type":"text"},{"data":"AAAA","mimeType":"image/jpeg","type":"image"}],"isError":true,"structuredContent":{"code":"busy"}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::dump_compact(tool_result(c.reply)), c.expected);
}

// An application whose export job finishes after `polls` status requests.
struct JobApp {
  int polls_to_finish;
  std::atomic<int> polls{0};
  std::atomic<bool> cancelled{false};
  ScriptBackend backend{[this](std::string_view tool, const json::Value& args, const Cancellation&) -> Reply {
    if (tool == "export" || tool == "record_start")
      return ok_reply("started", {{"job_id", "job-3"}, {"state", "running"}, {"kind", "export"}});
    if (tool == "job_status") {
      EXPECT_EQ(args, (json::Value{{"job_id", "job-3"}, {"wait", 0}}));
      if (++polls >= polls_to_finish) return ok_reply("done", {{"job_id", "job-3"}, {"state", "done"}});
      return ok_reply("", {{"job_id", "job-3"}, {"state", "queued"}});
    }
    if (tool == "cancel_job") {
      cancelled = true;
      return ok_reply("cancelled");
    }
    return ok_reply("?");
  }};
  explicit JobApp(int n) : polls_to_finish(n) {}
};

TEST(McpJobWaiting, PollsUntilTheJobEnds) {
  JobApp app(2);
  const AgentInfo agent{"t", "1", ""};
  Reply r = call_and_wait(app.backend, agent, "export", json::Value{{"format", "mp4"}}, Cancellation());
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.text, "done");
  EXPECT_EQ(app.polls.load(), 2);
  EXPECT_FALSE(app.cancelled.load());
}

TEST(McpJobWaiting, FirstReplyWhenNotWaiting) {
  struct Case {
    std::string tool;
    json::Value args;
  } cases[] = {
      {"export", {{"format", "mp4"}, {"wait", 0}}},
      {"export", {{"format", "mp4"}, {"wait", -3}}},
      {"record_start", json::Value::object()},  // no job flag
  };
  for (const auto& c : cases) {
    JobApp app(1);
    Reply r = call_and_wait(app.backend, AgentInfo{}, c.tool, c.args, Cancellation());
    EXPECT_EQ(r.text, "started") << c.tool;
    EXPECT_EQ(app.polls.load(), 0);
  }
}

TEST(McpJobWaiting, WaitRunsOutWithTheLatestStatus) {
  JobApp app(1000);
  const auto start = std::chrono::steady_clock::now();
  Reply r = call_and_wait(app.backend, AgentInfo{}, "export", json::Value{{"wait", 1}}, Cancellation());
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(950));
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_EQ(running_job(r), "job-3");
  EXPECT_GE(app.polls.load(), 1);
}

TEST(McpJobWaiting, CancellingAWaitCancelsTheJob) {
  JobApp app(1000);
  Cancellation c;
  std::thread canceller([c] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    c.cancel();
  });
  Reply r = call_and_wait(app.backend, AgentInfo{}, "export", json::Value::object(), c);
  canceller.join();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, "The request and its job were cancelled.");
  EXPECT_EQ(r.data, (json::Value{{"code", "cancelled"}}));
  EXPECT_TRUE(app.cancelled.load());
  auto calls = app.backend.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), (std::pair<std::string, json::Value>{"cancel_job", {{"job_id", "job-3"}}}));
}

TEST(McpToolCall, RequestIdentityUsesMetadataThenTheClient) {
  ScriptBackend backend([](std::string_view, const json::Value&, const Cancellation&) { return ok_reply(""); });
  McpServer server(backend, "0.3.3");
  call(server, R"({"name":"status"})");
  call(server,
       R"({"name":"status","_meta":{"io.modelcontextprotocol/clientInfo":{"name":"cursor","version":"3"}}})");
  call(server, R"({"name":"status"})");
  auto agents = backend.agents();
  ASSERT_EQ(agents.size(), 3u);
  EXPECT_EQ(agents[0].name, "");
  EXPECT_EQ(agents[1].name, "cursor");
  EXPECT_EQ(agents[2].name, "cursor");  // metadata filled the empty client identity
  EXPECT_EQ(agents[2].version, "3");
  for (const auto& a : agents) EXPECT_EQ(a.credential.size(), 64u);
}

}  // namespace
}  // namespace palvoro::mcp
