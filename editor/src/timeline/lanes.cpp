/*
 * Supplies the timeline's lanes and the rules for showing, sizing, painting and clicking them.
 * make_lanes builds the set, lane_is_shown decides which of them appear, and lane_gaps and
 * lane_heights share out the height, so both need the same list of shown lanes. NarrationLane's
 * draw handles its background first and its bars after it, records the bars in ctx.hits, and
 * starts drags in ctx.drag that later frames carry on. Small edits go straight to the state, while
 * larger requests are queued in ctx.actions.
 */
#include "editor/src/timeline/lanes.h"

#include "editor/src/timeline/blocks.h"
#include "editor/src/timeline/camera_band.h"
#include "editor/src/timeline/camera_takes_lane.h"
#include "editor/src/timeline/captions_lane.h"
#include "editor/src/timeline/lane_menus.h"
#include "editor/src/timeline/menus.h"
#include "editor/src/timeline/music_lane.h"
#include "editor/src/timeline/shortcuts_lane.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "editor/src/state/edits/selection_edits.h"
#include "editor/src/timeline/texts.h"
#include "editor/src/timeline/clips_paint.h"
#include "editor/src/state/time_labels.h"
#include "editor/src/timeline/volume_line.h"
#include "editor/src/state/edits/look_edits.h"
#include "ui-kit/src/widgets/paint.h"
#include "editor/src/common/context_menu.h"
#include "ui-kit/src/widgets/tooltip.h"
#include <fmt/format.h>

namespace palvoro::timeline {
namespace {

// Stacks two strips in one lane: the layout band in the top 26 points and, once the project has
// camera takes, a takes band below it. Its minimum height equals its natural height, so
// lane_heights never shrinks it.
class CameraLane : public Lane {
 public:
  std::string_view id() const override { return "camera"; }
  std::string title(const EditorState&) const override { return "Camera"; }
  std::string_view icon() const override { return icon_; }
  Color color(const ui_kit::Palette&) const override { return Color::rgb(0x8FB99C); }
  float height(const EditorState& s) const override { return s.project.camera_takes.empty() ? 26 : 52; }
  float min_height(const EditorState& s) const override { return height(s); }
  bool has_content(const EditorState& s) const override {
    const auto& cams = s.recording.cameras;
    return !s.project.camera_takes.empty() ||
           std::any_of(cams.begin(), cams.end(), [](const auto& c) { return c.has_value(); });
  }
  LaneSection section() const override { return LaneSection::Video; }
  bool is_focused(std::uint8_t tab) const override { return tab == 2; }
  float header_width(const EditorState&) const override { return 22; }
  void draw_header(ui_kit::Ui& ui, LaneCtx& ctx, Rect header) override { camera_takes_lane::draw_header(ui, ctx, header); }
  void draw(ui_kit::Ui& ui, LaneCtx& ctx, Rect body) override {
    // The layout band is cut off at the body's bottom, so a body shorter than 26 points does not
    // let it spill into the next lane.
    const Rect layouts{body.min, {body.max.x, std::min(body.min.y + 26, body.max.y)}};
    const ui_kit::Response bg = blocks::draw_camera_band(ui, ctx, layouts, queries_);
    blocks::draw_camera_changes(ui, ctx, layouts);
    camera_takes_lane::lane_menu(ui, ctx, bg);
    // The takes band starts 2 points under the layout band and is left out when the body is 30
    // points or less, where hardly any room would remain.
    if (body.height() > 30 && !ctx.state.project.camera_takes.empty())
      camera_takes_lane::draw_band(ui, ctx, {{body.min.x, layouts.max.y + 2}, body.max});
  }

