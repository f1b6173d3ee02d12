#include "base/src/fsutil.h"
#include "base/src/file_name.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include <fmt/format.h>

#include "base/src/file.h"
#include "base/src/unicode.h"

namespace palvoro::fsutil {
namespace fs = std::filesystem;
namespace {

std::span<const std::uint8_t> as_bytes_span(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

std::atomic<std::uint64_t> g_temp_counter{0};

testing::RenameFn g_rename_override;
testing::RenameFn g_exchange_override;
testing::SleepFn g_sleep_override;

int rename_once(const fs::path& from, const fs::path& to) {
  if (g_rename_override) return g_rename_override(from, to);
  return testing::system_rename(from, to);
}

int exchange_once(const fs::path& a, const fs::path& b) {
  if (g_exchange_override) return g_exchange_override(a, b);
  if (g_rename_override) return EINVAL;
  return testing::system_exchange(a, b);
}

// The swap is missing on some file systems and kernels; these errors send
// `replace` to the set-aside path instead.
bool exchange_unsupported(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP; }

void sleep_for(std::chrono::milliseconds ms) {
  if (g_sleep_override) {
    g_sleep_override(ms);
  } else {
    std::this_thread::sleep_for(ms);
  }
}

// Waits before the second to the tenth attempt.
constexpr std::array<int, 9> kRetryWaitsMs = {10, 20, 40, 80, 150, 300, 300, 300, 300};

// Makes a finished rename durable by flushing the folder that holds it.
// Best effort: a folder that cannot be opened or flushed is skipped.
void sync_parent(const fs::path& path) {
  const fs::path parent = path.parent_path();
  if (parent.empty()) return;
  auto dir = File::open(parent, O_RDONLY | O_DIRECTORY);
  if (dir) (void)dir->sync();
}

// Steps from creating the temporary file to renaming it into place. `created`
// tells the caller whether a temporary file of ours exists to clean up.
Status write_via(const fs::path& tmp, const fs::path& path, std::span<const std::uint8_t> bytes,
                 const AtomicOptions& options, bool& created) {
  PV_TRY_ASSIGN(File file, File::open(tmp, O_WRONLY | O_CREAT | O_EXCL, options.mode));
  created = true;
  Status st = ok();
  if (options.exact_mode && ::fchmod(file.fd(), options.mode) != 0) st = fail(Error::system(errno));
  if (st) st = file.write_all(bytes);
  if (st) st = file.sync();
  if (Status closed = file.close(); !closed && st) st = std::move(closed);
  if (!st) return st;
  return rename_with_retry(tmp, path);
}

constexpr std::string_view kTempMark = ".tmp-";
constexpr std::string_view kAsideSuffix = ".aside";

// Digits only, at least one, and a number no larger than `max`.
std::optional<std::uint64_t> decimal(std::string_view text, std::uint64_t max) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (n > max) return std::nullopt;
  return n;
}

// The process id of a name that `temp_path` or `aside_path` made: "." + name
// + ".tmp-" + process id + "-" + counter, then nothing or ".aside". Any
// other name, however close, is not ours.
std::optional<pid_t> temp_owner(std::string_view name) {
  if (name.empty() || name.front() != '.') return std::nullopt;
  std::string_view rest = name;
  if (rest.ends_with(kAsideSuffix)) rest.remove_suffix(kAsideSuffix.size());
  const std::size_t at = rest.rfind(kTempMark);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view tail = rest.substr(at + kTempMark.size());
  const std::size_t dash = tail.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto pid = decimal(tail.substr(0, dash), static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max()));
  if (!pid || *pid == 0 || !decimal(tail.substr(dash + 1), std::numeric_limits<std::uint64_t>::max())) {
    return std::nullopt;
  }
  return static_cast<pid_t>(*pid);
}

// The target file name an aside copy belongs to, or none for other names.
// The copy of a name too long to keep whole comes back under the start that
// `temp_path` kept: shortened, not lost.
std::optional<std::string> aside_target(std::string_view name) {
  if (name.size() <= kAsideSuffix.size() || name.substr(name.size() - kAsideSuffix.size()) != kAsideSuffix) {
    return std::nullopt;
  }
  const std::size_t at = name.rfind(kTempMark);
  if (at == std::string_view::npos || at <= 1) return std::nullopt;
  return std::string(name.substr(1, at - 1));
}

// When the process started, in seconds since 1970, from /proc; none when it
// does not run (or cannot be looked at). The start is counted in clock ticks
// since boot; the boot's own moment comes from the two clocks' difference,
// exact to far better than a second (the boot time /proc/stat gives is cut
// to whole seconds).
std::optional<double> process_start_unix(pid_t pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat_file, line)) return std::nullopt;
  // The command name in parentheses may hold blanks; fields count from its end.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::size_t pos = close + 2;
  // After the name: state is field 3, start time field 22.
  for (int field = 3; field < 22; ++field) {
    pos = line.find(' ', pos);
    if (pos == std::string::npos) return std::nullopt;
    ++pos;
  }
  const unsigned long long ticks = std::strtoull(line.c_str() + pos, nullptr, 10);
  const long hz = ::sysconf(_SC_CLK_TCK);
  timespec real{}, boot{};
  if (hz <= 0 || ::clock_gettime(CLOCK_REALTIME, &real) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) {
    return std::nullopt;
  }
  const double booted = (static_cast<double>(real.tv_sec) - static_cast<double>(boot.tv_sec)) +
                        (static_cast<double>(real.tv_nsec) - static_cast<double>(boot.tv_nsec)) * 1e-9;
  return booted + static_cast<double>(ticks) / static_cast<double>(hz);
}

