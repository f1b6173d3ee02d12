#pragma once
// The timeline view: the strip of lanes under the preview. Each frame it
// draws the header bar, the time ruler and the lanes, then the overlays
// that span every lane (markers, in/out marks, box selection, snap guide,
// hover line, playhead), turns wheel and drag input on empty parts into
// zooming, scrolling and scrubbing, and ends every drag when the pointer is
// released. Edits are made by the lanes through the editor state's commit
// path; commands are queued as editor effects.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/src/timeline/joins.h"
#include "editor/src/timeline/lane.h"
#include "editor/src/timeline/popover_menus.h"
#include "editor/src/timeline/queries.h"
#include "editor/src/timeline/thumbs.h"
#include "editor/src/timeline/wave.h"

namespace palvoro::timeline {

struct TimelineView {
  Viewport vp;
  SnapState snap;
  TimelineModel model;
  WaveCache waves;
  std::unique_ptr<Thumbnails> thumbs;
  std::filesystem::path thumbs_for;  // the recording the pictures are of
  std::vector<std::unique_ptr<Lane>> lanes = make_lanes();
  std::vector<ItemHit> hits;
  std::vector<LaneRow> rows;
  TimelineDrag drag;
  Rect lanes_rect{{1e30f, 1e30f}, {-1e30f, -1e30f}};
  Rect ruler_rect{{1e30f, 1e30f}, {-1e30f, -1e30f}};
  double playhead_ms = 0;
  float lanes_end = 0;  // the bottom of the last shown lane
  bool snapping = true;
  bool blade = false;
  bool volume_lines = false;
  bool all_tracks = false;
  float scroll = 0;
  float overflow = 0;
  Vec2 press;                 // where the current press began
  bool was_down = false;
  bool secondary_was_down = false;
  std::optional<float> last_playhead_x;
  bool mixer_open = false;  // the sound mixer popover, drawn with the timeline's popovers
  Rect mixer_anchor;
  joins::JoinCard join_card;  // the join card over a join chip
  joins::TypingMenu typing_menu;
  joins::RestartMenu restart_menu;
  joins::SpeedMenu speed_menu;
  QueryCache queries;  // typing runs, restarts and presenter spans, found again when their inputs change
};

// What the editor frame hands the view each frame.
struct TimelineFrameInput {
  EditorState& state;
  std::vector<EditorEffect>& actions;
  std::uint8_t tab = 0;  // the inspector's tab, from 1 (Words) to 8 (Callouts); 0 none
  bool playing = false;
  std::optional<double> mark_in;
  std::optional<double> mark_out;
};

// A copy of what the last frame laid out, for code that must find things on it.
struct TimelineLayout {
  std::vector<LaneRow> rows;
  std::vector<ItemHit> hits;
  Rect ruler;
  float scroll = 0;
  float overflow = 0;
  float left = 0;
  double start_ms = 0;
  double px_per_ms = 0;
};

void draw(TimelineView& view, ui_kit::Ui& ui, TimelineFrameInput& in);
TimelineLayout layout_snapshot(const TimelineView& view);

// The step of the ruler's labelled ticks at a scale, and of its small ticks.
double ruler_step(double px_per_ms);
double ruler_minor_step(double step, double px_per_ms);

// The box selection: the saved keys when additive, then every hit meeting
// the box, in order, without repeats. The first key of a kind becomes the
// primary selection.
std::vector<SelectionItem> box_selection(const std::vector<ItemHit>& hits, Rect box, const std::vector<SelectionItem>& saved,
                                         bool additive);

// The keys of the items whose rectangles hold x (and y when asked), items
// before backgrounds, without a key twice in a row.
std::vector<SelectionItem> items_at_pointer(const std::vector<ItemHit>& hits, float x, float y, bool test_y);

// The timeline in the editor frame's "ed-timeline" panel.
void show(Editor& editor, ui_kit::Ui& ui);

}  // namespace palvoro::timeline
