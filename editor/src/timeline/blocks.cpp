/*
 * Draws timed items as blocks on timeline lanes and turns pointer gestures on them into edits,
 * with a table entry per kind supplying what differs. A gesture runs through shared state: a press
 * on a block, an edge or the background stores a drag in the lane context, and `continue_drag`
 * picks it up at the end of each draw, working from the values saved at the start. Moves and
 * resizes edit the project while the pointer moves, whereas a new block is added only on release.
 * Spans pass through snapping and then through the room the kind allows between cuts and slides.
 * Kinds edited in recording time have their ends converted just before the edit is called.
 */
#include "editor/src/timeline/blocks.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "editor/src/session/catalogue.h"
#include "editor/src/state/edits/block_edits.h"
#include "editor/src/state/edits/selection_edits.h"
#include "editor/src/timeline/block_popovers.h"
#include "editor/src/timeline/camera_band.h"
#include "editor/src/state/edits/camera_layout_edits.h"
#include "editor/src/state/edits/zoom_edits.h"
#include "editor/src/timeline/clips_paint.h"
#include "editor/src/timeline/focused_block.h"
#include "editor/src/timeline/lane_menus.h"
#include "editor/src/timeline/menus.h"
#include "editor/src/timeline/lanes.h"
#include "editor/src/timeline/texts.h"
#include "editor/src/state/time_labels.h"
#include "editor/src/camera/camera_switch.h"
#include "ui-kit/src/widgets/paint.h"
#include "editor/src/common/context_menu.h"