bool process_runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// True when the writer named in a temporary's name can no longer be at work
// on it: it does not run, or the process now under its number started after
// the entry last changed (a restart that was given the same number, as in a
// fresh container). The start is known to a clock tick; the margin covers
// that and the file system's coarser clock.
bool writer_gone(pid_t pid, const struct stat& st) {
  if (!process_runs(pid)) return true;
  const auto start = process_start_unix(pid);
  if (!start) return false;
  const double changed = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
  return *start > changed + 0.1;
}

}  // namespace

fs::path aside_path(const fs::path& path) {
  fs::path p = temp_path(path);
  p += std::string(kAsideSuffix);
  return p;
}

namespace {

// The sweep of both kinds of names; `restore_asides` puts an aside copy of
// `replace` back when its target is missing.
std::size_t sweep_entries(const fs::path& folder, TempOwner owner, bool restore_asides) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  std::vector<std::pair<std::string, pid_t>> found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (const auto pid = owner(name); pid && *pid > 0) found.emplace_back(name, static_cast<pid_t>(*pid));
  }
  ::closedir(dir);
  std::size_t cleared = 0;
  for (const auto& [name, pid] : found) {
    const fs::path entry = folder / name;
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0 || !writer_gone(pid, st)) continue;
    if (const auto target = aside_target(name); restore_asides && target && !target->empty()) {
      const fs::path home = folder / *target;
      if (!exists_no_follow(home)) {
        // The old copy is all that is left of the target: put it back.
        if (testing::system_rename(entry, home) == 0) ++cleared;
        continue;
      }
    }
    std::error_code ec;
    if (fs::remove_all(entry, ec) > 0 && !ec) ++cleared;
  }
  if (cleared > 0) sync_parent(folder / ".");
  return cleared;
}

}  // namespace

std::size_t sweep_stale_temps(const fs::path& folder) {
  return sweep_entries(
      folder, [](std::string_view name) -> std::optional<int> { return temp_owner(name); }, true);
}

std::size_t sweep_stale_temps(const fs::path& folder, TempOwner owner) { return sweep_entries(folder, owner, false); }

std::string fit_name(std::string_view name, std::size_t room) {
  if (name.size() <= room) return std::string(name);
  std::size_t end = room;
  // Back to the first byte of the character the limit falls in.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return std::string(name.substr(0, end));
}

// A file name too long to take the mark and counter (and ".aside" after
// them) keeps as much of its start as fits.
fs::path temp_path(const fs::path& path) {
  const std::uint64_t n = g_temp_counter.fetch_add(1, std::memory_order_seq_cst);
  const std::string tail = std::string(kTempMark) + std::to_string(::getpid()) + '-' + std::to_string(n);
  // Room for the leading ".", the tail and an aside copy's suffix.
  const std::size_t room = kNameMax - 1 - tail.size() - kAsideSuffix.size();
  return path.parent_path() / ("." + fit_name(unicode::to_utf8_lossy(path.filename().string()), room) + tail);
}

bool is_temp_name(std::string_view file_name) {
  return !file_name.empty() && file_name.front() == '.' && file_name.find(".tmp-") != std::string_view::npos;
}

Status write_atomic(const fs::path& path, std::span<const std::uint8_t> bytes, const AtomicOptions& options) {
  const fs::path tmp = options.temp.empty() ? temp_path(path) : options.temp;
  // A fixed name is ours alone, so a file there is what a crashed write of
  // ours left behind; it goes, while a folder in its way stays and fails the
  // write.
  if (!options.temp.empty()) ::unlink(tmp.c_str());
  bool created = false;
  Status st = write_via(tmp, path, bytes, options, created);
  if (!st) {
    // Only a file we created is ours to delete: when creating failed because
    // the name was taken, that file belongs to someone else.
    if (created) ::unlink(tmp.c_str());
    return fail(std::move(st.error()).context("writing " + path.string()));
  }
  sync_parent(path);
  return ok();
}

