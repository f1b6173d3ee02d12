#pragma once
// The captions part of the Words tab: the header with its switch and
// "More…", four look tiles, the colour swatches, the size and a note; and
// the caption style page behind "More…".

#include <optional>

#include "compositor/src/style/captions.h"
#include "editor/src/cells/blocks.h"

namespace palvoro::captions_tab {

struct CaptionLook {
  std::string_view name;
  std::string_view description;
};
// The look's keys written over `captions`.
void apply_look(CaptionStyle& captions, std::size_t look);
// The first look the captions match, none when they match no look.
std::optional<std::size_t> current_look(const CaptionStyle& captions);

// Draws the section; true when "More…" asks for the caption style page.
// With `compact` (a tab too short for the card and the words) only the
// card's head shows: the switch and "More…", which leads to the looks.
bool looks(ui_kit::Ui& ui, inspector::StyleTab& tab, Editor& e, bool compact = false);
// The caption position pad: the point a caption sits at on the pad (u, v
// in 0..1), a coordinate snapped to the edges and the middle, and the area
// the bar's centre moves in.
struct PadPoint {
  double u = 0.5, v = 1;
};
PadPoint pad_point(const CaptionStyle& captions);
double pad_snap(double t);
struct PadArea {
  ui_kit::Vec2 start, end;  // the bar centre's top-left and bottom-right
  float half_width = 24;
};
PadArea pad_area(ui_kit::Rect pad, const CaptionStyle& captions);
// A click or drag places the captions, a double-click puts them back at
// the bottom centre; true when they moved.
bool position_pad(ui_kit::Ui& ui, CaptionStyle& captions);

// The caption style page: "Place", then the Words, Animation, Colours and
// Include groups.
void style_sections(ui_kit::Ui& ui, inspector::StyleTab& tab, Editor& e);

}  // namespace palvoro::captions_tab
