#pragma once
// The add-a-slide panel: drawn by the inspector in place of its content while
// a slide preview is open. The person picks a template, a starting point or
// a saved slide and where it goes, reads where it will land, and inserts or
// cancels. Everything it changes goes through the preview's operations.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/src/session/editor.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::add_slide {

// The menu names of the insertion locations, in their order.
inline constexpr std::array<std::string_view, 4> kLocationNames = {"At playhead", "After this part", "At the start",
                                                                   "At the end"};
// Short template names by template byte, as the Insert button and tiles show.
std::string_view short_name(SlideTemplate kind);
// The tiles' descriptions by template byte.
std::string_view description(SlideTemplate kind);

struct StartingPoint {
  std::string_view name;
  std::string_view tooltip;
  SlideTemplate template_;
};
inline constexpr std::array<StartingPoint, 4> kStartingPoints = {{
    {"Chapter", "Introduce the next section with a calm, left-aligned title.", SlideTemplate::Title},
    {"Result", "Make one result the focus, with a large centered number.", SlideTemplate::BigNumber},
    {"Recap", "Bring three takeaways in one at a time.", SlideTemplate::Points},
    {"Closing invite", "Close with an invitation and a link, arriving together.", SlideTemplate::EndCard},
}};

// "1:23.45" from output ms (below 0 reads 0:00.00).
std::string clock_text(double ms);

// The line under the location menu: where the slide lands, or why it cannot.
struct Placement {
  std::string text;
  bool ok = false;
};
Placement placement(const EditorState& s);

// The Insert button's label for the open preview.
std::string insert_label(const SlidePreview& p);
// Insert is offered: the placement holds a time and the Saved choices are not
// showing without a chosen template.
bool insert_enabled(const SlidePreview& p, const Placement& placement);

// A tile of the Templates choices shows selected: a plain slide of that
// template, no saved template, starting point or step.
bool tile_selected(const SlidePreview& p, SlideTemplate kind);

// What the person asked of the panel in one frame.
enum class Action : std::uint8_t { None, Insert, Cancel };
// The keys, read while no text field has the keyboard: Escape cancels,
// Enter inserts (not while Saved shows with nothing chosen), 1 to 6 choose
// the first six templates.
Action read_keys(ui_kit::Host& host, EditorState& s);

// Carries out Cancel or Insert with their toasts; true when playback should
// run again (a cancel of a preview opened while playing).
bool perform(EditorState& s, Action action, std::vector<EditorEffect>& effects);

// The 42-point header band of a side panel mode: its title 16 points in and
// a close button `close_right` points from the right edge with its hover
// text; true when the close button was pressed.
bool mode_header(ui_kit::Ui& ui, ui_kit::Rect rect, std::string_view title, std::string_view close_tip,
                 float close_right);

// Opens the preview for the "Add slide" command, stopping playback.
void open(Editor& e);
// The panel for one frame in `rect`; nothing without an open preview.
void show(Editor& e, ui_kit::Ui& ui, ui_kit::Rect rect);

}  // namespace palvoro::add_slide
