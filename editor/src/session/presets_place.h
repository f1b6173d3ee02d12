#pragma once
// Where the presets are kept and whether new projects take the last look,
// as the settings sheet shows them. The answers come from two small files
// (the location file in the data folder and the library's state in the
// presets folder); they are read again only when one of those files
// changed, so a sheet drawn every frame does not parse them every frame.
// Whether they changed is looked at a few times a second of frame time, not
// every frame: a change another program makes shows within that time, and
// the sheet's own changes show at once (it calls `stale`).

#include <cstdint>
#include <filesystem>
#include <optional>

namespace palvoro::settings_sheet {

// What a file looked like when it was read: none when it was missing.
struct FileStamp {
  std::uint64_t inode = 0;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  std::int64_t size = 0;
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> stamp_of(const std::filesystem::path& path);

class PresetsPlace {
 public:
  // Seconds of frame time an answer stands before the files are looked at again.
  static constexpr double kRecheckSeconds = 0.25;

  // `now` is the frame's time in seconds (the host's input time).
  // The folder presets are kept in (the chosen one, else the standard one).
  const std::optional<std::filesystem::path>& folder(double now);
  // A folder of the person's own is stored.
  bool custom(double now);
  // "Use the last project’s look" as stored in `folder`'s library.
  bool use_last_look(const std::filesystem::path& folder, double now);
  // A file was changed from here: the next question looks at the files again.
  void stale() {
    location_checked_.reset();
    look_checked_.reset();
  }
  // How many times either file was read (for tests).
  int reads() const { return reads_; }

 private:
  void refresh_location(double now);

  std::optional<double> location_checked_, look_checked_;  // frame times of the last look
  bool location_read_ = false;
  std::optional<std::filesystem::path> location_file_;
  std::optional<FileStamp> location_stamp_;
  std::optional<std::filesystem::path> folder_;
  bool custom_ = false;

  std::optional<std::filesystem::path> look_folder_;
  std::optional<FileStamp> look_stamp_;
  bool use_last_look_ = false;
  int reads_ = 0;
};

}  // namespace palvoro::settings_sheet
