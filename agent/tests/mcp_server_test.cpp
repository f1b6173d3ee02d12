// The request loop and the methods: byte-exact answers, the line limit,
// admission to workers, cancellation and the orderly stop.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "agent/src/catalog/catalog.h"
#include "agent/src/mcp/methods.h"
#include "agent/src/mcp/server.h"
#include "agent/tests/mcp_test_support.h"

namespace palvoro::mcp {
namespace {

using mcp_test::ScriptBackend;

// Answers one line without the serving loop. "(none)" stands for no answer; it is not valid JSON,
// so it cannot be mistaken for one.
std::string answer(McpServer& server, std::string_view line) {
  auto a = answer_line(server, line);
  return a ? json::dump_compact(*a) : std::string("(none)");
}

// The backend is static, so it outlives each server that a test builds on it.
ScriptBackend& quiet_backend() {
  static ScriptBackend backend([](std::string_view, const json::Value&, const Cancellation&) {
    return mcp_test::ok_reply("");
  });
  return backend;
}

TEST(McpAnswers, EnvelopesAndSimpleMethods) {
  McpServer server(quiet_backend(), "0.3.3");
  // The part that all refused envelopes have in common. The expected texts list their keys in
  // alphabetical order, so "error" comes first and the id follows it.
  const std::string bad =
      R"("error":{"code":-32600,"message":"Expected a JSON-RPC 2.0 request with object params and a string or integer id"})";
  // An id must be a string or an integer: 1.5 and null are refused, and so is 1e3, which JSON
  // parsers read as a floating-point number. The refusal then carries a null id, while a request
  // that is wrong elsewhere keeps its own, such as 4 with array params. Without an id a valid
  // message is a notification and gets no answer, even for tools/call; with one,
  // notifications/cancelled is an unknown method. Naming version 2026-07-28 adds resultType, and
  // lists also get cache hints; another version named there is refused.
  struct Case {
    std::string line, expected;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":"a","method":"ping","params":{}})", R"({"id":"a","jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":-7,"method":"logging/setLevel","params":{"level":"debug"}})",
       R"({"id":-7,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", "{" + bad + R"(,"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", "{" + bad + R"(,"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":1e3,"method":"ping"})", "{" + bad + R"(,"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":4,"method":"ping","params":[1]})", "{" + bad + R"(,"id":4,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"1.0","id":"x","method":"ping"})", "{" + bad + R"(,"id":"x","jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":5,"method":""})", "{" + bad + R"(,"id":5,"jsonrpc":"2.0"})"},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", "{" + bad + R"(,"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","method":"ping"})", "(none)"},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "(none)"},
      {R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"status"}})", "(none)"},
      {"", "(none)"},
      {"\r\n", "(none)"},
      {" \t \n", "(none)"},
      {R"({"jsonrpc":"2.0","id":9,"method":"notifications/cancelled","params":{"requestId":1}})",
       R"({"error":{"code":-32601,"message":"unknown method notifications/cancelled"},"id":9,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":9,"method":"nope"})",
       R"({"error":{"code":-32601,"message":"unknown method nope"},"id":9,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"resources/templates/list"})",
       R"({"id":3,"jsonrpc":"2.0","result":{"resourceTemplates":[]}})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2025-11-25"}}})",
       R"({"error":{"code":-32022,"data":{"requested":"2025-11-25","supported":["2026-07-28"]},"message":"protocol version 2025-11-25 is not supported"},"id":3,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})",
       R"({"id":3,"jsonrpc":"2.0","result":{"resultType":"complete"}})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"resources/templates/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})",
       R"({"id":3,"jsonrpc":"2.0","result":{"cacheScope":"public","resourceTemplates":[],"resultType":"complete","ttlMs":300000}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(answer(server, c.line), c.expected) << c.line;
  // Parse errors carry the parser's message and a null id.
  auto parse_error = json::parse(answer(server, "{\"jsonrpc\":"));
  ASSERT_TRUE(parse_error);
  EXPECT_EQ((*parse_error)["error"]["code"], -32700);
  EXPECT_TRUE((*parse_error)["id"].is_null());
  EXPECT_FALSE((*parse_error)["error"]["message"].get<std::string>().empty());
}