 private:
  std::string icon_ = glyph(0xE4DA);
  QueryCache queries_;
};

// Shows narration lines as bars, stacked in rows where they overlap in time. The row count is
// found while drawing but needed by height(), so it is kept from one frame to the next.
class NarrationLane : public Lane {
 public:
  std::string_view id() const override { return "narration"; }
  std::string title(const EditorState&) const override { return "Narration"; }
  std::string_view icon() const override { return icon_; }
  Color color(const ui_kit::Palette&) const override { return Color::rgb(0xE07A5F); }
  float height(const EditorState& s) const override {
    // The first row takes 28 points and each further one 22, so three rows need 2 * 22 + 28 = 72.
    // Before the first draw rows_ is 0 and is treated as one row, which also keeps the unsigned
    // subtraction from wrapping.
    return s.project.narration.empty() ? 22.f : static_cast<float>(std::max<std::size_t>(rows_, 1) - 1) * 22 + 28;
  }
  LaneSection section() const override { return LaneSection::Words; }
  bool quiet_in_simple(const EditorState& s) const override { return s.project.narration.empty(); }
  bool is_focused(std::uint8_t tab) const override { return tab == 3; }
  void draw(ui_kit::Ui& ui, LaneCtx& ctx, Rect body) override;

 private:
  // Row count of the latest draw; height() reads it, so it lags one frame behind a change in the
  // lines.
  std::size_t rows_ = 0;
  std::string icon_ = glyph(0xECA8);
  // Where the empty stretch's menu was asked for.
  double menu_ms_ = 0;
  Vec2 menu_at_{};
};

void NarrationLane::draw(ui_kit::Ui& ui, LaneCtx& ctx, Rect body) {
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const ui_kit::Response bg = lane_background(ui, ctx, body, "narration");
  if (!ctx.model.previewing) {
    if (double_pressed(ui, bg))
      ctx.actions.push_back(EditorEffect::write_narration(ctx.clamp_time(ctx.t_at(ctx.pointer.x)), ctx.pointer));
    // The spot is stored when the button goes down because the menu stays open over later frames
    // while the pointer moves on to its items. Using the live pointer would place the new line
    // under the chosen item.
    if (bg.hovered && ctx.secondary_pressed) {
      menu_ms_ = ctx.clamp_time(ctx.t_at(ctx.pointer.x));
      menu_at_ = ctx.pointer;
    }
    pieces::context_menu(ui, bg, ctx.secondary_pressed, 200,
                        [&](ui_kit::Ui& menu) { return lane_menus::narration_lane(menu, ctx, menu_ms_, menu_at_); });
  }
  const auto& lines = ctx.model.narration;
  // ctx.model.narration can be empty while the project still has lines, so the hint tells an
  // unused lane apart from one whose lines have all been cut away.
  if (lines.empty() && !ctx.model.previewing) {
    const char* hint = ctx.state.project.narration.empty() ? "Double-click to write what an AI narrator says here"
                                                            : "Every line\xE2\x80\x99s moment is cut from the video";
    ui_kit::paint_text(ui, hint, FontChoice{FontFamily::Proportional, 11}, at_percent(pal.text_muted, bg.hovered ? 100 : 55),
                       body.min.x + 10, body.center().y, 0);
  }
  std::vector<std::pair<double, double>> spans;
  for (const NarrationSpan& n : lines) spans.emplace_back(n.start_ms, n.end_ms);
  const StackedRows stacked = stack_rows(spans);
  // This frame was laid out with the old row count, so another frame is requested for height() to
  // take effect. Asking only on a change keeps the lane from repainting forever.
  if (stacked.rows != rows_) {
    rows_ = stacked.rows;
    ui.host().request_repaint();
  }
  const auto [va, vb] = ctx.view.visible();
  // Rows share the body with 2 points between them: 72 points and three rows give (72 - 4) / 3,
  // about 22.7 each. stack_rows reports at least one row, so the division is never by zero.
  const float row_h = (body.height() - static_cast<float>(stacked.rows - 1) * 2) / static_cast<float>(stacked.rows);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const NarrationSpan& n = lines[i];
    // Bars wholly outside the view are skipped before they register a hit or an interaction.
    if (n.end_ms < va || n.start_ms > vb) continue;
    // Very short lines still get a bar 2 points wide, so they stay visible when zoomed out.
    const float x0 = ctx.x_at(n.start_ms), x1 = std::max(ctx.x_at(n.end_ms), x0 + 2);
    Rect r{{x0, body.min.y + 2}, {x1, body.max.y - 2}};
    if (stacked.rows > 1) {
      const float top = body.min.y + static_cast<float>(stacked.row_of[i]) * (row_h + 2);
      r = {{x0, top + 1}, {x1, top + row_h - 1}};
    }
    const SelectionItem key{SelectionKind::NarrationClip, n.id};
    ctx.hits.push_back({key, r});
    // The id comes from the line and not its index, so a drag or an open menu stays with its line
    // when the order changes.
    const ui_kit::Response resp = ui.interact(r, ui.id("line:" + std::to_string(n.id)), Sense::ClickAndDrag);
    if (resp.hovered) ui.host().request_cursor(ui_kit::CursorShape::Grab);
    const bool sel = is_selected(ctx.state, key);
    Color fill = n.has_audio ? Color{193, 105, 82, 219} : Color{49, 27, 21, 56};
    if (sel || resp.hovered) fill = ui_kit::mix_color(fill, white_a(255), 0.08f);
    ui.fill_rect(r, 6, fill);
    if (sel) ui.stroke_rect(r.shrink(1), 6, 2, white_a(255));
    else if (!n.has_audio) ui.stroke_rect(r.shrink(0.5f), 6, 1, Color::rgb(0xE07A5F));
    if (r.width() > 26) {
      ui_kit::Ui inner = ui.child(r);
      inner.set_clip(ui.clip().intersect(r.shrink(4)));
      const Color ink = n.has_audio ? white_a(255) : pal.text;
      ui_kit::paint_text_centered(inner, glyph(n.has_audio ? 0xE802 : 0xE48A), x0 + 13, r.center().y, 12, ink);
      ui_kit::paint_text(inner, n.text, FontChoice{FontFamily::Medium, 11}, ink, x0 + 24, r.center().y, 0);
    }
    if (resp.hovered) (void)ui_kit::hover_tooltip(ui, resp, narration_hover(ctx.state, n));
    if (resp.clicked) click_item(ctx, key);
    // A secondary press on an unselected bar selects it before its menu opens. A bar that is
    // already selected is left alone, which keeps a multiple selection intact.
    if (resp.hovered && ctx.secondary_pressed && !sel) ctx.state.select_item(key.kind, key.id);
    pieces::context_menu(ui, resp, ctx.secondary_pressed, 200, [&](ui_kit::Ui& menu) {
      return lane_menus::narration_line(menu, ctx, n.id, n.has_audio);
    });
    if (resp.drag_started) {
      ctx.state.select_item(SelectionKind::NarrationClip, n.id);
      std::vector<double> points = collect_snap_points(ctx.model, n.id);
      // The playhead joins the points gathered from the model, so a dragged line can also be lined
      // up with it.
      points.push_back(ctx.state.playhead_ms);
      set_snap_points(ctx.snap, std::move(points), ctx.snapping);
      ctx.drag.lane = "narration";
      // The drag remembers how far into the bar it was grabbed. A bar starting at 2000 and pressed
      // at 2600 has an offset of 600, so with the pointer at 5100 its unsnapped start is 4500 and
      // the bar does not jump to the pointer.
      ctx.drag.kind = NarrationMoveDrag{n.id, ctx.t_at(ctx.press.x) - n.start_ms, n.end_ms - n.start_ms};
    }
  }
  // The move is handled after the loop and looked up by lane name, so it goes on even if the
  // dragged bar was skipped above as out of view.
  if (auto* d = ctx.drag.as<NarrationMoveDrag>("narration"); d && ctx.pointer_known) {
    // A line must start at least 1 ms before the end of the video; for an empty video the limit
    // falls to 0, so the clamp bounds stay in order.
    const double hi = std::max(ctx.model.total_ms - 1, 0.0);
    double start = std::clamp(ctx.t_at(ctx.pointer.x) - d->grab_offset, 0.0, hi);
    // Snapping can pull the start outside the allowed range, so it is clamped a second time.
    start = std::clamp(snap_span(ctx.snap, start, d->length, ctx.view.px_per_ms, ctx.snap_bypass), 0.0, hi);
    const std::pair<std::uint64_t, double> move{d->id, start};
    edits::move_narration_clips(ctx.state, std::span(&move, 1));
    paint_trim_tip(ui, ctx.pointer.x, ctx.pointer.y, format_clock_centis(start));
  }
  // Drawn after the bars so that the volume line lies on top of them.
  volume_line::draw(ui, ctx, {{body.min.x, body.min.y + 2}, {body.max.x, body.max.y - 2}}, VolumeTrack::Narration);
}

class CaptionsLane : public Lane {
 public:
  std::string_view id() const override { return "captions"; }
  std::string title(const EditorState&) const override { return "Captions"; }
  std::string_view icon() const override { return icon_; }
  Color color(const ui_kit::Palette&) const override { return Color::rgb(0xC99A4A); }
  float height(const EditorState&) const override { return 26; }
  LaneSection section() const override { return LaneSection::Words; }
  // Quiet unless there is something to caption: the transcript's words, or
  // narration lines with current audio while captions follow narration.
  bool quiet_in_simple(const EditorState& s) const override { return !has_captions_to_show(s); }
  bool is_focused(std::uint8_t tab) const override { return tab == 1; }
  void draw(ui_kit::Ui& ui, LaneCtx& ctx, Rect body) override { captions_lane::draw(ui, ctx, body); }

