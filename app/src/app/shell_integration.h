#pragma once
// The program's place in the desktop: the `palvoro:` link scheme (a desktop
// entry registered with xdg-mime), opening at login (an autostart entry),
// opening links, folders and help pages, the folder chooser, where the
// tour video comes from, the machine's model, and device access.

#include <atomic>
#include <cstdint>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/src/native/os.h"
#include "base/src/error.h"

namespace palvoro::app {

// ---- opening things

namespace shell {
// Hands a link or a path to the desktop (xdg-open, as one argument, never
// through a shell); true when it was started.
bool open(const std::string& target);
}  // namespace shell

// ---- desktop entry and link scheme

// The package's desktop entry, and the one a copy that is not installed
// (a source build, an unpacked package) writes for itself: an ID of its own,
// so that it never hides the package's.
inline constexpr const char* kPackagedDesktopId = "palvoro.desktop";
inline constexpr const char* kOwnDesktopId = "palvoro-source-build.desktop";

// The desktop entry of a program file: link scheme, window class and its
// actions (the recent projects and the link tasks of `content`; without it,
// those of a program that records nothing and has no recent projects).
std::string desktop_entry(const std::filesystem::path& program, const dock::Content& content);
std::string desktop_entry(const std::filesystem::path& program);
// "$XDG_DATA_HOME/applications/" + the own ID (or under ~/.local/share).
std::filesystem::path desktop_entry_path();
// Whether the program is an installed copy: it lies in PREFIX/bin and the
// package's entry in PREFIX/share/applications ("/usr/bin/Palvoro" and
// "/usr/share/applications/palvoro.desktop").
bool uses_packaged_entry(const std::filesystem::path& program);
// Whether an entry at the package's ID in the person's folder is one this
// program wrote there itself (before it had an ID of its own): its main group
// holds exactly what the program wrote, for a program file named Palvoro.
bool is_old_own_entry(std::string_view text);
// A mimeapps.list with `id` taken out of the handlers of the `palvoro:` links
// (a line left with no handler goes); every other byte as it was.
std::string without_handler(std::string_view mimeapps, std::string_view id);
// At every start: takes an old entry of this program's own at the package's
// ID away (with its mimeapps lines); then an installed copy writes nothing,
// and any other writes its own entry when its Exec line differs and makes it
// the handler of `palvoro:` links. Returns whether an entry was written.
// Failures are silent and tried again at the next start.
bool register_url_scheme(const std::filesystem::path& program);
// Rewrites the program's registered entry with the actions of `content`
// when they differ from the last ones written, so that the desktop's dock
// offers the recent projects and the tasks of the moment; true when it was
// written. An entry that is missing or names another program is left
// alone, silently, and tried again at the next change.
bool update_dock(const std::filesystem::path& program, const dock::Content& content);

// ---- open at login

enum class LoginItemState : std::uint8_t { Off = 0, On = 1, TurnedOffElsewhere = 2, OtherCopy = 3, Unsupported = 4 };

namespace login_item {
// A program inside a build tree (a folder above it holds CMakeCache.txt) is
// a development build and cannot open at login.
bool supported(const std::filesystem::path& program);
std::filesystem::path autostart_path();
LoginItemState state(const std::filesystem::path& program);
Result<LoginItemState> set(const std::filesystem::path& program, bool on);
}  // namespace login_item

// ---- help

enum class HelpTopic : std::uint8_t { General = 0, FirstVideo = 1, Permissions = 2, Shortcuts = 3, Help = 4, Support = 5 };

namespace help {
inline constexpr const char* kDocsBase = "https://palvoro.app/docs/";
std::string online_page(std::uint8_t topic);
std::optional<std::filesystem::path> local_folder(const std::filesystem::path& program);
std::filesystem::path local_page(std::uint8_t topic, const std::filesystem::path& folder);
}  // namespace help

void open_help(std::uint8_t topic);

// ---- folder chooser

// The last two choose a file to make a new project of (a video, a PDF).
// RawExport chooses where a project's raw recording files go.
enum class FolderPurpose : std::uint8_t { OpenProject = 0, OutputFolder = 1, ImportVideo = 2, ImportPdf = 3, RawExport = 4 };
// The nearest existing folder at or above `start`.
std::optional<std::filesystem::path> existing_ancestor(const std::filesystem::path& start);
// Shows a folder chooser (a file chooser for the import purposes) on the
// thread "folder-picker" and posts the chosen path as an action (a file to
// import as `OpenChosenPath` of kind 1, a raw export's folder as kind 2); a
// cancel posts nothing. Returns at
// once. The chooser is the desktop portal's; zenity's when no portal answers.
// While a chooser is still open nothing more is shown: the open one keeps
// its question.
enum class ChooserStart : std::uint8_t { Shown, AlreadyOpen, NotStarted };
ChooserStart pick_folder_async(const std::filesystem::path& start, FolderPurpose purpose);
// The program's quit closes a chooser still open as it tells its other jobs
// to stop. Tests: asks one still open to close and waits, off the window
// thread, until none is open or `deadline`; true when none is.
bool close_folder_picker_by(std::chrono::steady_clock::time_point deadline);



// ---- taskbar progress and badge

// What the launcher shows on the program's icon: a progress bar and a count.
struct TaskbarStatus {
  std::optional<double> progress;    // 0..1
  std::optional<std::string> badge;  // "1".."99", "99+"
  std::uint64_t count = 0;           // the badge's number
  friend bool operator==(const TaskbarStatus&, const TaskbarStatus&) = default;
};
// The progress of finishing a recording, else of an export, else of a quick
// export (a value that is not finite counts 0); the badge from how often the
// program asked for attention while another program was in front.
TaskbarStatus taskbar_status(std::optional<double> finishing, std::optional<double> exporting,
                             std::optional<double> quick_export, std::uint64_t attention_count);

// Sends the status as the desktop's launcher-entry signal
// (`com.canonical.Unity.LauncherEntry`, for "application://palvoro.desktop")
// on the session bus, only when it changed. Without a session bus nothing
// is sent, and the next change looks for one again.
class Taskbar {
 public:
  void apply(const TaskbarStatus& status);

 private:
  std::optional<TaskbarStatus> applied_;
};

// ---- tour and machine

std::string tour_video_source(const std::filesystem::path& program);
std::string device_model();

// ---- device access

enum class Permission : std::uint8_t { Screen = 0, Microphone = 1, Camera = 2, Keystrokes = 3, UiElements = 4 };

namespace consent {
// Whether the system keeps this program from the device: the microphone's
// sound-server source refuses a record stream, or a camera node refuses to
// open (a busy camera is not refused). Other kinds are never denied.
bool is_denied(Permission kind);
// The same for one camera node; exposed for tests.
bool camera_node_denied(const std::filesystem::path& node);
// What the person is told to do about a denied device.
std::string denied_hint(Permission kind);
}  // namespace consent

}  // namespace palvoro::app
