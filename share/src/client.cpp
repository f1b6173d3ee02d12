#include "share/src/client.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/condition.h"
#include "base/src/thread.h"
#include "base/src/unicode.h"
#include "share/src/checks.h"

namespace palvoro::share {
namespace {

constexpr std::uint64_t kAnswerLimit = 8u << 20;

ShareError api_failure(ApiError api) {
  ShareError e;
  e.message = api.message;
  e.api = std::move(api);
  return e;
}

// Checks every id in the order of the path; the first bad one ends the call.
ShareResult<> check_ids(std::initializer_list<std::string_view> ids) {
  for (auto id : ids) {
    if (auto r = check_share_id(id); !r) return tl::unexpected(ShareError::from(r.error()));
  }
  return {};
}

}  // namespace

ApiError ApiError::from_answer(std::uint16_t status, std::string_view body) {
  if (auto parsed = json::parse(body); parsed && parsed->is_object()) {
    auto it = parsed->find("error");
    if (it != parsed->end() && it->is_object()) {
      auto code = it->find("code");
      auto message = it->find("message");
      if (code != it->end() && code->is_string() && message != it->end() && message->is_string()) {
        const auto trimmed = unicode::trim(message->get_ref<const std::string&>());
        if (!trimmed.empty()) return ApiError{status, code->get<std::string>(), std::string(trimmed)};
      }
    }
  }
  std::string message;
  if (status == 401 || status == 403) {
    message = "The share server didn’t accept the key.";
  } else if (status == 404) {
    message = "The share server doesn’t know that address. Check the server address in Settings › Sharing.";
  } else if (status == 413) {
    message = "That’s larger than the share server accepts.";
  } else if (status == 429) {
    message = "The share server is busy. Try again in a minute.";
  } else if (status < 500) {
    message = fmt::format("The share server answered HTTP {}.", status);
  } else {
    message = fmt::format("The share server had a problem (HTTP {}). Try again in a minute.", status);
  }
  return ApiError{status, "http", std::move(message)};
}

bool is_retryable(const ShareError& error) {
  if (!error.api) return false;
  if (!error.api->status) return true;
  const auto s = *error.api->status;
  return s == 408 || s == 429 || s >= 500;
}

bool is_cancelled(const ShareError& error) { return error.cancelled; }

ShareError with_open_context(const std::filesystem::path& path, const Error& error) {
  return ShareError::plain("opening " + path.string() + ": " + error.cause());
}
ShareError with_read_context(const std::filesystem::path& path, const Error& error) {
  return ShareError::plain("reading " + path.string() + ": " + error.cause());
}

std::string account_summary(const Me& me) {
  std::string count;
  if (me.videos == 0) {
    count = "nothing shared yet";
  } else if (me.videos == 1) {
    count = "1 shared video";
  } else {
    count = fmt::format("{} shared videos", me.videos);
  }
  return "Connected as " + me.owner + " · " + count;
}

std::string percent_label(double fraction) {
  double p = fraction * 100.0;
  if (!(p >= 0)) p = 0;  // NaN too
  p = std::min(p, 100.0);
  return fmt::format("{}%", static_cast<int>(std::lround(p)));
}

net::AgentSettings share_agent_settings() {
  net::AgentSettings s;
  s.connect = std::chrono::seconds(15);
  s.send = std::chrono::seconds(300);
  s.head = std::chrono::seconds(120);
  s.body = std::chrono::seconds(120);
  s.user_agent = "Palvoro";
  return s;
}

ShareResult<Client> Client::make(std::string_view server, std::string_view key, net::AgentSettings settings) {
  auto normalized = normalize_server(server);
  if (!normalized) return tl::unexpected(ShareError::from(normalized.error()));
  Client c;
  c.server_ = std::move(*normalized);
  c.key_ = std::string(unicode::trim(key));
  c.agent_.settings = std::move(settings);
  return c;
}

std::string Client::debug() const { return "Client { server: \"" + server_ + "\", .. }"; }

ShareResult<std::string> Client::exchange(Call call) const {
  net::Request req;
  req.method = std::move(call.method);
  req.url = server_ + call.path;
  req.headers.emplace_back("Authorization", "Bearer " + key_);
  for (auto& h : call.headers) req.headers.push_back(std::move(h));
  req.body = std::move(call.body);
  req.body_reader = std::move(call.reader);
  req.max_body = kAnswerLimit;
  req.follow_redirects = false;
  auto sent = net::send(agent_, std::move(req));
  if (!sent) {
    if (sent.error().source && sent.error().source->kind() == ErrorKind::Interrupted) {
      return tl::unexpected(ShareError::cancellation());
    }
    return tl::unexpected(api_failure(
        ApiError{std::nullopt, "unreachable",
                 "Couldn’t reach the share server at " + server_ + ": " + sent.error().description}));
  }
  if (sent->status == 204) return std::string();
  if (sent->status >= 200 && sent->status <= 299) return std::move(sent->body);
  return tl::unexpected(api_failure(ApiError::from_answer(static_cast<std::uint16_t>(sent->status), sent->body)));
}

template <class T>
ShareResult<T> Client::read_answer(const ShareResult<std::string>& body) const {
  if (!body) return tl::unexpected(body.error());
  auto r = read_share_record<T>(*body);
  if (!r) {
    return tl::unexpected(ShareError::plain("The share server sent something unexpected (" + r.error().to_string() +
                                            "). Is the address right?"));
  }
  return std::move(*r);
}

namespace {
std::string videos_path(std::string_view id) { return "/api/videos/" + std::string(id); }
std::string upload_path(std::string_view id, std::string_view upload) {
  return videos_path(id) + "/uploads/" + std::string(upload);
}
const std::pair<std::string, std::string> kJsonType{"content-type", "application/json"};
}  // namespace

ShareResult<Me> Client::me() const { return read_answer<Me>(exchange({"GET", "/api/me", {}, {}, {}})); }

ShareResult<std::vector<Video>> Client::list_videos() const {
  auto list = read_answer<List>(exchange({"GET", "/api/videos", {}, {}, {}}));
  if (!list) return tl::unexpected(list.error());
  return std::move(list->videos);
}

ShareResult<Video> Client::video(std::string_view id) const {
  if (auto c = check_ids({id}); !c) return tl::unexpected(c.error());
  return read_answer<Video>(exchange({"GET", videos_path(id), {}, {}, {}}));
}

ShareResult<Video> Client::create_video(const VideoDetails& details) const {
  return read_answer<Video>(exchange({"POST", "/api/videos", {kJsonType}, create_body(details), {}}));
}

ShareResult<Video> Client::update_video(std::string_view id, const VideoDetails& details) const {
  if (auto c = check_ids({id}); !c) return tl::unexpected(c.error());
  return read_answer<Video>(exchange({"PATCH", videos_path(id), {kJsonType}, update_body(details), {}}));
}

ShareResult<> Client::delete_video(std::string_view id) const {
  if (auto c = check_ids({id}); !c) return tl::unexpected(c.error());
  auto r = exchange({"DELETE", videos_path(id), {}, {}, {}});
  if (!r) return tl::unexpected(r.error());
  return {};
}

ShareResult<UploadState> Client::start_upload(std::string_view id, const MediaInfo& media) const {
  if (auto c = check_ids({id}); !c) return tl::unexpected(c.error());
  return read_answer<UploadState>(exchange({"POST", videos_path(id) + "/uploads", {kJsonType}, upload_body(media), {}}));
}

ShareResult<UploadState> Client::upload_state(std::string_view id, std::string_view upload) const {
  if (auto c = check_ids({id, upload}); !c) return tl::unexpected(c.error());
  return read_answer<UploadState>(exchange({"GET", upload_path(id, upload), {}, {}, {}}));
}

ShareResult<> Client::put_part(std::string_view id, std::string_view upload, std::uint32_t n, std::uint64_t length,
                               net::BodyReader body) const {
  if (auto c = check_ids({id, upload}); !c) return tl::unexpected(c.error());
  body.length = length;
  Call call{"PUT",
            upload_path(id, upload) + "/parts/" + std::to_string(n),
            {{"content-type", "application/octet-stream"}},
            {},
            std::move(body)};
  // libcurl sends Content-Length itself from the body's length.
  auto r = exchange(std::move(call));
  if (!r) return tl::unexpected(r.error());
  return {};
}

ShareResult<> Client::put_part_with_progress(std::string_view id, std::string_view upload, std::uint32_t n,
                                             std::uint64_t length, net::BodyReader body,
                                             const std::atomic<std::uint64_t>& counter, const Progress& progress,
                                             std::uint64_t total) const {
  std::mutex m;
  Condition cv{"the upload's progress reporter"};
  bool done = false;
  // Without a reporter the part still goes; progress then moves per part.
  auto reporter = Thread::spawn("upload-progress", [&] {
    std::unique_lock lock(m);
    while (!done) {
      lock.unlock();
      if (progress) progress(counter.load(), total);
      lock.lock();
      cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; });
    }
  });
  auto r = put_part(id, upload, n, length, std::move(body));
  {
    std::lock_guard lock(m);
    done = true;
  }
  cv.notify_all();
  if (reporter) reporter->join();
  return r;
}