TEST(McpAnswers, InitializeNegotiatesAndNamesTheClient) {
  McpServer server(quiet_backend(), "0.3.3");
  // A version the server knows is returned as asked. An unknown one, a number in place of a string
  // and a missing field all give 2025-11-25, so the client is offered a version and not an error.
  struct Case {
    std::string params, version;
  } cases[] = {
      {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"},
      {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
      {R"({"protocolVersion":"2025-03-26"})", "2025-03-26"},
      {R"({"protocolVersion":"2030-01-01"})", "2025-11-25"},
      {R"({"protocolVersion":20250618})", "2025-11-25"},
      {R"({})", "2025-11-25"},
  };
  for (const auto& c : cases) {
    auto reply = json::parse(answer(server, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)" + c.params + "}"));
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["result"]["protocolVersion"], c.version) << c.params;
  }
  auto reply = json::parse(answer(server, R"({"jsonrpc":"2.0","id":1,"method":"initialize"})"));
  ASSERT_TRUE(reply);
  const auto& result = (*reply)["result"];
  EXPECT_EQ(json::dump_compact(result["capabilities"]),
            R"({"prompts":{"listChanged":false},"resources":{"listChanged":false,"subscribe":false},"tools":{"listChanged":false}})");
  EXPECT_EQ(json::dump_compact(result["serverInfo"]), R"({"name":"palvoro","title":"Palvoro","version":"0.3.3"})");
  EXPECT_EQ(result["instructions"], std::string(kInstructions));
  // None of the requests so far carried clientInfo, so there is no identity yet.
  EXPECT_TRUE(server.client_identity().name.empty());

  answer(server, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"claude-code","version":"2.1","title":"x"}}})");
  // Name and version are taken over; the title in the request is not kept.
  EXPECT_EQ(server.client_identity(), (AgentInfo{"claude-code", "2.1", ""}));
  // A clientInfo that does not read leaves the identity; metadata fills it only while it is empty.
  answer(server, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"x"}}})");
  answer(server, R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/clientInfo":{"name":"other","version":"1"}}}})");
  EXPECT_EQ(server.client_identity().name, "claude-code");
}

