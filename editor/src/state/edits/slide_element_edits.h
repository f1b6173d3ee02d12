#pragma once
// Slide elements through the clipboard and dropped pictures: the clipboard
// text ("palvoro-elements:" then a JSON array of elements), pasting with
// fresh ids and groups, and a dropped picture placed where it was dropped.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/error.h"
#include "base/src/function_ref.h"
#include "project/src/slides/slide.h"

namespace palvoro {

struct EditorState;

namespace edits {

inline constexpr std::string_view kElementsMarker = "palvoro-elements:";
inline constexpr std::size_t kMaxSlideElements = 128;

// The clipboard text of elements; none when they cannot be written.
std::optional<std::string> elements_clipboard_text(std::span<const SlideElement> elements);
// The elements of a clipboard text. Errors: "Not slide elements", the
// reader's message.
Result<std::vector<SlideElement>> elements_from_clipboard(std::string_view text);
// The pasted elements with ids after the slide's largest and groups after
// its largest (elements that shared a group share the new one). Errors: "Too
// many elements", "No element IDs available".
Result<std::vector<SlideElement>> elements_for_slide(const SlideItem& slide, std::vector<SlideElement> pasted);
// A dropped picture centred on the drop point, fanned out by its index
// among the files dropped together.
ElementRect dropped_rect(ElementRect rect, double x, double y, std::size_t index);

std::optional<std::string> copy_slide_elements(const EditorState& s, std::uint64_t slide_id,
                                               std::span<const std::uint64_t> ids);
Status paste_slide_elements(EditorState& s, std::uint64_t slide_id, std::string_view text);

struct PictureDrop {
  std::uint64_t slide_id = 0;
  std::filesystem::path path;
  std::optional<std::pair<double, double>> point;  // 0..1 of the canvas
  std::size_t index = 0;                            // among the files dropped together
};
Result<std::uint64_t> drop_picture(EditorState& s, const PictureDrop& drop);

// Whether a file loads as a picture at 128 pixels (SVG files drawn, bitmaps
// decoded): the check every picture brought onto a slide passes.
bool reads_as_picture(const std::filesystem::path& path);
// The project's slide with that id, or none.
const SlideItem* find_slide(const EditorState& s, std::uint64_t slide_id);
// What the working look says about logos and shared elements on slides.
SlideBrandingView slide_branding(const EditorState& s);
// The slide of the one selected clip, when exactly one slide clip is
// selected and its slide exists.
std::optional<std::uint64_t> selected_slide(const EditorState& s);
// Whether the element selection holds a shown element of that slide: the
// slide's card then hands over to the element card.
bool has_selected_element(const EditorState& s, std::uint64_t slide_id);

// Adds an element of a kind with its content to a slide at the least
// covered spot, as one step "Add slide element", and makes it the selected
// element of the slide's clip. Returns its id. Errors: "Slide does not
// exist", "A slide can have at most 128 elements", "No element IDs
// available", "The picture is missing or unreadable", where the picture
// cannot be kept.
Result<std::uint64_t> add_slide_element(EditorState& s, std::uint64_t slide_id, ElementKind kind);
// Removes the listed elements (locked ones too) as "Delete slide elements";
// they leave the element selection even when the slide is gone.
void delete_slide_elements(EditorState& s, std::uint64_t slide_id, std::span<const std::uint64_t> ids);
// Copies of the listed elements on top, moved a little, as "Duplicate slide
// elements"; they become the element selection. Errors: "Slide does not
// exist", "Too many elements on this slide", "No element IDs available".
Result<std::vector<std::uint64_t>> duplicate_slide_elements(EditorState& s, std::uint64_t slide_id,
                                                            std::span<const std::uint64_t> ids);
// An arrangement by name (see `arranged`) as "Arrange slide elements".
Status arrange_slide_elements(EditorState& s, std::uint64_t slide_id, std::span<const std::uint64_t> ids,
                              std::string_view name);
// The listed elements moved just beneath the destination as "Reorder slide
// elements".
Status reorder_slide_elements(EditorState& s, std::uint64_t slide_id, std::span<const std::uint64_t> ids,
                              std::uint64_t destination);
// The slide's clip becomes the selection, unless a clip of it already is;
// false when the slide has no clip.
bool select_slide_clip(EditorState& s, std::uint64_t slide_id);
// Selects the slide's clip and the element; an additive selection toggles
// the element in or out.
void select_slide_element(EditorState& s, std::uint64_t slide_id, std::uint64_t element_id, bool additive);

// One change of one element, re-based to the slide's canvas first, as one
// action under `label` (inside an open group, part of its step). A slide
// that is gone changes nothing; an element that is gone is not changed.
void edit_slide_element(EditorState& s, std::uint64_t slide_id, std::uint64_t element_id, const std::string& label,
                        FunctionRef<void(SlideElement&)> change);
// Moves the unlocked listed elements by (dx, dy) fractions of the canvas as
// one step "Nudge slide elements".
void nudge_slide_elements(EditorState& s, std::uint64_t slide_id, std::span<const std::uint64_t> ids, double dx,
                          double dy);

// The element changes with a rule of their own:
// A side handle's travel `d` (fraction of the canvas width); the other edge
// stays, the box keeps at least 0.03.
void move_width_edge(SlideElement& e, bool right_side, double d);
// When the element comes in, with its delay and motion following.
void set_comes_in(SlideElement& e, ElementWhen when);
// The ends of a line or arrow by preset 0 "None", 1 "One end", 2 "Both
// ends"; a line or arrow becomes whichever has arrowheads.
void set_arrowheads(SlideElement& e, int preset);

// One change of a whole slide as one action under `label`: the parts the
// person moved kept while the template and the logo's place stay, the slide
// normalised, and, when its natural length or its fixed flag changed, every
// clip of it refitted to its fitted length in the same step. Never seals.
void edit_slide(EditorState& s, std::uint64_t slide_id, const std::string& label, FunctionRef<void(SlideItem&)> change);

// The words of a slide's text part: 0 its headline, 1 the line under it, 2
// the point at `row` (a row past the last point reads as empty).
std::string slide_text(const SlideItem& slide, std::int64_t part, std::uint64_t row);
// Writes those words as `edit_slide` does (one step, the slide refitted
// when it now reads longer or shorter); a point past the last one grows
// the list with empty points up to it.
void set_slide_text(EditorState& s, std::uint64_t slide_id, const std::string& label, std::int64_t part,
                    std::uint64_t row, const std::string& text);

// The slide changes with a rule of their own:
// A new kind; a points slide without points gets one empty point.
void set_slide_template(SlideItem& slide, SlideTemplate kind);
// Numbered step on (a slide without a step group gets a new one; one that
// has a group keeps it) or off.
void set_step_numbering(SlideItem& slide, bool on);
// Hides a shared element on the slide (listed once, at the end) or shows it
// again (every listing removed). A toggle passes whether it shows now.
void toggle_shared_element(SlideItem& slide, std::uint64_t element_id, bool hide);

// Where a picture for a slide is kept: copied into the project's
// "assets/slides" (a path already inside the project is kept), or the path
// itself for a project never saved.
Result<std::filesystem::path> picture_destination(const EditorState& s, const std::filesystem::path& path);
// Copies a picture into `dir` under its own name, numbered (" 2", " 3"…)
// when taken by other bytes; the same bytes already there are reused. The
// name it has there.
Result<std::string> copy_picture_into(const std::filesystem::path& dir, const std::filesystem::path& source);
// The canvas size of a slide in pixels: a page slide's picture size, else
// the output frame size.
std::pair<double, double> picture_pixel_size(const EditorState& s, std::uint64_t slide_id);
// Commits a changed slide under a label as one action: a step of its own
// unless an edit group is open, the slide normalised, the parts the person
// moved kept while the template and the logo's place stay.
void commit_slide_change(EditorState& s, std::uint64_t slide_id, const std::string& label,
                         FunctionRef<void(SlideItem&)> change);

}  // namespace edits
}  // namespace palvoro
