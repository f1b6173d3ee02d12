#pragma once
// The inspector: the column at the right of the editor. A rail of nine
// tabs at its left edge and, beside it, the card of the timeline selection
// or the content of the current tab. The current tab follows the rail and
// the selection; the root is the one place where the tab bodies' edits of
// the look are committed, one undo step per change.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/src/session/editor.h"
#include "editor/src/cells/blocks.h"
#include "editor/src/sidebar/gallery.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::inspector {

// What the inspector remembers between frames for the open project; the
// current and the previous tab are the editor's own (`Editor::tab`,
// `Editor::previous_tab`), which commands also set.
struct InspectorState {
  struct Stash {
    InspectorTab current = InspectorTab::Frame;
    InspectorTab previous = InspectorTab::Frame;
    std::optional<InspectorTab> return_tab;
    std::optional<std::vector<SelectedItem>> dismissed_selection;
  };
  std::vector<SelectedItem> last_selection;
  std::optional<std::vector<SelectedItem>> dismissed_selection;  // its card stays hidden
  std::optional<Stash> stash;  // while a full-column mode is open
  bool card_shown = false;
  std::vector<SelectedItem> card_subject;  // the items whose card the scroll area shows
  bool caption_style_open = false;
  bool keep_shown = false;
  bool preview_active = false;
  InspectorTab shown_tab = InspectorTab::Frame;
  std::optional<InspectorTab> return_tab;  // where a selection that moved us away sends us back
  std::uint64_t session = 0;
  std::shared_ptr<gallery::WallpaperGallery> gallery;  // the background thumbnails, made on first use
};

// The inspector's state for the open project, kept by the kit host.
InspectorState& state_of(ui_kit::Host& host, const EditorState& project);
// Ends the background gallery's thread, which the kit host would otherwise
// keep until it goes itself.
void stop_gallery(ui_kit::Host& host);

// The tab a kind of selected item belongs to.
std::optional<InspectorTab> tab_for_kind(SelectionKind kind);

// Tabs as the rail and the root see them.
struct Tabs {
  InspectorTab& current;
  InspectorTab& previous;
};

// Each frame, before drawing: the full-column mode's stash, then the tab the
// selection asks for. `mode_open`: the slide defaults preview (or another
// full-column mode) is open; `slide_on_canvas`: a slide is open for editing.
void follow_selection(InspectorState& s, Tabs tabs, const std::vector<SelectedItem>& selection, bool mode_open,
                      bool slide_on_canvas);
// A tab picked on the rail: the selection's card stays hidden.
void choose_tab(InspectorState& s, Tabs tabs, InspectorTab chosen, const std::vector<SelectedItem>& selection);
// Whether the selection's card shows for the current tab (narration lines
// alone do not on the Narrator tab).
bool decide_card(InspectorState& s, InspectorTab current, const std::vector<SelectedItem>& selection);

// The rail's slot height for its available height, and whether labels fit.
float rail_slot(float height);
bool rail_labels(float slot);

// What a tab body did to the working look in one frame.
struct BodyResult {
  std::optional<std::string> label;
  bool reset = false;
  std::optional<Style> preview;
};
// Commits the working look under the frame's label: the reset's, else the
// body's, else "Change style" ("Captions" on the Words tab) when it changed.
// A preview offered without a commit goes on the stage; otherwise one shown
// before is cleared. True when a step was recorded.
bool commit_style(EditorState& project, InspectorState& s, InspectorTab tab, Style working, const BodyResult& body);

// The back row's text above a selection card.
std::string back_text(const InspectorState& s, InspectorTab current);

// A setting picked in the command palette (a row of the settings table):
// its tab becomes current on its page, and the setting's row is revealed.
void reveal(InspectorState& s, Tabs tabs, ui_kit::Host& host, std::size_t row);

// The panel body the editor frame draws in the inspector's column.
void show(Editor& e, ui_kit::Ui& ui);

// Draws the body of a style tab (Camera, Sound, Frame, Zoom, Pointer,
// Callouts); the parts, words and narrator tabs are drawn by the root.
void draw_style_tab(InspectorTab tab, ui_kit::Ui& ui, StyleTab& body, Editor& e);

}  // namespace palvoro::inspector
