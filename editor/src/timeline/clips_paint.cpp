/*
 * Paints a single clip according to its kind of slice and keeps the one tip shown during a drag.
 * paint_clip stacks its layers in order, from base fill through pictures or tint, top fade and
 * label to the outline, inside a child clipped around the clip. The tip takes two steps: lanes
 * leave it in the host's storage while they draw, and paint_drag_tip later takes it out in the
 * same frame and paints it on a higher layer. A tip not collected in its own frame is dropped.
 */
#include "editor/src/timeline/clips_paint.h"

#include <algorithm>
#include <utility>
#include <cmath>

#include "editor/src/state/edits/recording_edits.h"
#include "editor/src/timeline/lanes.h"
#include "editor/src/timeline/thumbs.h"
#include "editor/src/state/time_labels.h"
#include "project/src/takes.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::timeline {
namespace {

Color scaled(Color c, float alpha) { return alpha >= 1 ? c : at_percent(c, alpha * 100.0); }

// The text cut with "…" to fit `max_w`.
std::string fitted(const ui_kit::Ui& ui, const std::string& text, FontChoice font, float max_w) {
  if (max_w <= 0) return {};
  std::string shown = ui_kit::fit_one_line(ui, text, font, max_w);
  // Nothing at all rather than an ellipsis alone.
  return shown == "\xE2\x80\xA6" && text != shown ? std::string() : shown;
}

// Expects a directly in front of b, in that order. The tolerances let tiny rounding differences
// pass both for the shared source time and for equal speeds.
bool ramp_pair(const Slice& a, const Slice& b) {
  return a.is_source() && b.is_source() && !b.transition && std::fabs(b.source_start_ms - a.source_end_ms) <= 1e-6 &&
         std::fabs(a.time_scale - b.time_scale) > 1e-9;
}

// The strip of recorded pictures along a source clip, in tiles aligned to
// the timeline so that they stay put while the clip's ends move.
void thumbnail_strip(ui_kit::Ui& u, const LaneCtx& ctx, const PlacedSlice& p, Rect r) {
  Thumbnails* thumbs = ctx.thumbs;
  const double ppm = ctx.view.px_per_ms;
  const Rect strip{{r.min.x + 1, r.min.y + 1}, {r.max.x - 1, r.max.y - 1}};
  // Only the part inside the current clip region gets tiles, so a long clip costs no more than
  // what is visible of it.
  const Rect shown = strip.intersect(u.clip());
  if (!thumbs || !(ppm > 0) || shown.width() <= 0 || shown.height() <= 0 || !(p.slice.time_scale > 0)) return;
  // A tile keeps the picture's aspect, at least 8 px wide: a 54 px strip at 16:9 gives 96 px,
  // which at 0.1 px per ms spans 960 ms.
  const float w = std::max(thumbs->aspect() * strip.height(), 8.f);
  const double span = w / ppm;
  const double from = ctx.t_at(shown.min.x), to = ctx.t_at(shown.max.x);
  // Tiles are counted from output time 0, not from the clip's start. With a span of 960 ms and
  // 2000 to 5000 showing, tiles 2 to 5 are drawn.
  const double first = std::floor(from / span), last = std::ceil(to / span);
  // Guards the loop: a bound that is not finite or more than 4096 tiles leaves the strip empty.
  if (!std::isfinite(first) || !std::isfinite(last) || last - first > 4096) return;
  const ui_kit::Color tint = white_a(235);
  for (double k = first; k < last; ++k) {
    const float tile_l = ctx.x_at(k * span);
    const float l = std::max(tile_l, shown.min.x), rr = std::min(tile_l + w, shown.max.x);
    if (rr - l < 0.5f) continue;
    // The picture is the one at the middle of the tile's visible part, held inside the clip and at
    // least 1 ms before its end where the length allows, so a cut tile does not show what lies
    // beyond the clip.
    const double centre = std::clamp(ctx.t_at((l + rr) / 2), p.start_ms, std::max(p.start_ms, p.end_ms() - 1));
    const double source = p.slice.source_start_ms + (centre - p.start_ms) / p.slice.time_scale;
    const auto id = thumbs->get(std::max(source, 0.0));
    // Without a picture the tile is left out and the clip's base fill shows through.
    if (!id) continue;
    // The strip's own ends are rounded; tiles meet square in between.
    std::uint8_t corners = 0;
    if (l - strip.min.x <= 0.5f) corners |= ui_kit::kCornerTopLeft | ui_kit::kCornerBottomLeft;
    if (strip.max.x - rr <= 0.5f) corners |= ui_kit::kCornerTopRight | ui_kit::kCornerBottomRight;
    // The texture range follows the cut, so a partial tile is cropped and not squeezed: with 24 of
    // 96 px missing on the left, it starts at 0.25.
    ui_kit::paint_picture_rounded(u, *id, {{l, strip.min.y}, {rr, strip.max.y}}, 6, corners, {(l - tile_l) / w, 0},
                                  {(rr - tile_l) / w, 1}, tint);
  }
}

// A hold's frozen picture repeated along it.
void frozen_frame(ui_kit::Ui& u, const LaneCtx& ctx, const Slice& s, Rect r) {
  if (!ctx.thumbs || r.width() <= 2) return;
  const auto id = ctx.thumbs->get(std::max(s.source_start_ms - 1, 0.0));
  if (!id) return;
  const Rect strip{{r.min.x + 1, r.min.y + 1}, {r.max.x - 1, r.max.y - 1}};
  const float w = std::max(ctx.thumbs->aspect() * strip.height(), 8.f);
  // Starts at the last tile boundary at or before the visible left, which skips hidden tiles
  // without shifting the pattern. With the strip at -500 and 96 px tiles, a region from 0 starts
  // at -20.
  const float from = std::max(strip.min.x, strip.min.x + std::floor((u.clip().min.x - strip.min.x) / w) * w);
  for (float x = from; x < strip.max.x && x < u.clip().max.x; x += w) {
    const float right = std::min(x + w, strip.max.x);
    ui_kit::paint_picture_rounded(u, *id, {{x, strip.min.y}, {right, strip.max.y}}, 6, ui_kit::kAllCorners, {0, 0},
                                  {(right - x) / w, 1}, white_a(128));
  }
}

}  // namespace

