#pragma once
// The HeyGen client: the account, the avatar looks and voices, speech with
// word timings, and presenter videos (upload the line's audio, order the
// video, wait for it and download the clip). Every call blocks its thread.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/src/heygen/records.h"
#include "net/src/http.h"
#include "ai/src/speech.h"
#include "base/src/cancel.h"
#include "base/src/json/json.h"

namespace palvoro {

inline constexpr std::string_view kHeyGenApi = "https://api.heygen.com";
inline constexpr std::string_view kHeyGenSite = "https://app.heygen.com";

namespace heygen {
// The body of a video order; "engine" only when one is given.
json::OValue video_request(std::string_view look_id, const std::optional<std::string>& engine,
                           std::string_view resolution, std::string_view asset_id);
// The words the person is shown for a failed video.
std::string explain_failure(std::string_view text);
std::string account_summary(const User& user);
// A preview picture or voice sample, without the key, up to 8 MiB.
Result<std::string> fetch_preview(const std::string& url);
}  // namespace heygen

class HeyGenClient final : public SpeechProvider {
 public:
  // How the client waits: between retries and between polls. Tests replace
  // it; an empty member keeps the real one.
  struct Clock {
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<std::chrono::steady_clock::time_point()> now;
  };
  // Called while a video is being made with its status and the time waited;
  // false stops the wait. Empty: wait to the end.
  using WaitCallback = std::function<bool(std::string_view status, std::chrono::seconds waited)>;

  explicit HeyGenClient(std::string key, std::string base_url = std::string(kHeyGenApi));
  HeyGenClient(std::string key, std::string base_url, net::Agent agent);
  void set_clock(Clock clock) {
    if (clock.sleep) clock_.sleep = std::move(clock.sleep);
    if (clock.now) clock_.now = std::move(clock.now);
  }

  Result<heygen::User> account() const;
  static std::string account_summary(const heygen::User& user) { return heygen::account_summary(user); }

  Result<std::vector<heygen::Look>> list_looks() const;
  Result<std::vector<heygen::Look>> look_pages(std::string_view ownership, std::size_t cap) const;
  Result<std::vector<heygen::Voice>> list_voices() const;

  Result<Speech> speak(std::string_view text, std::string_view voice_id, std::string_view model_id) const override;

  Result<std::string> upload_audio(const std::filesystem::path& path) const;
  Result<std::string> create_video(std::string_view look_id, const std::optional<std::string>& engine,
                                   std::string_view resolution, std::string_view asset_id,
                                   std::string_view idempotency_key) const;
  Result<heygen::Video> get_video(std::string_view video_id) const;
  // `stop`, once set, also ends the pauses between polls and before the
  // tries again ("stopped waiting for HeyGen").
  Result<heygen::Video> wait_for_video(std::string_view video_id, const std::filesystem::path& clip,
                                       const WaitCallback& keep_waiting, const CancelFlag* stop = nullptr) const;

 private:
  net::Pairs key_header() const { return {{"x-api-key", key_}}; }
  // Waits `length` (the clock's pause when a test set one); false when
  // `stop` ended the pause.
  bool pause(std::chrono::milliseconds length, const CancelFlag* stop) const;
  template <class F>
  auto with_retries(std::initializer_list<int> waits_s, F&& call, const CancelFlag* stop = nullptr) const
      -> decltype(call());

  std::string key_;
  std::string base_;
  net::Agent agent_;
  Clock clock_;
};

}  // namespace palvoro
