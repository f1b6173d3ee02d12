#include "recorder/src/disk_watch.h"

#include <sys/statvfs.h>

#include <fmt/format.h>

namespace palvoro {

std::optional<std::uint64_t> free_disk_space(const std::filesystem::path& folder) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

std::optional<DiskCheck> DiskWatch::check(const std::filesystem::path& folder, bool stop_allowed,
                                          Clock::time_point now) {
  if (last_ && now - *last_ < std::chrono::seconds(2)) return std::nullopt;
  last_ = now;
  auto free = free_disk_space(folder);
  if (!free) return std::nullopt;
  return rate(*free, stop_allowed);
}

namespace {

constexpr std::uint64_t kStopBelow = 400'000'000;

std::string stop_text(std::uint64_t free) {
  // With nothing left at all the disk is full, not almost.
  if (free < 1'000'000)
    return "Palvoro stopped the recording because the disk is full. Everything up to here is saved. Free up space "
           "to record more.";
  return fmt::format("Palvoro stopped the recording because the disk is almost full ({} MB left). "
                     "Everything up to here is saved. Free up space to record more.",
                     free / 1'000'000);
}

}  // namespace

std::optional<std::string> disk_full_stop_text(std::uint64_t free) {
  if (free >= kStopBelow) return std::nullopt;
  return stop_text(free);
}

std::optional<std::string> disk_full_stop(const std::filesystem::path& folder) {
  auto free = free_disk_space(folder);
  if (!free) return std::nullopt;
  return disk_full_stop_text(*free);
}

std::optional<DiskCheck> DiskWatch::rate(std::uint64_t free, bool stop_allowed) {
  const std::string left = fmt::format("{} MB", free / 1'000'000);
  if (free < kStopBelow && stop_allowed) return DiskCheck{DiskCheck::Kind::Stop, stop_text(free)};
  if (free <= 999'999'999 && !warned_) {
    warned_ = true;
    return DiskCheck{DiskCheck::Kind::Warning,
                     fmt::format("The disk is almost full ({} left). Palvoro stops the recording before it runs out.",
                                 left)};
  }
  return std::nullopt;
}

}  // namespace palvoro
