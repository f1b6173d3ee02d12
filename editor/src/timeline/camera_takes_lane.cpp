// The camera lane's lower band: the camera takes recorded over the edit,
// one segment per piece the edit keeps, selected, moved and trimmed at the
// take's outer ends with snapping and a time tip, one undo step a drag.
#include "editor/src/timeline/camera_takes_lane.h"

#include "editor/src/state/edits/zoom_edits.h"

#include <algorithm>
#include <cmath>

#include "editor/src/state/edits/batch_edits.h"
#include "editor/src/state/edits/take_edits.h"
#include "editor/src/timeline/blocks.h"
#include "editor/src/timeline/lane_menus.h"
#include "editor/src/timeline/menus.h"
#include "editor/src/timeline/clips_paint.h"
#include "editor/src/timeline/lanes.h"
#include "editor/src/state/time_labels.h"
#include "project/src/camera_takes.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "editor/src/common/context_menu.h"

namespace palvoro::timeline {
namespace {

const Color kTake = Color::rgb(0x8FB99C);

// One piece of a take as it appears in the edit, in output time. The index is good only while the
// take list is unchanged, so segments are rebuilt on each draw.
struct Segment {
  std::size_t take = 0;  // index in the project's list
  double start = 0, end = 0;
};

// A take gives several segments when cuts split it, and none when its moments are cut away.
// Segments follow the order of the take list, not time.
std::vector<Segment> segments_of(const EditorState& s, std::span<const Slice> slices) {
  std::vector<Segment> out;
  const auto& takes = s.project.camera_takes;
  for (std::size_t i = 0; i < takes.size(); ++i)
    for (const TimeRange& r : camera_takes::output_segments(takes, slices, i)) out.push_back({i, r.start, r.end});
  return out;
}

// Works from the span stored at the grab plus the whole pointer movement since, so rounding and
// snapping don't build up from frame to frame. A span at 4000 grabbed at 4500 with the pointer now
// at 5200 has a delta of 700 and asks for a start of 4700.
void continue_drag(ui_kit::Ui& ui, LaneCtx& ctx) {
  auto* d = ctx.drag.as<CameraTakeDrag>("camera-takes");
  if (!d || !ctx.pointer_known) return;
  EditorState& s = ctx.state;
  const double total = std::max(ctx.model.total_ms, 0.0);
  const double delta = ctx.t_at(ctx.pointer.x) - d->grab_ms;
  double shown = 0;
  if (d->mode == CameraTakeDrag::Mode::Move) {
    ui.host().request_cursor(ui_kit::CursorShape::Grabbing);
    // The latest start that keeps the span inside the timeline: a total of 6500 and a length of
    // 2000 give 4500. The floor of zero keeps the clamp's bounds in order when the span is longer
    // than the total.
    const double room = std::max(total - d->span_length, 0.0);
    double start = std::clamp(d->span_start + delta, 0.0, room);
    // Clamped again because snapping can carry the start back out of the range.
    start = std::clamp(snap_span(ctx.snap, start, d->span_length, ctx.view.px_per_ms, ctx.snap_bypass), 0.0, room);
    // The tip is built from the distance the edit returns, not from the distance asked for.
    shown = d->span_start + edits::move_camera_take(s, d->take, start - d->span_start);
  } else {
    ui.host().request_cursor(ui_kit::CursorShape::ResizeColumn);
    const bool end = d->mode == CameraTakeDrag::Mode::TrimEnd;
    // The grabbed edge is rebuilt from the stored span before snapping: for a span at 4000 of
    // length 2000, the end edge starts from 6000 and the start edge from 4000.
    const double edge = snap_time(ctx.snap, (end ? d->span_start + d->span_length : d->span_start) + delta,
                                  ctx.view.px_per_ms, ctx.snap_bypass);
    shown = edits::trim_camera_take(s, d->take, end, edge);
  }
  paint_trim_tip(ui, ctx.pointer.x, ctx.pointer.y, format_clock_centis(shown), false);
}

// Answers false without a project folder, without a voice path or when the file isn't there. The
// error code form makes a failed file check count as false instead of throwing.
bool has_recorded_voice(const EditorState& s, const CameraTake& take) {
  if (!s.folder) return false;
  auto path = take.voice_path(*s.folder);
  std::error_code ec;
  return path && std::filesystem::is_regular_file(*path, ec);
}

// The shared lane rows come first. When one of them is used, the function returns before the
// record row is drawn.
bool lane_menu_body(ui_kit::Ui& menu, LaneCtx& ctx) {
  if (lane_menus::show(menu, ctx, camera_blocks())) return true;
  ui_kit::menu::MenuItem record("Record yourself\xE2\x80\xA6");
  record.icon = glyph(0xE3EE);
  if (!ui_kit::menu::item(record, menu).clicked) return false;
  ctx.actions.push_back(EditorEffect::run(EditorCommand::of(CommandTag::RecordYourself)));
  return true;
}

// True tells the caller that a row was used or that the take is gone. In both cases draw_band
// stops going through its segments.
bool take_menu(ui_kit::Ui& menu, LaneCtx& ctx, std::uint64_t take_id) {
  EditorState& s = ctx.state;
  const auto it = std::find_if(s.project.camera_takes.begin(), s.project.camera_takes.end(),
                               [&](const CameraTake& t) { return t.id == take_id; });
  if (it == s.project.camera_takes.end()) return true;
  // A copy, so the rows below don't depend on the list staying in place while an edit changes it.
  const CameraTake take = *it;
  using ui_kit::menu::MenuItem;
  ui_kit::menu::heading(menu, "You on camera");
  MenuItem again("Record again");
  again.icon = glyph(0xE3EE);
  if (ui_kit::menu::item(again, menu).clicked) {
    // The take is selected before the command is queued, so it is already the selection when the
    // command runs.
    s.select_item(SelectionKind::CameraTake, take_id);
    ctx.actions.push_back(EditorEffect::run(EditorCommand::of(CommandTag::RecordYourself)));
    return true;
  }
  // The voice row appears only when the recording is on disk. Its check shows the current use, and
  // a click asks for the opposite.
  if (has_recorded_voice(s, take)) {
    MenuItem voice("My voice");
    voice.check = take.voice ? 1 : 0;
    if (ui_kit::menu::item(voice, menu).clicked) {
      edits::set_take_voice_use(s, take_id, !take.voice);
      return true;
    }
  }
  if (ui_kit::menu::item(MenuItem("Move to the playhead"), menu).clicked) {
    edits::move_take_to_playhead(s, take_id);
    return true;
  }
  // The first test also decides whether the row is drawn at all, so a take with no untrimmed
  // pieces stored shows no reset row.
  if (!take.untrimmed_pieces.empty() && ui_kit::menu::item(MenuItem("Reset trim"), menu).clicked) {
    edits::reset_camera_take_trim(s, take_id);
    return true;
  }
  ui_kit::separator(menu);
  MenuItem del("Delete");
  del.icon = glyph(0xE4A6);
  del.danger = true;
  if (!ui_kit::menu::item(del, menu).clicked) return false;
  edits::delete_camera_takes(s, std::span(&take_id, 1));
  ctx.actions.push_back(EditorEffect::edit_notice("Deleted a camera take"));
  return true;
}

}  // namespace

namespace camera_takes_lane {

// The number is the take's current place counted from one, so deleting an earlier take renumbers
// those after it.
std::string take_label(const EditorState& s, std::uint64_t id) {
  const auto& takes = s.project.camera_takes;
  for (std::size_t i = 0; i < takes.size(); ++i)
    if (takes[i].id == id) return "Take " + std::to_string(i + 1);
  return "Take";
}

std::string tooltip(const std::string& label, double length_ms, bool voice) {
  return label + " \xC2\xB7 recorded later \xC2\xB7 " + clip_length_label(length_ms) +
         (voice ? "" : " \xC2\xB7 camera only") + " \xC2\xB7 Drag the ends to trim";
}

void lane_menu(ui_kit::Ui& ui, LaneCtx& ctx, const ui_kit::Response& background) {
  pieces::context_menu(ui, background, ctx.secondary_pressed, 180, [&](ui_kit::Ui& menu) { return lane_menu_body(menu, ctx); });
}

void draw_header(ui_kit::Ui& ui, LaneCtx& ctx, Rect header) {
  // Places a 22 px button with its centre 14 px in from the header's right edge; the 11 is half
  // its size.
  ui_kit::Ui b = ui.child(Rect::from_size({header.max.x - 14 - 11, header.center().y - 11}, {22, 22}));
  // The tooltip names an icon button: the hover text says what it does.
  auto button = ui_kit::KitButton::icon_button(glyph(0xE3EE), "Record yourself over the edit (3-2-1, then the video plays)");
  button.size = ui_kit::ButtonSize::Small;
  if (ui_kit::button_ui(b, std::move(button)).clicked)
    ctx.actions.push_back(EditorEffect::run(EditorCommand::of(CommandTag::RecordYourself)));
}

// Draws the background and its menu first, then the segments with their own input, and moves a
// running drag last. During a preview only the background and the lane's menu remain.
void draw_band(ui_kit::Ui& ui, LaneCtx& ctx, Rect band) {
  EditorState& s = ctx.state;
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const ui_kit::Response bg = lane_background(ui, ctx, band, "camera-takes");
  lane_menu(ui, ctx, bg);
  if (ctx.model.previewing) return;
  const std::vector<Segment> segments = segments_of(s, ctx.model.slices);
  if (segments.empty()) {
    ui_kit::paint_text(ui, "Your takes\xE2\x80\x99 moments are cut from the video", FontChoice{FontFamily::Proportional, 11},
                       at_percent(pal.text_muted, bg.hovered ? 100 : 55), band.min.x + 10, band.center().y, 0);
    return;
  }
  const auto [va, vb] = ctx.view.visible();
  // Turns 14 px into time, so a segment that ends just left of the view is still handled. At 0.1
  // px per ms this is 140 ms. The small floor avoids dividing by zero.
  const double reach = 14 / std::max(ctx.view.px_per_ms, 1e-9);
  const std::span<const Slice> slices = ctx.model.slices;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const Segment& g = segments[k];
    if (g.end < va - reach || g.start > vb) continue;
    const CameraTake& take = s.project.camera_takes[g.take];
    const float x0 = ctx.x_at(g.start), x1 = std::max(ctx.x_at(g.end), x0 + 2);
    const Rect r{{x0, band.min.y + 1}, {x1, band.max.y - 1}};
    const SelectionItem key{SelectionKind::CameraTake, take.id};
    ctx.hits.push_back({key, r});
    const auto span = camera_takes::output_span(take, slices);
    // Only the pieces at the take's outer ends can be trimmed, with 1 ms of tolerance. For pieces
    // at 1000 to 3000 and 5000 to 6000, the span is 1000 to 6000: the first piece gets the start
    // grip and the second the end grip.
    const bool outer_start = span && std::abs(g.start - span->start) <= 1;
    const bool outer_end = span && std::abs(g.end - span->end) <= 1;
    // A grip takes at most a third of the piece, so the two never meet and the middle stays free
    // for moving. A 12 px piece has 4 px grips, and from 21 px on they are 7 px.
    const float e = std::min((x1 - x0) / 3, 7.f);
    // The segment's index is part of the id because one take can have several pieces, and each
    // needs its own input state.
    const ui_kit::Response resp = ui.interact(
        r, ui.id("camera-takes:take:" + std::to_string(take.id) + ":" + std::to_string(k)), ui_kit::Sense::ClickAndDrag);
    const float px = ctx.pointer.x;
    const bool in_start = outer_start && px < x0 + e, in_end = outer_end && px > x1 - e;
    if (resp.hovered)
      ui.host().request_cursor(in_start || in_end ? ui_kit::CursorShape::ResizeColumn : ui_kit::CursorShape::Grab);

    const bool sel = is_selected(s, key);
    Color fill = at_percent(kTake, sel ? 75 : 50);
    if (resp.hovered) fill = ui_kit::mix_color(fill, white_a(255), 0.1f);
    ui.fill_rect(r, 4, fill);
    if (sel) ui.stroke_rect(r, 4, 1.5f, white_a(255));
    if (x1 - x0 >= 12) {
      if (outer_start) ui.line({x0 + e / 2, r.min.y + 5}, {x0 + e / 2, r.max.y - 5}, 2, white_a(204));
      if (outer_end) ui.line({x1 - e / 2, r.min.y + 5}, {x1 - e / 2, r.max.y - 5}, 2, white_a(204));
    }
    const std::string label = take_label(s, take.id);
    if (x1 - x0 > 44) {
      ui_kit::Ui t = ui.child(r);
      t.set_clip(ui.clip().intersect({{x0 + 1, r.min.y}, {x1 - 1, r.max.y}}));
      const std::string text = x1 - x0 >= 140 && !take.voice ? label + " \xC2\xB7 camera only" : label;
      ui_kit::paint_text(t, text, FontChoice{FontFamily::Monospace, 11}, white_a(235), x0 + 10, r.center().y, 0);
    }
    {
      ui_kit::AccessNode n;
      n.id = resp.id;
      n.role = ui_kit::Role::Button;
      n.label = label;
      n.rect = r;
      ui.access(std::move(n));
    }
    (void)ui_kit::hover_tooltip(ui, resp, tooltip(label, g.end - g.start, take.voice));
    // The take's menu acts on it: it becomes the selection unless it is in it.
    if (resp.hovered && ctx.secondary_pressed && !sel) s.select_item(SelectionKind::CameraTake, take.id);
    // The id is copied out because `take` refers into the project's list, which a menu row may
    // change.
    const std::uint64_t take_id = take.id;
    bool acted = false;
    pieces::context_menu(ui, resp, ctx.secondary_pressed, 200, [&](ui_kit::Ui& menu) {
      acted = take_menu(menu, ctx, take_id);
      return acted;
    });
    if (acted) break;  // the take list may have changed under `take`

    // A plain click also opens an inspector tab. With Shift or Ctrl held, the click only goes to
    // the selection.
    if (resp.clicked) {
      click_item(ctx, key);
      if (!ctx.shift && !ctx.ctrl)
        ctx.actions.push_back(EditorEffect::run(EditorCommand::of(CommandTag::InspectorTab, 2)));
    }
    // Goes to the start of the pressed piece, which for a split take can lie well after the take's
    // own start.
    if (double_pressed(ui, resp)) s.set_playhead_clamped(ctx.clamp_time(g.start));
    if (resp.drag_started && span) {
      s.select_item(SelectionKind::CameraTake, take.id);
      // The mode depends on where the press began, since the pointer has already moved by the time
      // a drag is reported.
      const float at = ctx.press.x;
      // Stores the span of the whole take, not of the pressed piece, so dragging any piece moves
      // the take as one. The mode stays Move unless the press fell on an outer grip.
      CameraTakeDrag d{take, ctx.t_at(at), span->start, span->end - span->start, CameraTakeDrag::Mode::Move};
      if (outer_start && at < x0 + e) d.mode = CameraTakeDrag::Mode::TrimStart;
      else if (outer_end && at > x1 - e) d.mode = CameraTakeDrag::Mode::TrimEnd;
      std::vector<double> points = collect_snap_points(ctx.model);
      points.push_back(s.playhead_ms);
      for (const Segment& other : segments) {
        // The dragged take's own edges are left out, as they would pull it back to where it
        // already is. The other takes' edges join the model's points and the playhead.
        if (other.take == g.take) continue;
        points.push_back(other.start);
        points.push_back(other.end);
      }
      set_snap_points(ctx.snap, std::move(points), ctx.snapping);
      ctx.drag.lane = "camera-takes";
      ctx.drag.kind = std::move(d);
    }
  }
  // Comes after the loop because moving or trimming edits the takes that the loop's segments and
  // references rely on. A drag that began in this pass is also picked up at once.
  continue_drag(ui, ctx);
}

}  // namespace camera_takes_lane
}  // namespace palvoro::timeline
