/*
 * Paints one track's volume line over a band of the timeline and turns clicks and drags on it into
 * volume edits. On each frame draw() reads the track's points from the project, places them,
 * handles input, paints the curve and then applies a running drag. That drag lives in the lane
 * context, so it carries over between frames. Points are kept by source time, not by their place
 * on the timeline. Music points are also relative to the music volume, and draw() and commit()
 * convert them in opposite directions.
 */
#include "editor/src/timeline/volume_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/src/state/edits/timeline_edits.h"
#include "editor/src/timeline/clips_paint.h"
#include "editor/src/timeline/lanes.h"
#include "editor/src/timeline/menus.h"
#include "editor/src/state/time_labels.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "editor/src/common/context_menu.h"

namespace palvoro::timeline::volume_line {
namespace {

// Pixel rows of a band: a is gain 2, b is gain 0 and u is unity, 70% of the way up. A band from 0
// to 46 gives a = 3, b = 43 and u = 15.
struct Scale {
  float a, b, u;
};
Scale scale_of(Rect band) {
  const float a = band.min.y + 3, b = band.max.y - 3;
  return {a, b, b - 0.7f * (b - a)};
}

}  // namespace

std::string_view music_tip(Hit::Kind under) {
  switch (under) {
    case Hit::Kind::Point: return "Drag to change the volume here \u00b7 double-click to remove";
    case Hit::Kind::Line:
      return "Drag up or down to change the music volume (the Sound tab\u2019s slider moves with it)";
    case Hit::Kind::Elsewhere: break;
  }
  return "Click to add a volume point \u00b7 drag across to set a section's volume";
}

// Two straight scales meet at unity. In a band from 0 to 46, row 29 gives (43 - 29) / 28 = 0.5 and
// row 9 gives (15 - 9) / 12 + 1 = 1.5; rows outside clamp to 0 or 2. The floors of 1 keep a very
// thin band from dividing by zero.
double gain_at_y(float y, Rect band) {
  const Scale s = scale_of(band);
  if (std::fabs(y - s.u) <= 2) return 1;  // within 2 px of unity: exactly 0 dB
  const double g = y >= s.u ? (s.b - y) / std::max(s.b - s.u, 1.f) : (s.u - y) / std::max(s.u - s.a, 1.f) + 1;
  return std::clamp(g, 0.0, 2.0);
}

// The inverse of gain_at_y(), apart from its 2 px catch around unity: in the same band 1.5 goes
// back to row 9. A non-finite gain is drawn as 1.
float y_of_gain(double gain, Rect band) {
  const Scale s = scale_of(band);
  const double g = std::isfinite(gain) ? std::clamp(gain, 0.0, 2.0) : 1.0;
  return g <= 1 ? static_cast<float>(s.b - g * (s.b - s.u)) : static_cast<float>(s.u - (g - 1) * (s.u - s.a));
}

// Music reads as a percentage, other tracks in decibels: 0.5 is 20 * log10(0.5), shown as 6.0 dB
// with a minus sign. Gains up to 0.001 read "Silent", which also keeps zero away from the
// logarithm.
std::string gain_text(bool music, double g) {
  char buf[32];
  if (music) {
    std::snprintf(buf, sizeof buf, "%.0f%%", g * 100);
    return buf;
  }
  if (g <= 0.001) return "Silent";
  if (std::fabs(g - 1) < 0.001) return "0 dB";
  const double db = 20 * std::log10(g);
  std::snprintf(buf, sizeof buf, "%.1f dB", std::fabs(db));
  return (db < 0 ? "\xE2\x88\x92" : "+") + std::string(buf);
}

// Points win over the line: the nearest within 7 px is taken, the earlier one on a tie, and only
// then a line within 5.6 px above or below. The index returned is into pts.
Hit hit_test(const std::vector<Vec2>& pts, float line_y, Vec2 p) {
  Hit hit;
  float best = 7;
  bool found = false;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const float d = std::hypot(pts[i].x - p.x, pts[i].y - p.y);
    if (d <= best && (!found || d < best)) {
      best = d;
      hit = {Hit::Kind::Point, i};
      found = true;
    }
  }
  if (found) return hit;
  if (std::fabs(p.y - line_y) <= 5.6f) return {Hit::Kind::Line, 0};
  return {};
}

// A slice of source 2000 to 4000 placed at 500 with time_scale 0.5 puts 3000 at output 500 + 1000
// * 0.5 = 1000. Both ends count, so on a shared boundary the first placed slice wins; a moment
// that is cut gives nullopt.
std::optional<float> x_of_point(const LaneCtx& ctx, double at) {
  for (const PlacedSlice& p : ctx.model.placed)
    if (p.slice.is_source() && p.slice.source_start_ms <= at && at <= p.slice.source_end_ms)
      return ctx.x_at(p.start_ms + (at - p.slice.source_start_ms) * p.slice.time_scale);
  return std::nullopt;
}

