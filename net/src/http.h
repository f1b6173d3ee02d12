#pragma once
// One HTTP exchange over libcurl, the one set-up of the program's HTTP (the
// AI and share clients, the updater, the speech model download): a method, a
// URL, header pairs and an optional body (in memory or streamed from a
// reader) go out; the status and the body, read up to a limit, come back.
// Error statuses are ordinary answers: the callers map them to their own
// sentences. Every exchange verifies TLS peers and host names, takes the
// proxy of the usual environment variables (https_proxy, no_proxy, ...), and
// has an end: a total deadline as well as its per-phase limits.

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

#include "base/src/cancel.h"
#include "base/src/error.h"

namespace palvoro::net {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The deadline of an exchange whose agent names none: a slow server holds
// a request for a long time, never for ever.
inline constexpr std::chrono::milliseconds kLongestExchange = std::chrono::hours(6);

// How an agent sends its requests. A zero duration means no limit of its own
// (for `total`: `kLongestExchange`).
struct AgentSettings {
  std::chrono::milliseconds total{0};    // the whole call, from sending to the end of the body
  std::chrono::milliseconds connect{0};  // opening the connection (TLS included)
  std::chrono::milliseconds send{0};     // sending the request body
  std::chrono::milliseconds head{0};     // from the end of the body to the answer's status and headers
  std::chrono::milliseconds body{0};     // from the headers to the end of the answer's body
  std::chrono::milliseconds idle{0};     // longest wait for more of the answer once it began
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
  // When set, every exchange made through the agent ends soon after it is
  // set, as its own request's `cancel` would: a job hands its stop to the
  // clients it builds.
  std::optional<CancelFlag> stop = std::nullopt;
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
  // "bytes=<from>-" is asked for when above zero.
  std::uint64_t range_from = 0;
  // Setting it (from any thread) ends the exchange soon after.
  CancelFlag cancel;
  // Ends the exchange at this moment when it comes before the agent's
  // `total`: a caller that makes several exchanges for one request (each
  // redirect followed by hand) holds all of them to one deadline. The
  // message still names the agent's `total`.
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

struct Response {
  int status = 0;
  std::string body;
  bool stopped_after_head = false;  // `on_head` ended the exchange
  std::string redirect_url;         // where a redirect that was not followed points
  Pairs headers;                    // the final answer's headers, in order (at most 200)
};

// Why no usable answer came back.
struct Failure {
  enum class Stage {
    NoAnswer,  // the request could not be sent, or no status came (time-outs included)
    Reading,   // the status came but the body could not be read (or passed the limit)
  };
  // What ended it, for callers with sentences of their own.
  enum class Cause {
    Transport,  // the connection, TLS, the name lookup, a malformed answer
    Send,       // the `send` limit
    Head,       // the `head` limit
    Body,       // the `body` limit
    Idle,       // the `idle` limit
    Total,      // the `total` deadline
    Cancelled,  // the request's cancel flag
    TooLarge,   // the answer passed `max_body`
    Source,     // the body reader or the sink failed (see `source`)
  };
  Stage stage = Stage::NoAnswer;
  Cause cause = Cause::Transport;
  std::string description;      // the transport's own words
  std::optional<Error> source;  // the error of a body reader or sink that ended the exchange
};

tl::expected<Response, Failure> send(const Agent& agent, Request request);

// How a failure's description begins when the server's certificate could not
// be checked (an unknown authority, the authorities' files missing, a bad
// certificate), so that callers tell it apart from a connection that never
// came.
inline constexpr std::string_view kCertificateProblem = "the server\u2019s certificate could not be checked";
// Whether a text (a description, or an error made from one) tells of it.
bool is_certificate_problem(std::string_view text);

// Form-encodes a query: pairs joined by "&", blanks as "+".
std::string encode_query(const Pairs& pairs);

// True when both URLs have the same scheme, host and port (a missing port is
// the scheme's own); false when either cannot be parsed.
bool same_origin(const std::string& a, const std::string& b);

// Finds the first header of the list with this name, ignoring ASCII case.
std::optional<std::string_view> header(const Pairs& headers, std::string_view name);

}  // namespace palvoro::net