TEST(McpAnswers, DiscoverAndListsWithCacheHints) {
  McpServer server(quiet_backend(), "0.3.3");
  auto discover = json::parse(answer(server, R"({"jsonrpc":"2.0","id":1,"method":"server/discover"})"));
  ASSERT_TRUE(discover);
  // Discovery lists only the version that is named in each request's metadata; the older ones are
  // settled by initialize and do not appear here.
  EXPECT_EQ(json::dump_compact((*discover)["result"]["supportedVersions"]), R"(["2026-07-28"])");
  EXPECT_EQ(json::dump_compact((*discover)["result"]["_meta"]),
            R"({"io.modelcontextprotocol/serverInfo":{"name":"palvoro","title":"Palvoro","version":"0.3.3"}})");
  EXPECT_EQ(json::dump_compact((*discover)["result"]["capabilities"]), R"({"prompts":{},"resources":{},"tools":{}})");

  // Closes the method's string with what follows it: the fragment starts with a comma and goes
  // between the method and the final brace.
  const std::string meta = R"(,"params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}})";
  auto tools = json::parse(answer(server, R"({"jsonrpc":"2.0","id":1,"method":"tools/list")" + meta + "}"));
  ASSERT_TRUE(tools);
  const auto& result = (*tools)["result"];
  EXPECT_EQ(result["tools"].size(), 52u);
  EXPECT_EQ(result["ttlMs"], 300000);
  EXPECT_EQ(result["cacheScope"], "public");
  EXPECT_EQ(result["resultType"], "complete");
  for (const auto& tool : result["tools"]) {
    EXPECT_EQ(tool["inputSchema"]["type"], "object");
    // The two hints must agree: a tool is marked as repeatable exactly when it only reads.
    EXPECT_EQ(tool["annotations"]["idempotentHint"], tool["annotations"]["readOnlyHint"]);
  }
  auto plain = json::parse(answer(server, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"));
  ASSERT_TRUE(plain);
  // A request that names no version gets the older form of the result, without cache hints.
  EXPECT_FALSE((*plain)["result"].contains("ttlMs"));
}

// A line source fed from the test, one chunk at a time; closing it is the
// end of input.
class FedInput {
 public:
  // A chunk must not be empty: the reader would hand on a read of zero bytes, which means the end
  // of input.
  void push(std::string bytes) {
    std::lock_guard lock(mutex_);
    chunks_.push_back(std::move(bytes));
    cv_.notify_all();
  }
  // Chunks pushed earlier are still read; the end of input shows only once the queue is empty.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    cv_.notify_all();
  }
  // The reader keeps a pointer to this object, so the object must outlive it. A read blocks until
  // there is a chunk or the input is closed.
  wire::BufferedReader reader() {
    return wire::BufferedReader([this](std::span<std::uint8_t> buffer) -> Result<std::size_t> {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return closed_ || !chunks_.empty(); });
      if (chunks_.empty()) return std::size_t{0};
      std::string& front = chunks_.front();
      // A chunk larger than the buffer is handed over in parts: the bytes that were copied are
      // erased and the rest stays at the front for the next read.
      const std::size_t n = std::min(front.size(), buffer.size());
      std::copy_n(front.begin(), n, buffer.begin());
      front.erase(0, n);
      if (front.empty()) chunks_.pop_front();
      return n;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> chunks_;
  bool closed_ = false;
};

class Collected {
 public:
  // The sink keeps a pointer to this object, which must outlive the serve call that uses it. Each
  // call of the sink is stored as one line, with its line feed.
  mcp::LineSink sink() {
    return [this](std::string_view line) -> Status {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
      cv_.notify_all();
      return ok();
    };
  }
  // Waits until `n` lines were written.
  bool wait_for(std::size_t n) {
    std::unique_lock lock(mutex_);
    // At least `n`, because more lines may arrive before the waiting thread wakes. After five
    // seconds it gives up and returns false, so a missing answer fails the test instead of hanging
    // it.
    return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return lines_.size() >= n; });
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

// The whole input is queued and closed before serving starts, so this needs no second thread and
// returns when the loop has dealt with all of it.
Status serve_text(McpServer& server, std::string text, Collected& out) {
  FedInput input;
  input.push(std::move(text));
  input.close();
  auto reader = input.reader();
  return serve(server, reader, out.sink());
}

TEST(McpServe, WritesOneLinePerAnswerAndStopsAtTheEnd) {
  McpServer server(quiet_backend(), "0.3.3");
  Collected out;
  // Of the four lines only the two pings with an id are answered. The blank line and the
  // notification write nothing, and the last request counts although no line feed ends it.
  ASSERT_TRUE(serve_text(server,
                         "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n\r\n"
                         "{\"jsonrpc\":\"2.0\",\"method\":\"ping\"}\n"
                         "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}",
                         out));
  EXPECT_EQ(out.lines(), (std::vector<std::string>{"{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n",
                                                   "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n"}));
}

// A backend that hears what the application says a call waits for.
class TellingBackend final : public ToolBackend {
 public:
  // The two methods give different texts, so a result shows which of them the server called:
  // "untold" here, "told" from the one with progress.
  Reply call_cancellable(const AgentInfo&, std::string_view, const json::Value&, const Cancellation&) const override {
    return mcp_test::ok_reply("untold");
  }
  Reply call_with_progress(const AgentInfo&, std::string_view, const json::Value&, const Cancellation&,
                           const Progress& progress) const override {
    progress("the person is asked whether to save the open project");
    progress("busy: 2 edits ahead");
    return mcp_test::ok_reply("told");
  }
};

// A call whose client gave a progress token gets a progress notification
// for each thing it waits for, before its result; one without a token gets
// none.
TEST(McpServe, ProgressTokensGetProgressNotificationsBeforeTheResult) {
  TellingBackend backend;
  McpServer server(backend, "0.3.3");
  Collected out;
  FedInput input;
  auto reader = input.reader();
  std::thread loop([&] { EXPECT_TRUE(serve(server, reader, out.sink())); });
  input.push(
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"record_stop","arguments":{},"_meta":{"progressToken":"stop-1"}}})"
      "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"record_stop","arguments":{}}})"
      "\n");
  // Four lines are expected: two notifications for the first call and one result for each call.
  // The input stays open until they are there, because its end cancels calls that still run.
  EXPECT_TRUE(out.wait_for(4));
  input.close();
  loop.join();
  std::vector<json::Value> told, answers;
  for (const std::string& line : out.lines()) {
    auto m = json::parse(line);
    ASSERT_TRUE(m) << line;
    if (m->contains("method")) {
      // The two calls run side by side, so their lines may mix. What matters is that no
      // notification follows the result of its own call.
      EXPECT_TRUE(answers.empty() || answers.back()["id"] != 1) << "a notification after its call's result";
      told.push_back(*m);
    } else {
      answers.push_back(*m);
    }
  }
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0], json::Value::parse(R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"message":"the person is asked whether to save the open project","progress":1,"progressToken":"stop-1"}})"));
  // The progress value only counts the messages, 1 and then 2.
  EXPECT_EQ(told[1]["params"]["progress"], 2);
  EXPECT_EQ(told[1]["params"]["message"], "busy: 2 edits ahead");
  ASSERT_EQ(answers.size(), 2u);
  // The results may come in either order, so each is matched by its id.
  for (const json::Value& a : answers)
    EXPECT_EQ(a["result"]["content"][0]["text"], a["id"] == 1 ? "told" : "untold") << json::dump_compact(a);
}

