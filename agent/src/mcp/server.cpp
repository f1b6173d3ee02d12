#include "agent/src/mcp/server.h"

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/src/channel.h"
#include "base/src/json/numbers.h"
#include "base/src/pool.h"
#include "base/src/thread.h"

namespace palvoro::mcp {

McpServer::McpServer(const ToolBackend& backend, std::string version)
    : backend_(backend), version_(std::move(version)) {}

AgentInfo McpServer::client_identity() const {
  std::lock_guard lock(identity_mutex_);
  return identity_;
}

void McpServer::set_client_identity(AgentInfo info) {
  std::lock_guard lock(identity_mutex_);
  identity_ = std::move(info);
}

void McpServer::fill_client_identity(const AgentInfo& info) {
  std::lock_guard lock(identity_mutex_);
  if (identity_.name.empty()) identity_ = info;
}

std::optional<Cancellation> McpServer::admit(const std::string& key) {
  std::lock_guard lock(flight_mutex_);
  if (in_flight_.count(key) != 0 || in_flight_.size() >= kMaxCallsInFlight) return std::nullopt;
  Cancellation c;
  in_flight_.emplace(key, c);
  return c;
}

void McpServer::finish(const std::string& key) {
  std::lock_guard lock(flight_mutex_);
  in_flight_.erase(key);
}

void McpServer::cancel(const std::string& key) {
  std::lock_guard lock(flight_mutex_);
  auto it = in_flight_.find(key);
  if (it != in_flight_.end()) it->second.cancel();
}

void McpServer::cancel_all() {
  std::lock_guard lock(flight_mutex_);
  for (auto& [key, c] : in_flight_) c.cancel();
}

std::size_t McpServer::in_flight() const {
  std::lock_guard lock(flight_mutex_);
  return in_flight_.size();
}

void McpServer::set_notifications(std::optional<Sender<json::Value>> sink) {
  std::lock_guard lock(notify_mutex_);
  notifications_ = std::move(sink);
}

void McpServer::notify(json::Value notification) {
  std::lock_guard lock(notify_mutex_);
  // A notification never holds up the call: one that finds the output's
  // queue full is dropped.
  if (notifications_) (void)notifications_->try_send(std::move(notification));
}

// ---------------------------------------------------------------------------
// Envelopes

json::Value error_response(const json::Value& id, int code, std::string_view message, const json::Value& data) {
  json::Value error = {{"code", code}, {"message", std::string(message)}};
  if (!data.is_null()) error["data"] = data;
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", std::move(error)}};
}

json::Value result_response(const json::Value& id, json::Value result) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

namespace {

bool integer_id(const json::Value& id) { return id.is_number_integer(); }

}  // namespace

bool valid_envelope(const json::Value& request) {
  if (!request.is_object()) return false;
  auto jsonrpc = request.find("jsonrpc");
  if (jsonrpc == request.end() || !jsonrpc->is_string() || jsonrpc->get_ref<const std::string&>() != "2.0")
    return false;
  auto method = request.find("method");
  if (method == request.end() || !method->is_string() || method->get_ref<const std::string&>().empty()) return false;
  auto id = request.find("id");
  if (id != request.end() && !id->is_string() && !integer_id(*id)) return false;
  auto params = request.find("params");
  if (params != request.end() && !params->is_object()) return false;
  return true;
}

std::string request_key(const json::Value& id) { return json::dump_compact(id); }

namespace {

bool blank_line(std::string_view line) {
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

// What the reading thread makes of one line.
struct LineOutcome {
  std::optional<json::Value> response;  // an answer to write now
  std::optional<json::Value> request;   // a valid request still to run
  bool for_worker = false;              // ... on a worker thread
};

// Whether the text may hold a number written with a fraction or an exponent
// (a digit, then a point, e or E).
bool has_float_number(std::string_view line) {
  for (std::size_t i = 1; i < line.size(); ++i)
    if ((line[i] == 'e' || line[i] == 'E' || line[i] == '.') && line[i - 1] >= '0' && line[i - 1] <= '9') return true;
  return false;
}

// A tool call's arguments read with a whole number written with a fraction
// or an exponent (1.0, 1e9) as the integer it is; the envelope keeps the
// protocol's rules (an id of 1e3 is no integer id).
void read_whole_numbers(std::string_view line, json::Value& request) {
  if (!request.is_object() || !has_float_number(line)) return;
  auto method = request.find("method");
  auto params = request.find("params");
  if (method == request.end() || *method != "tools/call" || params == request.end() || !params->is_object() ||
      !params->contains("arguments"))
    return;
  auto again = json::parse(line, json::Numbers::WholeNumbersAsIntegers);
  if (!again || !again->is_object() || !again->contains("params") || !(*again)["params"].is_object()) return;
  (*params)["arguments"] = std::move((*again)["params"]["arguments"]);
}

LineOutcome read_request(std::string_view line) {
  LineOutcome out;
  if (blank_line(line)) return out;
  auto parsed = json::parse(line);
  if (!parsed) {
    out.response = error_response(nullptr, kParseError, parsed.error().to_string());
    return out;
  }
  json::Value& request = *parsed;
  read_whole_numbers(line, request);
  if (!valid_envelope(request)) {
    json::Value id = nullptr;
    if (request.is_object()) {
      auto it = request.find("id");
      if (it != request.end() && (it->is_string() || integer_id(*it))) id = *it;
    }
    out.response = error_response(id, kInvalidRequest, kBadEnvelope);
    return out;
  }
  const auto& method = request["method"].get_ref<const std::string&>();
  out.for_worker = (method == "tools/call" || method == "resources/read") && request.contains("id");
  out.request = std::move(request);
  return out;
}

// The output half of the transport: one thread takes answers from a bounded
// channel and writes them in order. When the output fails it calls
// `on_failure` once and drops the channel, so that later sends fail.
class AnswerWriter {
 public:
  AnswerWriter(LineSink output, std::function<void()> on_failure)
      : output_(std::move(output)), on_failure_(std::move(on_failure)) {
    auto channel = ChannelPair<json::Value>::make(kOutputQueue);
    sender_ = std::move(channel.sender);
    receiver_ = std::move(channel.receiver);
  }

  Status start() {
    PV_TRY_ASSIGN(thread_, Thread::spawn("mcp-writer", [this] { run(); }));
    return ok();
  }

  // A sender for a worker; the writer ends once every sender is gone.
  Sender<json::Value> sender() const { return sender_; }
  // False when the output failed.
  bool send(json::Value answer) { return sender_.send(std::move(answer)); }

  // Drops this side's sender and waits until what was queued is written.
  // Every other sender must be gone by then.
  void finish() {
    sender_.reset();
    thread_.join();
  }

 private:
  void run() {
    for (;;) {
      auto value = receiver_.receive();
      if (!value) break;
      std::string line = response_text(*value);
      line.push_back('\n');
      if (!output_(line)) {
        on_failure_();
        break;
      }
    }
    receiver_.reset();
  }

  LineSink output_;
  std::function<void()> on_failure_;
  Sender<json::Value> sender_;
  Receiver<json::Value> receiver_;
  Thread thread_;
};

}  // namespace

std::optional<json::Value> answer_line(McpServer& server, std::string_view line) {
  LineOutcome outcome = read_request(line);
  if (outcome.response) return outcome.response;
  if (!outcome.request) return std::nullopt;
  return dispatch(server, *outcome.request, Cancellation());
}

Status serve(McpServer& server, wire::BufferedReader& input, LineSink output, StopInput stop_input) {
  if (!output) return fail("no output for the server's answers", ErrorKind::InvalidInput);
  // A failed output means the client is gone: what runs is cancelled and the
  // reading loop is told to stop as at the end of input.
  std::atomic<bool> output_failed{false};
  AnswerWriter writer(std::move(output), [&] {
    output_failed.store(true);
    server.cancel_all();
    if (stop_input) stop_input();
  });
  PV_TRY(writer.start());
  server.set_notifications(writer.sender());
  // Calls run on up to `kMaxWorkers` threads, started as calls come that no
  // idle one can take; with every thread busy a call waits its turn, in the
  // order the calls came (admission bounds the queue: a call leaves the
  // in-flight table only as its thread finishes it).
  Pool workers(PoolShape{"mcp-worker", static_cast<std::size_t>(kMaxWorkers), WhenIdle::Waits});

  Status result = ok();
  std::string line;
  while (!output_failed.load()) {
    line.clear();
    auto n = input.read_line(line, kMaxLine + 1);
    if (!n) {
      if (!output_failed.load()) result = tl::unexpected(std::move(n.error()));
      break;
    }
    if (*n == 0) break;
    if (*n > kMaxLine) {
      result = fail("MCP request exceeds 1 MiB");
      break;
    }
    LineOutcome outcome = read_request(line);
    std::optional<json::Value> response = std::move(outcome.response);
    if (outcome.request && !outcome.for_worker) {
      response = dispatch_for_output(server, *outcome.request, Cancellation());
    } else if (outcome.request) {
      const json::Value id = (*outcome.request)["id"];
      std::string key = request_key(id);
      std::optional<Cancellation> cancellation = server.admit(key);
      const bool started =
          cancellation && workers.post([&server, request = std::move(*outcome.request), c = *cancellation, key,
                                          tx = writer.sender()]() mutable {
            // A call cancelled while it waited for its turn is not made.
            std::optional<json::Value> answer = c.is_done() ? std::nullopt : dispatch(server, request, c);
            server.finish(key);
            if (answer && !c.is_done() && !tx.send(std::move(*answer))) server.cancel_all();
            tx.reset();
          }).has_value();
      if (!started) {
        if (cancellation) server.finish(key);
        response = error_response(id, kInvalidRequest, kBusy);
      }
    }
    if (response && !writer.send(std::move(*response))) break;
  }

  // Orderly stop: cancel what runs, let the workers end (a cancelled call
  // returns at its next check, one still queued is not made), then let the
  // writer write what is queued.
  server.cancel_all();
  workers.finish();
  server.set_notifications(std::nullopt);
  writer.finish();
  return result;
}

}  // namespace palvoro::mcp
