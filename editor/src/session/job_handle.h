#pragma once
// Handles of background jobs and guards of temporary files. Dropping a
// handle tells its job to stop and never waits: the job sees the flag at
// its next check and ends on its own. Dropping a guard removes its file.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/src/cancel.h"

namespace palvoro {

// What a finished job tells the person; kinds that name a file also reveal
// it when the preferences are loaded.
struct JobNotice {
  enum class Kind : std::uint8_t { Plain, SavedFile, ExportedFile, CopiedFile, Other };
  Kind kind = Kind::Plain;
  std::string title;
  std::optional<std::string> detail;
  std::optional<std::filesystem::path> file;
  // The toast's level (1 information to 4 error) and how long it shows.
  std::uint8_t level = 1;
  double seconds = 4.5;
};

class JobHandle {
 public:
  // `poll`: none while the job runs, its notice once it finished.
  JobHandle(CancelFlag cancel, std::function<std::optional<JobNotice>()> poll);
  JobHandle(JobHandle&& other) noexcept;
  JobHandle& operator=(JobHandle&& other) noexcept;
  JobHandle(const JobHandle&) = delete;
  JobHandle& operator=(const JobHandle&) = delete;
  ~JobHandle();

  std::optional<JobNotice> poll() { return poll_ ? poll_() : std::nullopt; }
  const CancelFlag& cancel_flag() const { return cancel_; }

 private:
  void release();
  CancelFlag cancel_;
  std::function<std::optional<JobNotice>()> poll_;
  bool live_ = true;
};

class TempFileGuard {
 public:
  explicit TempFileGuard(std::filesystem::path path) : path_(std::move(path)) {}
  TempFileGuard(TempFileGuard&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  TempFileGuard& operator=(TempFileGuard&&) = delete;
  ~TempFileGuard();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace palvoro
