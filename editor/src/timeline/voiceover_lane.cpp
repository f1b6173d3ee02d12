// The voiceover lane: the person's recorded takes where they play, one bar
// per playing piece with the take's own waveform; select, move, trim, mute,
// move to the playhead and delete them; record a new one.

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "editor/src/state/edits/batch_edits.h"
#include "editor/src/timeline/peaks.h"
#include "editor/src/state/edits/timeline_edits.h"
#include "editor/src/recording/voiceover_buttons.h"
#include "editor/src/timeline/clips_paint.h"
#include "editor/src/timeline/lane_menus.h"
#include "editor/src/timeline/lanes.h"
#include "editor/src/timeline/menus.h"
#include "editor/src/state/time_labels.h"
#include "editor/src/timeline/volume_line.h"
#include "project/src/wav.h"
#include "ui-kit/src/widgets/dashed_rect.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "editor/src/common/context_menu.h"

namespace palvoro::timeline {
namespace {

constexpr Color kTake{230, 115, 143, 255};  // #E6738F

// One bar: a playing piece of a take.
struct Bar {
  std::filesystem::path file;
  std::uint64_t id = 0;
  double start = 0, end = 0;  // output ms
  double volume = 1;
  double file_ms = 0;  // file position at the bar's start
  double rate = 1;     // file ms per output ms
  bool muted = false;
};

// A take cut up by the slices gives several bars that share its id, so an id alone does not name a
// bar. Pieces with a non-finite or reversed span are dropped; a piece of zero length is kept, and
// bar() widens it to 2 px.
std::vector<Bar> bars_of(const EditorState& s, std::span<const Slice> slices) {
  std::vector<Bar> out;
  const std::filesystem::path folder = s.folder ? *s.folder : s.project.recording;
  for (const VoiceoverTake& t : s.project.voiceovers) {
    auto path = t.file_path(folder);
    for (const VoiceoverPiece& p : VoiceoverTake::output_pieces(t, slices)) {
      if (!std::isfinite(p.out_start) || !std::isfinite(p.out_end) || p.out_end < p.out_start) continue;
      out.push_back({path ? *path : std::filesystem::path(), t.id, p.out_start, p.out_end, t.volume, p.file_ms, p.rate,
                     t.muted});
    }
  }
  return out;
}

// The result points into the project's own list, so it must not be kept past an edit to that list.
// It is null once the take is gone.
const VoiceoverTake* take_of(const EditorState& s, std::uint64_t id) {
  for (const VoiceoverTake& t : s.project.voiceovers)
    if (t.id == id) return &t;
  return nullptr;
}

Color dim_colour(const ui_kit::Palette& pal) { return pal.dark ? Color::rgb(0x4F4C49) : Color::rgb(0xBDB8B0); }

}  // namespace

// Levels are relative to the file's own loudest peak and then square-rooted, which lifts quiet
// speech: with a top of 0.5, a peak of 0.125 becomes 0.25 and then 0.5. A file that cannot be read
// gives nullopt, unlike a silent one.
std::optional<std::vector<float>> voiceover_levels(const std::filesystem::path& file) {
  auto samples = narration::read_wav_mono(file, 48000);
  if (!samples) return std::nullopt;
  // 10 ms a peak.
  std::vector<float> peaks = audio::chunk_peaks(*samples, 480);
  float top = 0;
  for (float p : peaks) top = std::max(top, p);
  // The floor keeps a silent file from dividing by zero.
  const float scale = top > 0.0001f ? top : 0.0001f;
  for (float& p : peaks) p = std::sqrt(p / scale);
  return peaks;
}

// From one minute up the seconds are cut, not rounded: 83,900 ms reads 1:23. A negative length
// counts as zero, and a volume within a millionth of 1 goes unmentioned.
std::string voiceover_tooltip(double length_ms, bool muted, double volume) {
  const double secs = std::max(length_ms, 0.0) / 1000;
  std::string text = "Voiceover take \u00b7 ";
  if (secs < 60) {
    text += fmt::format("{:.1f}s", secs);
  } else {
    const auto whole = static_cast<long long>(secs);
    text += fmt::format("{}:{:02}", whole / 60, whole % 60);
  }
  if (muted) text += " \u00b7 muted";
  if (std::abs(volume - 1) > 0.000001) text += fmt::format(" \u00b7 {:.0f} %", volume * 100);
  return text;
}

namespace {

class VoiceoverLane : public Lane {
 public:
  std::string_view id() const override { return "voiceover"; }
  std::string title(const EditorState&) const override { return "Voiceover"; }
  std::string_view icon() const override { return icon_; }
  Color color(const ui_kit::Palette&) const override { return kTake; }
  float height(const EditorState& s) const override { return s.project.voiceovers.empty() ? 22 : 30; }
  bool has_content(const EditorState& s) const override { return !s.project.voiceovers.empty(); }
  LaneSection section() const override { return LaneSection::Sound; }
  float header_width(const EditorState& s) const override { return s.project.voiceovers.empty() ? 22 : 48; }
  void draw_header(ui_kit::Ui& ui, LaneCtx& ctx, Rect header) override {
    voiceover_lane::header_buttons(ui, ctx.state, ctx.actions, header);
  }
  void draw(ui_kit::Ui& ui, LaneCtx& ctx, Rect body) override;