 private:
  std::string icon_ = glyph(0xE1A8);
};

}  // namespace

// Encodes the code point as UTF-8 by hand, in one to three bytes, so it must not exceed 0xFFFF.
// For example 0xE3D4 becomes the bytes EE 8F 94.
std::string glyph(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Scales alpha together with the three color channels, which suits colors that are already
// multiplied by their alpha. At 55 percent a channel of 200 becomes 110. Results are clamped to
// the byte range before the cast.
Color at_percent(Color c, double pct) {
  const double f = pct / 100;
  auto ch = [f](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v * f, 0.0, 255.0))); };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}
// White already multiplied by its alpha, so all four channels are equal; black_a needs only the
// alpha because its color channels stay 0.
Color white_a(std::uint8_t a) { return {a, a, a, a}; }
Color black_a(std::uint8_t a) { return {0, 0, 0, a}; }

// NaN and infinity become 0, since std::clamp would pass a NaN through. The inner max keeps the
// upper bound from falling below 0, a case std::clamp does not allow.
double LaneCtx::clamp_time(double t) const {
  if (!std::isfinite(t)) return 0;
  return std::clamp(t, 0.0, std::max(model.total_ms, 0.0));
}

bool has_track(const EditorState& s, std::uint8_t kind) {
  for (const auto& t : s.waveform.tracks)
    if (static_cast<std::uint8_t>(t.kind) == kind) return true;
  return false;
}
// A pending waveform job counts as a track, so the answer is already true while levels are still
// being loaded.
bool has_any_track(const EditorState& s) { return !s.waveform.tracks.empty() || s.waveform_job.pending(); }

