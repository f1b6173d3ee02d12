#include "updater/src/install/install_helper.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "base/src/file.h"
#include "base/src/fsutil.h"
#include "updater/src/client/config.h"
#include "updater/src/client/feed.h"
#include "updater/src/client/verify.h"

namespace palvoro::updater::install_helper {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCopyName = "palvoro-update.deb";

void say(std::FILE* out, const std::string& line) {
  std::fprintf(out, "%s: %s\n", kHelperName, line.c_str());
  std::fflush(out);
}

// Opens a file of the administrator's own that holds a setting: a regular
// file, not a link, owned by `owner` and writable by nobody else.
Result<std::string> read_owned_file(const fs::path& path, uid_t owner, std::uint64_t limit) {
  PV_TRY_ASSIGN(File f, File::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
  PV_TRY_ASSIGN(struct stat st, f.stat());
  if (!S_ISREG(st.st_mode)) return fail(path.string() + " isn't a regular file");
  if (st.st_uid != owner || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return fail(path.string() + " may be changed by someone other than the administrator");
  if (static_cast<std::uint64_t>(st.st_size) > limit) return fail(path.string() + " is too large");
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  PV_TRY_ASSIGN(std::size_t n, f.read_full(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size())));
  text.resize(n);
  return text;
}

// Opens the person's package with the person's own rights (so the
// administrator's reach is never lent to reading a file the person could
// not read), without following a final link and without blocking on a FIFO.
// The person's rights are their user, their group and their own
// supplementary groups: the helper's (root's) groups are set aside for the
// open. A file the person may not reach is told only as unreadable, never
// whether it exists or how large it is.
Result<File> open_package(const fs::path& path, std::optional<uid_t> read_as) {
  std::optional<int> old_uid, old_gid;
  std::vector<gid_t> saved_groups;
  bool groups_changed = false;
  if (read_as) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(*read_as, &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr)
      return fail(fmt::format("there is no account {}", *read_as));
    int n = ::getgroups(0, nullptr);
    if (n < 0) return fail(Error::system(errno, "reading the helper's groups"));
    saved_groups.resize(static_cast<std::size_t>(n));
    if (n > 0 && ::getgroups(n, saved_groups.data()) < 0) return fail(Error::system(errno, "reading the helper's groups"));
    // The person's own groups (at most a bound: an account in thousands of
    // groups is read with the first ones).
    int count = 64;
    std::vector<gid_t> theirs(static_cast<std::size_t>(count));
    if (::getgrouplist(pw.pw_name, pw.pw_gid, theirs.data(), &count) < 0) {
      if (count > 0 && count <= 4096) {
        theirs.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(pw.pw_name, pw.pw_gid, theirs.data(), &count) < 0) count = 1;
      } else {
        count = 1;
      }
      if (count == 1) theirs.assign(1, pw.pw_gid);
    }
    theirs.resize(static_cast<std::size_t>(count));
    if (::setgroups(theirs.size(), theirs.data()) != 0) {
      // Without CAP_SETGID (the tests' unprivileged build) the helper has
      // no groups of its own to lend either.
      if (errno != EPERM) return fail(Error::system(errno, "taking the person's groups"));
    } else {
      groups_changed = true;
    }
    old_gid = ::setfsgid(pw.pw_gid);
    old_uid = ::setfsuid(*read_as);
  }
  auto f = File::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  const int open_errno = f ? 0 : f.error().code().value();
  if (old_uid) ::setfsuid(static_cast<uid_t>(*old_uid));
  if (old_gid) ::setfsgid(static_cast<gid_t>(*old_gid));
  if (groups_changed && ::setgroups(saved_groups.size(), saved_groups.data()) != 0)
    return fail(Error::system(errno, "restoring the helper's groups"));
  if (!f) {
    if (open_errno == ELOOP) return fail(path.string() + " is a link, not the downloaded package");
    if (read_as && (open_errno == EACCES || open_errno == ENOENT || open_errno == ENOTDIR || open_errno == EPERM))
      return fail(path.string() + " can't be read with your account's rights");
    return fail(std::move(f.error()));
  }
  PV_TRY_ASSIGN(struct stat st, f->stat());
  if (!S_ISREG(st.st_mode)) return fail(path.string() + " isn't a regular file");
  const int flags = ::fcntl(f->fd(), F_GETFL);
  if (flags >= 0) (void)::fcntl(f->fd(), F_SETFL, flags & ~O_NONBLOCK);
  return std::move(*f);
}

// The administrator's folder for copies: made 0700 when missing, and
// refused when it is a link or owned by anyone else.
Status own_cache_dir(const fs::path& dir, uid_t owner) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(Error::system(errno, "making " + dir.string()));
  auto opened = File::open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!opened) {
    // A link or a file put where the folder belongs is refused in words, not
    // in the system's ("Not a directory").
    const int e = opened.error().code().value();
    if (e == ENOTDIR || e == ELOOP)
      return fail(dir.string() + " is a link or a file, not the administrator's folder; nothing was installed");
    return fail(std::move(opened.error()).context("opening " + dir.string()));
  }
  File d = std::move(*opened);
  PV_TRY_ASSIGN(struct stat st, d.stat());
  if (!S_ISDIR(st.st_mode) || st.st_uid != owner) return fail(dir.string() + " isn't the administrator's folder");
  if (::fchmod(d.fd(), 0700) != 0) return fail(Error::system(errno, "protecting " + dir.string()));
  return ok();
}

