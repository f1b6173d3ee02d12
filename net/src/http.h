#pragma once
// One HTTP exchange over libcurl, shared by the AI clients and the share
// client: a method, a URL, header pairs and an optional body (in memory or
// streamed from a reader) go out; the status and the body, read up to a
// limit, come back. Error statuses are ordinary answers: the callers map
// them to their own sentences.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/error.h"

namespace palvoro::net {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// How an agent sends its requests. A zero duration means no limit of its own.
struct AgentSettings {
  std::chrono::milliseconds total{0};    // the whole call, from sending to the end of the body
  std::chrono::milliseconds connect{0};  // opening the connection (TLS included)
  std::chrono::milliseconds send{0};     // sending the request body
  std::chrono::milliseconds head{0};     // from the end of the body to the answer's status and headers
  std::chrono::milliseconds body{0};     // from the headers to the end of the answer's body
  std::string user_agent = "Palvoro";
};

// Open connections, name lookups and TLS sessions kept for the requests of
// one agent and its copies; safe to use from several threads at once.
class ConnectionPool;
std::shared_ptr<ConnectionPool> make_pool();

// A reusable request agent. Copies are cheap handles to one pool, so an
// agent may be used from several threads at once and its requests reuse
// each other's connections.
struct Agent {
  AgentSettings settings;
  std::shared_ptr<ConnectionPool> pool = make_pool();
};

// A body streamed from somewhere else: `read` fills the buffer and returns
// how many bytes it gave (0 at the end) or an error, which ends the exchange.
struct BodyReader {
  std::uint64_t length = 0;
  std::function<Result<std::size_t>(std::span<char> buffer)> read;
};

struct Request {
  std::string method = "GET";
  std::string url;
  Pairs headers;
  std::optional<std::string> body;       // sent as it is (an empty string is an empty body)
  std::optional<BodyReader> body_reader;  // or streamed
  std::uint64_t max_body = 10u << 20;     // answer bytes kept at most
  // Key-carrying requests never follow a redirect; plain downloads may.
  bool follow_redirects = false;
  // Called once with the final status, before any byte of the body. Return
  // false to end the exchange there (the answer then has no body).
  std::function<bool(int status)> on_head;
  // When set, the body goes here piece by piece instead of into the answer.
  std::function<Status(std::string_view piece)> sink;
};

struct Response {
  int status = 0;
  std::string body;
  bool stopped_after_head = false;  // `on_head` ended the exchange
};

// Why no usable answer came back.
struct Failure {
  enum class Stage {
    NoAnswer,  // the request could not be sent, or no status came (time-outs included)
    Reading,   // the status came but the body could not be read (or passed the limit)
  };
  Stage stage = Stage::NoAnswer;
  std::string description;      // the transport's own words
  std::optional<Error> source;  // the error of a body reader or sink that ended the exchange
};

tl::expected<Response, Failure> send(const Agent& agent, Request request);

// Form-encodes a query: pairs joined by "&", blanks as "+".
std::string encode_query(const Pairs& pairs);

// Finds the first header of the list with this name, ignoring ASCII case.
std::optional<std::string_view> header(const Pairs& headers, std::string_view name);

}  // namespace palvoro::net
