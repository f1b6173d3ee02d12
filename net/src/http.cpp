/*
 * Runs one blocking HTTP exchange per call on a fresh libcurl handle and turns the outcome into a
 * `Response` or a `Failure`. send() keeps an `Exchange` on its stack and gives its address to the
 * callbacks, which run on the same thread and so need no lock for it. They record when the body
 * went out and the head came in, and on_progress() measures the limits from those times. A
 * callback that fails the exchange leaves its reason there for send() to read once libcurl
 * returns. Connections, lookups and TLS sessions outlive a call in the agent's `ConnectionPool`.
 */
#include "net/src/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "base/src/unicode.h"

namespace palvoro::net {
namespace {

using Clock = std::chrono::steady_clock;

// std::call_once lets one thread run the set-up while others wait for it. Both make_pool() and
// send() come through here: the share handle needs it first, and an agent may carry a null pool.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// How much later than our own deadline libcurl's own ends an exchange: our
// check runs with the progress callback, at least once a second.
constexpr std::chrono::milliseconds kBackstop{1000};

bool connected(CURL* h) {
  curl_off_t us = 0;
  return curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &us) == CURLE_OK && us > 0;
}

std::string seconds_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return fmt::format("{} s", d.count() / 1000);
  return fmt::format("{} ms", d.count());
}

// Everything one exchange keeps while libcurl runs it.
struct Exchange {
  const Request* request = nullptr;
  const CancelFlag* agent_stop = nullptr;
  const AgentSettings* settings = nullptr;
  Response response;
  Clock::time_point start;
  std::optional<Clock::time_point> sent;  // the request body is out
  std::optional<Clock::time_point> head;  // the final status and headers are in
  Clock::time_point last_bytes;           // the answer's latest bytes came in
  std::chrono::milliseconds total{0};     // the deadline in force
  std::chrono::milliseconds named{0};     // the total that messages name
  int status_line = 0;
  std::string abort_reason;  // our own reason for ending the exchange
  Failure::Cause cause = Failure::Cause::Transport;
  std::optional<Error> source;
  std::uint64_t reader_left = 0;
};

// libcurl passes one whole header line at a time, not null-terminated, the status line and the
// closing blank line included. Returning anything but `n` ends the exchange.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  x.last_bytes = Clock::now();
  std::string_view line(data, n);
  if (line.substr(0, 5) == "HTTP/") {
    const auto sp = line.find(' ');
    // In "HTTP/1.1 404 Not Found" the first blank is at 8, so the three characters from 9 give
    // 404. A line without a blank gives 0, which the test for interim answers then skips.
    x.status_line = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    x.response.headers.clear();  // the headers of the answer this status begins
    return n;
  }
  if (line == "\r\n" || line == "\n") {
    const int s = x.status_line;
    if (s < 200) return n;  // an interim answer such as 100 Continue
    // As with an interim answer, `head` stays unset: on_body() drops this redirect's body, and the
    // `head` limit keeps running until a later head arrives.
    if (x.request->follow_redirects && s >= 300 && s < 400) return n;
    x.head = Clock::now();
    // A server may answer before it has taken the whole body. Setting `sent` here keeps the rule
    // that `head` is never set without it, which on_progress() relies on.
    if (!x.sent) x.sent = x.head;
    x.response.status = s;
    if (x.request->on_head && !x.request->on_head(s)) {
      x.response.stopped_after_head = true;
      // Taking 0 bytes makes libcurl fail the transfer; the flag lets send() still return a
      // `Response`.
      return 0;
    }
    return n;
  }
  if (const auto colon = line.find(':'); colon != std::string_view::npos && x.response.headers.size() < 200) {
    auto trim = [](std::string_view v) {
      while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
      while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n')) {
        v.remove_suffix(1);
      }
      return v;
    };
    x.response.headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  }
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  x.last_bytes = Clock::now();
  // The body of a redirect that is being followed is not the answer.
  if (!x.head) return n;
  // A sink also gets the bodies of error statuses, and `max_body` isn't applied to it. A caller
  // that wants only some statuses refuses the others in `on_head`.
  if (x.request->sink) {
    auto st = x.request->sink(std::string_view(data, n));
    if (!st) {
      x.source = std::move(st.error());
      x.abort_reason = x.source->to_string();
      x.cause = Failure::Cause::Source;
      return 0;
    }
    return n;
  }
  // Exactly `max_body` bytes still fit. With the default of 10485760 and 10485000 bytes kept, a
  // piece of 1000 ends the exchange, and send() returns a failure without the part already read.
  if (x.response.body.size() + n > x.request->max_body) {
    x.abort_reason = fmt::format("the answer is larger than {} bytes", x.request->max_body);
    x.cause = Failure::Cause::TooLarge;
    return 0;
  }
  x.response.body.append(data, n);
  return n;
}