bool in_speed_ramp(std::span<const Slice> slices, std::size_t i) {
  if (i >= slices.size()) return false;
  // Either neighbour is enough, so the first and last slices of a ramp count as part of it too.
  return (i > 0 && ramp_pair(slices[i - 1], slices[i])) || (i + 1 < slices.size() && ramp_pair(slices[i], slices[i + 1]));
}

void vertical_fade(ui_kit::Ui& ui, Rect r, Color top) {
  if (r.width() <= 0 || r.height() <= 0) return;
  const std::vector<ui_kit::MeshVertex> v{{r.min, top}, {{r.max.x, r.min.y}, top}, {{r.min.x, r.max.y}, {}}, {r.max, {}}};
  // Two triangles share the diagonal from top right to bottom left, and the colours are blended
  // between the corners.
  ui_kit::paint_mesh(ui, v, {0, 1, 2, 2, 1, 3});
}

void paint_clip(ui_kit::Ui& ui, const LaneCtx& ctx, const PlacedSlice& p, Rect r, bool selected, bool hovered,
                float alpha) {
  const ui_kit::Palette pal = ui_kit::theme(ui);
  // The 2 px of extra room keep the outline from being cut where it falls outside the rectangle.
  ui_kit::Ui u = ui.child(r.expand(2));
  u.set_clip(ui.clip().intersect(r.expand(2)));
  u.fill_rect(r, 7, scaled(Color{58, 58, 63, 255}, alpha));
  const Slice& s = p.slice;
  const float w = r.width();
  const FontChoice medium{FontFamily::Medium, 11}, semibold{FontFamily::SemiBold, 11};
  if (s.is_source()) {
    thumbnail_strip(u, ctx, p, r);
    vertical_fade(u, {r.min, {r.max.x, std::min(r.min.y + 24, r.max.y)}}, black_a(150));
    if (w > 54) {
      const auto spans = ctx.state.take_spans();
      const std::string len = clip_length_label(p.len_ms());
      std::string text = len;
      // A part name appears when there are several takes or when this is the only clip; otherwise
      // the length stands alone.
      if (spans.size() > 1 || ctx.model.placed.size() == 1) {
        const auto take = takes::take_of_slice(spans, s);
        text = (take ? edits::part_label(ctx.state, take->id) : std::string("Clip")) + "  " + len;
      }
      // The 52 px held back cover the left inset and leave space at the right, where the speed
      // chip sits.
      ui_kit::paint_text(u, fitted(u, text, medium, w - 52), medium, white_a(255), r.min.x + 8, r.min.y + 11, 0);
    }
    // Speed is the inverse of time_scale, so 0.5 reads as 2; normal speed gets no chip. The chip
    // needs less width than the label, so a 50 px clip shows its speed but no name.
    if (w > 40 && std::fabs(1 / s.time_scale - 1) > 1e-6) {
      const std::string text = format_trimmed_number(1 / s.time_scale);
      const float tw = u.measure_text(text, medium).x;
      const Rect pill = Rect::from_size({r.max.x - (tw + 24) - 5, r.min.y + 4}, {tw + 24, 16});
      const Color warn = pal.warning;
      u.rect(pill, 8, black_a(160), 1, at_percent(warn, 60));
      const Vec2 c{pill.min.x + 9, pill.center().y};
      if (in_speed_ramp(ctx.model.slices, p.index))
        u.polyline({{c.x - 4, c.y + 3}, {c.x - 1.5f, c.y + 3}, {c.x + 1.5f, c.y - 3}, {c.x + 4, c.y - 3}}, 1.4f, warn);
      else
        ui_kit::paint_text_centered(u, glyph(0xE2DE), c.x, c.y, 10, warn);
      ui_kit::paint_text(u, text, semibold, warn, pill.min.x + 16, pill.center().y, 0);
    }
  } else if (s.is_hold()) {
    u.fill_rect(r, 7, scaled(pal.surface, alpha));
    frozen_frame(u, ctx, s, r);
    vertical_fade(u, {r.min, {r.max.x, std::min(r.min.y + 24, r.max.y)}}, scaled(black_a(150), alpha));
    if (w > 24) ui_kit::paint_text_centered(u, glyph(0xE39E), r.min.x + 13, r.min.y + 12, 12, scaled(white_a(255), alpha));
    if (w > 54)
      ui_kit::paint_text(u, fitted(u, "Hold  " + clip_length_label(s.slide->len_ms), semibold, w - 34), semibold,
                         scaled(white_a(255), alpha), r.min.x + 24, r.min.y + 12, 0);
  } else {
    u.fill_rect(r, 7, scaled(pal.surface, alpha));
    u.fill_rect(r, 7, scaled(at_percent(Color{169, 162, 214, 255}, 22), alpha));
    vertical_fade(u, {r.min, {r.max.x, r.center().y}}, scaled(white_a(14), alpha));
    if (w > 24) ui_kit::paint_text_centered(u, glyph(0xED32), r.min.x + 13, r.min.y + 12, 12, scaled(pal.text, alpha));
    if (w > 54) {
      std::string label = "Slide";
      for (const SlideItem& item : ctx.state.project.slides)
        if (item.id == s.slide->id) label = SlideItem::label(item);
      // Checked after the project's slides so that the draft's label wins for the same id, and a
      // draft not among them still gets its name.
      if (const auto& draft = ctx.model.draft_slide; draft && draft->id == s.slide->id) label = SlideItem::label(*draft);
      ui_kit::paint_text(u, fitted(u, label + "  " + clip_length_label(s.slide->len_ms), semibold, w - 34), semibold,
                         scaled(pal.text, alpha), r.min.x + 24, r.min.y + 12, 0);
    }
  }
  // Exactly one outline is drawn, and being selected takes precedence over being hovered.
  if (selected) u.stroke_rect(r, 7, 2, white_a(255));
  else if (hovered) u.stroke_rect(r, 7, 1, white_a(90));
  else u.stroke_rect(r, 7, 1, white_a(18));
}

