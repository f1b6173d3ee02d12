// The updater's HTTP client on the program's one HTTP set-up (net/).

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "net/src/http.h"
#include "updater/src/client/config.h"
#include "updater/src/client/transport.h"

namespace palvoro::updater {
namespace {

// The updater's sentences for the ways an exchange ends early.
Error failure_error(const net::Failure& f) {
  // The three time limits get ErrorKind::TimedOut, so a caller can tell a slow server from other
  // failures without reading the sentence.
  switch (f.cause) {
    case net::Failure::Cause::Head:
      return Error("the server didn't answer in time", ErrorKind::TimedOut);
    case net::Failure::Cause::Idle:
      return Error("reading the response timed out", ErrorKind::TimedOut);
    case net::Failure::Cause::Total:
      return Error(f.description, ErrorKind::TimedOut);
    case net::Failure::Cause::Cancelled:
      return Error("the request was cancelled");
    case net::Failure::Cause::TooLarge:
      // This is the limit same_origin_exchange sets for a GET; download counts its own bytes
      // against the expected size.
      return Error(fmt::format("the response is bigger than {} bytes", kMaxFeedBytes));
    case net::Failure::Cause::Source:
      if (f.source) return *f.source;
      return Error(f.description);
    default:
      return Error(f.description);
  }
}

// first_byte becomes the head limit and read the idle limit, the names the failure causes above go
// by.
net::AgentSettings agent_settings(const TimeoutSet& limits, std::string user_agent) {
  net::AgentSettings s;
  s.total = limits.total;
  s.connect = limits.connect;
  s.head = limits.first_byte;
  s.idle = limits.read;
  s.user_agent = std::move(user_agent);
  return s;
}

// Each call makes its own agent; calls share only the timeouts and the cancel flag. Nothing here
// resets that flag, so after shut_down every later request is refused.
class CurlTransport final : public HttpTransport {
 public:
  explicit CurlTransport(const TransportTimeouts& t) : timeouts_(t) {}

  Result<std::string> get(const std::string& url, const std::vector<Header>& headers) override {
    PV_TRY_ASSIGN(net::Response r,
                  same_origin_exchange(url, headers, nullptr, user_agent_with_platform(), timeouts_.feed));
    return std::move(r.body);
  }

  Result<std::uint64_t> download(const std::string& url, std::uint64_t expected,
                                 FunctionRef<Status(std::string_view)> sink,
                                 FunctionRef<void(std::uint64_t)> progress) override {
    net::Agent agent{agent_settings(timeouts_.download, user_agent_with_platform())};
    net::Request request;
    request.url = url;
    // Redirects may lead to any host here because this request carries none of the caller's
    // headers, and so no token.
    request.follow_redirects = true;
    request.cancel = cancel_;
    std::uint64_t total = 0;
    int status = 0;
    request.on_head = [&](int s) {
      status = s;
      return s >= 200 && s <= 299;
    };
    std::optional<Error> too_big;
    request.sink = [&](std::string_view piece) -> Status {
      // A large piece is cut up so that the sink and the progress report get at most
      // kDownloadPiece bytes at a time.
      for (std::size_t at = 0; at < piece.size(); at += kDownloadPiece) {
        const std::string_view part = piece.substr(at, kDownloadPiece);
        // Tested before the sink sees the part: with 100 bytes expected and 90 taken, a part of 20
        // fails and the sink keeps its 90.
        if (total + part.size() > expected) {
          return fail(fmt::format("the download is bigger than the feed said ({} bytes)", expected));
        }
        PV_TRY(sink(part));
        // Counted only once the sink has accepted the part, so progress never reports bytes that
        // it refused.
        total += part.size();
        progress(total);
      }
      return ok();
    };
    if (cancel_.is_cancelled()) return fail("the request was cancelled");
    auto r = net::send(agent, std::move(request));
    if (!r) return fail(failure_error(r.error()));
    if (r->status < 200 || r->status > 299) return fail(fmt::format("the server said {}", r->status));
    // A body shorter than expected is no error here; the returned count is how the caller learns
    // of it.
    return total;
  }

  Status post(const std::string& url, const std::vector<Header>& headers, std::string_view body) override {
    PV_TRY(same_origin_exchange(url, headers, &body, user_agent(), timeouts_.report));
    return ok();
  }

  void shut_down() override { cancel_.cancel(); }

 private:
  // A request with our own headers: redirects are followed by hand, and only
  // within the same origin, so the token never reaches another host.
  Result<net::Response> same_origin_exchange(std::string url, const std::vector<Header>& headers,
                                             const std::string_view* body, const std::string& agent_name,
                                             const TimeoutSet& limits) {
    net::Agent agent{agent_settings(limits, agent_name)};
    // One deadline for the request and every redirect it follows: a server
    // that sends each hop slowly still ends at the total.
    const auto deadline =
        std::chrono::steady_clock::now() + (limits.total.count() > 0 ? limits.total : net::kLongestExchange);
    // The first request and up to five redirects, six requests in all; a redirect in answer to the
    // sixth ends in the error below the loop.
    for (int hop = 0; hop <= 5; ++hop) {
      // Asked before each hop, so a shut-down between two requests stops the chain.
      if (cancel_.is_cancelled()) return fail("the request was cancelled");
      net::Request request;
      request.url = url;
      request.cancel = cancel_;
      request.deadline = deadline;
      request.max_body = body ? 0 : kMaxFeedBytes;
      for (const auto& h : headers) request.headers.emplace_back(h.name, h.value);
      if (body) {
        request.method = "POST";
        request.headers.emplace_back("content-type", "application/json");
        // Copied anew for each hop, since send takes the request away. A redirected POST goes out
        // again as a POST with the same body, whichever 3xx status asked for it.
        request.body = std::string(*body);
        request.sink = [](std::string_view) { return ok(); };  // the answer's body is not read
      }
      // A redirect is read to its end: only then does libcurl say where it points.
      request.on_head = [](int s) { return s >= 200 && s <= 399; };
      auto r = net::send(agent, std::move(request));
      if (!r) return fail(failure_error(r.error()));
      if (r->status >= 200 && r->status <= 299) return std::move(*r);
      // A 3xx answer that names no target, such as 304, is reported like any other refusal.
      if (r->status < 300 || r->status >= 400 || r->redirect_url.empty()) {
        return fail(fmt::format("the server said {}", r->status));
      }
      // Must come before url changes: the next hop sends the caller's headers again. Comparing
      // with the current hop is enough, since each earlier hop passed the same test and so kept
      // the first origin.
      if (!net::same_origin(url, r->redirect_url)) return fail("the server redirected the request to another host");
      url = r->redirect_url;
    }
    return fail("the server redirected the request too many times");
  }

  TransportTimeouts timeouts_;
  CancelFlag cancel_;
};

}  // namespace

std::shared_ptr<HttpTransport> make_curl_transport(const TransportTimeouts& timeouts) {
  return std::make_shared<CurlTransport>(timeouts);
}

}  // namespace palvoro::updater
