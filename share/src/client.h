#pragma once
// The share server client: one blocking call per request of the server's
// REST interface, each failure turned into one sentence for the person, with
// the HTTP status and error code kept for callers that retry or fall back.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "net/src/http.h"
#include "base/src/error.h"
#include "share/src/details.h"
#include "share/src/records.h"

namespace palvoro::share {

struct ApiError {
  std::optional<std::uint16_t> status;  // none when no answer arrived
  std::string code;                     // "unreachable", "http" or the server's own code
  std::string message;

  static ApiError from_answer(std::uint16_t status, std::string_view body);
};

// The error of a share operation: the sentence shown, the server exchange's
// `ApiError` when there was one, and whether it was a cancellation.
struct ShareError {
  std::string message;
  std::optional<ApiError> api;
  bool cancelled = false;

  static ShareError plain(std::string message) { return ShareError{std::move(message), std::nullopt, false}; }
  static ShareError from(const Error& e) { return plain(e.to_string()); }
  static ShareError cancellation() { return ShareError{"cancelled", std::nullopt, true}; }
  const std::string& text() const { return message; }
};

template <class T = void>
using ShareResult = tl::expected<T, ShareError>;

// Worth another try: no answer, or status 408, 429 or 500 and above.
bool is_retryable(const ShareError& error);
bool is_cancelled(const ShareError& error);
// A file error of the upload, as "opening <path>: ..." or "reading <path>: ...".
ShareError with_open_context(const std::filesystem::path& path, const Error& error);
ShareError with_read_context(const std::filesystem::path& path, const Error& error);

// "Connected as Ann · 3 shared videos".
std::string account_summary(const Me& me);
// A fraction as a whole percentage, clamped to 0..100: "46%".
std::string percent_label(double fraction);

// The share server's time-outs: 15 s to connect, 300 s to send a body, 120 s
// for the answer's head and 120 s for its body.
net::AgentSettings share_agent_settings();

class Client {
 public:
  // Progress of a part: (bytes counted so far, total bytes).
  using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

  static ShareResult<Client> make(std::string_view server, std::string_view key,
                                  net::AgentSettings settings = share_agent_settings());

  // Every call from now on ends soon after `stop` is set, as a cancellation.
  void stop_with(CancelFlag stop) { agent_.stop = std::move(stop); }

  const std::string& server() const { return server_; }
  // Names the server only; the key is left out.
  std::string debug() const;

  ShareResult<Me> me() const;
  ShareResult<std::vector<Video>> list_videos() const;
  ShareResult<Video> video(std::string_view id) const;
  ShareResult<Video> create_video(const VideoDetails& details) const;
  ShareResult<Video> update_video(std::string_view id, const VideoDetails& details) const;
  ShareResult<> delete_video(std::string_view id) const;
  ShareResult<UploadState> start_upload(std::string_view id, const MediaInfo& media) const;
  ShareResult<UploadState> upload_state(std::string_view id, std::string_view upload) const;
  // Streams one part from `body`; the part is never held whole in memory.
  ShareResult<> put_part(std::string_view id, std::string_view upload, std::uint32_t n, std::uint64_t length,
                         net::BodyReader body) const;
  // The same, reporting `counter` against `total` every 100 ms while it runs.
  ShareResult<> put_part_with_progress(std::string_view id, std::string_view upload, std::uint32_t n,
                                       std::uint64_t length, net::BodyReader body,
                                       const std::atomic<std::uint64_t>& counter, const Progress& progress,
                                       std::uint64_t total) const;
  ShareResult<Video> complete_upload(std::string_view id, std::string_view upload) const;
  ShareResult<> abort_upload(std::string_view id, std::string_view upload) const;
  ShareResult<Video> put_poster(std::string_view id, std::string bytes, std::string_view content_type) const;
  ShareResult<Video> put_music(std::string_view id, std::string bytes) const;
  ShareResult<Stats> stats(std::string_view id) const;

 private:
  struct Call {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    std::optional<net::BodyReader> reader;
  };
  ShareResult<std::string> exchange(Call call) const;
  template <class T>
  ShareResult<T> read_answer(const ShareResult<std::string>& body) const;

  std::string server_;
  std::string key_;
  net::Agent agent_;
};

}  // namespace palvoro::share
