#include "agent/src/mcp/server.h"

#include <chrono>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/src/channel.h"

namespace palvoro::mcp {

McpServer::McpServer(const ToolBackend& backend, std::string version)
    : backend_(backend), version_(std::move(version)) {}

McpServer::~McpServer() {
  std::lock_guard lock(left_mutex_);
  for (auto& t : left_running_) {
    if (t.joinable()) t.join();
  }
}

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

std::optional<Cancellation> McpServer::admit(const std::string& key, std::size_t running) {
  std::lock_guard lock(flight_mutex_);
  if (in_flight_.count(key) != 0 || running >= static_cast<std::size_t>(kMaxWorkers)) return std::nullopt;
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

void McpServer::keep_running(std::thread thread) {
  std::lock_guard lock(left_mutex_);
  left_running_.push_back(std::move(thread));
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

LineOutcome read_request(std::string_view line) {
  LineOutcome out;
  if (blank_line(line)) return out;
  auto parsed = json::parse(line);
  if (!parsed) {
    out.response = error_response(nullptr, kParseError, parsed.error().to_string());
    return out;
  }
  json::Value& request = *parsed;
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

struct Worker {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> finished;
};

template <class Done>
bool wait_until(Done done, std::chrono::milliseconds step, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(step);
  }
}

}  // namespace

std::optional<json::Value> answer_line(McpServer& server, std::string_view line) {
  LineOutcome outcome = read_request(line);
  if (outcome.response) return outcome.response;
  if (!outcome.request) return std::nullopt;
  return dispatch(server, *outcome.request, Cancellation());
}

Status serve(McpServer& server, wire::BufferedReader& input, LineSink output) {
  auto channel = ChannelPair<json::Value>::make(kOutputQueue);
  Sender<json::Value> sender = std::move(channel.sender);
  auto writer_done = std::make_shared<std::atomic<bool>>(false);
  std::thread writer([&server, receiver = std::move(channel.receiver), output = std::move(output),
                      writer_done]() mutable {
    for (;;) {
      auto value = receiver.receive();
      if (!value) break;
      std::string line = response_text(*value);
      line.push_back('\n');
      if (!output(line)) {
        server.cancel_all();
        break;
      }
    }
    receiver.reset();
    writer_done->store(true);
  });

  std::vector<Worker> workers;
  Status result = ok();
  std::string line;
  for (;;) {
    line.clear();
    auto n = input.read_line(line, kMaxLine + 1);
    if (!n) {
      server.cancel_all();
      result = tl::unexpected(std::move(n.error()));
      break;
    }
    if (*n == 0) break;
    if (*n > kMaxLine) {
      server.cancel_all();
      result = fail("MCP request exceeds 1 MiB");
      break;
    }
    LineOutcome outcome = read_request(line);
    std::optional<json::Value> response = std::move(outcome.response);
    if (outcome.request && !outcome.for_worker) {
      response = dispatch_for_output(server, *outcome.request, Cancellation());
    } else if (outcome.request) {
      std::erase_if(workers, [](Worker& w) {
        if (!w.finished->load()) return false;
        w.thread.join();
        return true;
      });
      const json::Value& id = (*outcome.request)["id"];
      std::string key = request_key(id);
      std::optional<Cancellation> cancellation = server.admit(key, workers.size());
      if (!cancellation) {
        response = error_response(id, kInvalidRequest, kBusy);
      } else {
        auto finished = std::make_shared<std::atomic<bool>>(false);
        try {
          std::thread t([&server, request = std::move(*outcome.request), c = *cancellation, key, tx = sender,
                         finished]() mutable {
            std::optional<json::Value> answer = dispatch(server, request, c);
            server.finish(key);
            if (answer && !c.is_done() && !tx.send(std::move(*answer))) server.cancel_all();
            tx.reset();
            finished->store(true);
          });
          workers.push_back({std::move(t), std::move(finished)});
        } catch (const std::system_error&) {
          // No thread could be started: the request is refused like a busy one.
          server.finish(key);
          response = error_response(id, kInvalidRequest, kBusy);
        }
      }
    }
    if (response && !sender.send(std::move(*response))) {
      server.cancel_all();
      break;
    }
  }

  // Orderly stop: cancel what runs, give workers and the writer two seconds
  // each, and leave whatever still runs to the end of the process.
  server.cancel_all();
  wait_until(
      [&] {
        for (auto& w : workers)
          if (!w.finished->load()) return false;
        return true;
      },
      std::chrono::milliseconds(10), std::chrono::seconds(2));
  for (auto& w : workers) {
    if (w.finished->load())
      w.thread.join();
    else
      server.keep_running(std::move(w.thread));
  }
  sender.reset();
  if (wait_until([&] { return writer_done->load(); }, std::chrono::milliseconds(5), std::chrono::seconds(2)))
    writer.join();
  else
    server.keep_running(std::move(writer));
  return result;
}

}  // namespace palvoro::mcp
