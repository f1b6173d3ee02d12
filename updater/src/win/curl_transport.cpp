// The updater's HTTP client on libcurl.

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "updater/src/win/config.h"
#include "updater/src/win/transport.h"

namespace palvoro::updater {
namespace {

using Clock = std::chrono::steady_clock;

// Must have run before the first curl_easy_init. The once flag lets several transports be made, on
// different threads too, with one initialisation.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns a header list. libcurl keeps only a pointer to it, so it must outlive the transfers that
// use it; the strings themselves are copied by add.
struct SList {
  curl_slist* list = nullptr;
  ~SList() { curl_slist_free_all(list); }
  void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

// One handle for one request. h is null when libcurl couldn't make it, so callers check it before
// setup.
struct Easy {
  CURL* h = curl_easy_init();
  ~Easy() {
    if (h) curl_easy_cleanup(h);
  }
};

// What one transfer tracks between libcurl's callbacks.
struct Transfer {
  enum class Mode { Memory, Stream, Discard };
  Mode mode = Mode::Memory;
  const std::atomic<bool>* shut = nullptr;
  TimeoutSet limits;
  Clock::time_point started = Clock::now();
  Clock::time_point last_data = started;
  bool response_begun = false;
  bool status_checked = false;
  CURL* handle = nullptr;

  std::string body;  // Memory mode
  std::uint64_t expected = 0;
  std::uint64_t total = 0;
  // Stream mode only. Both point at download's own parameters, which stay alive because the
  // transfer ends before download returns.
  const FunctionRef<Status(std::string_view)>* sink = nullptr;
  const FunctionRef<void(std::uint64_t)>* progress = nullptr;

  // run looks at this before libcurl's result code, which would say only that a callback stopped
  // the transfer.
  std::optional<std::string> stop_reason;  // why a callback ended the transfer
};

long status_of(CURL* h) {
  long code = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

// Called for each header line. The first one moves on_tick from the first-byte limit to the read
// limit. The returned count must equal the bytes given, or libcurl ends the transfer.
std::size_t on_header(char*, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->response_begun = true;
  t->last_data = Clock::now();
  return size * n;
}

// Sorts each piece by the response's status before its mode, so an error page never reaches the
// body or the sink.
std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t len = size * n;
  t->last_data = Clock::now();
  const long code = status_of(t->handle);
  if (code >= 300 && code < 400) return len;  // a redirect's body is not ours
  if (code < 200 || code > 299) {
    t->stop_reason = fmt::format("the server said {}", code);
    return CURL_WRITEFUNC_ERROR;
  }
  switch (t->mode) {
    case Transfer::Mode::Discard:
      return len;
    case Transfer::Mode::Memory:
      // Checked before the append, so the body never grows past the limit; a response of exactly
      // kMaxFeedBytes passes.
      if (t->body.size() + len > kMaxFeedBytes) {
        t->stop_reason = fmt::format("the response is bigger than {} bytes", kMaxFeedBytes);
        return CURL_WRITEFUNC_ERROR;
      }
      t->body.append(data, len);
      return len;
    case Transfer::Mode::Stream: {
      // Counted before the sink sees the piece. With 10 bytes expected, pieces of 8 and 4 make 12,
      // and the second is never written. A shorter download isn't stopped here; the total that
      // download returns shows it.
      t->total += len;
      if (t->total > t->expected) {
        t->stop_reason = fmt::format("the download is bigger than the feed said ({} bytes)", t->expected);
        return CURL_WRITEFUNC_ERROR;
      }
      if (auto st = (*t->sink)(std::string_view(data, len)); !st) {
        t->stop_reason = st.error().to_string();
        return CURL_WRITEFUNC_ERROR;
      }
      (*t->progress)(t->total);
      return len;
    }
  }
  return len;
}

// libcurl calls this during the transfer, also while no data comes, so a stalled request can still
// be cancelled or timed out. A result other than 0 ends the transfer.
int on_tick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->shut->load(std::memory_order_acquire)) {
    t->stop_reason = "the request was cancelled";
    return 1;
  }
  const auto now = Clock::now();
  if (!t->response_begun) {
    // The connection has its own limit; once connected, the response must
    // begin in time.
    curl_off_t connected_us = 0;
    curl_easy_getinfo(t->handle, CURLINFO_CONNECT_TIME_T, &connected_us);
    // connected_us stays 0 until the connection stands, and counts from the request's start. If
    // connecting took 200 ms and first_byte is 10 s, the request stops 10.2 s after its start. A
    // limit of 0 turns the check off.
    if (connected_us > 0 && t->limits.first_byte.count() > 0 &&
        now - t->started > std::chrono::microseconds(connected_us) + t->limits.first_byte) {
      t->stop_reason = "the server didn't answer in time";
      return 1;
    }
  } else if (t->limits.read.count() > 0 && now - t->last_data > t->limits.read) {
    t->stop_reason = "reading the response timed out";
    return 1;
  }
  return 0;
}

// Same scheme, host and port.
bool same_origin(const std::string& a, const std::string& b) {
  auto parts = [](const std::string& url, std::string& scheme, std::string& host, std::string& port) {
    CURLU* u = curl_url();
    bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    auto get = [&](CURLUPart p, std::string& out, unsigned flags) {
      char* s = nullptr;
      if (curl_url_get(u, p, &s, flags) == CURLUE_OK && s) {
        out = s;
        curl_free(s);
        return true;
      }
      return false;
    };
    ok = ok && get(CURLUPART_SCHEME, scheme, 0) && get(CURLUPART_HOST, host, 0) &&
         get(CURLUPART_PORT, port, CURLU_DEFAULT_PORT);
    curl_url_cleanup(u);
    return ok;
  };
  std::string s1, h1, p1, s2, h2, p2;
  return parts(a, s1, h1, p1) && parts(b, s2, h2, p2) && s1 == s2 && h1 == h2 && p1 == p2;
}

// Each call has its own handle and Transfer; calls share just the timeouts, which don't change,
// and the shut-down flag.
class CurlTransport final : public HttpTransport {
 public:
  explicit CurlTransport(const TransportTimeouts& t) : timeouts_(t) { global_init(); }