std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const std::size_t room = std::min<std::uint64_t>(size * count, x.reader_left);
  if (room == 0) {
    if (!x.sent) x.sent = Clock::now();
    return 0;
  }
  auto got = x.request->body_reader->read(std::span<char>(buffer, room));
  if (!got) {
    x.source = std::move(got.error());
    x.abort_reason = x.source->to_string();
    x.cause = Failure::Cause::Source;
    // Returning 0 would pass for the regular end of the body, so a failure needs libcurl's abort
    // code.
    return CURL_READFUNC_ABORT;
  }
  if (*got == 0) {
    // The body ended before its announced length: refuse to send a short part.
    x.abort_reason = "the request body ended early";
    x.cause = Failure::Cause::Source;
    return CURL_READFUNC_ABORT;
  }
  // A reader that claims more than its room is cut to it; otherwise the unsigned `reader_left`
  // could wrap round to a huge count.
  const std::size_t given = std::min(*got, room);
  x.reader_left -= given;
  return given;
}

// Returning 1 makes libcurl give up. The first test that matches sets cause and message, so a
// cancel wins over a limit passed at the same time.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
  auto& x = *static_cast<Exchange*>(user);
  const auto now = Clock::now();
  const AgentSettings& s = *x.settings;
  auto stop = [&](Failure::Cause cause, std::string reason) {
    x.cause = cause;
    x.abort_reason = std::move(reason);
    return 1;
  };
  if (x.request->cancel.is_cancelled() || (x.agent_stop && x.agent_stop->is_cancelled()))
    return stop(Failure::Cause::Cancelled, "the request was cancelled");
  // The upload total is 0 while libcurl has no size for it; without that test, 0 of 0 would count
  // as a body already sent.
  if (!x.sent && ultotal > 0 && ulnow >= ultotal) x.sent = now;
  // Nothing to send: the wait for the answer starts at once.
  if (!x.sent && !x.request->body_reader && (!x.request->body || x.request->body->empty())) x.sent = x.start;
  // A phase's own limit names the phase; past those, the deadline ends it.
  if (!x.sent) {
    if (s.send.count() > 0 && now - x.start > s.send) {
      return stop(Failure::Cause::Send, "sending the request took longer than " + seconds_text(s.send));
    }
  } else if (!x.head) {
    // Without a body `sent` equals `start`: with `head` at 30 s, a GET has 30 s for lookup,
    // connecting and answer together. A body that is out at second 4 moves the end to second 34.
    if (s.head.count() > 0 && now - *x.sent > s.head) {
      return stop(Failure::Cause::Head, "no answer within " + seconds_text(s.head));
    }
  } else {
    if (s.body.count() > 0 && now - *x.head > s.body) {
      return stop(Failure::Cause::Body, "the answer's body took longer than " + seconds_text(s.body));
    }
    // Arriving bytes renew this limit but not the one above: with `idle` 10 s and `body` 60 s, a
    // byte every 9 s passes here and is still stopped after 60 s.
    if (s.idle.count() > 0 && now - x.last_bytes > s.idle) {
      return stop(Failure::Cause::Idle, "no more of the answer came within " + seconds_text(s.idle));
    }
  }
  if (now - x.start > x.total) {
    return stop(Failure::Cause::Total, "the request took longer than " + seconds_text(x.named));
  }
  return 0;
}

}  // namespace

