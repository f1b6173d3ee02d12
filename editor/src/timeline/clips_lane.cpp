// The clips lane: one clip per placed slice; selecting, reordering by drag,
// trimming a source clip's ends, dragging a slide's or a hold's length, and
// the clip painting with its labels and speed badge.
#include <algorithm>
#include <cmath>

#include "editor/src/state/edits/recording_edits.h"
#include "editor/src/state/edits/selection_edits.h"
#include "editor/src/state/edits/timeline_edits.h"
#include "editor/src/timeline/blocks.h"
#include "editor/src/timeline/clips_paint.h"
#include "editor/src/timeline/lanes.h"
#include "editor/src/timeline/menus.h"
#include "editor/src/session/catalogue.h"
#include "ui-kit/src/widgets/menu.h"
#include "editor/src/state/time_labels.h"
#include "project/src/takes.h"
#include "ui-kit/src/widgets/paint.h"
#include "editor/src/common/context_menu.h"

namespace palvoro::timeline {
namespace {

// How far, in pixels, a trim handle reaches to each side of its edge before the joins narrow it.
constexpr float kReach = 7;

// Where a moved clip lands: the number of other clips whose middle lies
// before the pointer's time.
std::size_t move_target(const TimelineModel& m, std::size_t moved, double t) {
  std::size_t n = 0;
  for (const PlacedSlice& p : m.placed) {
    if (p.index == moved) continue;
    // The clips lie in time order, so the count can stop at the first middle not yet passed. With
    // three clips of 1000 ms and the first one moved, a pointer at 1600 has passed the middle at
    // 1500 but not the one at 2500, which gives 1.
    if (p.start_ms + p.len_ms() / 2 < t) ++n;
    else break;
  }
  return n;
}

// The output time where a clip moved to `target` would start.
double insertion_time(const TimelineModel& m, std::size_t moved, std::size_t target) {
  double t = 0;
  std::size_t n = 0;
  for (const PlacedSlice& p : m.placed) {
    if (p.index == moved) continue;
    // The sum runs as if the moved clip were already taken out. With lengths 1000, 2000 and 3000,
    // moving the first to target 1 gives 2000. A target behind the last clip falls through to the
    // total of the others.
    if (n == target) return t;
    t += p.len_ms();
    ++n;
  }
  return t;
}

// Said as what it is and where: "Clip 2 from 0:04.0 to 0:09.5", "Slide
// Welcome from ...", with the part its label shows ("Clip 1, Part 1 ...").
std::string clip_name(const LaneCtx& ctx, const PlacedSlice& p) {
  const Slice& s = p.slice;
  std::string name;
  if (s.is_source()) {
    name = "Clip " + std::to_string(p.index + 1);
    // The part its label shows, where it shows one.
    const auto spans = ctx.state.take_spans();
    // The same condition as in paint_clip, so that the spoken name carries a part exactly where
    // the painted label may.
    if (spans.size() > 1 || ctx.model.placed.size() == 1)
      if (const auto take = takes::take_of_slice(spans, s)) name += ", " + edits::part_label(ctx.state, take->id);
  } else if (s.is_hold()) {
    name = "Hold";
  } else {
    name = "Slide";
    for (const SlideItem& item : ctx.state.project.slides)
      if (s.slide && item.id == s.slide->id) name += " " + SlideItem::label(item);
  }
  name += " from " + blocks::clock_tenths(p.start_ms) + " to " + blocks::clock_tenths(p.end_ms());
  // The speed its chip shows, said with it.
  if (s.is_source() && std::fabs(1 / s.time_scale - 1) > 1e-6)
    name += ", " + format_trimmed_number(1 / s.time_scale) + (in_speed_ramp(ctx.model.slices, p.index) ? " speed ramp" : " speed");
  return name;
}

// Keeps nothing about a drag itself: a running move or trim lives in ctx.drag under "clips", and
// selection and edits go to ctx.state. Each draw therefore works from the context it is given.
class ClipsLane : public Lane {
 public:
  std::string_view id() const override { return "clips"; }
  std::string title(const EditorState& s) const override {
    return s.slice_preview ? "Previewing " + preview_label(s) : std::string("Clips");
  }
  std::string_view icon() const override { return icon_; }
  Color color(const ui_kit::Palette& p) const override { return p.text_secondary; }
  float height(const EditorState&) const override { return 60; }
  float min_height(const EditorState&) const override { return 52; }
  LaneSection section() const override { return LaneSection::Video; }
  void draw(ui_kit::Ui& ui, LaneCtx& ctx, Rect row) override;

