#pragma once
// The MCP server over a byte stream: line-delimited JSON-RPC 2.0 requests in,
// one answer line per request out. The reading thread answers quick methods
// itself and hands tool calls and resource reads to at most 16 worker
// threads; one writer thread owns the output so answers never interleave.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <tl/expected.hpp>

#include "agent/src/wire/client.h"
#include "agent/src/wire/messages.h"
#include "base/src/error.h"
#include "base/src/json/json.h"

namespace palvoro::mcp {

class ToolBackend;

inline constexpr std::string_view kVersion = "0.3.3";

// JSON-RPC error codes.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kUnsupportedVersion = -32022;

// One line holds at most this many bytes, its line feed included.
inline constexpr std::size_t kMaxLine = std::size_t{1} << 20;
inline constexpr int kMaxWorkers = 16;
inline constexpr std::size_t kOutputQueue = 32;

inline constexpr std::string_view kBadEnvelope =
    "Expected a JSON-RPC 2.0 request with object params and a string or integer id";
inline constexpr std::string_view kBusy = "Request ID is active or server is busy; retry later";

struct RpcError {
  int code = 0;
  std::string message;
  json::Value data;  // written only when not null
};
using MethodResult = tl::expected<json::Value, RpcError>;

// The state shared by the reading thread, the workers and the presence loop.
class McpServer {
 public:
  McpServer(const ToolBackend& backend, std::string version);
  McpServer(const McpServer&) = delete;
  McpServer& operator=(const McpServer&) = delete;
  // Joins the threads a stop left running (the program itself exits before).
  ~McpServer();

  const ToolBackend& backend() const { return backend_; }
  const std::string& version() const { return version_; }

  AgentInfo client_identity() const;
  void set_client_identity(AgentInfo info);
  // Stores `info` only while no client has named itself.
  void fill_client_identity(const AgentInfo& info);

  // Enters a request in the in-flight table; none when its key is taken or
  // `max_running` requests are in flight.
  std::optional<Cancellation> admit(const std::string& key, std::size_t max_running);
  // Removes the request's entry.
  void finish(const std::string& key);
  // Sets the cancelled flag of the request with this key, if in flight.
  void cancel(const std::string& key);
  // Sets every in-flight request's cancelled flag.
  void cancel_all();
  std::size_t in_flight() const;

  // Threads a stop could not wait for; joined by the destructor.
  void keep_running(std::thread thread);

 private:
  const ToolBackend& backend_;
  std::string version_;
  mutable std::mutex identity_mutex_;
  AgentInfo identity_;
  mutable std::mutex flight_mutex_;
  std::unordered_map<std::string, Cancellation> in_flight_;
  std::mutex left_mutex_;
  std::vector<std::thread> left_running_;
};

// Writes one line (its line feed included) and flushes it.
using LineSink = std::function<Status(std::string_view line)>;

// Runs the request loop until the end of input. An over-long line or a read
// error stops it with an error.
Status serve(McpServer& server, wire::BufferedReader& input, LineSink output);

// Answers one request: the response, or none for a notification.
std::optional<json::Value> dispatch(McpServer& server, const json::Value& request, const Cancellation& cancellation);

// The same for an answer bound for the output: a tools/list result holds a
// placeholder that `response_text` replaces with the catalog's list, written
// once for the life of the program.
std::optional<json::Value> dispatch_for_output(McpServer& server, const json::Value& request,
                                               const Cancellation& cancellation);

// The compact JSON text of a response (without the line feed).
std::string response_text(const json::Value& response);

// The answer to one input line, as the reading thread would give it when the
// request runs in place (tool calls and resource reads included). Used by
// tests and the fuzz target; `serve` splits the work across threads.
std::optional<json::Value> answer_line(McpServer& server, std::string_view line);

// Whether the request's envelope is valid.
bool valid_envelope(const json::Value& request);
// The key of a request id in the in-flight table: its compact JSON text.
std::string request_key(const json::Value& id);

json::Value error_response(const json::Value& id, int code, std::string_view message,
                           const json::Value& data = nullptr);
json::Value result_response(const json::Value& id, json::Value result);

}  // namespace palvoro::mcp