// Owns a libcurl share handle and the mutexes its callbacks lock. When no handle could be made,
// share() is null and send() goes on without sharing.
class ConnectionPool {
 public:
  ConnectionPool() : share_(curl_share_init()) {
    if (!share_) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &ConnectionPool::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &ConnectionPool::unlock);
    // libcurl keeps this address and passes it to lock() and unlock(), so the object must stay
    // where it is; it can be neither copied nor moved.
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  // Cleaning up may call the lock callbacks again, which works because the mutexes are destroyed
  // only after this body. No easy handle may still use the share: send() cleans up its own before
  // it returns.
  ~ConnectionPool() {
    if (share_) curl_share_cleanup(share_);
  }
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;
  CURLSH* share() const { return share_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<ConnectionPool*>(user)->mutexes_[index(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<ConnectionPool*>(user)->mutexes_[index(data)].unlock();
  }
  static std::size_t index(curl_lock_data data) {
    const auto i = static_cast<std::size_t>(data);
    return i < kLocks ? i : 0;
  }
  static constexpr std::size_t kLocks = CURL_LOCK_DATA_LAST;
  CURLSH* share_;
  std::mutex mutexes_[kLocks];
};

std::shared_ptr<ConnectionPool> make_pool() {
  global_init();
  return std::make_shared<ConnectionPool>();
}

namespace {

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

struct Easy {
  CURL* h = curl_easy_init();
  ~Easy() {
    if (h) curl_easy_cleanup(h);
  }
};

}  // namespace

// Takes the request by value because libcurl and the callbacks hold pointers into it until
// curl_easy_perform() returns. Nothing is retried here.
tl::expected<Response, Failure> send(const Agent& agent, Request request) {
  // Calling an empty std::function throws, and on_read() would do so inside libcurl's C code, so
  // this is refused before anything starts.
  if (request.body_reader && !request.body_reader->read) {
    return tl::unexpected(
        Failure{Failure::Stage::NoAnswer, Failure::Cause::Source, "no reader for the request's body", std::nullopt});
  }
  global_init();
  Easy easy;
  if (!easy.h) {
    return tl::unexpected(
        Failure{Failure::Stage::NoAnswer, Failure::Cause::Transport, "could not start a request", std::nullopt});
  }
  CURL* h = easy.h;

  Exchange x;
  x.request = &request;
  if (agent.stop) x.agent_stop = &*agent.stop;
  x.settings = &agent.settings;
  x.start = Clock::now();
  x.last_bytes = x.start;
  x.total = agent.settings.total.count() > 0 ? agent.settings.total : kLongestExchange;
  x.named = x.total;
  if (request.deadline) {
    // Rounded up, so a deadline 0.4 ms away leaves 1 ms; only one already reached gives 0 or less
    // and ends here, before any connection.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*request.deadline - x.start);
    if (left.count() <= 0) {
      return tl::unexpected(Failure{Failure::Stage::NoAnswer, Failure::Cause::Total,
                                    "the request took longer than " + seconds_text(x.named), std::nullopt});
    }
    x.total = std::min(x.total, left);
  }

  HeaderList headers;
  bool has_type = false;
  for (const auto& [name, value] : request.headers) {
    headers.add(name + ": " + value);
    if (unicode::equal_ignoring_ascii_case(name, "content-type")) has_type = true;
  }
  const bool has_body = request.body.has_value() || request.body_reader.has_value();
  if (has_body) {
    // A name with nothing after the colon removes a header libcurl would add itself: the `Expect:
    // 100-continue` that can hold a body back, and below it the form type given to POST data.
    headers.add("Expect:");
    if (!has_type) headers.add("Content-Type:");
  }

  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  if (agent.pool && agent.pool->share()) curl_easy_setopt(h, CURLOPT_SHARE, agent.pool->share());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_USERAGENT, agent.settings.user_agent.c_str());
  // Keeps libcurl from using signals for its time-outs, which don't suit a process with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  if (request.follow_redirects) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  } else {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  }
  // libcurl keeps the deadline too, a moment later than our own check, so
  // that it holds while no callback runs.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>((x.total + kBackstop).count()));
  const std::string range = fmt::format("{}-", request.range_from);
  if (request.range_from > 0) curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());
  if (agent.settings.connect.count() > 0) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(agent.settings.connect.count()));
  }
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &x);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &x);

  // The reader wins when both bodies are set. To libcurl UPLOAD means PUT and POSTFIELDS means
  // POST, so other methods need CUSTOMREQUEST, which changes only the word sent.
  if (request.body_reader) {
    x.reader_left = request.body_reader->length;
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &on_read);
    curl_easy_setopt(h, CURLOPT_READDATA, &x);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.body_reader->length));
    if (request.method != "PUT") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.body) {
    // With the size given, a body holding null bytes goes out whole. libcurl doesn't copy the
    // data, so it has to stay in `request` during the exchange.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
    if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    // More than the word HEAD: libcurl then expects no body, where it would otherwise wait for the
    // bytes that Content-Length names.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (headers.list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);

  if (request.body_reader && !request.body_reader->read) {
    return tl::unexpected(
        Failure{Failure::Stage::NoAnswer, Failure::Cause::Source, "the request body has no reader", std::nullopt});
  }
  if (request.cancel.is_cancelled() || (agent.stop && agent.stop->is_cancelled())) {
    return tl::unexpected(Failure{Failure::Stage::NoAnswer, Failure::Cause::Cancelled, "the request was cancelled",
                                  std::nullopt});
  }
  const CURLcode rc = curl_easy_perform(h);
  auto redirect = [&] {
    char* next = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next) x.response.redirect_url = next;
  };
  if (rc == CURLE_OK) {
    // A 3xx that leads nowhere, such as 304, can end the exchange while redirects are followed and
    // leave `head` unset; libcurl still knows its status.
    if (!x.head) {
      long status = 0;
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
      x.response.status = static_cast<int>(status);
    }
    redirect();
    return std::move(x.response);
  }
  if (x.response.stopped_after_head) {
    redirect();
    return std::move(x.response);
  }

  Failure f;
  f.stage = x.head ? Failure::Stage::Reading : Failure::Stage::NoAnswer;
  f.source = std::move(x.source);
  f.cause = x.cause;
  // A callback's own reason comes first, as libcurl would only report a write error or an aborted
  // callback.
  if (!x.abort_reason.empty()) {
    f.description = x.abort_reason;
  } else if (rc == CURLE_OPERATION_TIMEDOUT && (connected(h) || Clock::now() - x.start >= x.total)) {
    // Once connected, libcurl's only clock is the deadline's backstop.
    f.cause = Failure::Cause::Total;
    f.description = "the request took longer than " + seconds_text(x.named);
  } else if (errbuf[0] != 0) {
    f.description = errbuf;
  } else {
    f.description = curl_easy_strerror(rc);
  }
  // The text chosen so far stays at the end and `cause` is left alone, so callers know this case
  // by its wording, through is_certificate_problem().
  switch (rc) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
      // Told as what it is: the name was found and the server answered.
      f.description = std::string(kCertificateProblem) +
                      " (the ca-certificates package holds the authorities this computer trusts): " + f.description;
      break;
    default: break;
  }
  return tl::unexpected(std::move(f));
}