 private:
  void background(ui_kit::Ui& ui, LaneCtx& ctx, Rect body, bool no_bars);
  void bar(ui_kit::Ui& ui, LaneCtx& ctx, Rect body, const Bar& b, std::size_t index, const std::vector<Bar>& all);
  void continue_drag(ui_kit::Ui& ui, LaneCtx& ctx);
  // Reads each path once and keeps the outcome, failures included, so an unreadable file is not
  // opened again on every frame. The reference stays good while other files are added, since map
  // nodes do not move.
  const std::optional<std::vector<float>>& levels(const std::filesystem::path& file) {
    auto it = levels_.find(file);
    if (it == levels_.end()) it = levels_.emplace(file, voiceover_levels(file)).first;
    return it->second;
  }

  std::map<std::filesystem::path, std::optional<std::vector<float>>> levels_;
  std::string icon_ = glyph(0xE75C);
};

// A double-click and the menu entry queue the same record command; nothing is recorded from here
// directly. The hint checks for a preview as well as no_bars, because draw() also has no bars
// while previewing.
void VoiceoverLane::background(ui_kit::Ui& ui, LaneCtx& ctx, Rect body, bool no_bars) {
  const ui_kit::Response bg = lane_background(ui, ctx, body, "voiceover");
  const bool previewing = ctx.model.previewing;
  if (double_pressed(ui, bg) && !previewing)
    ctx.actions.push_back(EditorEffect::run(EditorCommand::of(CommandTag::RecordVoiceover)));
  pieces::context_menu(ui, bg, ctx.secondary_pressed, 220, [&](ui_kit::Ui& menu) {
    ui_kit::menu::heading(menu, "Voiceover");
    ui_kit::menu::MenuItem item("Record from here");
    item.icon = glyph(0xE3EE);
    if (ui_kit::menu::item(item, menu).clicked) {
      ctx.actions.push_back(EditorEffect::run(EditorCommand::of(CommandTag::RecordVoiceover)));
      return true;
    }
    return false;
  });
  if (no_bars && !previewing) {
    const ui_kit::Palette pal = ui_kit::theme(ui);
    const Color faint = pal.dark ? Color::rgb(0x7F7A74) : Color::rgb(0x8F8A83);
    const char* hint = ctx.state.project.voiceovers.empty()
                           ? "Double-click (or \xE2\x97\x8F) to record your voice over the edit"
                           : "Every take\xE2\x80\x99s moment is cut from the video";
    ui_kit::paint_text(ui, hint, FontChoice{FontFamily::Proportional, 11}, at_percent(faint, bg.hovered ? 100 : 55),
                       body.min.x + 10, body.center().y, 0);
  }
}

// Draws one bar and takes its input. A drag is only set up here; continue_drag() applies it. The
// whole list is passed in for the edges of the other takes, which become snap points.
void VoiceoverLane::bar(ui_kit::Ui& ui, LaneCtx& ctx, Rect body, const Bar& b, std::size_t index,
                        const std::vector<Bar>& all) {
  EditorState& s = ctx.state;
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const float x0 = ctx.x_at(b.start), x1 = std::max(ctx.x_at(b.end), x0 + 2);
  const float top = body.min.y + 2, bottom = body.max.y - 2;
  const Rect r{{x0, top}, {x1, bottom}};
  const SelectionItem key{SelectionKind::VoiceoverTake, b.id};
  ctx.hits.push_back({key, r});
  // Each trim grip is a third of the bar, at most 7 px, so a middle part is left for moving: a 12
  // px bar has 4 px of each.
  const float w = std::min((x1 - x0) / 3, 7.f);

  // The take's real ends: only a bar edge there can be trimmed.
  const VoiceoverTake* take = take_of(s, b.id);
  const std::span<const Slice> slices = ctx.model.slices;
  std::optional<TimeRange> span = take ? take->output_span(slices) : std::nullopt;
  const double real_start = span ? span->start : b.start, real_end = span ? span->end : b.end;
  // One millisecond of slack absorbs rounding. When a take plays from 1000 to 5000 in two bars
  // that meet at 3000, the first can be trimmed at 1000 but not at 3000.
  const bool start_edge = std::abs(b.start - real_start) <= 1, end_edge = std::abs(b.end - real_end) <= 1;

  // The index is part of the id because two pieces of one take would otherwise share a widget id.
  const ui_kit::Response resp = ui.interact(
      r, ui.id("voiceover:take:" + std::to_string(b.id) + ":" + std::to_string(index)), ui_kit::Sense::ClickAndDrag);
  const float px = ctx.pointer.x;
  const bool near_start = start_edge && px - x0 <= w, near_end = end_edge && x1 - px <= w;
  if (resp.hovered)
    ui.host().request_cursor(near_start || near_end ? ui_kit::CursorShape::ResizeColumn : ui_kit::CursorShape::Grab);

  const bool sel = is_selected(s, key);
  Color fill = b.muted ? at_percent(dim_colour(pal), 35) : Color{69, 35, 43, 77};
  if (sel || resp.hovered) fill = ui_kit::mix_color(fill, white_a(255), 0.08f);
  ui.fill_rect(r, 6, fill);

  const Rect clip = ui.clip();
  if (const auto& lv = b.file.empty() ? std::optional<std::vector<float>>() : levels(b.file)) {
    const Rect inner = r.shrink(1);
    const float mid = (top + bottom) / 2;
    const float half = (bottom - top) / 2 - 3;
    // Stored levels are square roots, so the volume is rooted too before they are multiplied:
    // volume 0.25 halves the wave's height, and volume 2 raises it by about 1.41 until it meets
    // the limit of 1 below.
    const double gain = std::sqrt(std::clamp(b.volume, 0.0, 2.0));
    const Color ink = b.muted ? dim_colour(pal) : Color{219, 109, 136, 242};
    for (float x = std::max(inner.min.x, clip.min.x); x < std::min(inner.max.x, clip.max.x); x += 3) {
      // From the column to output time, to file time, to a 10 ms peak: for a bar at 2000 with
      // file_ms 500 and rate 2, the time 2100 gives (100 * 2 + 500) / 10, so peak 70.
      const double at = ((ctx.t_at(x) - b.start) * b.rate + b.file_ms) / 10;
      const auto i = static_cast<std::size_t>(std::max(at, 0.0));
      const double v = i < lv->size() ? (*lv)[i] : 0.0;
      const float h = std::max(static_cast<float>(std::min(gain * v, 1.0)) * half, 0.75f);
      ui.fill_rect({{x, mid - h}, {x + 2, mid + h}}, 0, ink);
    }
  } else {
    paint::dashed_rect(ui, r.shrink(0.5f), 1, pal.dark ? Color::rgb(0xFF5D5D) : Color::rgb(0xE5484D));
  }
  if (sel) ui.stroke_rect(r.shrink(1), 6, 2, white_a(255));
  if (x1 - x0 > 26)
    ui_kit::paint_text_centered(ui, glyph(b.muted ? 0xE45A : 0xE75C), x0 + 12, top + 9, 10, Color{217, 217, 217, 217});
  ui_kit::hover_tooltip(ui, resp, voiceover_tooltip(b.end - b.start, b.muted, b.volume));

  if (resp.clicked) click_item(ctx, key);
  if (double_pressed(ui, resp)) s.set_playhead_clamped(ctx.clamp_time(b.start));
  // The drag keeps a copy of the take as it was when the drag began. Later frames work from that
  // copy, so movement does not pile up on top of earlier frames.
  if (resp.drag_started && take) {
    s.select_item(SelectionKind::VoiceoverTake, b.id);
    // The press position decides the grip, since the pointer has already moved by the time the
    // drag starts.
    const float at = ctx.press.x;
    VoiceoverDrag d{*take, ctx.t_at(at), real_start, real_end - real_start, VoiceoverDrag::Edge::Move};
    if (start_edge && at - x0 <= w) d.edge = VoiceoverDrag::Edge::Start;
    else if (end_edge && x1 - at <= w) d.edge = VoiceoverDrag::Edge::End;
    std::vector<double> points = collect_snap_points(ctx.model);
    points.push_back(s.playhead_ms);
    for (const Bar& other : all) {
      // Bars of the dragged take add no points here, or it would snap to its own old edges.
      if (other.id == b.id) continue;
      points.push_back(other.start);
      points.push_back(other.end);
    }
    set_snap_points(ctx.snap, std::move(points), ctx.snapping);
    ctx.drag.lane = "voiceover";
    ctx.drag.kind = std::move(d);
  }

  if (resp.hovered && ctx.secondary_pressed && !sel) s.select_item(SelectionKind::VoiceoverTake, b.id);
  pieces::context_menu(ui, resp, ctx.secondary_pressed, 220, [&](ui_kit::Ui& menu) {
    ui_kit::menu::heading(menu, "Voiceover take");
    // The menu can stay open across frames, so the take is looked up afresh by id; if it has gone
    // meanwhile, the body ends before anything reads it.
    const VoiceoverTake* t = take_of(s, b.id);
    if (!t) return true;
    ui_kit::menu::MenuItem mute(t->muted ? "Unmute" : "Mute");
    mute.icon = glyph(t->muted ? 0xE44A : 0xE45A);
    if (ui_kit::menu::item(mute, menu).clicked) {
      voiceover_lane::set_voiceover_muted(s, std::span(&b.id, 1), !t->muted);
      return true;
    }
    ui_kit::menu::MenuItem move("Move to the playhead");
    move.icon = glyph(0xE05C);
    if (ui_kit::menu::item(move, menu).clicked) {
      VoiceoverTake moved = *t;
      moved.move_to(s.live_slices(), s.playhead_ms);
      edits::replace_voiceover(s, b.id, std::move(moved), "Move voiceover");
      lane_menus::seal_step(s);
      return true;
    }
    ui_kit::separator(menu);
    ui_kit::menu::MenuItem del("Delete");
    del.icon = glyph(0xE4A6);
    del.danger = true;
    if (ui_kit::menu::item(del, menu).clicked) {
      edits::delete_voiceover_takes(s, std::span(&b.id, 1));
      lane_menus::seal_step(s);
      ctx.actions.push_back(EditorEffect::edit_notice("Deleted a voiceover take"));
      return true;
    }
    return false;
  });
}

// Carries on the drag that bar() started. It needs the drag state but no bar, so it keeps working
// when the dragged bar has scrolled out of view and is no longer drawn.
void VoiceoverLane::continue_drag(ui_kit::Ui& ui, LaneCtx& ctx) {
  auto* d = ctx.drag.as<VoiceoverDrag>("voiceover");
  if (!d || !ctx.pointer_known) return;
  EditorState& s = ctx.state;
  const auto slices = s.live_slices();
  const double total = std::max(ctx.model.total_ms, 0.0);
  // A difference of times, not pixels, so it stays right when the view scrolls or zooms during the
  // drag.
  const double moved_by = ctx.t_at(ctx.pointer.x) - d->grab_ms;
  VoiceoverTake next = d->take;
  if (d->edge == VoiceoverDrag::Edge::Move) {
    // Grabbed at 1500 with real_start 1000 and the pointer now at 1800, the start is 1300 before
    // snapping. It is clamped again afterwards because snapping may push it out of range.
    double start = std::clamp(d->real_start + moved_by, 0.0, std::max(total - 1, 0.0));
    start = std::clamp(snap_span(ctx.snap, start, d->real_length, ctx.view.px_per_ms, ctx.snap_bypass), 0.0, total);
    next.move_to(slices, start);
    edits::replace_voiceover(s, next.id, next, "Move voiceover");
    paint_trim_tip(ui, ctx.pointer.x, ctx.pointer.y, format_clock_centis(next.output_start_ms(slices).value_or(d->real_start)));
    return;
  }
  // The span comes from the untouched copy, so the trim is measured from the same edge throughout
  // the drag. A take that plays nowhere cannot be trimmed.
  const auto span = d->take.output_span(slices);
  if (!span) return;
  const bool at_end = d->edge == VoiceoverDrag::Edge::End;
  const double from = at_end ? span->end : span->start;
  double t = from + moved_by;
  t = snap_time(ctx.snap, t, ctx.view.px_per_ms, ctx.snap_bypass);
  t = std::min(std::max(t, 0.0), total);
  double amount = 0;
  if (!at_end) {
    const double length = span->end - span->start;
    // Positive moves the start inwards, negative outwards. At least 100 ms of the span is kept, or
    // all of it if shorter: for 1000 to 3000, a time of 2950 gives min(2950, 2900) - 1000 = 1900.
    amount = std::min(t, span->end - std::min(length, 100.0)) - span->start;
  } else {
    // Also positive inwards. A take without pieces is measured from its full duration: starting at
    // 1000 and lasting 4000, a time of 4500 gives 500.
    amount = d->take.pieces.empty() ? span->start + d->take.duration_ms - t : span->end - t;
  }
  next = d->take.retime(slices, at_end, amount);
  edits::replace_voiceover(s, next.id, next, "Trim voiceover");
  paint_trim_tip(ui, ctx.pointer.x, ctx.pointer.y, format_clock_centis(t));
}

// Order matters: the background goes under the bars, the drag runs after them so that one started
// this frame takes effect at once, and the volume line comes last, on top.
void VoiceoverLane::draw(ui_kit::Ui& ui, LaneCtx& ctx, Rect body) {
  std::vector<Bar> bars;
  if (!ctx.model.previewing) bars = bars_of(ctx.state, ctx.model.slices);
  background(ui, ctx, body, bars.empty());
  const auto [va, vb] = ctx.view.visible();
  // A margin of 14 px in output time, 140 ms at 0.1 px per ms, keeps bars that end just left of
  // the view.
  const double reach = 14 / std::max(ctx.view.px_per_ms, 1e-9);
  for (std::size_t i = 0; i < bars.size(); ++i) {
    if (bars[i].end < va - reach || bars[i].start > vb) continue;
    // The index counts hidden bars too, so a bar's widget id does not change as the view scrolls.
    bar(ui, ctx, body, bars[i], i, bars);
  }
  continue_drag(ui, ctx);
  volume_line::draw(ui, ctx, {{body.min.x, body.min.y + 2}, {body.max.x, body.max.y - 2}}, VolumeTrack::Voiceover);
}

}  // namespace

std::unique_ptr<Lane> make_voiceover_lane() { return std::make_unique<VoiceoverLane>(); }

}  // namespace palvoro::timeline