// The served tool list is written once and reused; the line must still be
// exactly the answer `dispatch` gives, whatever the request's id holds.
TEST(McpServe, ToolListLinesMatchTheAnswerForEveryId) {
  McpServer server(quiet_backend(), "0.3.3");
  // The last id starts with a zero byte and needs its length of 19 given; without it the string
  // would end at once and be empty. It has to come back like any other id, even if it looks like a
  // marker inside the server.
  const std::vector<json::Value> ids = {7, "tools", std::string("\0palvoro:tools/list", 19)};
  std::string text;
  for (const auto& id : ids) {
    json::Value request = {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/list"}};
    text += json::dump_compact(request) + "\n";
    // The same request once more with a version named, because that answer has cache hints and so
    // is a different text from the plain one.
    request["params"] = {{"_meta", {{"io.modelcontextprotocol/protocolVersion", "2026-07-28"}}}};
    text += json::dump_compact(request) + "\n";
  }
  Collected out;
  ASSERT_TRUE(serve_text(server, text, out));
  const auto lines = out.lines();
  // Three ids with two requests each give six lines. They are compared by position below, so the
  // answers must come in the order of the requests.
  ASSERT_EQ(lines.size(), 2 * ids.size());
  std::size_t i = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    // Each request was written with a line feed after it, and compact JSON has none inside, so
    // every search ends at the right place.
    const std::size_t end = text.find('\n', start);
    auto request = json::parse(text.substr(start, end - start));
    ASSERT_TRUE(request);
    // Built afresh from the same request, this is the answer that the reused text has to equal
    // byte for byte.
    auto expected = dispatch(server, *request, Cancellation());
    ASSERT_TRUE(expected);
    EXPECT_EQ(lines[i], json::dump_compact(*expected) + "\n") << "request " << i;
    EXPECT_EQ((*expected)["result"]["tools"].size(), catalog::tools().size());
    ++i;
    start = end + 1;
  }
}

