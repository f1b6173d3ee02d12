#pragma once
// The shared file operations: atomic writes, positional reads, temporary
// sibling names, replacing one file or folder by another, path comparison and
// file-name-safe text. Errors carry "writing " / "replacing " and the path as
// it was given.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include <optional>

#include "base/src/error.h"
#include "base/src/function_ref.h"
#include "base/src/json/json.h"

namespace palvoro::fsutil {

// The hidden sibling used to write `path` atomically: same folder, file name
// "." + the file name (invalid UTF-8 replaced) + ".tmp-" + process id + "-" +
// a process-wide counter, so no two calls of one process give the same name.
std::filesystem::path temp_path(const std::filesystem::path& path);

// True for names that `temp_path` makes: not empty, a leading "." and ".tmp-"
// anywhere. Listings and copies of our own files skip them.
bool is_temp_name(std::string_view file_name);

// Upper bounds for whole-file reads, chosen by what a file holds: a reader
// never trusts a file's size, so a link to /dev/zero or a runaway file ends
// in an error instead of an allocation failure.
inline constexpr std::uint64_t kSmallFileLimit = 16ull << 20;      // settings, metadata, small records
inline constexpr std::uint64_t kDocumentFileLimit = 256ull << 20;  // projects, transcripts, event logs
inline constexpr std::uint64_t kMediaFileLimit = 4ull << 30;       // whole media files read into memory

struct ReadOptions {
  // More bytes than this fail the read with "file is too large".
  std::uint64_t max_bytes = kDocumentFileLimit;
  // False: a final symbolic link is refused instead of followed.
  bool follow_links = true;
};

// Options for reading a file of our own inside a folder we manage, where a
// link makes no sense: at most `max_bytes`, a final link refused.
inline ReadOptions own_file(std::uint64_t max_bytes) {
  ReadOptions options;
  options.max_bytes = max_bytes;
  options.follow_links = false;
  return options;
}

// The whole content of a regular file. The file is opened without blocking
// (a FIFO never hangs the reader) and anything that is not a regular file is
// refused. Interrupted calls are retried. Errors read "reading <path>: <cause>"
// and keep the system error's kind (NotFound for a missing file).
Result<std::string> read_file(const std::filesystem::path& path, const ReadOptions& options = {});

// Writes every byte to an open descriptor, retrying interrupted and short
// writes. The system's error as it is, without context.
Status write_all(int fd, std::span<const std::uint8_t> bytes);
Status write_all(int fd, std::string_view bytes);

// Owner-only modes for everything the program keeps of a person's data
// (recordings, projects, exports, settings, caches): nobody else on the
// machine can list such a folder or read such a file.
inline constexpr unsigned kPrivateDirMode = 0700;
inline constexpr unsigned kPrivateFileMode = 0600;

struct WriteOptions {
  // Permission bits of a file this call creates, applied whatever the umask
  // when `exact_mode` is set; otherwise the umask narrows them as usual.
  unsigned mode = kPrivateFileMode;
  bool exact_mode = false;
  // Flush the bytes to the disk before returning.
  bool flush = false;
};

// Writes `bytes` to `path` in place, creating or truncating it. Only for
// files that are not documents (a temporary of our own, a file that is
// renamed into place afterwards): documents go through `write_atomic`.
// Errors read "writing <path>: <cause>".
Status write_file(const std::filesystem::path& path, std::string_view bytes, const WriteOptions& options = {});

struct AtomicOptions {
  // Permission bits of the new file, applied whatever the umask when
  // `exact_mode` is set. Owner-only unless a caller asks for more.
  unsigned mode = kPrivateFileMode;
  bool exact_mode = false;
  // The temporary sibling to write first; empty for `temp_path(path)`.
  // A fixed name must be one no other writer uses at the same time; a file
  // left under it by an earlier write that crashed is replaced.
  std::filesystem::path temp;
};

// Replaces the content of `path` with `bytes` so that readers see the old file
// or the new one, never a mix: written to a temporary sibling, flushed, then
// renamed over the target. On failure the target is as it was, the temporary
// is gone and the error reads "writing <path>: <cause>".
Status write_atomic(const std::filesystem::path& path, std::string_view bytes, const AtomicOptions& options = {});
Status write_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    const AtomicOptions& options = {});

// Writes a record as indented JSON (two spaces, no final newline) through
// `write_atomic`.
template <class T>
Status write_json(const std::filesystem::path& path, const T& value) {
  return write_atomic(path, json::to_pretty(value));
}

// Fills `buffer` from the open file `fd` at `offset` without moving the file's
// position. Running out of file first is an error of kind UnexpectedEof.
Status read_exact_at(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset);

// True for the system errors that mean another process holds the file for a
// moment (busy, locked, in use as a program). A permission error is not one
// of them: waiting does not change it.
bool is_busy_error(int err);