void commit(EditorState& s, VolumeTrack track, std::vector<VolumePoint> points, const std::string& label) {
  if (track == VolumeTrack::Music && !points.empty()) {
    // The loudest music point becomes 1 and the music volume carries the
    // level, so the Sound tab's slider and the line tell the same story.
    double loudest = 0;
    for (const VolumePoint& p : points)
      if (std::isfinite(p.gain)) loudest = std::max(loudest, p.gain);
    for (VolumePoint& p : points) p.gain = loudest > 0 && std::isfinite(p.gain) ? p.gain / loudest : 0;
    if (loudest > 0) {
      s.pending_label = label;
      edits::set_music_volume(s, label, loudest);
    }
  }
  s.pending_label = label;
  edits::set_volume_line(s, track, std::move(points), label);
}

namespace {

// One frame's line: its points at the level heard, where they show, and
// the part of the band the timeline's content covers.
struct LineView {
  LaneCtx& ctx;
  EditorState& s;
  VolumeTrack track;
  Rect band;
  bool music;
  double flat;
  std::uint8_t kind;
  std::vector<VolumePoint> points;
  Rect span;
  std::vector<Vec2> where;
  // Runs in step with the positions above and holds each one's index in the full list of points,
  // since some points are not shown. hit_at() uses it to hand out indices that the edits can use.
  std::vector<std::size_t> where_index;