Status write_atomic(const fs::path& path, std::string_view bytes, const AtomicOptions& options) {
  return write_atomic(path, as_bytes_span(bytes), options);
}

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  return fd_io::write_all(fd, bytes.data(), bytes.size());
}

Status write_all(int fd, std::string_view bytes) { return write_all(fd, as_bytes_span(bytes)); }

Status write_file(const fs::path& path, std::string_view bytes, const WriteOptions& options) {
  auto failed = [&](Error e) { return fail(std::move(e).context("writing " + path.string())); };
  auto file = File::open(path, O_WRONLY | O_CREAT | O_TRUNC, options.mode);
  if (!file) return failed(std::move(file.error()));
  Status st = ok();
  if (options.exact_mode && ::fchmod(file->fd(), options.mode) != 0) st = fail(Error::system(errno));
  if (st) st = file->write_all(bytes);
  if (st && options.flush) st = file->sync();
  if (Status closed = file->close(); !closed && st) st = std::move(closed);
  if (!st) return failed(std::move(st.error()));
  return ok();
}

Result<std::string> read_file(const fs::path& path, const ReadOptions& options) {
  auto failed = [&](Error e) { return fail(std::move(e).context("reading " + path.string())); };
  // Non-blocking so that opening a FIFO returns at once; the type check
  // below then refuses it.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  if (!options.follow_links) flags |= O_NOFOLLOW;
  auto file = File::open(path, flags);
  if (!file) {
    if (file.error().code().value() == ELOOP && !options.follow_links) {
      return failed(Error("is a symbolic link", ErrorKind::InvalidData));
    }
    return failed(std::move(file.error()));
  }
  auto stat = file->stat();
  if (!stat) return failed(std::move(stat.error()));
  const struct stat& st = *stat;
  if (S_ISDIR(st.st_mode)) return failed(Error::system(EISDIR));
  if (!S_ISREG(st.st_mode)) return failed(Error("not a regular file", ErrorKind::InvalidData));
  auto too_large = [&] {
    return failed(Error(fmt::format("file is too large (more than {} bytes)", options.max_bytes),
                        ErrorKind::InvalidData));
  };
  const auto claimed = static_cast<std::uint64_t>(st.st_size > 0 ? st.st_size : 0);
  if (claimed > options.max_bytes) return too_large();
  // The size is only a first guess: the file may still be growing.
  std::string out;
  std::size_t used = 0;
  out.resize(static_cast<std::size_t>(claimed) + 1);
  for (;;) {
    if (used == out.size()) {
      if (used > options.max_bytes) return too_large();
      out.resize(std::min<std::uint64_t>(std::max<std::size_t>(out.size() * 2, 4096), options.max_bytes + 1));
    }
    auto n = file->read_some(std::span<char>(out.data() + used, out.size() - used));
    if (!n) return failed(std::move(n.error()));
    if (*n == 0) break;
    used += *n;
  }
  if (used > options.max_bytes) return too_large();
  out.resize(used);
  return out;
}

Status read_exact_at(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset) {
  return fd_io::read_exact_at(fd, buffer, offset);
}

Status rename_with_retry(const fs::path& from, const fs::path& to) {
  int err = rename_once(from, to);
  for (std::size_t i = 0; err != 0 && is_busy_error(err) && i < kRetryWaitsMs.size(); ++i) {
    sleep_for(std::chrono::milliseconds(kRetryWaitsMs[i]));
    err = rename_once(from, to);
  }
  if (err != 0) return fail(Error::system(err));
  return ok();
}

bool is_busy_error(int err) { return err == EBUSY || err == ETXTBSY || err == EAGAIN; }

Status replace(const fs::path& from, const fs::path& to) {
  const std::string context = "replacing " + to.string();
  int swapped = EINVAL;
  if (exists_no_follow(to)) {
    swapped = exchange_once(from, to);
    for (std::size_t i = 0; swapped != 0 && is_busy_error(swapped) && i < kRetryWaitsMs.size(); ++i) {
      sleep_for(std::chrono::milliseconds(kRetryWaitsMs[i]));
      swapped = exchange_once(from, to);
    }
    if (swapped != 0 && !exchange_unsupported(swapped)) return fail(Error::system(swapped).context(context));
  }
  if (swapped == 0) {
    // The old target now sits at `from`; a crash before it goes leaves a
    // temporary of ours that the next sweep clears.
    std::error_code ignored;
    fs::remove_all(from, ignored);
  } else if (!exists_no_follow(to)) {
    if (auto r = rename_with_retry(from, to); !r) return fail(std::move(r.error()).context(context));
  } else {
    const fs::path aside = aside_path(to);
    if (auto r = rename_with_retry(to, aside); !r) return fail(std::move(r.error()).context(context));
    if (auto r = rename_with_retry(from, to); !r) {
      (void)rename_with_retry(aside, to);
      return fail(std::move(r.error()).context(context));
    }
    // A copy that cannot be removed stays behind; listings skip it by name.
    std::error_code ignored;
    fs::remove_all(aside, ignored);
  }
  sync_parent(to);
  return ok();
}