// Renames `from` to `to`, replacing a file there. While the system reports the
// target busy or locked (`is_busy_error`) it waits and tries again (10
// attempts over about 1.5 s); other errors, or the last attempt's, come back
// as system errors at once.
Status rename_with_retry(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves `from` onto `to` (a file or a folder, present or not). An existing
// `to` is swapped with `from` in one step where the file system can, so that
// a crash leaves one of the two at `to`, and the old one is then removed.
// Where it cannot, `to` is first set aside under `aside_path(to)` and removed
// only once the move worked; when the move fails it is put back, and a crash
// in between leaves the aside copy for `sweep_stale_temps` to restore.
// Errors read "replacing <to>: <cause>".
Status replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Puts a finished folder in place of `to` the same way; renames retry as
// `rename_with_retry` does. `from` is left for the caller to remove when the
// call fails.
Status replace_dir(const std::filesystem::path& from, const std::filesystem::path& to);

// The name under which `replace` sets an existing target aside: a temporary
// sibling (`is_temp_name` holds) that ends in ".aside".
std::filesystem::path aside_path(const std::filesystem::path& path);

// Clears what crashed writes of ours left in `folder` (not below it): every
// entry named exactly as `temp_path` or `aside_path` names them ("." + name +
// ".tmp-" + process id + "-" + counter, then nothing or ".aside") whose
// writer is gone (the process named in it no longer runs, or started after
// the entry was last changed, so the number was reused) is removed; an aside
// copy of `replace` whose target is missing is renamed back into place
// instead. Entries of a writer that still runs are left alone, and so is
// every other name, a person's hidden files included. Best effort: what
// cannot be removed stays. Returns how many entries were removed or restored.
std::size_t sweep_stale_temps(const std::filesystem::path& folder);

// The writer process a temporary's file name carries under some layer's own
// naming rule; none for a name that is not one of that rule's temporaries.
using TempOwner = FunctionRef<std::optional<int>(std::string_view file_name)>;

// Removes the entries of `folder` (not below it) that `owner` names and whose
// writer is gone, as `sweep_stale_temps` does for its own names. Returns how
// many entries were removed.
std::size_t sweep_stale_temps(const std::filesystem::path& folder, TempOwner owner);

// True when both paths exist and resolve to the same canonical path.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// True when something (a file, folder or link, not followed) is at the path.
bool exists_no_follow(const std::filesystem::path& path);

// True when the path's metadata can be read, links followed.
bool exists(const std::filesystem::path& path);

// Creates one folder, owner-only (its parent must exist; one already there
// is the error AlreadyExists); the system error as it is.
Status create_dir(const std::filesystem::path& path);
// The same in the form of `std::filesystem::create_directory(path, ec)`:
// true when it was made; false with `ec` clear when a folder is already
// there; false with `ec` set otherwise.
bool create_dir(const std::filesystem::path& path, std::error_code& ec);

// The one way the program makes folders for a person's data: `path` and
// every missing folder above it are created owner-only (0700). A folder
// already there keeps its mode: it may be the person's own (the Videos
// folder, an export folder they chose). Something other than a folder in the
// way is an error. The system error as it is.
Status create_private_dirs(const std::filesystem::path& path);
// The same in the form of `std::filesystem::create_directories(path, ec)`:
// `ec` is cleared, or set to the system error.
void create_private_dirs(const std::filesystem::path& path, std::error_code& ec);

// A folder that is ours alone (the data and cache folders, a recording, a
// project): made as `create_private_dirs` makes it and, when it is already
// there, narrowed to owner-only, so that one an earlier version left open to
// others is closed the next time it is opened. Folders above it keep their
// modes. Narrowing is best effort: a folder of another owner stays as it is.
Status open_private_dir(const std::filesystem::path& path);

// A relative path made only of plain names: no root, no drive, no "." and
// no "..".
bool is_plain_relative(const std::filesystem::path& p);

// True when `inner` is `outer` or lies below it, compared component by
// component.
bool is_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// Seams for tests: the single rename step, the one-step swap of `replace` and
// the wait between attempts of `rename_with_retry`. Each override lasts as
// long as its guard; none may be installed while other threads rename. While
// only a rename override is installed, the swap reports itself unsupported,
// so `replace` takes the set-aside path that the override drives.
namespace testing {

// Returns 0 or an errno value.
using RenameFn = std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)>;
using SleepFn = std::function<void(std::chrono::milliseconds)>;

// The system's rename, for overrides that pass some calls through.
int system_rename(const std::filesystem::path& from, const std::filesystem::path& to);
// The system's one-step swap of two existing entries.
int system_exchange(const std::filesystem::path& a, const std::filesystem::path& b);

class ScopedRename {
 public:
  explicit ScopedRename(RenameFn fn);
  ~ScopedRename();
  ScopedRename(const ScopedRename&) = delete;
  ScopedRename& operator=(const ScopedRename&) = delete;

 private:
  RenameFn previous_;
};

class ScopedExchange {
 public:
  explicit ScopedExchange(RenameFn fn);
  ~ScopedExchange();
  ScopedExchange(const ScopedExchange&) = delete;
  ScopedExchange& operator=(const ScopedExchange&) = delete;

 private:
  RenameFn previous_;
};

class ScopedSleep {
 public:
  explicit ScopedSleep(SleepFn fn);
  ~ScopedSleep();
  ScopedSleep(const ScopedSleep&) = delete;
  ScopedSleep& operator=(const ScopedSleep&) = delete;

 private:
  SleepFn previous_;
};

}  // namespace testing
}  // namespace palvoro::fsutil

namespace palvoro {

// The text with every character that may not appear in a file name
// (/ \ : " * < > ? | and the control characters U+0000-U+001F, U+007F-U+009F)
// replaced by "-"; everything else is kept, so the number of characters stays.
std::string file_safe_name(std::string_view text);

}  // namespace palvoro