  Result<std::string> get(const std::string& url, const std::vector<Header>& headers) override {
    Transfer t;
    t.mode = Transfer::Mode::Memory;
    PV_TRY(perform_same_origin(url, headers, nullptr, user_agent_with_platform(), timeouts_.feed, t));
    return std::move(t.body);
  }

  // Streams the file to the sink piece by piece and returns the bytes received. The first error
  // from the sink ends the transfer and becomes the result.
  Result<std::uint64_t> download(const std::string& url, std::uint64_t expected,
                                 FunctionRef<Status(std::string_view)> sink,
                                 FunctionRef<void(std::uint64_t)> progress) override {
    Transfer t;
    t.mode = Transfer::Mode::Stream;
    t.expected = expected;
    t.sink = &sink;
    t.progress = &progress;
    Easy e;
    if (!e.h) return fail("couldn't start an HTTP request");
    setup(e.h, url, nullptr, user_agent_with_platform(), timeouts_.download, t);
    // libcurl may follow these redirects to other hosts because no caller's headers are sent with
    // them. It follows at most five, and only to https addresses.
    curl_easy_setopt(e.h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e.h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e.h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    PV_TRY(run(e.h, t));
    return t.total;
  }

  Status post(const std::string& url, const std::vector<Header>& headers, std::string_view body) override {
    Transfer t;
    t.mode = Transfer::Mode::Discard;
    return perform_same_origin(url, headers, &body, user_agent(), timeouts_.report, t);
  }

  // May be called while another thread is in a request: on_tick sees the flag and ends it. The
  // flag is never cleared, so later requests fail in run before they connect.
  void shut_down() override { shut_.store(true, std::memory_order_release); }

 private:
  // Options common to all requests. t must stay at its address until the transfer ends, since the
  // three callbacks receive a pointer to it. There is no limit on the whole duration: a slow
  // download goes on as long as data keeps coming.
  void setup(CURL* h, const std::string& url, const SList* headers, const std::string& agent, const TimeoutSet& limits,
             Transfer& t) {
    t.handle = h;
    t.shut = &shut_;
    t.limits = limits;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(kDownloadPiece));
    if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers->list);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    // Progress calls are off by default; without this line on_tick would never run, and neither
    // cancelling nor its time limits would work.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_tick);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  }

  Status run(CURL* h, Transfer& t) {
    if (shut_.load(std::memory_order_acquire)) return fail("the request was cancelled");
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    const CURLcode rc = curl_easy_perform(h);
    if (t.stop_reason) return fail(*t.stop_reason, ErrorKind::Other);
    if (rc != CURLE_OK) {
      const ErrorKind kind = rc == CURLE_OPERATION_TIMEDOUT ? ErrorKind::TimedOut : ErrorKind::Other;
      return fail(errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc)), kind);
    }
    // on_body sees a status only when a body comes, so a 404 without one is caught here.
    const long code = status_of(h);
    if (code >= 300 && code < 400) return ok();  // the caller decides on the redirect
    if (code < 200 || code > 299) return fail(fmt::format("the server said {}", code));
    return ok();
  }

  // A request with our own headers: redirects are followed by hand, and only
  // within the same origin, so the token never reaches another host.
  Status perform_same_origin(std::string url, const std::vector<Header>& headers, const std::string_view* body,
                             const std::string& agent, const TimeoutSet& limits, Transfer& t) {
    SList list;
    for (const auto& hd : headers) list.add(hd.name + ": " + hd.value);
    if (body) list.add("content-type: application/json");
    // Hop 0 is the first request, so up to five redirects are followed. Each hop has a new handle
    // and its time limits start afresh.
    for (int hop = 0; hop <= 5; ++hop) {
      Easy e;
      if (!e.h) return fail("couldn't start an HTTP request");
      t.body.clear();
      t.response_begun = false;
      t.started = t.last_data = Clock::now();
      setup(e.h, url, &list, agent, limits, t);
      if (body) {
        // libcurl doesn't copy the body, which must live until run returns. The size is given
        // because a string_view needn't end in a null byte. Each hop posts the body again.
        curl_easy_setopt(e.h, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(e.h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
      }
      PV_TRY(run(e.h, t));
      const long code = status_of(e.h);
      if (code < 300 || code >= 400) return ok();
      char* next = nullptr;
      curl_easy_getinfo(e.h, CURLINFO_REDIRECT_URL, &next);
      if (!next) return fail(fmt::format("the server said {}", code));
      // next belongs to the handle, which goes at the end of this pass, so the address is copied.
      const std::string target = next;
      // Compared with the address of this hop; as each hop passes the same test, the whole chain
      // stays at the first origin.
      if (!same_origin(url, target)) return fail("the server redirected the request to another host");
      url = target;
    }
    return fail("the server redirected the request too many times");
  }

  TransportTimeouts timeouts_;
  std::atomic<bool> shut_{false};
};

}  // namespace

std::shared_ptr<HttpTransport> make_curl_transport(const TransportTimeouts& timeouts) {
  return std::make_shared<CurlTransport>(timeouts);
}

}  // namespace palvoro::updater
