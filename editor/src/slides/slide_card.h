#pragma once
// The card of a selected slide: its name and length, its words and points,
// whether they fit, its timing, the Look, Logo and Motion sections (one open
// at a time, hiding the words while open), hand-moved pieces and the slide's
// actions. Also the small widgets the side panel's cards share: a heading with a
// detail, a More/Less disclosure, the cards' action rows and the zoom target
// picker.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "editor/src/session/editor.h"
#include "project/src/slides/slide.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {

namespace tabs {
// A full-width heading row 18 px high: the title at the left, the detail
// right-aligned in a dimmer colour.
void section_heading_with_info(ui_kit::Ui& ui, std::string_view title, std::optional<std::string_view> detail);
}  // namespace tabs

namespace cards_ui {

// ---- Names and texts
// A length as "m:ss.hh" (clamped at 0, floored to hundredths).
std::string length_text(double ms);
// Where a page sits in a run of pages of one imported deck (1-based), and
// the run's length.
struct PageRun {
  std::size_t position = 1;
  std::size_t count = 1;
};
// The card's header title and subtitle.
std::string slide_title(const SlideItem& slide, std::optional<std::uint32_t> step_number);
std::string slide_subtitle(const SlideItem& slide, double len_ms, std::optional<PageRun> run);
// The run of deck pages the slice at `index` belongs to; none when it is
// not a page from a deck or stands alone.
std::optional<PageRun> page_run(const EditorState& s, std::size_t index);

// Section summaries shown beside the closed headers.
std::string look_summary(const SlideItem& slide, std::optional<SlideTheme> project_theme);
std::string logo_summary(const SlideItem& slide, const SlideBrandingView& branding);
std::string motion_summary(const SlideItem& slide);
// The alignment a slide shows: its own, else centred for Big number and End
// card and left for the others.
SlideAlign shown_align(const SlideItem& slide);

// The timing notes: why an automatic slide plays as long as it does, the
// sentences that explain it, and the warning for a fixed slide too short to
// read. Empty strings when a note is not shown.
struct TimingNotes {
  std::string timing;       // "4.5 s · reading time"
  std::string explanation;  // "Plays as long as its narration. …"
  std::string over_long;    // "Too much to read in 2.0 s. Auto plays it for 4.5 s."
};
TimingNotes timing_notes(const EditorState& s, const SlideItem& slide, double len_ms, bool points_said = false);

// Whether the slide's words fit at the size the video shows it, kept per
// slide under a fingerprint of what the layout reads. Counts as fitting
// while the card drawing context is still being made (nothing is kept then).
bool slide_words_fit(ui_kit::Host& host, const EditorState& s, const SlideItem& slide);

// ---- Shared widgets
// A "More" / "Less" disclosure whose open flag is kept under `key`; the
// contents are drawn below it while open.
void more_toggle(ui_kit::Ui& ui, std::string_view key, const std::function<void(ui_kit::Ui&)>& contents);

// A row of small buttons drawn by `body`, its ids under `id`.
void small_button_row(ui_kit::Ui& ui, std::string_view id, const std::function<void(ui_kit::Ui&)>& body);
// A small button with an optional icon and hover text; true when clicked.
// A setting row holding one slider over `value` (`min`..`max`, `reset` on a
// double-click, its unit, step and decimals), `width` wide (0: the cell's
// width); whether the slider moved it to another finite value.
bool slider_setting(ui_kit::Ui& ui, std::string_view label, std::optional<std::string_view> hint, double& value,
                    double min, double max, double reset, std::string unit, double step, unsigned decimals,
                    float width = 0);
// A one-line words field on a sunken box `height` tall across the cell:
// its accessible name, the hint shown while empty and a byte limit (0: none).
ui_kit::TextEditResponse words_box(ui_kit::Ui& ui, ui_kit::Id id, std::string& text, std::string label,
                                   std::string hint = {}, float height = 28, std::size_t max_bytes = 0);
// The same over several lines: at least `rows` high, growing with its words.
ui_kit::TextEditResponse words_area(ui_kit::Ui& ui, ui_kit::Id id, std::string& text, std::string label,
                                    std::string hint = {}, int rows = 2);
bool small_button(ui_kit::Ui& ui, std::string label, std::optional<char32_t> icon = std::nullopt,
                  std::optional<std::string> tip = std::nullopt);

enum class ActionVariant : std::uint8_t { Slide, Element, ElementNotShared };
struct ActionClicks {
  bool duplicate = false;
  bool every_slide = false;
  bool remove = false;
};
// One row of card actions, "Delete" at its right end.
ActionClicks action_row(ui_kit::Ui& ui, ActionVariant variant);


// ---- Sections
// A small sketch of a slide kind on a light card inside `r` (the kind
// chooser's tiles, and a slide picture not drawn yet).
void kind_sketch(ui_kit::Ui& ui, ui_kit::Rect r, SlideTemplate kind);
// One accordion header; updates the open-part byte. True when its "Edit
// content" button was pressed.
bool section_header(ui_kit::Ui& ui, std::string_view title, std::string_view summary, std::uint8_t index,
                    std::uint8_t& open);
// The logo's picture on a checkered box with its file name, or why it
// cannot be shown.
void logo_preview(ui_kit::Ui& ui, const EditorState& s, const Logo& logo);
// The logo's Position, Logo size and Animation rows; true when one changed.
bool logo_placement_rows(ui_kit::Ui& ui, Logo& logo);
// Whether a slide's or logo's picture file can be shown: the stored path
// resolved against the project folder, read once per file version.
struct PictureLook {
  enum State : std::uint8_t { Ready, Missing, CannotOpen, Pending } state = Missing;
  std::filesystem::path path;  // resolved
  ui_kit::Id picture = 0;      // the kit's picture when ready
};
PictureLook picture_look(ui_kit::Ui& ui, const EditorState& s, const std::filesystem::path& stored);

// ---- Pictures of a slide (side 0 the picture or Before, 1 After)
// "Before" or "After" on a Before / After slide, else "Picture".
std::string_view picture_side_word(const SlideItem& slide, std::uint32_t side);
// "Choose picture…", "Change After…" and so on.
std::string choose_picture_label(const SlideItem& slide, std::uint32_t side);
// The stored path of a side, if any.
const std::optional<std::filesystem::path>& picture_of(const SlideItem& slide, std::uint32_t side);
// "Missing", "Can’t open" or nothing.
std::optional<std::string_view> picture_status_text(PictureLook::State state);
// Whether the slide's kind shows a picture section.
bool has_picture_section(SlideTemplate kind);

// The logo's picture on a checkerboard, or why it cannot be shown.
void logo_preview(ui_kit::Ui& ui, const EditorState& s, const Logo& logo);
// A failed logo edit as a toast.
void report_logo_result(Editor& e, const Status& result);

// Closes the undo step of words typed into the card once their field has
// let go of the keyboard; run every frame before the side panel draws.
void settle_typing(ui_kit::Host& host, EditorState& s);

// The card of the slide shown by the slice at `index`; draws nothing when
// that slice is no slide or its slide is gone.
void slide_card(ui_kit::Ui& ui, Editor& e, std::size_t index);

}  // namespace cards_ui
}  // namespace palvoro
