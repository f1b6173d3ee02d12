#pragma once
// What a block's menu holds (the zoom, blur and loupe popovers) and the
// labels those blocks show.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/src/timeline/lane.h"

namespace palvoro::timeline::blocks {

// The levels the zoom popover offers, in order.
inline constexpr double kZoomLevels[] = {1.2, 1.6, 2.0, 2.4, 2.6};

// "2.0×": one decimal and the times sign.
std::string level_text(double level);

// The "Delete" row that ends a block's menu: it queues the editor's delete.
bool delete_row(ui_kit::Ui& ui, std::vector<EditorEffect>& actions);

// The zoom's rows; true when a row was used (the menu then closes). A zoom
// that is gone draws nothing.
bool zoom_popover(ui_kit::Ui& ui, EditorState& s, std::uint64_t zoom_id, std::vector<EditorEffect>& actions);

// A blur block's rows: the mask's treatment, off, one highlight opacity for
// every highlight, split, delete.
bool mask_popover(ui_kit::Ui& ui, EditorState& s, std::uint64_t mask_id, std::vector<EditorEffect>& actions);
// A glass loupe block's rows: its magnification, off, delete.
inline constexpr double kMagnifications[] = {1.5, 2.0, 2.5, 3.0, 4.0};
bool loupe_popover(ui_kit::Ui& ui, EditorState& s, std::uint64_t loupe_id, std::vector<EditorEffect>& actions);

// A callout block's rows: "Hidden", "Back beside the click" for a click
// callout placed on its own, delete.
bool callout_popover(ui_kit::Ui& ui, EditorState& s, std::uint64_t callout_id, std::vector<EditorEffect>& actions);
// Hides or shows a callout, taking it up when it was a suggestion; one step
// "Show callout" either way.
void toggle_callout_shown(EditorState& s, std::uint64_t callout_id);

// What a zoom block says: its level and a detail ("Follows clicks",
// "On the slide · instant", "Disabled"); nothing for a zoom that is gone.
struct BlockLabel {
  std::string title;
  std::optional<std::string> detail;
};
BlockLabel zoom_label(const ZoomItem* zoom);
// A blur block: its treatment ("Pixelate"), "Disabled" when off.
BlockLabel mask_label(const Mask* mask);
// A loupe block: its magnification, "Glass loupe" or "Disabled".
BlockLabel loupe_label(const MagnifierItem* loupe);
// A callout block: its words, "Hidden" when hidden, else "Suggested" while
// the program's suggestion was not taken up.
BlockLabel callout_label(const Callout* callout);

}  // namespace palvoro::timeline::blocks
