/*
 * Names an export's files, checks the target folder, words its failures and moves finished files
 * into place. Writers fill the name from partial_path; commit_outputs then gives each staged file
 * its final name and, on a failure, undoes the moves already made. Its moves, removals and
 * identity checks go through a FileLayer, so a test can make a step fail. Moves that must not
 * replace anything rely on the kernel refusing a taken name, not on an earlier check.
 */
#include "editor/src/sheets/output_commit.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "base/src/fsutil.h"
#include "base/src/unicode.h"
#include "compositor/src/export/export_plan.h"
#include "compositor/src/export/launch_pack.h"
#include "editor/src/sheets/export_texts.h"

namespace palvoro::export_files {

namespace fs = std::filesystem;

namespace {

// The generic category lets these codes compare equal to std::errc values, which move_no_clobber
// and in_use depend on.
std::error_code sys(int err) { return {err, std::generic_category()}; }

// Retries an operation while the system reports the file busy (about 1.5 s).
template <class F>
std::error_code with_retry(F&& op) {
  // At most ten calls with nine pauses between them, 9 x 150 ms = 1.35 s of waiting. An error
  // other than busy returns at once.
  for (int attempt = 0;; ++attempt) {
    const int rc = op();
    if (rc == 0) return {};
    // Read before anything else runs, since a later call may overwrite errno.
    const int err = errno;
    if (!fsutil::is_busy_error(err) || attempt == 9) return sys(err);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
}

// The category is checked first because the same number can mean something else in another
// category.
bool in_use(const std::error_code& ec) { return ec.category() == std::generic_category() && fsutil::is_busy_error(ec.value()); }

bool taken(const fs::path& p) { return fsutil::exists_no_follow(p); }

std::string shown(const std::error_code& ec) { return ec.message(); }

}  // namespace

// link() fails with EEXIST when `to` is there, so it cannot replace a file. On success both names
// lead to the same inode.
std::error_code FileLayer::hard_link(const fs::path& from, const fs::path& to) {
  return with_retry([&] { return ::link(from.c_str(), to.c_str()); });
}

std::error_code FileLayer::rename_no_replace(const fs::path& from, const fs::path& to) {
  return with_retry([&] { return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE); });
}

std::error_code FileLayer::rename_replacing(const fs::path& from, const fs::path& to) {
  return with_retry([&] { return ::rename(from.c_str(), to.c_str()); });
}

// Not retried. A name that is already gone gives ENOENT, which commit_outputs ignores when it
// tidies up.
std::error_code FileLayer::remove(const fs::path& path) {
  return ::unlink(path.c_str()) == 0 ? std::error_code{} : sys(errno);
}

// Any lstat failure gives none, a folder that can't be searched as well as a missing entry.
std::optional<FileIdentity> FileLayer::identity(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

FileLayer& system_files() {
  static FileLayer files;
  return files;
}

// Only the last extension is swapped: "a.b.mp4" with "gif" hands "a.b.gif" on to the launch pack's
// naming.
fs::path partial_path(const fs::path& final_path, std::string_view ext) {
  std::string stem = unicode::to_utf8_lossy(final_path.filename().stem().string());
  if (final_path.filename().empty() || stem.empty()) stem = "export";
  // The launch pack's staged names: one counter for the whole process.
  return launch::partial_path(final_path.parent_path() / (stem + "." + std::string(ext)));
}

bool folder_takes_files(const fs::path& folder) {
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return false;
  static std::atomic<unsigned> counter{0};
  // The process id keeps two running processes apart and the counter two calls of one process;
  // O_EXCL below refuses a name that exists all the same.
  const fs::path probe = folder / fmt::format(".palvoro-check-{}-{}", ::getpid(), counter++);
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

namespace {

std::string folder_refused_text(const fs::path& folder) {
  // A path such as "/" or one ending in a slash has no last part, so the whole path stands in as
  // the name.
  const std::string name = folder.filename().empty() ? folder.string() : folder.filename().string();
  return fmt::format("Palvoro can\u2019t save files in \u201c{}\u201d ({}): the folder can\u2019t be written to.", name,
                     folder.string());
}

}  // namespace

std::string unwritable_folder_text(const fs::path& folder) {
  return folder_refused_text(folder) + " Choose another folder, then export again.";
}

bool write_refused(const Error& e) {
  const int code = e.code().value();
  return e.kind() == ErrorKind::PermissionDenied || code == EACCES || code == EPERM || code == EROFS;
}

std::string plain_write_failure(const Error& e, const fs::path& folder) {
  // A refusal is settled first, so that a read-only folder is not put down to a lack of space.
  if (write_refused(e)) return folder_refused_text(folder);
  return export_progress::explain_disk_full(folder, e.to_string());
}

// The checks run from the most specific cause to the least, and the first that fits gives the
// sentence: folder gone, refused, disk full, file busy, then the system's own words.
std::string save_failure_words(const Error& e, const fs::path& folder, std::string_view name) {
  const std::string quoted = fmt::format("\u201c{}\u201d couldn\u2019t be saved", name);
  std::error_code ec;
  // Only a lookup that worked and found nothing counts as gone; when the lookup itself fails, `ec`
  // is set and the later checks decide.
  if (!folder.empty() && !fs::exists(folder, ec) && !ec) return quoted + ": its folder was moved or deleted.";
  if (write_refused(e))
    return quoted + ": its folder can\u2019t be written to (it is read-only, or belongs to another user).";
  const std::error_code code = e.code();
  // Numbers from other categories are not errno values, so they are neither compared with ENOSPC
  // nor quoted as a reason.
  const bool system = code && (code.category() == std::generic_category() || code.category() == std::system_category());
  const auto free = disk::free_bytes(folder);
  // Under 100,000,000 bytes free counts as full whatever the error was. When the free space is
  // unknown, only the error code decides.
  if ((system && (code.value() == ENOSPC || code.value() == EDQUOT)) || (free && *free < 100'000'000))
    return quoted + ": the disk it is on is full. Free up some space, then try again.";
  if (system && fsutil::is_busy_error(code.value()))
    return quoted + ": one of its files is in use by another app. Close it there, then try again.";
  std::string reason = system ? code.message() : std::string();
  if (reason.empty()) return quoted + ".";
  // The reason sits inside a sentence: "Input/output error" becomes "(input/output error)".
  if (reason.front() >= 'A' && reason.front() <= 'Z') reason.front() = char(reason.front() - 'A' + 'a');
  return quoted + " (" + reason + ").";
}

std::string save_failure_text(const Error& e, const fs::path& folder, bool retrying) {
  std::error_code ec;
  if (!fs::exists(folder, ec) && !ec)
    return fmt::format("The project folder {} was moved or deleted. Use File \u203a Save As\u2026 to keep your changes.",
                       folder.string());
  std::string text = plain_write_failure(e, folder);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  // The reverse of save_failure_words: here the text opens the sentence. Its closing full stop was
  // trimmed above because both endings bring their own.
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() = char(text.front() - 'a' + 'A');
  return retrying ? text + " \u2014 retrying; Ctrl+S to save now." : text + ".";
}

// ".clip.partial-7-0.mp4" gives ".clip.partial-7-0.palvoro-backup": the same folder, so setting a
// file aside stays a rename or link on one volume.
fs::path backup_path(const fs::path& staged) {
  fs::path p = staged;
  return p.replace_extension("palvoro-backup");
}

fs::path unique_file_path(const fs::path& folder, std::string_view stem, std::string_view ext,
                          std::span<const fs::path> taken_paths) {
  for (unsigned n = 1;; ++n) {
    const fs::path candidate =
        folder / (n == 1 ? fmt::format("{}.{}", stem, ext) : fmt::format("{} {}.{}", stem, n, ext));
    bool listed = false;
    for (const fs::path& t : taken_paths) listed = listed || t == candidate;
    // Free only at this moment. A name taken later is caught by commit_outputs when it runs
    // without `replace`.
    if (!listed && !taken(candidate)) return candidate;
  }
}

fs::path unique_output_path(const fs::path& folder, std::string_view stem, std::string_view ext,
                            std::optional<exporting::VideoCodec> codec) {
  if (codec != exporting::VideoCodec::Both) return unique_file_path(folder, stem, ext, {});
  for (unsigned n = 1;; ++n) {
    const fs::path candidate =
        folder / (n == 1 ? fmt::format("{}.{}", stem, ext) : fmt::format("{} {}.{}", stem, n, ext));
    bool free = true;
    // With both codecs the candidate itself is not written, so only the planned names are looked
    // at: an existing "demo-hevc.mp4" moves "demo.mp4" on to "demo 2.mp4".
    for (const auto& [c, p] : exporting::plan_outputs(candidate, exporting::VideoCodec::Both)) free = free && !taken(p);
    if (free) return candidate;
  }
}

std::error_code move_no_clobber(const fs::path& from, const fs::path& to, FileLayer& files) {
  const std::error_code linked = files.hard_link(from, to);
  if (!linked) return {};
  // A rename would fail for the same reason, so these two are final; other errors lead to the
  // fallback below.
  if (linked == std::errc::no_such_file_or_directory || linked == std::errc::file_exists) return linked;
  // No hard links on this volume: one rename that refuses a taken name.
  return files.rename_no_replace(from, to);
}

std::optional<std::string> commit_outputs(std::span<const fs::path> staged, std::span<const fs::path> finals,
                                          bool replace, FileLayer& files) {
  if (staged.size() != finals.size()) return std::string("output count mismatch");
  std::vector<std::pair<fs::path, FileIdentity>> placed;
  std::vector<std::pair<fs::path, fs::path>> moved_aside;  // final, backup
  std::error_code failure;
  for (std::size_t i = 0; i < staged.size() && !failure; ++i) {
    // Taken before the move, as the inode stays the same through a link or rename. The rollback
    // uses it to recognise our own file.
    const auto id = files.identity(staged[i]);
    if (!id) {
      failure = sys(ENOENT);
      break;
    }
    if (replace && files.identity(finals[i])) {
      const fs::path backup = backup_path(staged[i]);
      if ((failure = move_no_clobber(finals[i], backup, files))) break;
      // Recorded before the rename, so the old file is put back even when that rename is the step
      // that fails.
      moved_aside.emplace_back(finals[i], backup);
      // Has to be the replacing form: if the backup was made as a hard link, the old file still
      // has its final name too.
      failure = files.rename_replacing(staged[i], finals[i]);
    } else {
      failure = move_no_clobber(staged[i], finals[i], files);
    }
    if (!failure) placed.emplace_back(finals[i], *id);
  }
  if (!failure) {
    // After a hard link the staged name still exists beside the final one; after a rename there is
    // nothing left to remove.
    for (const fs::path& s : staged) (void)files.remove(s);
    for (const auto& [final_path, backup] : moved_aside) (void)files.remove(backup);
    return std::nullopt;
  }

  // Back to how the folder was: our files out, the replaced ones back.
  for (auto it = placed.rbegin(); it != placed.rend(); ++it)
    if (files.identity(it->first) == it->second) (void)files.remove(it->first);
  for (const fs::path& s : staged) (void)files.remove(s);
  for (auto it = moved_aside.rbegin(); it != moved_aside.rend(); ++it) {
    // Read before the move, because a rename takes the backup name away.
    const auto backup_id = files.identity(it->second);
    if (const std::error_code back = move_no_clobber(it->second, it->first, files)) {
      // The move back is refused when the final name is taken. If that name still leads to the old
      // file, nothing was lost and the backup is just a second name to drop. Otherwise the backup
      // is the only copy known here, so it stays and the message says where.
      if (!(backup_id && files.identity(it->first) == backup_id))
        return fmt::format("Couldn't save the video ({}). The file it was replacing is kept at {} ({}).",
                           shown(failure), it->second.string(), shown(back));
    }
    (void)files.remove(it->second);
  }
  if (in_use(failure))
    return std::string(
        "Couldn't save the video: the file it replaces is open in another app. Close it there, then try again.");
  return fmt::format("Couldn't save the video: {}", shown(failure));
}

}  // namespace palvoro::export_files