  double gain_at_x(float x) const {
    if (points.empty()) return flat;
    return volume::gain_at(points, source_ms_at(ctx.model, ctx.clamp_time(ctx.t_at(x))));
  }
  Hit hit_at(Vec2 p) const {
    Hit h = hit_test(where, y_of_gain(gain_at_x(p.x), band), p);
    if (h.kind == Hit::Kind::Point) h.point = where_index[h.point];
    return h;
  }
};

// Points in cut material have no x and are passed over. The 7 px margin matches the reach of
// hit_test(), so a point just past the edge can still be grabbed from inside.
void place_points(LineView& v) {
  for (std::size_t i = 0; i < v.points.size(); ++i)
    if (auto x = x_of_point(v.ctx, v.points[i].at_ms); x && *x >= v.span.min.x - 7 && *x <= v.span.max.x + 7) {
      v.where.push_back({*x, y_of_gain(v.points[i].gain, v.band)});
      v.where_index.push_back(i);
    }
}

void offer_reset_menu(ui_kit::Ui& ui, const LineView& v, const ui_kit::Response& r) {
  EditorState& s = v.s;
  const VolumeTrack track = v.track;
  const std::uint8_t kind = v.kind;
  pieces::context_menu(ui, r, v.ctx.secondary_pressed, 180, [&](ui_kit::Ui& menu) {
    static constexpr const char* kNames[] = {"Microphone", "System audio", "Device audio", "Narration", "Voiceover", "Music"};
    ui_kit::menu::heading(menu, std::string(kNames[std::min<std::size_t>(kind, 5)]) + " volume");
    ui_kit::menu::MenuItem reset("Reset volume line");
    reset.icon = glyph(0xE038);
    if (!ui_kit::menu::item(reset, menu).clicked) return false;
    // An empty list removes the points only; the music volume is not touched.
    edits::set_volume_line(s, track, {}, "Reset volume line");
    if (!s.journal.group_open()) s.seal();
    return true;
  });
}

// A double-click removes the point under it on its second press; a
// click elsewhere on the line adds one.
// The release that ends a double-click adds nothing.
void add_or_remove_point(ui_kit::Ui& ui, const LineView& v, const ui_kit::Response& r) {
  LaneCtx& ctx = v.ctx;
  EditorState& s = v.s;
  // The removal happens on the press but the click arrives on the release, so this flag is kept in
  // the host between frames. The next click clears it, whatever else it does.
  const ui_kit::Id removed_id = ui_kit::make_id("removed-on-press", r.id);
  if (double_pressed(ui, r) && ctx.pointer_known) {
    const Hit h = v.hit_at(ctx.pointer);
    if (h.kind == Hit::Kind::Point) {
      commit(s, v.track, volume::remove_point(v.points, h.point), "Remove volume point");
      if (!s.journal.group_open()) s.seal();
      ui.host().put(removed_id, true);
    }
  } else if (r.clicked && ctx.pointer_known) {
    const Hit h = v.hit_at(ctx.pointer);
    const double src = source_ms_at(ctx.model, ctx.clamp_time(ctx.t_at(ctx.pointer.x)));
    const bool after_removal = ui.host().get_or<bool>(removed_id, false);
    ui.host().put(removed_id, false);
    if (!after_removal && h.kind != Hit::Kind::Point) {
      // A point on a drawn line keeps the line's gain there.
      const auto added =
          v.points.empty() ? volume::insert_point(v.points, src, v.flat) : volume::add_point_on_line(v.points, src);
      commit(s, v.track, added.points, "Add volume point");
      if (!s.journal.group_open()) s.seal();
    }
  }
}

// What a drag that starts at the press takes hold of.
VolumeDrag drag_from_press(const LineView& v) {
  LaneCtx& ctx = v.ctx;
  const std::vector<VolumePoint>& points = v.points;
  // The press is tested, not the pointer, which has moved by now and may no longer be over what
  // was grabbed.
  const Vec2 press = ctx.press;
  const double t = ctx.clamp_time(ctx.t_at(press.x));
  const double src = source_ms_at(ctx.model, t);
  const Hit h = v.hit_at(press);
  VolumeDrag d;
  d.track = v.kind;
  if (h.kind == Hit::Kind::Point) {
    d.grip = VolumeDrag::Grip::Point;
    d.point = h.point;
  } else if (h.kind == Hit::Kind::Line && points.empty() && v.music) {
    d.grip = VolumeDrag::Grip::MusicVolume;
  } else if (h.kind == Hit::Kind::Line) {
    d.grip = VolumeDrag::Grip::Stretch;
    if (points.empty()) {
      d.points = {{src, 1}};
      d.indices = {0};
    } else {
      d.points = points;
      // Counts the points at or before the press, which relies on their being in time order. With
      // points at 1000, 2000 and 3000, a press at 2500 counts 2 and takes indices 1 and 2; beyond
      // either end only that end point moves.
      const auto i = static_cast<std::size_t>(
          std::count_if(points.begin(), points.end(), [&](const VolumePoint& p) { return p.at_ms <= src; }));
      if (i == 0) d.indices = {0};
      else if (i >= points.size()) d.indices = {points.size() - 1};
      else d.indices = {i - 1, i};
    }
  } else {
    d.grip = VolumeDrag::Grip::Section;
    // Music without points starts from one point at its present volume, so the section is set
    // against the level heard rather than an empty line.
    d.points = points.empty() && v.music ? std::vector<VolumePoint>{{src, v.flat}} : points;
    d.press_ms = t;
  }
  return d;
}

// The pointer over an editable line: the cursor and tip it shows, its
// menu, clicks and the start of a drag. The point under the pointer, if any.
std::optional<std::size_t> take_pointer(ui_kit::Ui& ui, const LineView& v, VolumeDrag*& drag) {
  LaneCtx& ctx = v.ctx;
  const Rect span = v.span;
  std::optional<std::size_t> hovered;
  const ui_kit::Response r = ui.interact(span, ui.id("volume-line:" + std::to_string(v.kind)), ui_kit::Sense::ClickAndDrag);
  ui.line({span.min.x, y_of_gain(1, v.band)}, {span.max.x, y_of_gain(1, v.band)}, 1, white_a(18));
  if (r.hovered && ctx.pointer_known) {
    const Hit h = v.hit_at(ctx.pointer);
    if (h.kind == Hit::Kind::Point) hovered = h.point;
    ui.host().request_cursor(h.kind == Hit::Kind::Point  ? ui_kit::CursorShape::Grab
                             : h.kind == Hit::Kind::Line ? ui_kit::CursorShape::ResizeRow
                                                         : ui_kit::CursorShape::Crosshair);
    // Outside the volume-lines mode the music line says what it takes.
    if (v.music && !ctx.volume_lines && ctx.drag.idle()) (void)ui_kit::hover_tooltip(ui, r, music_tip(h.kind));
  }
  offer_reset_menu(ui, v, r);
  add_or_remove_point(ui, v, r);
  // A drag that starts here is handed back through the reference, so the same frame already
  // enlarges its point and follows it. The lane name is shared by all tracks; the track number
  // inside the drag tells draw() whose it is.
  if (r.drag_started) {
    ctx.drag.lane = "volume";
    ctx.drag.kind = drag_from_press(v);
    drag = ctx.drag.as<VolumeDrag>("volume");
  }
  return hovered;
}

// The curve and its points.
void paint_curve(ui_kit::Ui& ui, const LineView& v, std::optional<std::size_t> hovered, const VolumeDrag* drag) {
  const ui_kit::Palette pal = ui_kit::theme(ui);
  std::vector<Vec2> curve;
  // Sampling every 2 px lets the curve show whatever shape the gain takes between two points.
  for (float x = v.span.min.x; x <= v.span.max.x; x += 2) curve.push_back({x, y_of_gain(v.gain_at_x(x), v.band)});
  const Color line = v.points.empty() ? white_a(110) : Color{247, 245, 242, 255};
  if (curve.size() >= 2) ui.polyline(std::move(curve), 1.5f, line);
  for (std::size_t k = 0; k < v.where.size(); ++k) {
    const bool big = hovered == v.where_index[k] ||
                     (drag && drag->grip == VolumeDrag::Grip::Point && drag->point == v.where_index[k]);
    ui.circle(v.where[k], big ? 4.5f : 3.5f, pal.panel_bg, 1.5f, line);
  }
}

// The drag under way.
void follow_line_drag(ui_kit::Ui& ui, const LineView& v, const VolumeDrag& drag) {
  LaneCtx& ctx = v.ctx;
  EditorState& s = v.s;
  const bool music = v.music;
  const double g = gain_at_y(ctx.pointer.y, v.band);
  const double t = ctx.clamp_time(ctx.t_at(ctx.pointer.x));
  std::string tip;
  // Sections and stretches are worked out from the points saved when the drag began, so sweeping
  // back leaves no trace of earlier frames. A point drag works on this frame's points and relies
  // on the point's index staying the same.
  switch (drag.grip) {
    case VolumeDrag::Grip::Section: {
      // Under 3 px sideways nothing is committed: at 0.1 px per ms that is less than 30 ms.
      if (std::fabs(t - drag.press_ms) * ctx.view.px_per_ms < 3) break;
      const double a = std::min(t, drag.press_ms), b = std::max(t, drag.press_ms);
      const double from = source_ms_at(ctx.model, a), to = source_ms_at_playhead(ctx.model, b);
      commit(s, v.track, volume::set_span(drag.points, from, to, g, 150).points, "Change volume of a section");
      tip = gain_text(music, g) + "  \xC2\xB7  " + format_duration(b - a);
      break;
    }
    case VolumeDrag::Grip::Point:
      commit(s, v.track, volume::move_point(v.points, drag.point, source_ms_at(ctx.model, t), g), "Move volume point");
      tip = gain_text(music, std::clamp(g, 0.0, 2.0));
      break;
    case VolumeDrag::Grip::Stretch:
      commit(s, v.track, volume::set_point_gains(drag.points, drag.indices, g), "Change volume");
      tip = gain_text(music, g);
      break;
    case VolumeDrag::Grip::MusicVolume:
      s.pending_label = "Music volume";
      edits::set_music_volume(s, "Music volume", g);
      tip = gain_text(true, g);
      break;
  }
  if (!tip.empty()) paint_trim_tip(ui, ctx.pointer.x, ctx.pointer.y, tip);
}

}  // namespace