// Searches the whole text, since an error made from a description may put other words before it.
bool is_certificate_problem(std::string_view text) { return text.find(kCertificateProblem) != std::string_view::npos; }

// Works byte by byte: "a b&c" becomes "a+b%26c", and "é" (bytes C3 A9) becomes "%C3%A9".
std::string encode_query(const Pairs& pairs) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto enc = [](std::string& out, std::string_view s) {
    for (unsigned char c : s) {
      const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_' || c == '*';
      if (keep) {
        out.push_back(static_cast<char>(c));
      } else if (c == ' ') {
        out.push_back('+');
      } else {
        out.push_back('%');
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
      }
    }
  };
  std::string out;
  for (const auto& [k, v] : pairs) {
    if (!out.empty()) out.push_back('&');
    enc(out, k);
    out.push_back('=');
    enc(out, v);
  }
  return out;
}

// libcurl fills in the scheme's default port, so https with host "Web" matches https with host
// "web:443". A URL without a scheme doesn't parse and gives false.
bool same_origin(const std::string& a, const std::string& b) {
  auto parts = [](const std::string& url, std::string& scheme, std::string& host, std::string& port) {
    CURLU* u = curl_url();
    if (!u) return false;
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
    // Failures gather in `ok` instead of returning early, so the handle is freed on each path.
    ok = ok && get(CURLUPART_SCHEME, scheme, 0) && get(CURLUPART_HOST, host, 0) &&
         get(CURLUPART_PORT, port, CURLU_DEFAULT_PORT);
    curl_url_cleanup(u);
    return ok;
  };
  std::string s1, h1, p1, s2, h2, p2;
  return parts(a, s1, h1, p1) && parts(b, s2, h2, p2) && s1 == s2 &&
         unicode::equal_ignoring_ascii_case(h1, h2) && p1 == p2;
}

// The view points into `headers`, so it lasts only while that list stays alive and unchanged.
std::optional<std::string_view> header(const Pairs& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (unicode::equal_ignoring_ascii_case(k, name)) return std::string_view(v);
  }
  return std::nullopt;
}

}  // namespace palvoro::net
