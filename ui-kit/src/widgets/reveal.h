// Taking the person to one item: the item with the requested key is brought
// into view and washed in the accent for a moment (1.6 s in all, full for
// the first 35 %, then fading out).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {

class PainterSlot;

namespace reveal {

struct RevealState {
  std::optional<double> started_at;  // input time of the first frame the item was drawn
  std::shared_ptr<const std::string> key;
  double requested_at = 0;
  // When set, only an item drawn inside a part of that name answers (a
  // "Shadow" of a tab's finer settings, not the "Shadow" row above them);
  // an empty name: only an item drawn outside every part.
  std::shared_ptr<const std::string> within;
};

// Where a scroll area should bring its content: the rectangle to centre.
struct ScrollRequest {
  Rect target;
};

inline constexpr double kDuration = 1.6;
inline constexpr double kPickUpWithin = 1.0;

Id memory_id();
// Where the latest scroll-into-view request is kept for the enclosing scroll area.
Id scroll_request_id();

void request(Host& host, std::string_view key);
void request_within(Host& host, std::string_view key, std::string_view part);
// The named part of the screen the items drawn until `end_part` belong to;
// parts do not nest.
void begin_part(Host& host, std::string_view name);
void end_part(Host& host);
// The current reveal, unless it was never picked up within a second.
std::optional<RevealState> state(Host& host);
std::optional<RevealState> load(Host& host);
void store_started(Host& host, RevealState s, double started_at);
void clear(Host& host);
bool is_target(Host& host, std::string_view key);

// This frame's strength of the highlight for the item, 0..1; the first call
// for the revealed key starts the reveal and asks for the item to be scrolled
// into view (a later item of the same key washes too, but is not scrolled to).
float progress(Ui& ui, Rect item, std::string_view key);
// Paints the wash for the item: at once, or into a slot reserved before the
// item's content so that it lies behind it.
void paint_reveal(Ui& ui, Rect item, std::string_view key);
void paint_reveal(Ui& ui, PainterSlot& slot, Rect item, std::string_view key);

}  // namespace reveal
}  // namespace palvoro::ui_kit
