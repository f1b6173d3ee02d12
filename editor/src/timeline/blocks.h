#pragma once
// The block lanes: zooms, callouts, loupes and blurs drawn as coloured
// blocks that are drawn, moved, stretched and selected by the pointer. One
// lane serves every kind; a `BlockKind` says what differs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/src/timeline/lane.h"

namespace palvoro::timeline {

struct BlockKind {
  const char* lane;   // also the key of the kind's drags
  const char* noun;
  const char* title;
  char32_t icon;
  SelectionKind selection;
  std::uint32_t rgb;
  bool off_slides;        // room: never on a slide (else the slide or the stretch between slides)
  bool source_time;       // edits in recording time
  double least_length;    // what a resize keeps at least
  const char* room_message;
  const char* empty_tip;
  std::uint8_t focus_tab;  // 0: none
  // Adds over an output span (0: refused); sets a span (output or
  // recording time by `source_time`), `resize` naming the gesture. A kind
  // without them only selects.
  std::uint64_t (*add)(EditorState&, double, double);
  void (*set_span)(EditorState&, std::uint64_t, double, double, bool);
  // The block's menu, opened by a secondary press on it; true when a row
  // was used. A kind without one has no menu.
  bool (*popover)(ui_kit::Ui&, EditorState&, std::uint64_t, std::vector<EditorEffect>&) = nullptr;
};

const BlockKind& zoom_blocks();
const BlockKind& callout_blocks();
const BlockKind& loupe_blocks();
const BlockKind& mask_blocks();
// The camera lane's layout band: camera changes in recording time, off slides.
const BlockKind& camera_blocks();

std::unique_ptr<Lane> make_block_lane(const BlockKind& kind);

namespace blocks {
// The camera changes over the camera lane's band (drawn first by
// `draw_camera_band`), with their menus and drags.
void draw_camera_changes(ui_kit::Ui& ui, LaneCtx& ctx, Rect band);
// The round plus badge under the pointer on an empty lane.
void paint_add_hint(ui_kit::Ui& ui, float x, float y, Color colour);
// The first character upper-cased.
std::string capitalize(std::string_view text);
// m:ss.t, as a block's or a clip's name says its ends.
std::string clock_tenths(double ms);
}  // namespace blocks

}  // namespace palvoro::timeline
