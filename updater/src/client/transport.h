#pragma once
// The updater's HTTP client: the feed request, the installer download and
// the event reports, behind one interface so tests can stand in for it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"
#include "base/src/function_ref.h"

namespace palvoro::updater {

struct Header {
  std::string name;
  std::string value;
};

// Largest feed reply read into memory.
inline constexpr std::size_t kMaxFeedBytes = 10485760;
// Size of one piece of a download, and of the one buffer it goes through.
inline constexpr std::size_t kDownloadPiece = 262144;

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;

  // GET of a small body (at most kMaxFeedBytes) with the platform user agent.
  virtual Result<std::string> get(const std::string& url, const std::vector<Header>& headers) = 0;

  // GET of an installer streamed into `sink` piece by piece; stops with an
  // error before writing a piece that takes the total past `expected`.
  // Returns the number of bytes received.
  virtual Result<std::uint64_t> download(const std::string& url, std::uint64_t expected,
                                         FunctionRef<Status(std::string_view)> sink,
                                         FunctionRef<void(std::uint64_t)> progress) = 0;

  // POST of a JSON body with the plain user agent.
  virtual Status post(const std::string& url, const std::vector<Header>& headers, std::string_view body) = 0;

  // Ends every request under way with an error and refuses new ones; used
  // when the program quits so no worker holds it up.
  virtual void shut_down() = 0;
};

// A zero limit is none of its own; `total` is always kept (zero: the
// longest any exchange of the program may take).
struct TimeoutSet {
  std::chrono::milliseconds connect{30000};
  std::chrono::milliseconds first_byte{60000};  // until the response begins
  std::chrono::milliseconds read{30000};        // longest wait for more of the body
  std::chrono::milliseconds total{120000};      // the whole request, however the bytes trickle in
};

struct TransportTimeouts {
  // The feed is a few kilobytes: a server that dribbles it out holds a
  // check 15 s at the most, whatever the other limits allow.
  TimeoutSet feed{std::chrono::milliseconds(30000), std::chrono::milliseconds(60000),
                  std::chrono::milliseconds(30000), std::chrono::milliseconds(15000)};  // 30 s, 60 s, 30 s, 15 s in all
  TimeoutSet download{std::chrono::milliseconds(30000), std::chrono::milliseconds(60000),
                      std::chrono::milliseconds(3600000), std::chrono::milliseconds(0)};  // 30 s, 60 s, 3600 s
  TimeoutSet report{std::chrono::milliseconds(30000), std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                    std::chrono::milliseconds(60000)};  // connect, then 60 s in all
};

// The real client on the program's HTTP layer (libcurl). Requests that carry headers of ours (the
// access token) follow a redirect only to the same scheme, host and port;
// downloads follow redirects to https addresses.
std::shared_ptr<HttpTransport> make_curl_transport(const TransportTimeouts& timeouts = {});

}  // namespace palvoro::updater
