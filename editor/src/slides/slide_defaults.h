#pragma once
// The slide defaults: the project-wide slide look (theme, project logo with
// its placement, whether imported pages take part, the elements on every
// slide) edited in a preview that the video shows before it is applied. The
// editor-state side opens, reviews, applies and cancels the preview; the
// sheet fills the side panel while it is open.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "editor/src/state/edits/slide_defaults_edits.h"
#include "project/src/document.h"
#include "project/src/slides/logo.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {

struct Editor;
struct EditorEffect;
struct EditorState;
struct DefaultsPreview;

namespace edits {

// Opens the preview with the project's defaults (a given logo replaces the
// edited one). Refused (false, nothing changes) while a take or a slide is
// previewed or the defaults are already open. The example slide is the
// first selected slide clip's slide, else the first slide that is not a
// page, else none.
bool open_slide_defaults(EditorState& s, std::optional<Logo> logo, bool resume_playback);
// The output time the preview shows: the middle of the previewed slide's
// first clip, else just after the end of the video; none when closed.
std::optional<double> slide_defaults_preview_ms(const EditorState& s);
// While the preview shows the example slide (no slide of the project on the
// timeline is chosen): the project with an example slide after the end of
// the video, covering the preview time. None otherwise.
std::optional<Project> project_with_example_slide(const EditorState& s);
// Whether something other than the sheet changed the project since the sheet
// last saw it.
bool slide_defaults_stale(const EditorState& s);
// What applying would do, without doing it; none when no preview is open.
std::optional<SlideDefaultsSummary> slide_defaults_scope(const EditorState& s);
// Applies the preview as one step "Slide defaults" and closes it; the number
// of slides updated, or why not (the preview stays open then).
Result<std::size_t> apply_slide_defaults(EditorState& s);
// Closes the preview, putting selection and playhead back; whether playback
// ran when it opened (false when none was open).
bool cancel_slide_defaults_preview(EditorState& s);
// Refreshes a stale preview: fields the person left as they were follow the
// project as it is now, edited fields stay.
void review_slide_defaults(EditorState& s);

}  // namespace edits

namespace slide_defaults {

// "Updates 1 slide · 0 themes · 1 logo".
std::string scope_line(const edits::SlideDefaultsSummary& scope);
// The label of a slide in the preview chooser: its first words, else its
// kind's short name.
std::string slide_label(const SlideItem& slide);

// The project logo row: choose or replace it through the logo chooser, or
// clear it; true when the edited logo changed here.
bool logo_row(ui_kit::Ui& ui, Editor& e, std::optional<Logo>& logo);
// One element of the every-slide list: its kind and "Remove", its words for
// text and notes, "Hidden on every slide". True when Remove was pressed.
bool shared_element_row(ui_kit::Ui& ui, SlideElement& element, bool& changed);
// The scrolling body over a copy of the preview.
void body(ui_kit::Ui& ui, Editor& e, DefaultsPreview& copy, float visible_height);
// Opens the preview for the slide card's buttons (a logo it offers becomes
// the edited one) and stops playback, to resume it when the preview ends.
void open(Editor& e, std::optional<Logo> logo);
// The sheet in the side panel while the preview is open: header, body, the
// scope with Apply and Cancel, Escape and Enter.
void sheet(Editor& e, ui_kit::Ui& ui, ui_kit::Rect rect);

}  // namespace slide_defaults
}  // namespace palvoro
