#pragma once
// The MCP server over a byte stream: line-delimited JSON-RPC 2.0 requests in,
// one answer line per request out. Three parts work together: the transport
// (the reading loop, and one writer thread that owns the output so answers
// never interleave), admission (the in-flight table that refuses a taken id
// or a seventeenth call), and a pool of at most 16 named worker threads that
// run tool calls and resource reads. The reading thread answers quick
// methods itself. Every thread is joined before `serve` returns.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <tl/expected.hpp>

#include "agent/src/wire/client.h"
#include "agent/src/wire/messages.h"
#include "base/src/channel.h"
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
// Tool calls and resource reads in flight, running or waiting for a worker:
// an agent's burst of calls is answered in turn, and only one beyond this
// many is refused as busy.
inline constexpr std::size_t kMaxCallsInFlight = 1024;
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

  const ToolBackend& backend() const { return backend_; }
  const std::string& version() const { return version_; }

  AgentInfo client_identity() const;
  void set_client_identity(AgentInfo info);
  // Stores `info` only while no client has named itself.
  void fill_client_identity(const AgentInfo& info);

  // Enters a request in the in-flight table and gives its cancellation; none
  // when a request with this key is in flight or `kMaxCallsInFlight`
  // requests are.
  std::optional<Cancellation> admit(const std::string& key);
  // Removes the request's entry.
  void finish(const std::string& key);
  // Sets the cancelled flag of the request with this key, if in flight.
  void cancel(const std::string& key);
  // Sets every in-flight request's cancelled flag.
  void cancel_all();
  std::size_t in_flight() const;

  // Where notifications go while the server serves (set by `serve`); a
  // notification sent outside that is dropped.
  void set_notifications(std::optional<Sender<json::Value>> sink);
  void notify(json::Value notification);

 private:
  mutable std::mutex notify_mutex_;
  std::optional<Sender<json::Value>> notifications_;
  const ToolBackend& backend_;
  std::string version_;
  mutable std::mutex identity_mutex_;
  AgentInfo identity_;
  mutable std::mutex flight_mutex_;
  std::unordered_map<std::string, Cancellation> in_flight_;
};

// Writes one line (its line feed included) and flushes it.
using LineSink = std::function<Status(std::string_view line)>;

// Makes a read that waits on the input return the end of input; called when
// the output fails, so that the loop stops without waiting for the client.
using StopInput = std::function<void()>;

// Runs the request loop until the end of input, or until the output fails
// (the client went away), which ends it the same way: what runs is
// cancelled, nothing more is answered, and the result is success. An
// over-long line or a read error stops it with an error. Returns once every
// thread it started has ended.
Status serve(McpServer& server, wire::BufferedReader& input, LineSink output, StopInput stop_input = {});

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