namespace palvoro::timeline {
namespace {

// These adapters give the edits the one signature `set_span` needs. The loupe and mask edits take
// no `resize`, so for them a move and a stretch make the same call.
void zoom_span(EditorState& s, std::uint64_t id, double a, double b, bool resize) { edits::set_zoom_span(s, id, a, b, resize); }
void callout_span(EditorState& s, std::uint64_t id, double a, double b, bool resize) {
  edits::set_callout_output_span(s, id, a, b, resize);
}
void loupe_span(EditorState& s, std::uint64_t id, double a, double b, bool) { edits::move_loupe(s, id, a, b); }
void mask_span(EditorState& s, std::uint64_t id, double a, double b, bool) { edits::move_mask(s, id, a, b); }
void camera_span(EditorState& s, std::uint64_t id, double a, double b, bool resize) {
  // Set before the edit runs, so the label is already in place when the span changes.
  s.pending_label = resize ? "Resize camera layout" : "Move camera layout";
  edits::set_camera_layout_span(s, id, a, b);
}
// A drawn camera change starts side by side; the camera switch opens on it.
std::uint64_t camera_add(EditorState& s, double a, double b) {
  // A refused add becomes 0, the value `continue_drag` tests before it opens anything for the new
  // block.
  return edits::add_camera_layout(s, a, b, CameraLayout::SideBySide).value_or(0);
}

// `with_noun` fills the `{}`. The escapes are UTF-8 bytes for the apostrophe and the middle dot; a
// hex escape swallows every hex digit after it, so a letter from a to f straight after one would
// need a split literal.
const char* const kAcrossSlide = "a {} can\xE2\x80\x99t run across a slide \xC2\xB7 move it onto the slide";
const char* const kOnSlide = "a {} doesn\xE2\x80\x99t play on a slide";

// Returns the model's own list, not a copy. Masks come through the default case, so a new
// selection kind without a case here would silently show the masks.
const std::vector<TimedItem>& items_of(const TimelineModel& m, const BlockKind& k) {
  switch (k.selection) {
    case SelectionKind::Zoom: return m.zooms;
    case SelectionKind::Callout: return m.callouts;
    case SelectionKind::Loupe: return m.loupes;
    case SelectionKind::CameraLayout: return m.camera_layouts;
    default: return m.masks;
  }
}

// Replaces the first `{}` only and returns a pattern without one unchanged: `kOnSlide` with
// "loupe" gives "a loupe doesn’t play on a slide".
std::string with_noun(const char* pattern, const char* noun) {
  std::string s = pattern;
  if (auto at = s.find("{}"); at != std::string::npos) s.replace(at, 2, noun);
  return s;
}

std::pair<double, double> room_for(const BlockKind& k, const TimelineModel& m, double t) {
  return k.off_slides ? room_off_slides(m, t) : room_around(m, t);
}

// Gathers the snap points once, as a drag starts. A moved or resized block is left out so that it
// does not stick to its own old edges; a block being created has no id yet and leaves out nothing.
void start_snapping(LaneCtx& ctx, std::optional<std::uint64_t> leave_out) {
  std::vector<double> points = collect_snap_points(ctx.model, leave_out);
  points.push_back(ctx.state.playhead_ms);
  set_snap_points(ctx.snap, std::move(points), ctx.snapping);
}

// The parts of a block over slides: dimmed, with a dashed line along their
// middle. Holds do not count.
void paint_slide_overlap(ui_kit::Ui& ui, const LaneCtx& ctx, const TimedItem& it, Rect r, Color colour) {
  const ui_kit::Palette pal = ui_kit::theme(ui);
  for (const PlacedSlice& p : ctx.model.placed) {
    if (!p.slice.is_slide()) continue;
    const double a = std::max(p.start_ms, it.start_ms), b = std::min(p.end_ms(), it.end_ms);
    // Also drops slides that miss the block altogether, since for those `b - a` is negative.
    if (b - a < 1.0) continue;
    // Clamped to the drawn block, whose rectangle need not match its times exactly: very short
    // blocks are widened to 2 px.
    const float x0 = std::clamp(ctx.x_at(a), r.min.x, r.max.x), x1 = std::clamp(ctx.x_at(b), r.min.x, r.max.x);
    ui.fill_rect({{x0, r.min.y + 1}, {x1, r.max.y - 1}}, 0, at_percent(pal.window_bg, 85));
    if (x1 - x0 <= 4) continue;
    const Color dash = at_percent(colour, 60);
    const float y = r.center().y;
    // Dashes of 4 px with 3 px gaps, kept 2 px clear of both ends. From x0 = 10 to x1 = 30 they
    // cover 12–16, 19–23 and a shortened 26–28.
    for (float x = x0 + 2; x < x1 - 2; x += 7) ui.fill_rect({{x, y - 0.5f}, {std::min(x + 4, x1 - 2), y + 0.5f}}, 0, dash);
  }
}

void open_tab(LaneCtx& ctx, std::uint8_t tab) {
  if (tab != 0) ctx.actions.push_back(EditorEffect::run(EditorCommand::of(CommandTag::InspectorTab, tab)));
}

// A block already in the selection leaves it as it is, so dragging one of several selected blocks
// does not drop the others.
void select_for_drag(LaneCtx& ctx, SelectionItem key) {
  if (!is_selected(ctx.state, key)) ctx.state.select_item(key.kind, key.id);
}

// One lane for any `BlockKind`. `draw` is the full lane, with background, stacked rows and lane
// menu; `draw_one_row` draws just the blocks and their drags over someone else's band. Drags live
// in the context, not here, so an instance may be rebuilt between frames without losing one.
class BlockLane : public Lane {
 public:
  explicit BlockLane(const BlockKind& kind) : k_(kind) {}
  std::string_view id() const override { return k_.lane; }
  std::string title(const EditorState&) const override { return k_.title; }
  std::string_view icon() const override { return icon_; }
  Color color(const ui_kit::Palette&) const override { return Color::rgb(k_.rgb); }
  // Uses the row count the last `draw` found: 26 px for one row and 22 more for each further one,
  // so three rows ask for 70.
  float height(const EditorState&) const override { return 26 + 22 * static_cast<float>(rows_ - 1); }
  LaneSection section() const override { return LaneSection::Moments; }
  bool quiet_in_simple(const EditorState& s) const override {
    switch (k_.selection) {
      case SelectionKind::Callout: return s.project.callouts.empty();
      case SelectionKind::Loupe: return s.project.magnifiers.empty();
      case SelectionKind::Mask: return s.project.masks.empty();
      default: return false;
    }
  }
  // Tab 0 means the kind has no tab; without the first test, such a lane would count as focused
  // whenever `tab` is 0.
  bool is_focused(std::uint8_t tab) const override { return k_.focus_tab != 0 && tab == k_.focus_tab; }
  void draw(ui_kit::Ui& ui, LaneCtx& ctx, Rect body) override;
  // The blocks in one row over a band the caller drew, and their drags.
  void draw_one_row(ui_kit::Ui& ui, LaneCtx& ctx, Rect band);

