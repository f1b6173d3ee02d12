#pragma once
// Hearing that a folder's entries change: a file put in, written, renamed or
// taken away, or the folder itself made or removed. A folder that does not
// exist yet is waited for, so a watch may begin before anything is there.
// `changed` runs on the watch's own thread, once for each batch of changes
// (many writes of one copied file come as a few calls, the last after the
// file is closed); it should only note the change and wake its owner.
//
// On Linux: inotify on the folder, or on its nearest existing parent while
// it is missing, on a thread named "folder watch".

#include <filesystem>
#include <functional>
#include <memory>

#include "base/src/error.h"

namespace palvoro::platform::files {

class FolderWatch {
 public:
  // Fails when the system gives no watch (no inotify, no thread).
  static Result<FolderWatch> start(std::filesystem::path folder, std::function<void()> changed);

  FolderWatch();
  FolderWatch(FolderWatch&&) noexcept;
  FolderWatch& operator=(FolderWatch&&) noexcept;
  // Stops the thread: it ends at once, between two reads.
  ~FolderWatch();

  const std::filesystem::path& folder() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace palvoro::platform::files
