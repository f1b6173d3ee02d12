// Resources and prompts: listings, texts and their errors.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "agent/src/catalog/catalog.h"
#include "agent/src/mcp/methods.h"
#include "agent/src/mcp/server.h"
#include "agent/tests/mcp_test_support.h"

namespace palvoro::mcp {
namespace {

using mcp_test::ok_reply;
using mcp_test::ScriptBackend;

// Sends one request with id 1 and returns the whole answer, so a test can pick "result" or "error"
// from it. `params` is pasted in as raw JSON and must be valid. Null comes back when the server
// gives no answer.
json::Value ask(McpServer& server, const std::string& method, const std::string& params) {
  auto a = answer_line(server, R"({"jsonrpc":"2.0","id":1,"method":")" + method + R"(","params":)" + params + "}");
  return a ? *a : json::Value();
}

TEST(McpResources, ListAndRead) {
  // Only the project's timeline comes from the application; the guide and the reference pages must
  // not call the backend, and the check on the tool's name would catch a call to another tool.
  ScriptBackend backend([](std::string_view tool, const json::Value&, const Cancellation&) {
    EXPECT_EQ(tool, "get_timeline");
    return ok_reply("", {{"clips", json::Value::array()}, {"duration", 3}});
  });
  McpServer server(backend, "0.3.3");
  auto list = ask(server, "resources/list", "{}")["result"]["resources"];
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0]["uri"], "palvoro://guide");
  EXPECT_EQ(list[3]["mimeType"], "application/json");