 private:
  void background(ui_kit::Ui& ui, LaneCtx& ctx, Rect body, bool empty);
  void block(ui_kit::Ui& ui, LaneCtx& ctx, const TimedItem& it, Rect r);
  void continue_drag(ui_kit::Ui& ui, LaneCtx& ctx, Rect body);
  // The source span of one of this lane's items.
  const TimedItem* find(const LaneCtx& ctx, std::uint64_t id) const {
    for (const TimedItem& it : items_of(ctx.model, k_))
      if (it.id == id) return &it;
    return nullptr;
  }

  // The lane's own menu, opened once the blocks are drawn: a secondary
  // press on a block opens that block's menu alone.
  void lane_menu(ui_kit::Ui& ui, LaneCtx& ctx);

  // Held by reference, so the kind must outlive the lane. The kinds in this program's accessor
  // functions are statics and do.
  const BlockKind& k_;
  std::size_t rows_ = 1;
  // The background's response of this frame, kept so that `lane_menu` can use it after the blocks
  // are drawn.
  ui_kit::Response background_;
  // Cleared at the top of `draw`, set by `block`, read by `lane_menu`; that order is what keeps
  // the two menus from opening together.
  bool pressed_on_block_ = false;
  std::string icon_ = glyph(k_.icon);
};

void BlockLane::background(ui_kit::Ui& ui, LaneCtx& ctx, Rect body, bool empty) {
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const Color colour = Color::rgb(k_.rgb);
  const Response bg = ui.interact(body, ui.id(std::string(k_.lane) + ":bg"), Sense::ClickAndDrag);
  // A click made by key has no meaningful pointer position, and the playhead below is set from the
  // pointer.
  if (bg.clicked && !bg.clicked_by_key) {
    if (!ctx.shift && !ctx.ctrl) ctx.state.select_item(SelectionKind::None, 0);
    ctx.state.set_playhead_clamped(ctx.clamp_time(ctx.t_at(ctx.pointer.x)));
  }
  if (bg.drag_started) {
    // Shift, a preview or a kind that cannot add turns the drag into a box selection; otherwise it
    // draws a new block.
    if (ctx.shift || ctx.model.previewing || !k_.add) {
      BoxDrag box;
      box.start_ms = ctx.t_at(ctx.press.x);
      box.start_y = ctx.press.y;
      box.additive = true;
      box.saved = ctx.state.selection_list();
      // Not this lane's key, so `continue_drag` here leaves the box alone.
      ctx.drag.lane = "view";
      ctx.drag.kind = std::move(box);
    } else {
      start_snapping(ctx, std::nullopt);
      ctx.drag.lane = k_.lane;
      // The anchor is taken from where the button went down, not from where the pointer had got to
      // when the drag was recognised.
      ctx.drag.kind = BlockCreateDrag{snap_time(ctx.snap, ctx.clamp_time(ctx.t_at(ctx.press.x)), ctx.view.px_per_ms, ctx.snap_bypass)};
    }
  }
  background_ = bg;
  // Read after the branch above, so a drag begun in this very frame is taken into account for the
  // hints.
  const bool idle = ctx.drag.idle();
  if (empty && !ctx.model.previewing) {
    const FontChoice font{FontFamily::Proportional, 11};
    ui_kit::paint_text(ui, k_.empty_tip, font, bg.hovered && idle ? pal.text_muted : at_percent(pal.text_muted, 600.0 / 11),
                       body.min.x + 10, body.center().y, 0);
    // The empty lane's hint is read where it shows, as its words.
    const ui_kit::Vec2 size = ui.measure_text(k_.empty_tip, font);
    const Rect words{{body.min.x + 10, body.center().y - size.y / 2},
                     {std::min(body.max.x, body.min.x + 10 + size.x), body.center().y + size.y / 2}};
    ui.access({0, ui_kit::Role::Label, k_.empty_tip, {}, false, false, false, false, words});
  }
  if (bg.hovered && idle && ctx.pointer_known) blocks::paint_add_hint(ui, ctx.pointer.x, body.center().y, colour);
}

void BlockLane::block(ui_kit::Ui& ui, LaneCtx& ctx, const TimedItem& it, Rect r) {
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const SelectionItem key{k_.selection, it.id};
  ctx.hits.push_back({key, r});
  const bool sel = is_selected(ctx.state, key);
  const float w = r.width();
  // Each edge handle reaches `a` px into the block and `b` px outside it. At 30 px wide that is 10
  // in and 4 out, leaving 10 to grab; at 12 px it is 4 in and 8 out, so a narrow block still has a
  // middle third to move it by.
  const float a = std::min(w / 3, 10.f), b = w >= 24 ? 4.f : 8.f;
  const std::string base = std::string(k_.lane) + ":" + std::to_string(it.id);
  const Response resp = ui.interact({{r.min.x + a, r.min.y}, {r.max.x - a, r.max.y}}, ui.id(base), Sense::ClickAndDrag);
  const bool moving = [&] {
    auto* d = ctx.drag.as<BlockMoveDrag>(k_.lane);
    return d && d->id == it.id;
  }();
  if (resp.hovered) ui.host().request_cursor(moving ? ui_kit::CursorShape::Grabbing : ui_kit::CursorShape::Grab);
  // `resp` covers only the middle of the block. This wider test takes in the edges and 4 px
  // beyond, so the tint and grips stay while the pointer is on a handle.
  const bool hovered = resp.hovered || (ctx.pointer_known && ctx.pointer.x >= r.min.x - 4 &&
                                        ctx.pointer.x <= r.max.x + 4 && ctx.pointer.y >= r.min.y && ctx.pointer.y <= r.max.y);
  const Color colour = it.disabled ? pal.text_disabled : Color::rgb(k_.rgb);
  ui.fill_rect(r, 6, pal.surface);
  ui.fill_rect(r, 6, at_percent(colour, sel ? 34 : hovered ? 26 : 18));
  ui.fill_rect({r.min, {std::min(r.min.x + 3, r.max.x), r.max.y}}, 2, colour);
  ui.stroke_rect(r, 6, sel ? 1.5f : 1.f, sel ? pal.text : at_percent(colour, 35));
  if (k_.selection == SelectionKind::CameraLayout) blocks::paint_camera_block(ui, ctx, it, r, hovered);
  else if (w >= 26 && !it.label.empty())
    lanes::item_label(ui, r.min.x, r, it.label, pal.text, FontChoice{FontFamily::Medium, 11});

  // Zooms allow slides in their room, so a zoom is hatched where it crosses one unless it is
  // marked as belonging to the slide. Callouts are never hatched; the off-slide kinds always are.
  const bool hatched = k_.selection == SelectionKind::Zoom ? !it.on_slide : k_.off_slides;
  if (hatched) paint_slide_overlap(ui, ctx, it, r, colour);

  // Noted before the popover test, so a block without a menu still keeps the lane's menu from
  // opening over it.
  if (resp.hovered && ctx.secondary_pressed) pressed_on_block_ = true;
  if (k_.popover) {
    // The menu acts on the block: it becomes the selection unless it is in it.
    if (resp.hovered && ctx.secondary_pressed && !sel) ctx.state.select_item(key.kind, key.id);
    const std::uint64_t id = it.id;
    pieces::context_menu(ui, resp, ctx.secondary_pressed, 180,
                        [&](ui_kit::Ui& menu) { return k_.popover(menu, ctx.state, id, ctx.actions); });
  }
  // Said as what it is and where: "Zoom 2× from 0:12.4 to 0:15.0".
  ui.access({resp.id, ui_kit::Role::Button,
             blocks::capitalize(k_.noun) + (it.label.empty() ? std::string() : " " + it.label) + " from " +
                 blocks::clock_tenths(it.start_ms) + " to " + blocks::clock_tenths(it.end_ms),
             {}, false, sel, it.disabled, resp.has_focus, r});
  ui_kit::paint_focus_ring(ui, r, 6, ui_kit::interaction_for(ui, resp).focus, pal);
  if (resp.has_focus) note_focused_block(ui.host(), key, resp.id);
  // Space and Return select the block and open it in the inspector, as a
  // click does.
  if (resp.clicked) {
    click_item(ctx, key);
    if (!ctx.shift && !ctx.ctrl) open_tab(ctx, k_.focus_tab);
  }
  if (double_pressed(ui, resp)) ctx.state.set_playhead_clamped(ctx.clamp_time(it.start_ms));
  if (resp.drag_started && k_.set_span) {
    select_for_drag(ctx, key);
    start_snapping(ctx, it.id);
    ctx.drag.lane = k_.lane;
    // The grab offset keeps the same point of the block under the pointer: pressed at 5200 ms on a
    // block starting at 5000, it stays 200 ms behind the pointer.
    ctx.drag.kind = BlockMoveDrag{it.id, ctx.t_at(ctx.press.x) - it.start_ms, it.end_ms - it.start_ms};
  }
  if (!k_.set_span) return;
  for (const bool end_edge : {false, true}) {
    const Rect h = end_edge ? Rect{{r.max.x - a, r.min.y}, {r.max.x + b, r.max.y}}
                            : Rect{{r.min.x - b, r.min.y}, {r.min.x + a, r.max.y}};
    const Response hr = ui.interact(h, ui.id(base + (end_edge ? ":end" : ":start")), Sense::Drag);
    if (hr.hovered) ui.host().request_cursor(ui_kit::CursorShape::ResizeColumn);
    auto* d = ctx.drag.as<BlockResizeDrag>(k_.lane);
    const bool pulled = d && d->id == it.id && d->end_edge == end_edge;
    // Below 14 px the grips are not painted, but the handles above still take drags.
    if ((hovered || sel || pulled) && w >= 14) {
      const float gh = std::min(std::max(r.height() - 10, 6.f), 14.f);
      const float cx = end_edge ? r.max.x - 4 : r.min.x + 4;
      ui.fill_rect({{cx - 1.5f, r.center().y - gh / 2}, {cx + 1.5f, r.center().y + gh / 2}}, 2,
                   pulled || hr.hovered ? pal.text : at_percent(pal.text, 45));
    }
    if (hr.drag_started) {
      // Unconditional, unlike the start of a move: a resize concerns this one block even when
      // several were selected.
      ctx.state.select_item(key.kind, key.id);
      start_snapping(ctx, it.id);
      ctx.drag.lane = k_.lane;
      // Keeps both output and recording times as they were. Each later frame computes from these,
      // so small errors do not add up.
      ctx.drag.kind = BlockResizeDrag{it.id, end_edge, it.start_ms, it.end_ms, it.source_start_ms, it.source_end_ms};
    }
  }
}

// Runs after the blocks, so a drag started this frame is already followed and the preview and tip
// are painted over them. It does not clear the drag itself.
void BlockLane::continue_drag(ui_kit::Ui& ui, LaneCtx& ctx, Rect body) {
  if (!ctx.pointer_known || ctx.drag.lane != k_.lane) return;
  const double total = std::max(ctx.model.total_ms, 0.0);
  const double px = ctx.view.px_per_ms;
  const double tp = ctx.t_at(ctx.pointer.x);
  if (auto* d = std::get_if<BlockMoveDrag>(&ctx.drag.kind)) {
    // The inner `max` keeps the upper bound from falling below 0 when the block is longer than the
    // timeline, as `std::clamp` requires ordered bounds.
    double s = std::clamp(tp - d->grab_offset, 0.0, std::max(total - d->length, 0.0));
    s = snap_span(ctx.snap, s, d->length, px, ctx.snap_bypass);
    // The room is looked up at the pointer, not at the block, so a block held back by a slide
    // jumps past it once the pointer crosses.
    const auto [lo, hi] = room_for(k_, ctx.model, ctx.clamp_time(tp));
    // A room shorter than the block pins the start to its beginning, and the next line cuts the
    // end. With room 4000–6000 and length 3000 the span is 4000–6000; `d->length` stays 3000, so
    // the block regains its length in a wider room.
    const double start = std::clamp(s, lo, std::max(hi - d->length, lo));
    const double end = std::min(start + d->length, hi);
    if (k_.source_time) {
      const double src = source_ms_at(ctx.model, start);
      // The `max` keeps the converted end from landing before the converted start.
      k_.set_span(ctx.state, d->id, src, std::max(source_ms_at_playhead(ctx.model, end), src), false);
    } else {
      k_.set_span(ctx.state, d->id, start, end, false);
    }
    paint_trim_tip(ui, ctx.pointer.x, ctx.pointer.y, format_clock_centis(start) + " \xE2\x80\x93 " + format_clock_centis(end));
  } else if (auto* d = std::get_if<BlockResizeDrag>(&ctx.drag.kind)) {
    const double e = snap_time(ctx.snap, ctx.clamp_time(tp), px, ctx.snap_bypass);
    const double l0 = d->e0 - d->s0;
    // A block already shorter than the kind's minimum may keep its length but not shrink: a 60 ms
    // zoom with a minimum of 100 gets 60.
    const double m = std::min(l0, k_.least_length);
    double start = d->s0, end = d->e0, probe = 0;
    if (d->end_edge) {
      end = std::min(std::max(e, d->s0 + m), total);
      // Looks for the room half a millisecond inside the fixed edge, or at the middle of a block
      // under 1 ms. A block starting exactly on a cut at 5000 is probed at 5000.5, clearly on its
      // own side.
      probe = d->s0 + std::min(l0, 1.0) / 2;
    } else {
      start = std::max(std::min(e, d->e0 - m), 0.0);
      probe = d->e0 - std::min(l0, 1.0) / 2;
    }
    std::pair<double, double> room = cuts_around(ctx.model, probe);
    if (!k_.off_slides)
      if (auto slide = slide_span_at(ctx.model, probe)) room = *slide;
    const double edge = d->end_edge ? end : start;
    std::string message;
    // The message needs an overshoot of more than 1 ms, so rounding at a cut does not raise it;
    // the clamp below applies either way.
    if (edge < room.first - 1 || edge > room.second + 1) message = with_noun(k_.room_message, k_.noun);
    if (d->end_edge) end = std::clamp(end, room.first, room.second);
    else start = std::clamp(start, room.first, room.second);
    // Clamping to the room can leave nothing between the edges; the edit is then skipped and the
    // last good span stands.
    if (end > start) {
      if (k_.source_time) {
        // Only the pulled edge is converted. The other keeps its saved recording time, so it
        // cannot drift through a round trip.
        const double a = d->end_edge ? d->source_s0 : source_ms_at(ctx.model, start);
        const double b = d->end_edge ? source_ms_at_playhead(ctx.model, end) : d->source_e0;
        if (b > a) k_.set_span(ctx.state, d->id, a, b, true);
      } else {
        k_.set_span(ctx.state, d->id, start, end, true);
      }
    }
    std::string tip = format_clock_centis(d->end_edge ? end : start);
    if (!message.empty()) tip += " \xC2\xB7 " + message;
    paint_trim_tip(ui, ctx.pointer.x, ctx.pointer.y, tip);
  } else if (auto* d = std::get_if<BlockCreateDrag>(&ctx.drag.kind)) {
    const double e = snap_time(ctx.snap, ctx.clamp_time(tp), px, ctx.snap_bypass);
    // Sorted, so a block may be drawn leftwards as well as rightwards from the anchor.
    const double start = std::min(d->anchor, e), end = std::max(d->anchor, e);
    const Color colour = Color::rgb(k_.rgb);
    const float x0 = ctx.x_at(start);
    const Rect r{{x0, body.min.y + 1}, {std::max(ctx.x_at(end), x0 + 2), body.max.y - 1}};
    ui.fill_rect(r, 6, at_percent(colour, 25));
    ui.stroke_rect(r, 6, 1, colour);
    paint_trim_tip(ui, ctx.pointer.x, ctx.pointer.y, blocks::capitalize(k_.noun) + " \xC2\xB7 " + format_duration(end - start));
    if (ctx.released) {
      // Under 4 px on screen the gesture counts as a click and moves the playhead. At 0.05 px per
      // ms a new block must span at least 80 ms.
      if ((end - start) * px >= 4) {
        const std::uint64_t id = k_.add(ctx.state, start, end);
        if (id != 0) open_tab(ctx, k_.focus_tab);
        if (id != 0 && k_.selection == SelectionKind::CameraLayout && ctx.state.selected == SelectionItem{k_.selection, id})
          takes_ui::open_camera_switch_for_item(ui.host(), id, start, r);
      }
      else ctx.state.set_playhead_clamped(ctx.clamp_time(d->anchor));
    }
  }
}

void BlockLane::draw_one_row(ui_kit::Ui& ui, LaneCtx& ctx, Rect band) {
  // A copy, so the loop stays valid even if something `block` calls changes the model's list.
  const std::vector<TimedItem> items = items_of(ctx.model, k_);
  // The 14 px margin keeps a block that ends just left of the view, because its end handle reaches
  // up to 8 px past it.
  const double left = ctx.t_at(ctx.x_at(ctx.view.visible().first) - 14);
  const double right = ctx.view.visible().second;
  for (const TimedItem& it : items) {
    if (!std::isfinite(it.start_ms) || !std::isfinite(it.end_ms) || it.end_ms < left || it.start_ms > right) continue;
    const float x0 = ctx.x_at(it.start_ms);
    block(ui, ctx, it, {{x0, band.min.y + 1}, {std::max(ctx.x_at(it.end_ms), x0 + 2), band.max.y - 1}});
  }
  continue_drag(ui, ctx, band);
}

void BlockLane::lane_menu(ui_kit::Ui& ui, LaneCtx& ctx) {
  if (!k_.add || ctx.model.previewing) return;
  pieces::context_menu(ui, background_, ctx.secondary_pressed && !pressed_on_block_, 180,
                       [&](ui_kit::Ui& menu) { return lane_menus::show(menu, ctx, k_); });
}

void BlockLane::draw(ui_kit::Ui& ui, LaneCtx& ctx, Rect body) {
  const std::vector<TimedItem> items = items_of(ctx.model, k_);
  pressed_on_block_ = false;
  background(ui, ctx, body, items.empty());
  std::vector<std::pair<double, double>> spans;
  spans.reserve(items.size());
  for (const TimedItem& it : items) spans.emplace_back(it.start_ms, it.end_ms);
  const StackedRows stacked = stack_rows(spans);
  // The height was reported from the old count, so a change asks for another frame in which the
  // lane can be laid out afresh.
  if (stacked.rows != rows_) {
    rows_ = stacked.rows;
    ui.host().request_repaint();
  }
  const float n = static_cast<float>(stacked.rows);
  // Rows are parted by 2 px gaps: a body of 70 px with three rows gives (70 - 4) / 3 = 22 px each,
  // with tops at 0, 24 and 48.
  const float row_h = stacked.rows == 1 ? body.height() : (body.height() - 2 * (n - 1)) / n;
  const double left = ctx.t_at(ctx.x_at(ctx.view.visible().first) - 14);
  const double right = ctx.view.visible().second;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TimedItem& it = items[i];
    if (it.end_ms < left || it.start_ms > right) continue;
    const float top = body.min.y + static_cast<float>(stacked.row_of[i]) * (row_h + 2);
    const float x0 = ctx.x_at(it.start_ms);
    block(ui, ctx, it, {{x0, top + 1}, {std::max(ctx.x_at(it.end_ms), x0 + 2), top + row_h - 1}});
  }
  lane_menu(ui, ctx);
  continue_drag(ui, ctx, body);
}

}  // namespace