Status replace_dir(const fs::path& from, const fs::path& to) { return replace(from, to); }

bool is_plain_relative(const fs::path& p) {
  if (p.empty() || p.has_root_name() || p.has_root_directory()) return false;
  for (const auto& part : p) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

bool is_within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

bool exists_no_follow(const fs::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool same_path(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  const fs::path ca = fs::canonical(a, ec);
  if (ec) return false;
  const fs::path cb = fs::canonical(b, ec);
  if (ec) return false;
  return ca == cb;
}

bool exists(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Status create_dir(const fs::path& path) {
  if (::mkdir(path.c_str(), kPrivateDirMode) != 0) return fail(Error::system(errno));
  return ok();
}

bool create_dir(const fs::path& path, std::error_code& ec) {
  ec.clear();
  if (::mkdir(path.c_str(), kPrivateDirMode) == 0) return true;
  const int err = errno;
  struct stat st {};
  if (err != EEXIST || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    ec = std::error_code(err, std::generic_category());
  }
  return false;
}

Status create_private_dirs(const fs::path& path) {
  if (path.empty()) return fail(Error::system(ENOENT));
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return ok();
    return fail(Error::system(ENOTDIR));
  }
  if (errno != ENOENT) return fail(Error::system(errno));
  // "a/b/" names "a/b" itself; its parent is "a".
  const fs::path own = path.has_filename() ? path : path.parent_path();
  const fs::path parent = own.parent_path();
  if (!parent.empty() && parent != own) PV_TRY(create_private_dirs(parent));
  // The umask can only narrow 0700, never widen it.
  if (::mkdir(own.c_str(), kPrivateDirMode) != 0) {
    const int err = errno;
    // Made by someone else in the meantime: a folder is as good as ours.
    if (err == EEXIST && ::stat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ok();
    return fail(Error::system(err));
  }
  return ok();
}

void create_private_dirs(const fs::path& path, std::error_code& ec) {
  ec.clear();
  if (auto made = create_private_dirs(path); !made) {
    ec = made.error().code();
    if (!ec) ec = std::make_error_code(std::errc::io_error);
  }
}

Status open_private_dir(const fs::path& path) {
  PV_TRY(create_private_dirs(path));
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) {
    (void)::chmod(path.c_str(), st.st_mode & 07700);
  }
  return ok();
}

namespace testing {

int system_rename(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int system_exchange(const fs::path& a, const fs::path& b) {
#ifdef SYS_renameat2
  // Called through the system call: older C libraries lack the wrapper.
  constexpr unsigned kRenameExchange = 1u << 1;
  return ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), kRenameExchange) == 0 ? 0 : errno;
#else
  (void)a;
  (void)b;
  return ENOSYS;
#endif
}

ScopedExchange::ScopedExchange(RenameFn fn) : previous_(std::move(g_exchange_override)) {
  g_exchange_override = std::move(fn);
}
ScopedExchange::~ScopedExchange() { g_exchange_override = std::move(previous_); }

ScopedRename::ScopedRename(RenameFn fn) : previous_(std::move(g_rename_override)) {
  g_rename_override = std::move(fn);
}
ScopedRename::~ScopedRename() { g_rename_override = std::move(previous_); }

ScopedSleep::ScopedSleep(SleepFn fn) : previous_(std::move(g_sleep_override)) {
  g_sleep_override = std::move(fn);
}
ScopedSleep::~ScopedSleep() { g_sleep_override = std::move(previous_); }

}  // namespace testing
}  // namespace palvoro::fsutil

namespace palvoro {

std::string file_safe_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    switch (b) {
      case '/':
      case '\\':
      case ':':
      case '"':
      case '*':
      case '<':
      case '>':
      case '?':
      case '|':
      case 0x7F:
        out += '-';
        continue;
      default:
        break;
    }
    if (b < 0x20) {
      out += '-';
    } else if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      // U+0080..U+009F, the C1 controls, are C2 80..C2 9F in UTF-8.
      out += '-';
      ++i;
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

}  // namespace palvoro