TEST(McpServe, LineLimitIsOneMebibyteWithItsLineFeed) {
  const std::string head = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"pad":")";
  const std::string tail = "\"}}";
  // Makes a valid ping of exactly `total` bytes. The 1 taken off is for the line feed, so the
  // limit is tested with that byte counted.
  auto line_of = [&](std::size_t total) {
    return head + std::string(total - head.size() - tail.size() - 1, 'a') + tail + "\n";
  };
  {
    McpServer server(quiet_backend(), "0.3.3");
    Collected out;
    ASSERT_TRUE(serve_text(server, line_of(kMaxLine), out));
    EXPECT_EQ(out.lines().size(), 1u);
  }
  {
    McpServer server(quiet_backend(), "0.3.3");
    Collected out;
    // One byte too many ends serving with an error. The ping that follows is never answered, since
    // the loop does not skip the long line and go on.
    auto st = serve_text(server, line_of(kMaxLine + 1) + "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n", out);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().to_string(), "MCP request exceeds 1 MiB");
    EXPECT_TRUE(out.lines().empty());
  }
}

// A backend whose calls wait until they are cancelled or released. Tests
// wait on its counts of started and ended calls.
struct BlockingBackend {
  std::atomic<bool> release{false};
  std::atomic<int> started{0};
  std::atomic<int> ended{0};
  std::mutex mutex;
  std::condition_variable changed;

  void bump(std::atomic<int>& count) {
    {
      // The count is atomic, yet it is changed under the mutex: otherwise a waiter could check the
      // old value, miss the notification that follows and sleep until its limit.
      std::lock_guard lock(mutex);
      ++count;
    }
    changed.notify_all();
  }
  // Waits until `count` reaches `n`; false after a limit that only a fault
  // reaches.
  bool wait_until(const std::atomic<int>& count, int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return count.load() >= n; });
  }

  // Declared after the counters that its handler uses, so they exist before it and are destroyed
  // after it.
  ScriptBackend backend{[this](std::string_view, const json::Value&, const Cancellation& c) {
    bump(started);
    // Cancellation is a flag without a signal of its own, so the call looks
    // at it in short steps, as a real call does.
    while (!c.is_done() && !release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Counted before the reply is returned, so reaching a number of ended calls does not yet mean
    // that their answers are written.
    bump(ended);
    return mcp_test::ok_reply("finished");
  }};
};

// The id is pasted in as raw JSON: "5" gives the number, and "\"5\"" gives the string.
std::string call_line(const std::string& id) {
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":{"name":"status"}})" + "\n";
}

// One message serves both refusals, for an id that is still active and for a server that has too
// many calls.
const std::string kBusyError =
    R"("error":{"code":-32600,"message":"Request ID is active or server is busy; retry later"})";