// Filled by position, so the values must follow the field order of `BlockKind`. The two booleans
// are `off_slides` and `source_time`: zooms may sit on slides and are edited in output time, with
// a least length of 100 ms.
const BlockKind& zoom_blocks() {
  static const BlockKind k{"zoom", "zoom", "Zooms", 0xE310, SelectionKind::Zoom, 0xD9B48A, false, false, 100, kAcrossSlide,
                           "Drag to add a zoom", 6, &edits::add_zoom_at, &zoom_span, &blocks::zoom_popover};
  return k;
}
const BlockKind& callout_blocks() {
  static const BlockKind k{"callouts", "callout", "Callouts", 0xE17A, SelectionKind::Callout, 0xD9B48A, false, false, 600,
                           kAcrossSlide,
                           "Drag to add a callout (T), or write them from your clicks in the Callouts tab", 8,
                           &edits::add_callout, &callout_span, &blocks::callout_popover};
  return k;
}
const BlockKind& loupe_blocks() {
  // Off slides and edited in recording time. Its tab is 0, so neither a click nor a new loupe
  // opens the inspector.
  static const BlockKind k{"loupe", "loupe", "Loupe", 0xE30C, SelectionKind::Loupe, 0xD9B48A, true, true, 500, kOnSlide,
                           "Drag to add a glass loupe that follows the pointer (L on a zoom)", 0, &edits::add_loupe,
                           &loupe_span, &blocks::loupe_popover};
  return k;
}
const BlockKind& mask_blocks() {
  static const BlockKind k{"masks", "blur", "Blurs", 0xE69A, SelectionKind::Mask, 0xA9A2D6, true, true, 500, kOnSlide,
                           "Drag to blur, pixelate, redact or highlight part of the screen", 0, &edits::add_mask,
                           &mask_span, &blocks::mask_popover};
  return k;
}

