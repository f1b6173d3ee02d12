#pragma once
// Keeps a recording from running the disk full: looks at the free space at
// most every two seconds, warns once below 1 GB and asks for the recording to
// stop below 400 MB while a take runs.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace palvoro {

// Bytes available to this user on the folder's volume; nothing when the
// query fails.
std::optional<std::uint64_t> free_disk_space(const std::filesystem::path& folder);

struct DiskCheck {
  enum class Kind { Warning, Stop } kind = Kind::Warning;
  std::string text;
};

// The stop of a take whose writing failed while the folder's volume has
// less than the stop mark free (`free` bytes): the disk filled faster than
// the watch looked. None while there is room, or when the free space cannot
// be read: the failure is then something else.
std::optional<std::string> disk_full_stop(const std::filesystem::path& folder);
std::optional<std::string> disk_full_stop_text(std::uint64_t free);

class DiskWatch {
 public:
  using Clock = std::chrono::steady_clock;
  std::optional<DiskCheck> check(const std::filesystem::path& folder, bool stop_allowed, Clock::time_point now);
  std::optional<DiskCheck> rate(std::uint64_t free, bool stop_allowed);

 private:
  std::optional<Clock::time_point> last_;
  bool warned_ = false;
};

}  // namespace palvoro
