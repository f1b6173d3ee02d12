#pragma once
// Project folders on disk, with no window: finding them, judging a path,
// reading a card's details, naming things for messages, choosing names that
// never overwrite, the busy marks and the Trash, and where thumbnails live.
// Plain blocking functions that keep no state but the two registries; any
// thread may call them.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"
#include "platform/src/shell/file_manager.h"

namespace palvoro::home {

namespace fs = std::filesystem;

// Equal by components, else by canonical form.
bool same_path(const fs::path& a, const fs::path& b);

// ---- listing

// `known` first, then the settings' recent list, the projects folder's
// projects and the projects beside each `near` path; only folders that hold
// `project.json`, each once, at its first place.
std::vector<fs::path> list_projects(const std::vector<fs::path>& known, const std::vector<fs::path>& near);
// The direct entries of `folder` named with a project extension that hold
// `project.json`, in the order the system lists them.
std::vector<fs::path> projects_in(const fs::path& folder);

// How a project uses its recording folder.
struct RecordingUse {
  fs::path recording_folder;
  bool recording_is_project = false;
  bool recording_beside = false;
  std::vector<fs::path> other_projects;  // known projects outside the group using the same folder
};

std::optional<fs::path> recording_of_project(const fs::path& folder);
std::optional<RecordingUse> recording_use(const fs::path& project, const std::vector<fs::path>& group,
                                          const std::vector<fs::path>& known);
bool is_beside_recording(const fs::path& recording, const fs::path& project);
// True when `inner` lies inside `outer` (or is it), by components.
bool is_inside(const fs::path& inner, const fs::path& outer);

// One recording folder touched by a request to move projects to the Trash.
struct TrashEntry {
  std::vector<fs::path> projects;  // the requested projects that play from it, in request order
  fs::path recording;
  std::vector<fs::path> other_users;  // known projects outside the request that use it too
  bool inside_project = false;        // it goes to the Trash with its project
  bool own_recording = false;         // inside the project, or beside it under its name
  bool candidate() const { return other_users.empty() && !inside_project; }
};

// What moving `pending` to the Trash does to their recordings, over the
// known projects; one entry per recording folder.
std::vector<TrashEntry> analyse_trash(const std::vector<fs::path>& pending, const std::vector<fs::path>& known);

// One line of a Trash sheet about a recording that other projects use.
struct TrashNote {
  std::string text;
  bool loses_footage = false;  // the recording goes with the project: the others lose it
};
// One note per recording that other projects use, in order; `pending_count`
// is the number of projects being moved.
std::vector<TrashNote> shared_recording_notes(const std::vector<TrashEntry>& analysis, std::size_t pending_count);

// ---- names

std::string project_label(const fs::path& path);
// “A”, “B” and 3 more.
std::string join_names(const std::vector<fs::path>& paths);
// A path in `folder` that does not exist yet: the name, then "stem 2.ext", "stem 3.ext" ...
fs::path unique_path(const fs::path& folder, const std::string& file_name);

// ---- probes

// A video or an existing PDF: a file that opens by itself.
bool is_openable_file(const fs::path& path);
// What the editor opens: a folder holding "project.json", "project.json.bak"
// or "metadata.json" as plain files, or an openable file.
bool is_openable_path(const fs::path& path);
// Why the editor does not open `path`, in the person's words ("… was moved
// or deleted.", "… is a folder without a Palvoro project in it."); none when
// it opens.
std::optional<std::string> why_not_openable(const fs::path& path);
// The project a chosen folder stands for: the folder itself when it opens,
// else the nearest of its two enclosing folders that does (a chooser that
// steps into a project's folder answers with a folder inside it).
std::optional<fs::path> project_around(const fs::path& path);

struct ProjectCardInfo {
  std::string name;
  double length_ms = 0;
  std::optional<fs::file_time_type> modified;
  bool problem = false;
};
ProjectCardInfo read_card_info(const fs::path& path);

// The existing entries of the settings' "recent" list.
std::vector<fs::path> recent_paths();
// The settings' "outputDir", else ~/Videos/Palvoro, else the temporary folder's Movies/Palvoro.
fs::path projects_folder();

// What the card says under its title: an age such as "3 min ago", or
// "Recording missing"; and its length badge ("1:01", "1:00:00").
std::string age_text(std::chrono::seconds age);
std::string duration_text(double length_ms);

// ---- thumbnails

// When the file or folder was last written; none when that cannot be read.
std::optional<fs::file_time_type> modified_time(const fs::path& path);

// The thumbnail file of a project or recording folder; none when no home
// folder is known. `cache_in_project` puts a project's inside its `cache`.
std::optional<fs::path> thumbnail_path(const fs::path& folder, bool cache_in_project = false);
// The project's own preview picture is at least as new as `project.json`.
bool preview_is_fresh(const fs::path& folder);
// The size a thumbnail is rendered at for an output size (both sides even).
struct ThumbSize {
  int width = 0;
  int height = 0;
};
ThumbSize thumbnail_size(double out_width, double out_height);
// When in the scene a thumbnail is taken: 0.3 of its length, at most 4 s.
double thumbnail_time_ms(double length_ms);

// ---- busy marks and the Trash

bool is_project_busy(const fs::path& folder);
bool is_preset_being_applied(const fs::path& folder);
// Moves the item to the Trash; refuses a path that is missing or busy.
Status move_to_trash(const fs::path& path);

// Shows the item selected in the file manager and returns at once;
// `answered` hears later, on a background thread, whether a file manager or
// the folder opener could be asked.
void reveal_in_explorer(const fs::path& path, platform::shell::Answered answered = {});

}  // namespace palvoro::home

namespace palvoro::busy_projects {

// A mark on a folder; it ends with the guard.
class Mark {
 public:
  Mark() = default;
  Mark(Mark&& other) noexcept : token_(std::exchange(other.token_, 0)), preset_(other.preset_) {}
  Mark& operator=(Mark&& other) noexcept;
  Mark(const Mark&) = delete;
  Mark& operator=(const Mark&) = delete;
  ~Mark() { release(); }
  void release();
  std::uint64_t token() const { return token_; }

 private:
  friend Mark mark(const std::filesystem::path&);
  friend Mark mark_preset_run(const std::filesystem::path&);
  Mark(std::uint64_t token, bool preset) : token_(token), preset_(preset) {}
  std::uint64_t token_ = 0;
  bool preset_ = false;
};

Mark mark(const std::filesystem::path& folder);
Mark mark_preset_run(const std::filesystem::path& folder);

}  // namespace palvoro::busy_projects

namespace palvoro::preset_runs {
inline busy_projects::Mark mark(const std::filesystem::path& folder) { return busy_projects::mark_preset_run(folder); }
}  // namespace palvoro::preset_runs

namespace palvoro::projects {

// The path itself or the path with ".palvoro" on its last name exists.
bool name_taken(const std::filesystem::path& path);
// The first of "name", "name 2" ... "name 999" in `parent` that is not
// taken; an error when every one is.
Result<std::filesystem::path> unique_folder(const std::filesystem::path& parent, const std::string& name);

}  // namespace palvoro::projects

namespace palvoro::order {

// The whole paths as text, in the one natural order (natural_order.h):
// slide9 before slide10, case and leading zeros of numbers ignored.
bool by_natural_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace palvoro::order
