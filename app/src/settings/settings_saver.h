#pragma once
// Writes the settings file on a thread of its own, so that the window never
// waits for the disk: each write syncs the file and its folder, which on a
// busy disk can take seconds. The newest record wins; one asked for while
// another is being written follows it. A failure is kept for the window to
// say.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "base/src/latest_job.h"

namespace palvoro::settings {

struct Settings;

class SettingsSaver {
 public:
  explicit SettingsSaver(std::filesystem::path path);
  // Writes what is still waiting, then ends its thread.
  ~SettingsSaver() = default;
  SettingsSaver(const SettingsSaver&) = delete;
  SettingsSaver& operator=(const SettingsSaver&) = delete;

  // Takes the record as it stands now; fails only when it cannot be written
  // out as text (the file is then left alone).
  Status save(const Settings& s);
  // Waits until every record taken so far is on disk (or failed).
  void flush() { work_.flush(); }
  // The last failure to write since the last call, once.
  std::optional<std::string> take_failure();

 private:
  std::filesystem::path path_;
  std::mutex mutex_;
  std::optional<std::string> failure_;
  LatestJob<void, UnderWay::Finishes> work_;
};

}  // namespace palvoro::settings