  auto guide = ask(server, "resources/read", R"({"uri":"palvoro://guide"})")["result"]["contents"][0];
  EXPECT_EQ(guide["mimeType"], "text/markdown");
  EXPECT_EQ(guide["text"].get<std::string>().rfind("# Making demos with Palvoro\n", 0), 0u);

  auto edit = ask(server, "resources/read", R"({"uri":"palvoro://reference/edit"})")["result"]["contents"][0]["text"];
  // Pins the text up to and including the "## Examples" heading. The part after it is taken from
  // the answer itself, where 13 is the length of the two line feeds and the heading.
  EXPECT_EQ(edit.get<std::string>(), "# The edit tool\n\n" + std::string(catalog::find_tool("edit")->description) +
                                         "\n\n## Examples" +
                                         edit.get<std::string>().substr(edit.get<std::string>().find("\n\n## Examples") + 13));

  std::string slides = ask(server, "resources/read", R"({"uri":"palvoro://reference/slides"})")["result"]["contents"][0]["text"];
  // The page ends in a fenced JSON block. The opening searched for here is 11 characters long and
  // the closing one 4, which gives the offsets used below.
  const auto fence = slides.find("\n\n\n```json\n");
  ASSERT_NE(fence, std::string::npos);
  ASSERT_EQ(slides.substr(slides.size() - 4), "\n```");
  auto examples = json::parse(slides.substr(fence + 11, slides.size() - 4 - fence - 11));
  ASSERT_TRUE(examples);
  // Writing the parsed examples out again must give the same text, so the block is both valid JSON
  // and in the layout of dump_pretty.
  EXPECT_EQ(json::dump_pretty(*examples), slides.substr(fence + 11, slides.size() - 4 - fence - 11));

  auto timeline = ask(server, "resources/read",
                      R"({"uri":"palvoro://project/timeline","_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}})")["result"];
  EXPECT_EQ(timeline["contents"][0]["text"], "{\n  \"clips\": [],\n  \"duration\": 3\n}");
  // The timeline changes with each edit, so it may not be kept (0 ms) or shared, unlike the fixed
  // lists, which are "public" for 300000 ms. The request has to name protocol version 2026-07-28
  // to get these two fields.
  EXPECT_EQ(timeline["ttlMs"], 0);
  EXPECT_EQ(timeline["cacheScope"], "private");
}

TEST(McpResources, Errors) {
  ScriptBackend backend([](std::string_view, const json::Value&, const Cancellation&) {
    return Reply::error("no_project", "No project is open.");
  });
  McpServer server(backend, "0.3.3");
  // A missing uri and one that is not a string get the same message. Uris are matched exactly, so
  // a slash at the end makes an unknown one. In the last row the uri is known and the message is
  // the one from the backend's failed reply.
  struct Case {
    std::string params, message;
  } cases[] = {
      {"{}", "resources/read needs a uri"},
      {R"({"uri":5})", "resources/read needs a uri"},
      {R"({"uri":"palvoro://guide/"})", "no resource palvoro://guide/"},
      {R"({"uri":"palvoro://project/timeline"})", "No project is open."},
  };
  for (const auto& c : cases) {
    auto error = ask(server, "resources/read", c.params)["error"];
    // -32602 is JSON-RPC's code for invalid params; a failure in the application is reported under
    // it too.
    EXPECT_EQ(error["code"], -32602) << c.params;
    EXPECT_EQ(error["message"], c.message) << c.params;
  }
}

TEST(McpPrompts, ListAndFill) {
  ScriptBackend backend([](std::string_view, const json::Value&, const Cancellation&) { return ok_reply(""); });
  McpServer server(backend, "0.3.3");
  auto prompts = ask(server, "prompts/list", "{}")["result"]["prompts"];
  std::vector<std::string> names;
  for (const auto& p : prompts) {
    names.push_back(p["name"]);
    // No argument is required, so every prompt must also read well with none given; the rows below
    // fix the wording used then.
    for (const auto& a : p["arguments"]) EXPECT_EQ(a["required"], false);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"brand-slides", "demo-from-changes", "record-bug", "polish-recording",
                                             "launch-video"}));

  // A style of spaces alone counts as not given and becomes "none", but any other value is
  // inserted as it came, with its outer spaces. A number as a value, an argument the prompt does
  // not know and arguments that are not an object are passed over without an error.
  struct Case {
    std::string params, starts_with;
  } cases[] = {
      {R"({"name":"record-bug"})",
       "Record a short video of this bug for an issue: the bug I describe next (ask me if I haven't). It happens in "
       "the app we're working on.\n\n1. Work out"},
      {R"({"name":"polish-recording","arguments":{"style":"   "}})",
       "Polish my newest Palvoro recording. Style notes: none.\n"},
      {R"({"name":"polish-recording","arguments":{"style":"  calm  "}})",
       "Polish my newest Palvoro recording. Style notes:   calm  .\n"},
      {R"({"name":"launch-video","arguments":{"product":42}})", "Prepare launch files for this feature from"},
      {R"({"name":"demo-from-changes","arguments":{"length":"30 seconds","extra":"x"}})",
       "Make a demo video of the feature in the current changes with Palvoro, about 30 seconds long."},
      {R"({"name":"brand-slides","arguments":"nope"})",
       "Polish the slides in the open Palvoro project. Logo: keep the existing project logo. Read"},
  };
  for (const auto& c : cases) {
    auto result = ask(server, "prompts/get", c.params)["result"];
    ASSERT_EQ(result["messages"].size(), 1u) << c.params;
    EXPECT_EQ(result["messages"][0]["role"], "user");
    std::string text = result["messages"][0]["content"]["text"];
    EXPECT_EQ(text.substr(0, c.starts_with.size()), c.starts_with) << c.params;
    // A pair of braces left in the text would be a placeholder that was never filled.
    EXPECT_EQ(text.find("{}"), std::string::npos);
  }
  // A missing name is treated as an empty one, which is why the message ends in a space.
  EXPECT_EQ(ask(server, "prompts/get", "{}")["error"], (json::Value{{"code", -32602}, {"message", "no prompt "}}));
  EXPECT_EQ(ask(server, "prompts/get", R"({"name":"x"})")["error"]["message"], "no prompt x");
}

}  // namespace
}  // namespace palvoro::mcp