// Copies everything `from` holds into a new file `to`, at most `limit` bytes
// (one more means the file grew since it was checked).
Result<std::uint64_t> copy_into(const File& from, const fs::path& to, std::uint64_t limit) {
  PV_TRY_ASSIGN(File out, File::open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
  std::vector<std::uint8_t> buf(1 << 20);
  std::uint64_t total = 0;
  for (;;) {
    PV_TRY_ASSIGN(std::size_t n, from.read_some(std::span(buf)));
    if (n == 0) break;
    total += n;
    if (total > limit) return fail("it grew while it was copied", ErrorKind::InvalidData);
    PV_TRY(out.write_all(std::span<const std::uint8_t>(buf.data(), n)));
  }
  PV_TRY(out.sync());
  PV_TRY(out.close());
  return total;
}

// The fixed environment the helper's programs run in (the person's
// language kept).
std::vector<std::string> tool_environment() {
  std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "DEBIAN_FRONTEND=noninteractive"};
  for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
    if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
  }
  return env;
}

struct ToolRun {
  int code = 255;      // the exit status (255 for a signal); negative: errno of a failed start
  std::string output;  // standard output, when it was asked for (at most 64 KiB)
};

// Runs one of the system's tools with an argument vector, the fixed
// environment and its standard input on the null device. With `capture` its
// standard output is read here and its errors dropped; without, all of its
// output goes where ours goes.
ToolRun run_tool(std::vector<std::string> args, bool capture) {
  ToolRun r;
  std::vector<std::string> env = tool_environment();
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::optional<Pipe> pipe;
  if (capture) {
    auto p = open_pipe(O_CLOEXEC);
    if (!p) {
      r.code = -EMFILE;
      return r;
    }
    pipe = std::move(*p);
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (pipe) {
    // What it says of a failure is the helper's to word.
    posix_spawn_file_actions_adddup2(&fa, pipe->write.fd(), 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (pipe) pipe->write = File();
  if (rc != 0) {
    r.code = -rc;
    return r;
  }
  if (pipe) {
    char buf[4096];
    for (;;) {
      auto n = pipe->read.read_some(std::span<char>(buf, sizeof buf));
      if (!n || *n == 0) break;
      if (r.output.size() < 65536) r.output.append(buf, std::min<std::size_t>(*n, 65536 - r.output.size()));
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  return r;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && s[start] == ' ') ++start;
  return s.substr(start);
}

// A control field's value as `dpkg-deb --field` prints one field: the text
// after "Name:" on its line.
std::optional<std::string> control_field(const std::string& fields, std::string_view name) {
  std::size_t at = 0;
  while (at < fields.size()) {
    std::size_t end = fields.find('\n', at);
    if (end == std::string::npos) end = fields.size();
    std::string_view line(fields.data() + at, end - at);
    if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':')
      return trimmed(std::string(line.substr(name.size() + 1)));
    at = end + 1;
  }
  return std::nullopt;
}

// A version as dpkg writes them: nothing a version cannot hold.
bool plausible_version(const std::string& v) {
  if (v.empty() || v.size() > 200) return false;
  for (char c : v) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                    c == '+' || c == '-' || c == '~' || c == ':';
    if (!ok) return false;
  }
  return true;
}

// The checked copy is Palvoro's own package and newer than the Palvoro
// installed now. Returns the exit status to end with, or none to go on.
std::optional<int> check_is_newer_palvoro(const Places& places, const fs::path& copy, std::FILE* out) {
  const ToolRun fields =
      run_tool({places.dpkg_deb.string(), "--field", copy.string(), "Package", "Version"}, true);
  if (fields.code != 0) {
    say(out, "the package's control file can't be read; nothing was installed");
    return kNotPalvoro;
  }
  const auto name = control_field(fields.output, "Package");
  const auto version = control_field(fields.output, "Version");
  if (!name || *name != kPackageName) {
    say(out, fmt::format("the package is {}, not Palvoro; nothing was installed",
                         name && !name->empty() ? "\u201c" + name->substr(0, 100) + "\u201d" : std::string("unnamed")));
    return kNotPalvoro;
  }
  if (!version || !plausible_version(*version)) {
    say(out, "the package has no version dpkg can read; nothing was installed");
    return kNotPalvoro;
  }
  const ToolRun installed =
      run_tool({places.dpkg_query.string(), "--show", "--showformat=${Version}", kPackageName}, true);
  const std::string now = trimmed(installed.output);
  if (installed.code != 0 || !plausible_version(now)) {
    say(out, "the installed Palvoro's version can't be read; nothing was installed");
    return kNotNewer;
  }
  const ToolRun newer = run_tool({places.dpkg.string(), "--compare-versions", *version, "gt", now}, false);
  if (newer.code != 0) {
    say(out, fmt::format("the package is Palvoro {}, which isn't newer than the installed {}; nothing was installed",
                         *version, now));
    return kNotNewer;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> request_args(const Request& r) {
  return {r.package.string(), std::to_string(r.size), r.signature};
}

Result<Request> parse_args(const std::vector<std::string>& args) {
  if (args.size() != 3) return fail("takes the package, its size and its signature");
  Request r;
  r.package = args[0];
  if (!r.package.is_absolute()) return fail("the package must be named by its absolute path");
  auto size = parse_u64(args[1]);
  if (!size || *size == 0 || *size > kMaxInstallerSize || args[1].front() == '+')
    return fail("the size isn't a number of bytes a package can have");
  r.size = *size;
  r.signature = args[2];
  if (r.signature.empty() || r.signature.size() > 200) return fail("the signature isn't one");
  return r;
}

Places system_places() {
  return Places{kInstalledSettingsFile, "/var/cache/palvoro", "/usr/bin/apt-get", "/usr/bin/dpkg-deb",
                "/usr/bin/dpkg-query", "/usr/bin/dpkg", 0};
}

Places test_places(const fs::path& root, uid_t owner) {
  const fs::path bin = root / "usr" / "bin";
  return Places{root / "share" / "palvoro" / "update-settings.json", root / "var" / "cache" / "palvoro",
                bin / "apt-get", bin / "dpkg-deb", bin / "dpkg-query", bin / "dpkg", owner};
}

int run(const Request& request, const Places& places, std::optional<uid_t> read_as, std::FILE* out) {
  ::umask(077);
  std::fprintf(out, "%s\n", kStartedLine);
  std::fflush(out);

  auto settings = read_owned_file(places.settings_file, places.owner, kMaxSettingsFileSize);
  if (!settings) {
    say(out, "the installed program's update key can't be read: " + settings.error().to_string());
    return kNoKey;
  }
  auto config = parse_config(*settings, places.settings_file.string());
  if (!config) {
    say(out, config.error().to_string());
    return kNoKey;
  }

  auto package = open_package(request.package, read_as);
  if (!package) {
    say(out, "the downloaded package can't be read: " + package.error().to_string());
    return kUnreadable;
  }
  if (auto st = package->stat(); st && static_cast<std::uint64_t>(st->st_size) != request.size) {
    say(out, fmt::format("the package isn't the one Palvoro checked (it is {} bytes, not the {} that were checked); "
                         "nothing was installed",
                         st->st_size, request.size));
    return kNotChecked;
  }

  if (auto st = own_cache_dir(places.cache_dir, places.owner); !st) {
    say(out, st.error().to_string());
    return kNoRoom;
  }
  std::string tmpl = (places.cache_dir / "install-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    say(out, Error::system(errno, "making a folder in " + places.cache_dir.string()).to_string());
    return kNoRoom;
  }
  const fs::path work = tmpl;
  const fs::path copy = work / kCopyName;
  auto clean = [&] {
    std::error_code ec;
    fs::remove(copy, ec);
    fs::remove(work, ec);
  };

  auto copied = copy_into(*package, copy, request.size);
  package = File();
  if (!copied) {
    const bool changed = copied.error().kind() == ErrorKind::InvalidData;
    say(out, changed ? "the package isn't the one Palvoro checked (" + copied.error().to_string() +
                           "); nothing was installed"
                     : "the package couldn't be copied: " + copied.error().to_string());
    clean();
    return changed ? kNotChecked : kNoRoom;
  }
  // Only the copy counts from here on: nobody but the administrator can
  // change it, and it is what apt-get gets.
  auto bytes = fsutil::read_file(copy, fsutil::own_file(kMaxInstallerSize));
  Status checked = ok();
  if (!bytes) checked = fail(bytes.error());
  else if (bytes->size() != request.size)
    checked = fail(fmt::format("it is {} bytes, not the {} that were checked", bytes->size(), request.size));
  else checked = verify_signature(*bytes, request.signature, config->update_key);
  bytes = std::string();
  if (!checked) {
    say(out, "the package isn't the one Palvoro checked (" + checked.error().to_string() +
                 "); nothing was installed");
    clean();
    return kNotChecked;
  }

  if (auto refused = check_is_newer_palvoro(places, copy, out)) {
    clean();
    return *refused;
  }

  const int code = run_tool({places.apt_get.string(), "install", "-y", copy.string()}, false).code;
  clean();
  if (code < 0) {
    say(out, Error::system(-code, "starting " + places.apt_get.string()).to_string());
    return kAptFailed;
  }
  // apt-get's own last line says why; the person's side shows it.
  if (code != 0) return kAptFailed;
  return kInstalled;
}

}  // namespace palvoro::updater::install_helper
