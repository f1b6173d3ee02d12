#pragma once
// An exported video sent to the share server in parts: retried while the
// failures pass, with progress, cancellation, and resumption of an upload
// that an earlier attempt left unfinished.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/src/cancel.h"
#include "share/src/client.h"

namespace palvoro::share {

class Uploader {
 public:
  Uploader(std::string video_id, std::filesystem::path path, MediaInfo media, CancelFlag cancel);

  // Sends the file and completes the upload; the finished video, or why not.
  // A cancelled run fails with a cancellation (`is_cancelled`).
  ShareResult<Video> run(const Client& client, const Client::Progress& progress);

  std::string video_id;
  std::filesystem::path path;
  MediaInfo media;
  // Before a run: the unfinished upload to resume, if any. After it: the
  // upload to resume next time, or none.
  std::optional<std::string> upload_id;
  std::chrono::milliseconds first_retry_delay{800};
  std::uint32_t attempts = 5;
  CancelFlag cancel;

 private:
  template <class F>
  auto with_retries(F&& call) -> decltype(call());
  ShareResult<Video> passes(const Client& client, UploadState state, const Client::Progress& progress,
                            std::uint64_t total);
  ShareResult<Video> ending(const Client& client, ShareError failure);
};

}  // namespace palvoro::share