std::unique_ptr<Lane> make_block_lane(const BlockKind& kind) { return std::make_unique<BlockLane>(kind); }

const BlockKind& camera_blocks() {
  // The first string is also the drag key. `draw_one_row` starts no create drag itself, but
  // `continue_drag` finishes one stored under "camera", calling `camera_add`.
  static const BlockKind k{"camera", "camera change", "Camera", 0xE4DA, SelectionKind::CameraLayout, 0x8FB99C, true, true,
                           100, kOnSlide, "", 2, &camera_add, &camera_span, &blocks::camera_layout_popover};
  return k;
}

namespace blocks {
void draw_camera_changes(ui_kit::Ui& ui, LaneCtx& ctx, Rect band) {
  // A fresh lane per call is enough: the drag is in `ctx`, the kind is static, and a single row
  // needs no remembered count.
  BlockLane lane(camera_blocks());
  lane.draw_one_row(ui, ctx, band);
}

void paint_add_hint(ui_kit::Ui& ui, float x, float y, Color colour) {
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const Rect badge{{x - 9, y - 9}, {x + 9, y + 9}};
  ui.fill_rect(badge, 9, at_percent(pal.window_bg, 85));
  ui.stroke_rect(badge, 9, 1, at_percent(colour, 70));
  ui_kit::paint_text_centered(ui, glyph(0xE3D4), x, y, 11, colour);
}

std::string clock_tenths(double ms) {
  // Negative and non-finite times count as 0. Tenths are cut, not rounded: 75990 ms gives t = 759,
  // shown as 1:15.9. Minutes run on past 59, so an hour reads 60:00.0.
  const auto t = static_cast<std::int64_t>(std::floor(std::max(std::isfinite(ms) ? ms : 0.0, 0.0) / 100));
  return fmt::format("{}:{:02}.{}", t / 600, (t / 10) % 60, t % 10);
}

std::string capitalize(std::string_view text) {
  std::string s(text);
  // Changes plain ASCII letters only; the first byte of a multi-byte UTF-8 character falls outside
  // the range and is left whole.
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}
}  // namespace blocks

}  // namespace palvoro::timeline