bool is_selected(const EditorState& s, SelectionItem key) {
  // An empty selection is itself stored with kind None, so without this test a None key would
  // compare equal to it and count as selected.
  if (key.kind == SelectionKind::None) return false;
  if (s.selected == key) return true;
  return std::find(s.multi_selection.begin(), s.multi_selection.end(), key) != s.multi_selection.end();
}

bool double_pressed(const ui_kit::Ui& ui, const ui_kit::Response& r) {
  return r.hovered && ui.host().input().double_click && ui.host().input().primary_down;
}

void click_item(LaneCtx& ctx, SelectionItem key) {
  if (ctx.shift || ctx.ctrl) edits::toggle_selected_item(ctx.state, key.kind, key.id);
  else ctx.state.select_item(key.kind, key.id);
}

// Handles the stretch behind a lane's items. The lane name goes into the widget id, so every
// caller needs its own name for its background to keep separate click and drag state.
ui_kit::Response lane_background(ui_kit::Ui& ui, LaneCtx& ctx, Rect body, std::string_view lane) {
  const ui_kit::Response r = ui.interact(body, ui.id(std::string(lane) + ":bg"), ui_kit::Sense::ClickAndDrag);
  // A click made by keyboard says nothing about where the pointer is, so it must not move the
  // playhead there.
  if (r.clicked && !r.clicked_by_key) {
    // With Shift or Ctrl held the selection survives the click, but the playhead still moves.
    if (!ctx.shift && !ctx.ctrl) ctx.state.select_item(SelectionKind::None, 0);
    ctx.state.set_playhead_clamped(ctx.clamp_time(ctx.t_at(ctx.pointer.x)));
  }
  if (r.drag_started) {
    const Vec2 press = ctx.press;
    BoxDrag box;
    // The box keeps its horizontal start as a time and its vertical start as a screen position,
    // taken from where the button went down and not from where the drag was recognized.
    box.start_ms = ctx.t_at(press.x);
    box.start_y = press.y;
    box.additive = ctx.shift || ctx.ctrl;
    // An additive box needs the selection from before the drag, so it is saved now; a plain box
    // leaves the list empty.
    if (box.additive) box.saved = ctx.state.selection_list();
    // Filed under "view" and not under the lane it began in, so a lane looking up a drag by its
    // own name does not take it for one of its items.
    ctx.drag.lane = "view";
    ctx.drag.kind = std::move(box);
  }
  return r;
}

