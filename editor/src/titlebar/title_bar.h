#pragma once
// The strip across the top of the editor: the window's drag area, the menu
// button, the way back to the projects screen, the project's name (click to rename) and save state, Trash, undo
// and redo on the left; export, commands, the output aspect ratio and crop
// on the right. The bar changes the project only for the aspect ratio;
// everything else comes back as actions that the frame carries out after
// the bar is drawn.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"
#include "editor/src/session/editor.h"

namespace palvoro {

struct TitleBarAction {
  enum class Kind : std::uint8_t {
    Effect, ProjectRenamed, OpenCommandPalette, AgentButton, OpenApplicationMenu, ShowProjects
  };
  Kind kind = Kind::Effect;
  EditorEffect effect;                   // Effect
  std::filesystem::path old_path, new_path;  // ProjectRenamed
  ui_kit::Rect rect;                     // AgentButton, OpenApplicationMenu
};

namespace title_bar {

// The window as the bar sees it.
struct WindowFlags {
  bool frameless = false;    // no system title bar: the bar is the drag area
  bool menu_button = false;  // show the application menu button
  bool export_busy = false;  // an export of this editor still runs
  bool exporting = false;    // any export of the project runs, an agent's too
  bool recording = false;    // a take or a voiceover is being recorded into it
  bool projects_button = false;  // the way back to the projects screen
};

// Draws the bar over the whole of `ui`'s rectangle. `agent` draws the agent
// button where there is room for it; none leaves it out.
std::vector<TitleBarAction> draw(TitleRename& rename, ui_kit::Ui& ui, EditorState& editor, WindowFlags flags,
                                 const std::function<std::optional<ui_kit::Rect>(ui_kit::Ui&)>& agent = {},
                                 const std::function<void(ui_kit::Ui&)>& presets = {});

// The aspect-ratio choices in their order, as shown.
const std::vector<std::string>& aspect_labels();

// The frame's side: effects to the queue, a rename and the two buttons as
// requests to the application, the palette opened.
void carry_out(Editor& editor, std::vector<TitleBarAction> actions);

}  // namespace title_bar

namespace editing {
// A rename's outcome: the project's folder now, and, when the recording
// inside could not be read again there, the reader's words for why.
struct Renamed {
  std::filesystem::path folder;
  std::optional<std::string> unread;
};

// Renames the open project's folder, in its parent folder, to `name`
// (trimmed) + ".palvoro" and follows the recording when it lay inside it.
// The project is then unsaved until it is written in the new folder, which
// the caller asks of the project's writer (`session::save_in_background`),
// so that a busy disk never holds the window. A recording inside is read
// again in its new place, so that what opens its files finds them; when
// that reading fails, the rename still stands and what was loaded is
// pointed at the new folder (`unread` says why). The same name returns the
// folder as it is. Refused while `exporting`: an export reads the files
// where they lay as it began. Errors: "“name” is not a valid name", the
// characters a name can't hold, the names other desktops keep for
// themselves, "save the project first", a save still being written, an
// export running, a take being recorded, "a project named “name” already exists there", a failed
// move under "renaming <path>".
Result<Renamed> rename_project(EditorState& editor, const std::string& name, bool exporting = false,
                               bool recording = false);

// The longest project name, in bytes: room is left beside it for the names
// of the files made from it (an export numbered " 12", "-hevc", a launch
// pack's folder, a backup), which must fit in a file name too.
inline constexpr std::size_t kProjectNameLimit = 200;
// Whether `name` (trimmed) can name a project; the reason when it can't.
Status check_project_name(std::string_view name);
}  // namespace editing

}  // namespace palvoro
