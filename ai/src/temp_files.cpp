/*
 * Makes temporary files in a per-user cache folder and moves finished ones to their destination.
 * Creating a file goes through folder() each time, so the folder is made and checked again before
 * a name is picked in it.
 */
#include "ai/src/temp_files.h"
#include "base/src/fsutil.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/src/dirs.h"

namespace palvoro::temp_files {

Result<std::filesystem::path> folder() {
  const std::filesystem::path dir = cache_dir() / "tmp";
  if (auto made = fsutil::create_private_dirs(dir); !made) {
    return fail(std::move(made.error()).context("creating " + dir.string()));
  }
  struct stat st {};
  // lstat reports a link as a link instead of following it, so a link to a directory fails the
  // S_ISDIR test below.
  if (::lstat(dir.c_str(), &st) != 0) return fail(Error::system(errno, "creating " + dir.string()));
  // A link or someone else's folder in our place is not used.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return fail(Error("not a private folder of this user", ErrorKind::PermissionDenied).context("creating " + dir.string()));
  }
  if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
    return fail(Error::system(errno, "creating " + dir.string()));
  }
  return dir;
}

Result<Created> create(std::string_view suffix) {
  PV_TRY_ASSIGN(std::filesystem::path dir, folder());
  // mkostemps overwrites the X's in this buffer, so afterwards it holds the real path.
  std::string name = (dir / "palvoro-XXXXXXXX").string() + std::string(suffix);
  const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return fail(Error::system(errno, "creating a temporary file in " + dir.string()));
  return Created{std::filesystem::path(name), File(fd)};
}

Status move_into_place(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  if (!ec) return ok();
  if (ec != std::errc::cross_device_link) return fail(Error::from_code(ec));
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  // A separate code keeps the copy's result in `ec`; the source goes even when the copy failed.
  std::error_code ignored;
  std::filesystem::remove(from, ignored);
  if (ec) return fail(Error::from_code(ec));
  return ok();
}

}  // namespace palvoro::temp_files