namespace {

// An empty text means that no tip is waiting, which is also the state of a fresh one.
struct DragTip {
  float x = 0, y = 0;
  std::string text;
  bool shadow = true;
  // The frame the tip was left in, compared before painting so that an old tip does not turn up
  // late.
  std::uint64_t frame = 0;
};

const ui_kit::Id kDragTip = ui_kit::make_id("timeline-drag-tip");

}  // namespace

void paint_trim_tip(ui_kit::Ui& ui, float x, float y, const std::string& text, bool shadow) {
  // There is one slot for all lanes, so the last call in a frame replaces any earlier tip.
  DragTip& tip = ui.host().get_or(kDragTip, DragTip{});
  tip = {x, y, text, shadow, ui.host().frame_count()};
}

void paint_drag_tip(ui_kit::Ui& ui) {
  DragTip& left = ui.host().get_or(kDragTip, DragTip{});
  if (left.text.empty()) return;
  // Emptied before the frame check, so a stale tip is discarded as well and a painted one does not
  // return in the next frame.
  const DragTip t = std::exchange(left, DragTip{});
  if (t.frame != ui.host().frame_count()) return;
  const ui_kit::Palette pal = ui_kit::theme(ui);
  ui_kit::Ui tip = ui.child(ui.max_rect());
  tip.set_layer(ui_kit::Layer::Tooltip);
  const FontChoice mono{FontFamily::Monospace, 11};
  const Vec2 size = tip.measure_text(t.text, mono);
  const Rect box = Rect::from_size({t.x + 12, t.y - 30}, {size.x + 14, size.y + 8});
  if (t.shadow) ui_kit::paint_shadow(tip, box, 6, 4, 12, pal.shadow);
  tip.rect(box, 6, pal.surface, 1, pal.border);
  ui_kit::paint_text(tip, t.text, mono, pal.text, box.min.x + 7, box.center().y, 0);
}

}  // namespace palvoro::timeline
