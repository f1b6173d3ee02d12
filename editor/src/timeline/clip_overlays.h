#pragma once
// What the clips lane shows over its clips after the joins: a bar and a pill
// under every run of typing that can be sped up (the pill opens the typing
// menu), and, while a new slide is previewed, where and for how long it
// would land.

#include <optional>
#include <string>
#include <vector>

#include "editor/src/timeline/queries.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {
struct EditorState;
}

namespace palvoro::timeline {

struct TimelineView;

// A typing run placed on the timeline.
struct TypingBadge {
  TypingRun run;
  double start_ms = 0;  // output time
  double end_ms = 0;
};

// The typing runs in output time, in list order; runs that no longer map
// onto the timeline are left out.
std::vector<TypingBadge> typing_badges(const EditorState& s, QueryCache& cache);

// "Typing · 3×".
std::string typing_badge_label(double speed);
// "120 keystrokes over 12.3s — click to speed this typing up".
std::string typing_badge_tooltip(const TypingBadge& badge);

void draw_typing_badges(TimelineView& v, ui_kit::Ui& ui, const EditorState& s, ui_kit::Rect row);

// "Insert at 0:12.40", "← 0:12.40 · offscreen" or "0:12.40 · offscreen →"
// by where the insertion point lies against the row.
std::string insertion_position_text(double t_ms, float x, float row_left, float row_right);
// The short word under it: the starting point's role, "Step", or the slide
// kind's short name.
std::string insertion_kind_word(const EditorState& s);
// The previewed slide's length: its fixed length when it has one, else its
// reading time.
std::optional<double> insertion_length_ms(const EditorState& s);

void draw_insertion_marker(TimelineView& v, ui_kit::Ui& ui, const EditorState& s, ui_kit::Rect row);

}  // namespace palvoro::timeline
