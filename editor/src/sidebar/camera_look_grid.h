#pragma once
// The camera's colour looks as a grid of small graded pictures: the
// camera's own colours, the nine built-in looks and the person's library of
// ".cube" files, each cell the camera picture with that look. Fine-tune
// draws it with four columns under "Colour", with "Import .cube…"
// bringing a file of one's own into the library and the project.

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/src/latest_job.h"
#include "base/src/retire.h"
#include "base/src/thread.h"
#include "compositor/src/camera/look_pictures.h"
#include "compositor/src/looks/lut.h"
#include "editor/src/choosers/pending_chooser.h"
#include "editor/src/cells/blocks.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::lut_studio {

// The camera still the pickers grade, made by a "lut-still" job: the
// latest one, and the key being made or last failed.
struct StillSlot {
  std::mutex mutex;
  std::string key;
  std::shared_ptr<const look_pictures::RgbaImage> small;  // 160 × 90
  std::shared_ptr<const look_pictures::RgbaImage> large;  // 640 × 360
  std::optional<std::string> pending_key, failed_key;
  // Stores a worker's outcome unless a newer still was asked for meanwhile.
  void finish(const std::string& for_key, std::optional<look_pictures::StillPair> pictures);
};

// What the look pickers share for the life of the window.
struct StudioState {
  std::shared_ptr<StillSlot> stills = std::make_shared<StillSlot>();
  // The still being made: a newer one asked for drops it, and it ends
  // behind the window.
  struct StillRead {
    std::string key;
    std::optional<look_pictures::StillPair> pictures;  // none: it could not be made
  };
  LatestJob<StillRead> still_job;
  std::vector<std::filesystem::path> library;  // the LUTs folder's files, sorted
  std::optional<std::chrono::steady_clock::time_point> scanned_at;
  // Parsed look files by resolved path; a file that could not be read is
  // kept as none and not read again.
  std::map<std::filesystem::path, std::shared_ptr<const Lut>> lut_cache;
  std::shared_ptr<PendingChooser> picker;  // "Import a camera look (.cube)"
  bool open = false;   // the studio sheet is shown
  float split = 0.5f;  // the compare divider, a fraction of the preview's width
};
StudioState& shared(ui_kit::Host& host);

// The grid's looks in order: none, the nine built-in looks, the library's
// files (a library file named like the current look's file stands as the
// current path), and the current file look last when no library file
// shares its name.
std::vector<std::optional<LutRef>> grid_entries(std::span<const std::filesystem::path> library,
                                                const std::optional<LutRef>& current);

// Whether the cell's look is the camera's: both none, the same built-in, or
// files with equal paths.
bool same_look(const std::optional<LutRef>& a, const std::optional<LutRef>& b);

// The parsed table of a look; none for no look, an unknown built-in or a
// file that cannot be read. Files relative to the project are resolved
// against `project_folder`.
std::shared_ptr<const Lut> lut_data(StudioState& state, const std::optional<std::filesystem::path>& project_folder,
                                    const std::optional<LutRef>& look);

// The hover text of a cell.
std::string look_hover(const std::optional<LutRef>& look, bool readable);

// The grid's layout for `entries` cells in `columns` over `width` points.
struct GridLayout {
  float cell_width = 0, picture_height = 0, height = 0;
  std::size_t rows = 0;
};
GridLayout grid_layout(float width, std::size_t columns, std::size_t entries);

// The camera picture at the playhead, cropped and mirrored as the camera
// shows it, and its key; the last still while a new one is made, the
// stand-in portrait before any (key "standin").
struct Still {
  std::string key;
  std::shared_ptr<const look_pictures::RgbaImage> small;  // 160 × 90
  std::shared_ptr<const look_pictures::RgbaImage> large;  // 640 × 360
};
Still still(ui_kit::Host& host, const EditorState& s);
// "folder|half-second index|crop|mirror".
std::string still_key(const std::filesystem::path& recording, double source_seconds, const Rect01& crop, bool mirror);

// Draws the grid with `current` marked; the look clicked this frame (none:
// the camera's own colours), a file already brought into the project.
std::optional<std::optional<LutRef>> look_grid(ui_kit::Ui& ui, const EditorState& s, const std::optional<LutRef>& current,
                                               std::size_t columns);

// The eight camera looks as pictures of the camera still, each with that
// look, its lighting fixed for the light at the playhead: the look clicked
// this frame, and the look under the pointer when it is not the camera's
// current one.
struct CameraLookPick {
  std::optional<std::size_t> clicked;
  std::optional<std::size_t> hovered;
};
CameraLookPick camera_looks_grid(ui_kit::Ui& ui, const EditorState& s, std::size_t columns);
// The built-in colour look a camera look's picture is graded with.
std::optional<std::string_view> camera_look_lut(std::size_t look);

// Starts the import chooser unless one is open.
void choose_file(ui_kit::Host& host);
// The chooser's question.
platform::shell::ChooserRequest import_request();

// The colour-look studio: a large sheet comparing the camera's own colours
// with a look on a big preview split by a divider, its strength and every
// look. Shown by `show` once a frame while open; it closes itself when the
// project has no camera.
void open(ui_kit::Host& host);
bool is_open(ui_kit::Host& host);
void show(Editor& e, ui_kit::Ui& ui);
// The sheet's content; the divider's position goes into `state`.
void body(ui_kit::Ui& ui, StudioState& state, EditorState& s);
// The preview's key: the look, the still, the strength in whole percent and
// the split in thousandths.
std::uint64_t preview_key(const std::optional<LutRef>& look, const std::string& still_key, double strength, double split);
// "LUT studio…" and "Import .cube…" side by side.
void studio_buttons(ui_kit::Ui& ui, ui_kit::Host& host);

// Fine-tune's colour rows: the grid, "Import .cube…" and the import's
// answer. A picked look is set on the camera ("Camera colour"), a look at no
// strength getting full strength; an imported one is set as "Camera look".
void look_section(ui_kit::Ui& ui, inspector::StyleTab& tab);

}  // namespace palvoro::lut_studio
