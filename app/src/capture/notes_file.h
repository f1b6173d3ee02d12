#pragma once
// The prompter's notes on disk: read once when the prompter opens, written
// 0.8 s after the last change (never per keystroke) and at once when the
// prompter closes with unsaved text.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "base/src/error.h"

namespace palvoro::prompter {

// Notes larger than this are not loaded (the prompter starts empty and the
// file is left alone until the person types).
inline constexpr std::uint64_t kNotesReadCap = 4ull << 20;
inline constexpr double kSaveDelay = 0.8;

class NotesFile {
 public:
  using Clock = std::chrono::steady_clock;

  // Reads the file; a missing, unreadable, oversized or non-UTF-8 file gives
  // empty notes. Line ends are read as "\n".
  static NotesFile open(std::filesystem::path path);

  const std::string& current() const { return current_; }
  const std::string& saved() const { return saved_; }
  bool pending() const { return changed_at_.has_value(); }

  // The editor's text at `now`; saves once the text has rested 0.8 s. A
  // failed save is logged once per distinct error and tried again next time.
  void tick(const std::string& editor_text, Clock::time_point now);
  // Writes at once when the text differs from what was saved.
  void flush(const std::string& editor_text);

  // Writes the text to the file through a sibling temporary.
  static Status write(const std::filesystem::path& path, std::string_view text);

 private:
  void save();

  std::filesystem::path path_;
  std::string saved_;
  std::string current_;
  std::optional<Clock::time_point> changed_at_;
  std::string last_error_;
};

// "\r\n" and lone "\r" made into "\n".
std::string normalize_line_ends(std::string_view text);

}  // namespace palvoro::prompter
