/*
 * Measures a recordings folder and words byte counts for display. One pass counts the recordings,
 * a second walks the whole tree for its size, and a last step asks the file system for its space.
 * Entries that cannot be read are passed over, so the figures are a best effort.
 */
#include "app/src/native/disk_usage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cmath>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/src/file.h"

namespace palvoro::storage {

namespace {

// The sum over a directory's entries, walked with an explicit stack of open
// directories so a deep tree cannot exhaust the thread's stack. Entries are
// looked at with lstat and never followed, so a link loop is just a link.
std::uint64_t directory_size(File top) {
  std::uint64_t sum = 0;
  std::vector<DIR*> stack;
  // A directory stream owns its descriptor from here on.
  if (DIR* d = fdopendir(top.fd())) {
    // Released only after fdopendir succeeded: closedir will close this descriptor, and a second
    // owner would close it again.
    top.release();
    stack.push_back(d);
  }
  while (!stack.empty()) {
    DIR* d = stack.back();
    errno = 0;
    dirent* e = readdir(d);
    // The end and a read error both land here; the loop then resumes the parent's stream where it
    // stopped.
    if (!e) {
      closedir(d);
      stack.pop_back();
      continue;
    }
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode)) {
      sum += std::uint64_t(st.st_size > 0 ? st.st_size : 0);
      continue;
    }
    // Opened relative to its parent, and O_NOFOLLOW makes the open fail if a link has replaced the
    // directory since fstatat.
    auto sub_fd = File::open_at(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!sub_fd) continue;  // unreadable: counts 0
    if (DIR* sub = fdopendir(sub_fd->fd())) {
      sub_fd->release();
      stack.push_back(sub);
    }
  }
  return sum;
}

}  // namespace

std::uint64_t folder_size(const std::filesystem::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0;
  if (!S_ISDIR(st.st_mode)) return std::uint64_t(st.st_size > 0 ? st.st_size : 0);
  auto fd = File::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!fd) return 0;
  return directory_size(std::move(*fd));
}

DiskUsage measure(const std::filesystem::path& folder) {
  DiskUsage u;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    // Only direct children holding a metadata.json count as recordings.
    if (std::filesystem::exists(it->path() / "metadata.json", e2)) ++u.recordings;
  }
  u.bytes = folder_size(folder);
  // The folder may not exist yet, so this climbs to the nearest existing directory. The root is
  // its own parent and a relative path runs out empty; either ends the climb.
  std::filesystem::path probe = folder;
  while (!probe.empty()) {
    struct stat st {};
    if (stat(probe.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      struct statvfs vfs {};
      if (statvfs(probe.c_str(), &vfs) == 0) {
        u.free = std::uint64_t(vfs.f_bavail) * vfs.f_frsize;
        u.total = std::uint64_t(vfs.f_blocks) * vfs.f_frsize;
      }
      break;
    }
    std::filesystem::path parent = probe.parent_path();
    if (parent == probe) break;
    probe = parent;
  }
  return u;
}

std::string format_bytes(std::uint64_t n) {
  double v = double(n);
  if (n <= 999) return fmt::format("{} bytes", n);
  // Units are decimal and chosen before rounding: 1,500 becomes 1.5, shown as "2 KB".
  if (n <= 999'999) return fmt::format("{} KB", std::llround(v / 1e3));
  if (n <= 999'999'999) return fmt::format("{} MB", std::llround(v / 1e6));
  if (n <= 999'999'999'999ULL) return fmt::format("{:.1f} GB", v / 1e9);
  return fmt::format("{:.2f} TB", v / 1e12);
}

}  // namespace palvoro::storage
