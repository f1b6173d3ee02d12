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
