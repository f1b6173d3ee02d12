// The freedesktop Trash: `files/` holds the moved items, `info/` one
// `.trashinfo` per item naming where it came from and when it left.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/src/file.h"
#include "base/src/url.h"
#include "platform/src/trash/trash.h"

namespace palvoro::platform::trash {

namespace fs = std::filesystem;

namespace {

// A relative XDG_DATA_HOME is ignored. The result is empty when HOME is missing as well, and
// place_for then looks on the item's own file system.
fs::path home_trash() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return fs::path(xdg) / "Trash";
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  return fs::path(home) / ".local/share/Trash";
}

// The device of the path or of the nearest folder above it that exists.
bool device_of_nearest(fs::path p, dev_t& dev) {
  struct stat st {};
  while (!p.empty()) {
    if (::stat(p.c_str(), &st) == 0) {
      dev = st.st_dev;
      return true;
    }
    // The root is its own parent, so without this test the walk would never end there.
    if (p == p.parent_path()) break;
    p = p.parent_path();
  }
  return false;
}

// The highest folder above `item` on the item's own file system.
fs::path mount_top(const fs::path& item, dev_t dev) {
  fs::path top = item.parent_path();
  for (;;) {
    const fs::path up = top.parent_path();
    // Reaching the root ends the climb. Otherwise it stops below the first folder on another
    // device: for "/media/usb/a/b.txt" with the stick mounted at "/media/usb", that is
    // "/media/usb".
    if (up == top) return top;
    struct stat st {};
    if (::stat(up.c_str(), &st) != 0 || st.st_dev != dev) return top;
    top = up;
  }
}

bool make_private_dir(const fs::path& p) {
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // An existing entry is accepted only if it is a real folder owned by this user; lstat keeps a
  // symbolic link from passing as one.
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

struct Place {
  fs::path trash;     // holds files/ and info/
  fs::path relative;  // paths in the info files are relative to this; empty: absolute
};

// Chooses a trash on the item's own device, because rename cannot cross file systems. The home
// trash comes first, then the top of the item's mount. An empty `trash` means the item could not
// be examined.
Place place_for(const fs::path& item) {
  struct stat item_st {};
  if (::lstat(item.c_str(), &item_st) != 0) return {};
  const fs::path home = home_trash();
  dev_t home_dev = 0;
  if (!home.empty() && device_of_nearest(home, home_dev) && home_dev == item_st.st_dev) return {home, {}};
  const fs::path top = mount_top(item, item_st.st_dev);
  const std::string uid = std::to_string(::getuid());
  struct stat st {};
  const fs::path shared = top / ".Trash";
  // The shared folder counts only if it is a real directory with the sticky bit. For user 1000
  // that gives ".Trash/1000", otherwise ".Trash-1000".
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) return {shared / uid, top};
  return {top / (".Trash-" + uid), top};
}

// Encodes each segment by itself and puts the slashes back unescaped, so the path keeps its
// structure.
std::string encode_path(const std::string& path) {
  std::string out;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    out += url::percent_encode(std::string_view(path).substr(start, end - start));
    if (slash == std::string::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

std::string deletion_date() {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  ::localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  return buf;
}

// The n-th name tried for an item: the name itself, then "stem.n.ext".
std::string candidate(const fs::path& name, int n) {
  if (n == 1) return name.string();
  const std::string stem = name.stem().string();
  const std::string ext = name.extension().string();
  // A name without an extension gets the number at its end: ".bashrc" becomes ".bashrc.2", while
  // "a.tar.gz" becomes "a.tar.2.gz".
  if (stem.empty() || ext.empty() || stem == ".") return name.string() + "." + std::to_string(n);
  return stem + "." + std::to_string(n) + ext;
}

}  // namespace

fs::path trash_folder_for(const fs::path& item) { return place_for(item).trash; }

// Returns 0 or an errno value. The item stays where it is until the final rename, so a failure
// before that leaves it untouched.
std::uint32_t move_to_trash(const fs::path& item) {
  if (!item.is_absolute() || !item.has_filename()) return EINVAL;
  struct stat st {};
  if (::lstat(item.c_str(), &st) != 0) return std::uint32_t(errno ? errno : ENOENT);
  const Place place = place_for(item);
  if (place.trash.empty()) return ENOENT;
  // The trash folder itself must come first, since the other two are made inside it.
  if (!make_private_dir(place.trash) || !make_private_dir(place.trash / "files") ||
      !make_private_dir(place.trash / "info"))
    return errno ? std::uint32_t(errno) : EACCES;

  std::string stored = item.string();
  if (!place.relative.empty()) {
    const fs::path rel = item.lexically_relative(place.relative);
    // A path that would climb out of the top folder is not used; the absolute one stays.
    if (!rel.empty() && rel.native().rfind("..", 0) != 0) stored = rel.string();
  }
  const std::string info_text =
      "[Trash Info]\nPath=" + encode_path(stored) + "\nDeletionDate=" + deletion_date() + "\n";

  for (int n = 1; n < 10000; ++n) {
    const std::string name = candidate(item.filename(), n);
    const fs::path target = place.trash / "files" / name;
    const fs::path info = place.trash / "info" / (name + ".trashinfo");
    struct stat taken {};
    // rename would replace an existing file, so a taken name is skipped; lstat also notices a
    // dangling link.
    if (::lstat(target.c_str(), &taken) == 0) continue;
    // Creating the info file exclusively claims the name.
    auto file = File::open(info, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (!file) {
      if (file.error().code().value() == EEXIST) continue;
      return std::uint32_t(file.error().code().value() ? file.error().code().value() : EIO);
    }
    // The record is written, synced and closed before the item moves, so that nothing lands in the
    // trash without a note of its origin.
    Status written = file->write_all(info_text);
    if (written) written = file->sync();
    if (written) written = file->close();
    const bool ok = bool(written);
    int err = ok ? 0 : written.error().code().value();
    if (ok && ::rename(item.c_str(), target.c_str()) == 0) return 0;
    // Saved at once, as the unlink that withdraws the claimed name may overwrite errno.
    if (ok) err = errno;
    ::unlink(info.c_str());
    return std::uint32_t(err ? err : EIO);
  }
  return EEXIST;
}

}  // namespace palvoro::platform::trash