ShareResult<Video> Client::complete_upload(std::string_view id, std::string_view upload) const {
  if (auto c = check_ids({id, upload}); !c) return tl::unexpected(c.error());
  return read_answer<Video>(exchange({"POST", upload_path(id, upload) + "/complete", {}, std::string(), {}}));
}

ShareResult<> Client::abort_upload(std::string_view id, std::string_view upload) const {
  if (auto c = check_ids({id, upload}); !c) return tl::unexpected(c.error());
  auto r = exchange({"DELETE", upload_path(id, upload), {}, {}, {}});
  if (!r) return tl::unexpected(r.error());
  return {};
}

ShareResult<Video> Client::put_poster(std::string_view id, std::string bytes, std::string_view content_type) const {
  if (auto c = check_ids({id}); !c) return tl::unexpected(c.error());
  return read_answer<Video>(
      exchange({"PUT", videos_path(id) + "/poster", {{"content-type", std::string(content_type)}}, std::move(bytes), {}}));
}

ShareResult<Video> Client::put_music(std::string_view id, std::string bytes) const {
  if (auto c = check_ids({id}); !c) return tl::unexpected(c.error());
  return read_answer<Video>(exchange({"PUT", videos_path(id) + "/music", {{"content-type", "audio/mp4"}}, std::move(bytes), {}}));
}

ShareResult<Stats> Client::stats(std::string_view id) const {
  if (auto c = check_ids({id}); !c) return tl::unexpected(c.error());
  return read_answer<Stats>(exchange({"GET", videos_path(id) + "/stats", {}, {}, {}}));
}

}  // namespace palvoro::share