TEST(McpServe, CallsBeyondTheWorkersWaitTheirTurnAndADuplicateIdIsRefused) {
  BlockingBackend blocking;
  McpServer server(blocking.backend, "0.3.3");
  FedInput input;
  Collected out;
  auto reader = input.reader();
  std::thread loop([&] { EXPECT_TRUE(serve(server, reader, out.sink())); });

  input.push(call_line("5"));
  input.push(call_line("5"));  // the same id while the first runs
  // The first call is held by the backend, so the only line that can come is the refusal of the
  // second.
  ASSERT_TRUE(out.wait_for(1));
  EXPECT_EQ(out.lines()[0], "{" + kBusyError + ",\"id\":5,\"jsonrpc\":\"2.0\"}\n");
  input.push(call_line("\"5\""));  // a string id is another request
  for (int i = 0; i < 14; ++i) input.push(call_line(std::to_string(100 + i)));
  // One call with the number 5, one with the string and 14 more make 16, which occupies all
  // workers.
  ASSERT_TRUE(blocking.wait_until(blocking.started, 16));
  // Two more wait for a worker; one of them is cancelled while it waits.
  input.push(call_line("999"));
  input.push(call_line("998"));
  input.push("{\"jsonrpc\":\"2.0\",\"method\":\"notifications/cancelled\",\"params\":{\"requestId\":998}}\n");
  // Quick methods are still answered while every worker is busy.
  input.push("{\"jsonrpc\":\"2.0\",\"id\":\"p\",\"method\":\"ping\"}\n");
  ASSERT_TRUE(out.wait_for(2));
  EXPECT_EQ(out.lines()[1], "{\"id\":\"p\",\"jsonrpc\":\"2.0\",\"result\":{}}\n");
  // Still 16: the two later calls were accepted without an error but have not reached the backend.
  EXPECT_EQ(blocking.started.load(), 16);

  // Once workers come free the waiting call runs; the cancelled one never
  // reaches the application.
  blocking.release = true;
  // Two lines were there before; the 16 running calls and the waiting 999 add 17, and the
  // cancelled 998 adds none.
  ASSERT_TRUE(out.wait_for(2 + 17));
  ASSERT_TRUE(blocking.wait_until(blocking.ended, 17));
  EXPECT_EQ(blocking.started.load(), 17);
  // Once the calls finish, the id can be used again.
  blocking.release = false;
  input.push(call_line("5"));
  ASSERT_TRUE(blocking.wait_until(blocking.started, 18));
  // Cancelled while it runs: it ends without an answer, before the input does.
  input.push("{\"jsonrpc\":\"2.0\",\"method\":\"notifications/cancelled\",\"params\":{\"requestId\":5}}\n");
  // Waited for while the input is still open, so it is the cancellation that ends the call and not
  // the end of input.
  ASSERT_TRUE(blocking.wait_until(blocking.ended, 18));
  input.close();
  // After the join the loop has stopped and nothing more can be written, so the count of lines
  // below is final.
  loop.join();
  // The cancelled calls wrote nothing; the 17 released calls did.
  auto lines = out.lines();
  EXPECT_EQ(lines.size(), 2u + 17u);
  for (std::size_t i = 2; i < lines.size(); ++i) {
    EXPECT_NE(lines[i].find("finished"), std::string::npos) << lines[i];
    EXPECT_EQ(lines[i].find("\"id\":998"), std::string::npos) << lines[i];
  }
  EXPECT_EQ(server.in_flight(), 0u);
}

// An agent's burst of calls is answered whole, however many come while the
// workers are busy, up to the bound of calls in flight; one beyond it is
// refused as busy.
TEST(McpServe, ABurstOfCallsIsAnsweredWholeUpToItsBound) {
  BlockingBackend blocking;
  McpServer server(blocking.backend, "0.3.3");
  FedInput input;
  Collected out;
  auto reader = input.reader();
  std::thread loop([&] { EXPECT_TRUE(serve(server, reader, out.sink())); });
  std::string burst;
  // The loop includes the bound itself, so the ids run from 0 to kMaxCallsInFlight: one call more
  // than the server takes.
  for (std::size_t i = 0; i <= kMaxCallsInFlight; ++i) burst += call_line(std::to_string(i));
  input.push(std::move(burst));
  // While the backend blocks, no accepted call can finish, so the first line has to be the
  // refusal, and it belongs to the last id sent.
  ASSERT_TRUE(out.wait_for(1));
  EXPECT_EQ(out.lines()[0], "{" + kBusyError + ",\"id\":" + std::to_string(kMaxCallsInFlight) + ",\"jsonrpc\":\"2.0\"}\n");
  blocking.release = true;
  ASSERT_TRUE(out.wait_for(1 + kMaxCallsInFlight));
  input.close();
  loop.join();
  const auto lines = out.lines();
  ASSERT_EQ(lines.size(), 1 + kMaxCallsInFlight);
  // A set, because the answers come in any order. As many different ids as answers means that none
  // was given twice.
  std::set<std::string> answered;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_NE(lines[i].find("finished"), std::string::npos) << lines[i];
    auto line = json::parse(lines[i]);
    ASSERT_TRUE(line) << lines[i];
    answered.insert(json::dump_compact((*line)["id"]));
  }
  EXPECT_EQ(answered.size(), kMaxCallsInFlight) << "every call answered once";
  EXPECT_EQ(server.in_flight(), 0u);
}