void draw(ui_kit::Ui& ui, LaneCtx& ctx, Rect band, VolumeTrack track) {
  EditorState& s = ctx.state;
  const bool music = track == VolumeTrack::Music;
  // Music points are kept relative to the music volume; they are shown, hit
  // and edited at the level heard.
  const double music_volume = std::isfinite(s.style.audio.music.volume) ? s.style.audio.music.volume : 1.0;
  std::vector<VolumePoint> points = volume::line_points(s.project.volume_lines, track);
  if (music)
    for (VolumePoint& p : points) p.gain *= music_volume;
  const double flat = music ? music_volume : 1.0;
  const auto kind = static_cast<std::uint8_t>(track);
  // Outside the volume-lines mode a track without points shows nothing. Music still does, as its
  // bare line stands for the music volume and can be dragged to change it.
  if (points.empty() && !ctx.volume_lines && !music) return;
  const Rect span{{std::max(ctx.x_at(0), band.min.x), band.min.y}, {std::min(ctx.x_at(ctx.model.total_ms), band.max.x), band.max.y}};
  if (!(span.max.x > span.min.x)) return;
  // The music line is always editable; the others while the volume-lines
  // mode is on (otherwise they are only painted).
  const bool interactive = ctx.volume_lines || music;
  LineView v{ctx, s, track, band, music, flat, kind, std::move(points), span, {}, {}};
  place_points(v);
  VolumeDrag* drag = ctx.drag.as<VolumeDrag>("volume");
  if (drag && drag->track != kind) drag = nullptr;
  std::optional<std::size_t> hovered;
  if (interactive) hovered = take_pointer(ui, v, drag);
  paint_curve(ui, v, hovered, drag);
  // Runs last so that the tip lies over the curve. The edit it commits shows on the next frame, as
  // the curve was painted from this frame's points.
  if (drag && ctx.pointer_known) follow_line_drag(ui, v, *drag);
}

}  // namespace palvoro::timeline::volume_line
