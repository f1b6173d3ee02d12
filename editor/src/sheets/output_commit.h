#pragma once
// Naming an export's files and putting them in place. Writers fill hidden
// staged siblings; only when the whole export succeeded are all of them
// moved to their final names in one transaction that places every file or
// puts the folder back as it was.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/src/error.h"
#include "compositor/src/export/export_settings.h"

namespace palvoro::export_files {

// ".{stem}.partial-{pid}-{counter}.{ext}" beside `final_path` ("export" when
// it has no file name); no two calls of one process give the same name.
std::filesystem::path partial_path(const std::filesystem::path& final_path, std::string_view ext);
// Whether new files can be made in `folder`: a small file is made there and
// removed again, so that a folder the system refuses (read-only, another
// owner's, an immutable one) is known before any work is spent on it.
bool folder_takes_files(const std::filesystem::path& folder);
// What the export sheet says of such a folder.
std::string unwritable_folder_text(const std::filesystem::path& folder);
// Whether a failure is the system refusing the write (permissions, a
// read-only volume), rather than anything about the file itself.
bool write_refused(const Error& e);
// A failed write into `folder` in the person's words: a refusal names the
// folder that can't be written to, a nearly full disk says so, anything else
// is the error's own text.
std::string plain_write_failure(const Error& e, const std::filesystem::path& folder);
// Why saving the project `name` in `folder` failed, as a sentence in the
// person's words, naming the project and no path: its folder gone, the
// system refusing the write, a full disk, a file held by another app, else
// the system's own reason.
std::string save_failure_words(const Error& e, const std::filesystem::path& folder, std::string_view name);
// What a failed save of the project in `folder` tells the person, as a
// sentence: a folder that is gone asks for Save As (saving again cannot
// help); any other failure says that it is retried, and how to save now.
std::string save_failure_text(const Error& e, const std::filesystem::path& folder, bool retrying);
// The staged path with its last extension replaced by "palvoro-backup".
std::filesystem::path backup_path(const std::filesystem::path& staged);

// "{stem}.{ext}", else "{stem} 2.{ext}", "{stem} 3.{ext}" …: the first name
// free of every file the export writes (both codecs: the "-h264" and
// "-hevc" names). `codec` none for a GIF.
std::filesystem::path unique_output_path(const std::filesystem::path& folder, std::string_view stem,
                                         std::string_view ext, std::optional<exporting::VideoCodec> codec);
// The one-file form: free when nothing is there and it is not in `taken`.
std::filesystem::path unique_file_path(const std::filesystem::path& folder, std::string_view stem,
                                       std::string_view ext, std::span<const std::filesystem::path> taken);

// Which file a name leads to.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The file operations of a commit; the system's by default, a fault-injecting
// one in tests. Errors are system error codes.
class FileLayer {
 public:
  virtual ~FileLayer() = default;
  virtual std::error_code hard_link(const std::filesystem::path& from, const std::filesystem::path& to);
  // Renames without replacing anything at `to`, in one step.
  virtual std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);
  // Renames over whatever is at `to`, retried while the file is busy.
  virtual std::error_code rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);
  virtual std::error_code remove(const std::filesystem::path& path);
  // The entry itself (links not followed); none when nothing is there.
  virtual std::optional<FileIdentity> identity(const std::filesystem::path& path);
};
FileLayer& system_files();

// Gives the file at `from` the name `to` only when nothing has that name: a
// hard link where the volume has them, else a rename that cannot replace.
// `from` may keep its name (the caller removes it).
std::error_code move_no_clobber(const std::filesystem::path& from, const std::filesystem::path& to,
                                FileLayer& files = system_files());

// Moves staged[i] to finals[i] for every i. With `replace` an existing final
// file is set aside and restored if a later file fails; without it a taken
// name fails the commit. No staged or backup name is left behind. Returns
// the failure text.
std::optional<std::string> commit_outputs(std::span<const std::filesystem::path> staged,
                                          std::span<const std::filesystem::path> finals, bool replace,
                                          FileLayer& files = system_files());

}  // namespace palvoro::export_files