TEST(McpServe, EndOfInputCancelsWaitingCallsWithoutAnswers) {
  BlockingBackend blocking;
  McpServer server(blocking.backend, "0.3.3");
  FedInput input;
  Collected out;
  auto reader = input.reader();
  input.push(call_line("1"));
  // Reading the timeline also goes through the backend, so it has to be cancelled in the same way
  // as a tool call.
  input.push(R"({"jsonrpc":"2.0","id":2,"method":"resources/read","params":{"uri":"palvoro://project/timeline"}})"
             "\n");
  std::thread closer([&] {
    // The input is closed only when both calls are inside the backend; closed sooner, the test
    // might cancel them before they started.
    blocking.wait_until(blocking.started, 2);
    input.close();
  });
  const auto start = std::chrono::steady_clock::now();
  // Runs on the test's own thread and returns only if the end of input cancels the calls, because
  // nothing here releases the backend.
  EXPECT_TRUE(serve(server, reader, out.sink()));
  closer.join();
  // The calls look for cancellation every 2 ms, so two seconds leave ample room and still catch a
  // stop that waits for something else.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(out.lines().empty());
  EXPECT_EQ(blocking.ended.load(), 2) << "both calls ended before serve returned";
  EXPECT_EQ(server.in_flight(), 0u);
}

TEST(McpServe, AFailingOutputStopsTheLoop) {
  BlockingBackend blocking;
  McpServer server(blocking.backend, "0.3.3");
  FedInput input;
  auto reader = input.reader();
  // This call blocks in the backend, so the write that fails is the answer to a ping.
  input.push(call_line("1"));
  input.push("{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\n");
  input.push("{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"ping\"}\n");
  // Input never ends unless the server stops it: the failed write must stop
  // the reading loop and end the waiting call, as the end of input would.
  int stops = 0;
  // The last argument is the server's way to stop the input. Here it closes the queue, which wakes
  // the reader that would otherwise wait for ever.
  EXPECT_TRUE(serve(
      server, reader, [](std::string_view) -> Status { return fail("broken pipe"); },
      [&] {
        ++stops;
        input.close();
      }));
  // Stopping is asked for once, although two pings were there to be answered.
  EXPECT_EQ(stops, 1);
  // The two counts are compared with each other and not with 1, since the call may have been
  // cancelled before a worker took it.
  EXPECT_EQ(blocking.started.load(), blocking.ended.load()) << "every call ended before serve returned";
  EXPECT_EQ(server.in_flight(), 0u);
}

// Without a way to stop the input, the loop stops at the next answer it
// cannot hand to the failed writer.
TEST(McpServe, AFailingOutputStopsTheLoopAtTheNextAnswer) {
  McpServer server(quiet_backend(), "0.3.3");
  FedInput input;
  auto reader = input.reader();
  std::atomic<int> writes{0};
  // Serving runs on its own thread because requests are still pushed after the first write has
  // failed.
  std::thread loop([&] {
    EXPECT_TRUE(serve(server, reader, [&](std::string_view) -> Status {
      ++writes;
      return fail("broken pipe");
    }));
  });
  input.push("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n");
  // Answers keep coming until one finds the writer gone; the input stays
  // open throughout.
  for (int i = 2; i < 100; ++i) input.push("{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(i) + ",\"method\":\"ping\"}\n");
  // Returns while the input is still open, so the loop has ended because of the lost writer alone.
  loop.join();
  // After the first failure the sink is not called again, however many answers were still to come.
  EXPECT_EQ(writes.load(), 1);
  input.close();
}

}  // namespace
}  // namespace palvoro::mcp