 private:
  void trim_update(ui_kit::Ui& ui, LaneCtx& ctx, const ClipTrimDrag& d);
  // Owned by the lane because icon() returns a view, which needs a string that outlives the call.
  std::string icon_ = glyph(0xE792);
};

// One pass paints the clips and takes their input; the running move or trim is handled after it.
// That way the ghost lies above every clip, and a drag changes the slices only once the loop over
// the placed clips is done.
void ClipsLane::draw(ui_kit::Ui& ui, LaneCtx& ctx, Rect row) {
  const TimelineModel& m = ctx.model;
  const ui_kit::Palette pal = ui_kit::theme(ui);
  lane_background(ui, ctx, row, "clips");
  const double va = ctx.t_at(ctx.view.left - 14), vb = ctx.t_at(row.max.x);
  // While something is previewed the clips only react to hovering: the loop leaves each one before
  // selection, menu, move and trim are reached.
  const bool previewing = m.previewing || m.draft_slide;
  std::optional<Rect> moved_rect;
  // Both are looked up again after the loop, since a drag may start inside it and replace what
  // ctx.drag holds.
  ClipMoveDrag* moving = ctx.drag.as<ClipMoveDrag>("clips");
  ClipTrimDrag* trimming = ctx.drag.as<ClipTrimDrag>("clips");

  for (const PlacedSlice& p : m.placed) {
    const double a = p.start_ms, b = p.end_ms();
    if (!std::isfinite(a) || !std::isfinite(b) || b < va || a > vb) continue;
    // One pixel comes off each side, which leaves a 2 px gap between neighbours. A clip with less
    // than 1 px left is skipped, handles included.
    const Rect r{{ctx.x_at(a) + 1, row.min.y + 2}, {ctx.x_at(b) - 1, row.max.y - 2}};
    if (r.width() < 1) continue;
    const std::string idx = std::to_string(p.index);
    if (previewing) {
      const Response h = ui.interact(r, ui.id("clip:" + idx), Sense::Hover);
      // The slide the add-a-slide panel would add stands out among the clips.
      const bool draft = m.draft_slide && p.index == m.draft_index;
      paint_clip(ui, ctx, p, r, draft, h.hovered, 1);
      if (draft) {
        ui.access({ui.id("slide-draft-clip"), ui_kit::Role::Group, "Slide to insert: " + SlideItem::label(*m.draft_slide),
                   {}, false, false, false, false, r});
      }
      continue;
    }
    // The dragged clip leaves a tinted outline at its old place, and its rectangle is kept as the
    // base for the ghost.
    if (moving && moving->index == p.index) {
      ui.fill_rect(r, 7, at_percent(pal.accent_soft, 40));
      ui.stroke_rect(r, 7, 1, at_percent(pal.accent, 60));
      moved_rect = r;
      continue;
    }
    // A position may have no clip id. Such a clip is still painted, but it adds no hit, cannot be
    // selected and is reported to a reader as disabled.
    const auto clip_id = ctx.state.clips.id_at(p.index);
    const SelectionItem key{clip_id ? SelectionKind::Clip : SelectionKind::None, clip_id.value_or(0)};
    if (clip_id) ctx.hits.push_back({key, r});
    // The body gives up a quarter of the width at each side, at most 7 px, to leave room for the
    // trim handles: a 20 px clip keeps 10 px to grab.
    const float margin = std::min(r.width() / 4, 7.f);
    const Rect grab{{r.min.x + margin, r.min.y}, {r.max.x - margin, r.max.y}};
    const Response body = ui.interact(grab, ui.id("clip:" + idx), Sense::ClickAndDrag);
    if (body.hovered) ui.host().request_cursor(ui_kit::CursorShape::Grab);
    const bool selected = clip_id && is_selected(ctx.state, key);
    paint_clip(ui, ctx, p, r, selected, body.hovered, 1);
    ui_kit::paint_focus_ring(ui, r, 7, ui_kit::interaction_for(ui, body).focus, pal);
    // An item that is chosen, not a button that is pressed: a reader says
    // "selected" as Space or a click chooses it.
    ui.access({body.id, ui_kit::Role::ListItem, clip_name(ctx, p), {}, false, selected, !clip_id, body.has_focus, r});
    if (body.has_focus && clip_id) ctx.state.keyboard_clip = std::pair{*clip_id, body.id};
    if (body.clicked && clip_id) click_item(ctx, key);
    if (double_pressed(ui, body))
      ctx.state.set_playhead_clamped(ctx.clamp_time(a));
    // The clip's menu acts on it: it becomes the selection unless it is in it.
    if (body.hovered && ctx.secondary_pressed && clip_id && !selected) ctx.state.select_item(SelectionKind::Clip, *clip_id);
    pieces::context_menu(ui, body, ctx.secondary_pressed, 240, [&](ui_kit::Ui& menu) { return clip_menu::body(menu, ctx, p); });
    // A lone clip has nowhere to go, so a move needs at least two. Dragging a clip outside the
    // selection selects it first.
    if (body.drag_started && m.placed.size() > 1) {
      if (clip_id && !selected) ctx.state.select_item(SelectionKind::Clip, *clip_id);
      ctx.drag.lane = "clips";
      // The distance from the clip's left edge to the press is stored so that the ghost hangs from
      // the same spot under the pointer.
      ctx.drag.kind = ClipMoveDrag{p.index, ctx.press.x - r.min.x};
    }

    // Trim handles: both ends of a source clip, the end of a slide or hold.
    const bool source = p.slice.is_source();
    // A slide or hold has its length handle at its end, so a source clip behind one starts its own
    // handle right at the painted edge and does not reach back.
    const bool after_card = p.index > 0 && !m.slices[p.index - 1].is_source();
    const bool last = p.index + 1 == m.slices.size();
    for (int e = source ? 0 : 1; e < 2; ++e) {
      const bool end_edge = e == 1;
      const float edge = end_edge ? r.max.x : r.min.x;
      // The reach is cut down case by case below. For a source clip at x 100 the painted edge is
      // 101: as the first clip its start handle spans 94 to 108, behind another source clip 100 to
      // 108, and behind a slide or hold 101 to 108.
      float lo = edge - kReach, hi = edge + kReach;
      if (!end_edge && after_card) lo = edge;
      if (end_edge && !source && !last) hi = edge;
      // Where two clips meet, each end's handle stops at the join, so that a
      // press just inside a clip trims that clip and not its neighbour.
      if (!end_edge && p.index > 0) lo = std::max(lo, ctx.x_at(a));
      if (end_edge && !last) hi = std::min(hi, ctx.x_at(b));
      const Rect hit{{lo, r.min.y}, {hi, r.max.y}};
      const Response h = ui.interact(hit, ui.id("trim:" + idx + (end_edge ? ":end" : ":start")), Sense::Drag);
      if (h.hovered || h.held) ui.host().request_cursor(ui_kit::CursorShape::ResizeColumn);
      const bool active = trimming && trimming->index == p.index && trimming->end_edge == end_edge;
      // Hovering the body shows the bars only on clips wider than 40 px, since on a narrow one
      // they would cover much of the clip.
      if (active || h.hovered || (body.hovered && r.width() > 40)) {
        const float bh = std::max(r.height() - 14, 10.f);
        const Rect bar{{edge - 2.5f, r.center().y - bh / 2}, {edge + 2.5f, r.center().y + bh / 2}};
        ui.fill_rect(bar, 3, active || h.hovered ? white_a(255) : white_a(170));
        for (float dy : {-2.f, 2.f})
          ui.line({edge - 1.5f, bar.center().y + dy}, {edge + 1.5f, bar.center().y + dy}, 1, black_a(90));
      }
      if (h.drag_started) {
        if (clip_id) ctx.state.select_item(SelectionKind::Clip, *clip_id);
        // The values at the press are frozen here. Every later frame works out the edge from them
        // and the pointer, so the edits made along the way do not add up.
        ClipTrimDrag d;
        d.index = p.index;
        d.end_edge = end_edge;
        d.grab_ms = ctx.t_at(ctx.press.x);
        d.source_edge = source ? (end_edge ? p.slice.source_end_ms : p.slice.source_start_ms) : p.end_ms();
        d.time_scale = p.slice.time_scale;
        d.out_start = p.start_ms;
        d.source_start = p.slice.source_start_ms;
        ctx.drag.lane = "clips";
        ctx.drag.kind = d;
        std::vector<double> points;
        // Only points before the clip's end are offered: whatever lies behind it shifts as the
        // length changes and would be a moving target. The half millisecond keeps out the clip's
        // own end.
        for (double t : collect_snap_points(m))
          if (t < p.end_ms() - 0.5) points.push_back(t);
        // The playhead counts wherever it stands at the press. The list stays fixed for the drag,
        // although trimming moves the playhead along.
        points.push_back(ctx.state.playhead_ms);
        set_snap_points(ctx.snap, std::move(points), ctx.snapping);
        trimming = ctx.drag.as<ClipTrimDrag>("clips");
      }
    }
  }

  // Move feedback: where the clip would land, and its ghost under the pointer.
  if ((moving = ctx.drag.as<ClipMoveDrag>("clips")) && moved_rect && ctx.pointer_known) {
    // Works from the pointer itself, not from the ghost's edges, so where the clip was grabbed has
    // no effect on where it lands.
    const double t = ctx.t_at(ctx.pointer.x);
    const std::size_t target = move_target(m, moving->index, t);
    const float x = ctx.x_at(insertion_time(m, moving->index, target));
    ui.line({x, row.min.y - 2}, {x, row.max.y + 2}, 2.5f, pal.accent_hover);
    ui.circle({x, row.min.y - 2}, 3.5f, pal.accent_hover);
    Rect ghost = *moved_rect;
    const float dx = ctx.pointer.x - moving->grab_offset - ghost.min.x;
    ghost = {{ghost.min.x + dx, ghost.min.y - 5}, {ghost.max.x + dx, ghost.max.y - 5}};
    ui_kit::paint_shadow(ui, ghost, 7, 10, 24, black_a(140));
    for (const PlacedSlice& p : m.placed)
      if (p.index == moving->index) paint_clip(ui, ctx, p, ghost, true, false, 0.95f);
    if (ctx.released) {
      // The target counts the other clips in front, so a target equal to the clip's own index
      // means the order is unchanged, and neither a move nor a notice follows.
      if (target != moving->index) {
        ctx.state.move_clip(moving->index, target);
        ctx.actions.push_back(EditorEffect::edit_notice("Moved clip"));
      }
    }
  }
  if ((trimming = ctx.drag.as<ClipTrimDrag>("clips")) && ctx.pointer_known) trim_update(ui, ctx, *trimming);
}

void ClipsLane::trim_update(ui_kit::Ui& ui, LaneCtx& ctx, const ClipTrimDrag& d) {
  // Runs on each drawn frame of the drag, so the edit follows the pointer live and nothing is left
  // to apply here on release.
  EditorState& s = ctx.state;
  const std::vector<Slice>& slices = s.project.slices;
  // An index past the end takes the source branch, because the other one reads slices[d.index] and
  // its slide.
  const bool source = d.index >= slices.size() || slices[d.index].is_source();
  const double t = ctx.t_at(ctx.pointer.x);
  std::string word;
  if (source) {
    // Pointer travel is output time and the edge is source time, hence the division: at time_scale
    // 0.5, which is double speed, 100 ms of travel moves the edge by 200 ms.
    double edge = d.source_edge + (t - d.grab_ms) / d.time_scale;
    if (d.end_edge) {
      // Snap points are output times, so the end goes to output time, snaps and comes back. With
      // out_start 4000, source_start 10000 and time_scale 0.5, an edge at 16000 lies at 7000;
      // snapped to 7010 it becomes 16020. The start edge is not snapped.
      double out = (edge - d.source_start) * d.time_scale + d.out_start;
      out = snap_time(ctx.snap, out, ctx.view.px_per_ms, ctx.snap_bypass);
      edge = d.source_start + (out - d.out_start) / d.time_scale;
    }
    // The revision tells whether the trim changed anything. If it did not, the playhead stays
    // where it is.
    const std::uint64_t before = s.edit_revision;
    edits::trim_clip(s, d.index, d.end_edge, edge);
    if (s.edit_revision != before && d.index < s.project.slices.size()) {
      const double start = timeline::Layout(s.project.slices).start_of(d.index);
      const double len = s.project.slices[d.index].output_len_ms();
      // The playhead goes to the edge being trimmed. At the end it stops 1 ms short, which keeps
      // it on this clip and off the next one's first moment.
      s.set_playhead_clamped(d.end_edge ? start + len - 1 : start);
    }
    word = d.end_edge ? "end" : "start";
  } else {
    const Slice& c = slices[d.index];
    // The length runs from the clip's start to the snapped pointer, with no allowance for where in
    // the handle the press fell.
    const double len = snap_time(ctx.snap, t, ctx.view.px_per_ms, ctx.snap_bypass) - d.out_start;
    if (c.is_hold()) edits::set_hold_length(s, c.slide->id, len);
    else edits::set_slide_length(s, c.slide->id, len);
    word = c.is_hold() ? "hold" : "slide";
  }
  // Read back after the edit, so the tip shows the length that was accepted and not the one asked
  // for.
  const double len = d.index < s.project.slices.size() ? s.project.slices[d.index].output_len_ms() : 0;
  paint_trim_tip(ui, ctx.pointer.x, ctx.pointer.y, word + " \xC2\xB7 " + format_clock_centis(len));
}

}  // namespace

std::string preview_label(const EditorState& s) {
  if (!s.slice_preview || s.slice_preview->slices.empty()) return "part";
  // The first slice alone names the preview, even when it holds several. Without a take for it the
  // label is plain "part".
  const auto take = takes::take_of_slice(s.take_spans(), s.slice_preview->slices.front());
  return take ? edits::part_label(s, take->id) : std::string("part");
}

std::unique_ptr<Lane> make_clips_lane() { return std::make_unique<ClipsLane>(); }

}  // namespace palvoro::timeline
