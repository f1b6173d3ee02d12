#pragma once
// The desktop's open, save and folder choosers.
//
// On Linux: the desktop portal's FileChooser over the session bus; where no
// portal answers, zenity's file selection (started with an argument vector,
// never through a shell). Both block the calling thread until the person
// answers, so callers run them on a thread of their own.

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/cancel.h"

namespace palvoro::platform::shell {

enum class ChooserKind : std::uint8_t {
  OpenFile,   // one existing file
  OpenFiles,  // several existing files, in the order given
  SaveFile,   // a new file name; the chooser asks before overwriting
  Folder,     // one existing folder
};

// A named group of extensions (without their dots), e.g. "Video": mp4, mov.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
  bool operator==(const FileFilter&) const = default;
};

struct ChooserRequest {
  ChooserKind kind = ChooserKind::OpenFile;
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> start_folder;  // none: the desktop's default place
  std::optional<std::string> suggested_name;          // save choosers
  bool operator==(const ChooserRequest&) const = default;
};

// The chosen paths, or none for a cancel (or a chooser that could not be
// shown, or an answer that was refused).
using ChosenPaths = std::optional<std::vector<std::filesystem::path>>;

// Shows the chooser and waits for its answer. Gives up (as a cancel) soon
// after `stop` rises, or the program's end begins, closing the chooser.
ChosenPaths run_file_chooser(const ChooserRequest& request, const std::atomic<bool>& stop);
ChosenPaths run_file_chooser(const ChooserRequest& request, const CancelFlag& stop);

// The session bus's address as the environment gives it, or the usual
// socket in the runtime folder; none when there is neither (a bus is never
// started for us).
std::optional<std::string> session_bus_address();

// The desktop portal's chooser alone: none when no portal answers (the
// caller may fall back), else its answer.
std::optional<ChosenPaths> portal_file_chooser(const ChooserRequest& request, const std::atomic<bool>& stop);

// The answer checked before anyone acts on it: every path absolute, valid
// UTF-8 and free of line breaks and NUL; an open chooser's paths exist (a
// folder chooser's as folders), a save chooser's folder exists; at least one
// path, and exactly one unless several were asked for. One bad path refuses
// the whole answer.
ChosenPaths checked_answer(ChooserKind kind, std::vector<std::filesystem::path> paths);

// zenity's printed answer (paths one a line) split and checked. Several
// files come from one folder, so an answer whose lines lie in different
// folders was a name holding a line break and is refused.
ChosenPaths paths_from_zenity(ChooserKind kind, std::string_view printed);

// zenity's arguments for the request (without the program's name).
std::vector<std::string> zenity_arguments(const ChooserRequest& request);

}  // namespace palvoro::platform::shell