std::vector<std::unique_ptr<Lane>> make_lanes() {
  std::vector<std::unique_ptr<Lane>> out;
  out.push_back(make_clips_lane());
  out.push_back(std::make_unique<CameraLane>());
  out.push_back(make_sound_lane());
  for (std::uint8_t k = 0; k < 3; ++k) out.push_back(make_audio_lane(k));
  out.push_back(make_voiceover_lane());
  out.push_back(make_music_lane());
  out.push_back(make_block_lane(zoom_blocks()));
  out.push_back(make_block_lane(callout_blocks()));
  out.push_back(make_block_lane(loupe_blocks()));
  out.push_back(make_block_lane(mask_blocks()));
  out.push_back(std::make_unique<NarrationLane>());
  out.push_back(std::make_unique<CaptionsLane>());
  out.push_back(make_shortcuts_lane());
  return out;
}

// Gives each span the first row that is free at its start, going through the spans by start time.
// The spans 0 to 1000, 500 to 1500 and 1000 to 2000 get rows 0, 1 and 0, two rows in all.
StackedRows stack_rows(const std::vector<std::pair<double, double>>& spans) {
  StackedRows out;
  out.row_of.assign(spans.size(), 0);
  std::vector<std::size_t> order(spans.size());
  std::iota(order.begin(), order.end(), 0);
  // Indices are sorted and not the spans, so row_of still matches the caller's order. The stable
  // sort keeps spans with equal starts in input order, so their rows do not swap between frames.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return spans[a].first < spans[b].first; });
  std::vector<double> row_end;
  for (std::size_t i : order) {
    // An overlap of up to half a millisecond is ignored: a span starting at 1000 still fits behind
    // one ending at 1000.3, so rounding does not open a new row.
    std::size_t r = 0;
    while (r < row_end.size() && !(row_end[r] <= spans[i].first + 0.5)) ++r;
    if (r == row_end.size()) row_end.push_back(spans[i].second);
    else row_end[r] = spans[i].second;
    out.row_of[i] = r;
  }
  // Even without spans one row is reported, because NarrationLane::draw divides by this count.
  out.rows = std::max<std::size_t>(row_end.size(), 1);
  return out;
}

// Filters in stages: the lane's track mode first, then whether it has content, and last, only in
// the simple view, whether it is quiet.
bool lane_is_shown(const Lane& lane, bool volume_lines, bool simple, const EditorState& s, std::uint8_t tab) {
  const LaneTrackMode mode = lane.track_mode();
  const bool sound = lane.section() == LaneSection::Sound;
  if (!volume_lines) {
    if (mode == LaneTrackMode::SimpleOnly && !simple) return false;
    if (mode == LaneTrackMode::AllTracksOnly && simple) return false;
  } else {
    // With volume lines on, sound lanes follow the detailed layout even in the simple view:
    // SimpleOnly ones disappear and AllTracksOnly ones appear. Other lanes follow the same rule as
    // with volume lines off.
    if (mode == LaneTrackMode::SimpleOnly && (sound || !simple)) return false;
    if (mode == LaneTrackMode::AllTracksOnly && simple && !sound) return false;
  }
  if (!lane.has_content(s)) return false;
  if (!simple) return true;
  // A quiet lane returns to the simple view only while its inspector tab is open; an empty
  // narration lane, for instance, shows on tab 3.
  if (lane.quiet_in_simple(s)) return lane.is_focused(tab);
  return true;
}

