#include "editor/src/timeline/clips_paint.h"

#include <algorithm>
#include <cmath>

#include "editor/src/timeline/lanes.h"
#include "editor/src/timeline/time_labels.h"
#include "project/src/takes.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/widgets/paint.h"

namespace palvoro::timeline {
namespace {

Color scaled(Color c, float alpha) { return alpha >= 1 ? c : at_percent(c, alpha * 100.0); }

// The text cut with "…" to fit `max_w`.
std::string fitted(const ui_kit::Ui& ui, std::string text, FontChoice font, float max_w) {
  if (max_w <= 0) return {};
  if (ui.measure_text(text, font).x <= max_w) return text;
  while (!text.empty()) {
    do text.pop_back();
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80);
    if (ui.measure_text(text + "\xE2\x80\xA6", font).x <= max_w) return text + "\xE2\x80\xA6";
  }
  return {};
}

bool ramp_pair(const Slice& a, const Slice& b) {
  return a.is_source() && b.is_source() && !b.transition && std::fabs(b.source_start_ms - a.source_end_ms) <= 1e-6 &&
         std::fabs(a.time_scale - b.time_scale) > 1e-9;
}

}  // namespace

bool in_speed_ramp(std::span<const Slice> slices, std::size_t i) {
  if (i >= slices.size()) return false;
  return (i > 0 && ramp_pair(slices[i - 1], slices[i])) || (i + 1 < slices.size() && ramp_pair(slices[i], slices[i + 1]));
}

std::string take_label(const EditorState& s, std::uint64_t take_id) {
  for (const TakeLabel& t : s.project.takes)
    if (t.id == take_id && !t.name.empty()) return t.name;
  const auto spans = s.take_spans();
  for (std::size_t i = 0; i < spans.size(); ++i)
    if (spans[i].id == take_id) return "Take " + std::to_string(i + 1);
  return "Take";
}

void vertical_fade(ui_kit::Ui& ui, Rect r, Color top) {
  if (r.width() <= 0 || r.height() <= 0) return;
  const std::vector<ui_kit::MeshVertex> v{{r.min, top}, {{r.max.x, r.min.y}, top}, {{r.min.x, r.max.y}, {}}, {r.max, {}}};
  ui_kit::paint_mesh(ui, v, {0, 1, 2, 2, 1, 3});
}

void paint_clip(ui_kit::Ui& ui, const LaneCtx& ctx, const PlacedSlice& p, Rect r, bool selected, bool hovered,
                float alpha) {
  const ui_kit::Palette pal = ui_kit::theme(ui);
  ui_kit::Ui u = ui.child(r.expand(2));
  u.set_clip(ui.clip().intersect(r.expand(2)));
  u.fill_rect(r, 7, scaled(Color{58, 58, 63, 255}, alpha));
  const Slice& s = p.slice;
  const float w = r.width();
  const FontChoice medium{FontFamily::Medium, 11}, semibold{FontFamily::SemiBold, 11};
  if (s.is_source()) {
    vertical_fade(u, {r.min, {r.max.x, std::min(r.min.y + 24, r.max.y)}}, black_a(150));
    if (w > 54) {
      const auto spans = ctx.state.take_spans();
      const std::string len = clip_length_label(p.len_ms());
      std::string text = len;
      if (spans.size() > 1 || ctx.model.placed.size() == 1) {
        const auto take = takes::take_of_slice(spans, s);
        text = (take ? take_label(ctx.state, take->id) : std::string("Clip")) + "  " + len;
      }
      ui_kit::paint_text(u, fitted(u, text, medium, w - 52), medium, white_a(255), r.min.x + 8, r.min.y + 11, 0);
    }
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
      ui_kit::paint_text(u, fitted(u, label + "  " + clip_length_label(s.slide->len_ms), semibold, w - 34), semibold,
                         scaled(pal.text, alpha), r.min.x + 24, r.min.y + 12, 0);
    }
  }
  if (selected) u.stroke_rect(r, 7, 2, white_a(255));
  else if (hovered) u.stroke_rect(r, 7, 1, white_a(90));
  else u.stroke_rect(r, 7, 1, white_a(18));
}

void paint_trim_tip(ui_kit::Ui& ui, float x, float y, const std::string& text) {
  const ui_kit::Palette pal = ui_kit::theme(ui);
  ui_kit::Ui tip = ui.child(ui.host().input().screen.x > 0 ? Rect{{0, 0}, ui.host().input().screen} : ui.max_rect());
  tip.set_clip(Rect{{-1e6f, -1e6f}, {1e6f, 1e6f}});
  tip.set_layer(ui_kit::Layer::Tooltip);
  const FontChoice mono{FontFamily::Monospace, 11};
  const Vec2 size = tip.measure_text(text, mono);
  const Rect box = Rect::from_size({x + 12, y - 30}, {size.x + 14, size.y + 8});
  ui_kit::paint_shadow(tip, box, 6, 4, 12, pal.shadow);
  tip.rect(box, 6, pal.surface, 1, pal.border);
  ui_kit::paint_text(tip, text, mono, pal.text, box.min.x + 7, box.center().y, 0);
}

}  // namespace palvoro::timeline