// Entry i is the space above lane i, so the first is 0. Lanes from the sections Video, Video and
// Sound give 0, 3 and 9.
std::vector<float> lane_gaps(const std::vector<const Lane*>& shown) {
  std::vector<float> out;
  out.reserve(shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i)
    out.push_back(i == 0 ? 0.f : shown[i]->section() == shown[i - 1]->section() ? 3.f : 9.f);
  return out;
}

// Fits lanes into the available height in two passes. The first estimates a common scale and finds
// the lanes whose minimum is larger than that scale allows; the second shares what is left among
// the others.
LaneHeights lane_heights(const std::vector<const Lane*>& shown, const std::vector<float>& gaps, const EditorState& s,
                         float available, bool simple, bool volume_lines) {
  LaneHeights out;
  const std::size_t n = shown.size();
  if (n == 0) return out;
  std::vector<double> natural(n), minimum(n);
  for (std::size_t i = 0; i < n; ++i) {
    natural[i] = shown[i]->height(s);
    // While volume lines are shown a sound lane's minimum is its natural height, so it does not
    // shrink.
    minimum[i] = volume_lines && shown[i]->section() == LaneSection::Sound ? natural[i] : shown[i]->min_height(s);
  }
  const double gap_sum = std::accumulate(gaps.begin(), gaps.end(), 0.0);
  const double free = std::max(available - gap_sum, 0.0);
  const double floor_scale = simple ? 0.6 : 0.85;
  const double natural_sum = std::accumulate(natural.begin(), natural.end(), 0.0);
  // The scale never passes 1, so spare room does not stretch lanes, and never drops below
  // floor_scale. The inner max avoids dividing by zero.
  const double s0 = std::min(1.0, std::max(floor_scale, free / std::max(natural_sum, 1.0)));
  double pinned = 0, flexible = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (minimum[i] > natural[i] * s0) pinned += minimum[i];
    else flexible += natural[i];
  }
  // Take natural heights 100 and 60, minimums 100 and 20, one gap of 3 and 148 available. The
  // first estimate is 145 / 160, about 0.91, which pins the first lane at 100; the other then gets
  // 45 / 60 = 0.75, so 45 points, and the total is exactly 148.
  const double scale = std::min(1.0, std::max(floor_scale, (free - pinned) / std::max(flexible, 1.0)));
  double total = gap_sum;
  for (std::size_t i = 0; i < n; ++i) {
    // Rounding down keeps the sum of the lanes from creeping past the available height.
    const float h = static_cast<float>(std::floor(std::max(natural[i] * scale, minimum[i])));
    out.heights.push_back(h);
    total += h;
  }
  // What the floors and minimums could not squeeze in. With only 123 available in the simple view,
  // the lanes above stop at 100 and 36, so 139 in total leaves an overflow of 16.
  out.overflow = static_cast<float>(std::ceil(std::max(total - available, 0.0)));
  return out;
}

std::string narration_hover(const EditorState& s, const NarrationSpan& line) {
  std::string status;
  // An entry in narration_speech outranks existing audio, so speaking a line again shows its
  // progress or error and not the old length. An entry without a value means the work is under
  // way; one with a value carries the error text.
  if (const auto it = s.narration_speech.find(line.id); it != s.narration_speech.end()) {
    status = it->second ? "Couldn\u2019t speak it: " + *it->second : std::string("Speaking\u2026");
  } else if (line.has_audio) {
    const double seconds = std::max(0.0, (line.end_ms - line.start_ms) / 1000);
    if (seconds < 60) {
      status = fmt::format("{:.1f}s", seconds);
    } else {
      // From a minute up, fractions are dropped and seconds padded: 125.8 seconds reads 2:05.
      const auto whole = static_cast<std::uint64_t>(seconds);
      status = fmt::format("{}:{:02}", whole / 60, whole % 60);
    }
  } else {
    status = "Not spoken yet (length estimated)";
  }
  return line.text + "\n" + status;
}

}  // namespace palvoro::timeline
