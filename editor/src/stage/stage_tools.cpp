#include "editor/src/stage/stage_tools.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "editor/src/state/edits/stage_edits.h"
#include "editor/src/state/editor_state.h"
#include "project/src/timeline.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"

namespace palvoro::stage {

using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Rect;
using ui_kit::Response;
using ui_kit::Sense;
using SVec = ui_kit::Vec2;

namespace {

constexpr Color kMaskColor{0xD9, 0x57, 0x7A, 255};

Color alpha(Color c, float a) { return c.scaled(std::clamp(a, 0.0f, 1.0f)); }

int percent(double v) { return int(std::round(v * 100)); }

double out_w(const Scene& s) { return std::max<double>(s.style.width, 1); }
double out_h(const Scene& s) { return std::max<double>(s.style.height, 1); }

void dashed_rect(ui_kit::Ui& ui, Rect r, float dash, float every, float width, Color c) {
  auto run = [&](SVec a, SVec b) {
    const float len = std::hypot(b.x - a.x, b.y - a.y);
    if (len <= 0) return;
    const SVec d{(b.x - a.x) / len, (b.y - a.y) / len};
    for (float s = 0; s < len; s += every) {
      const float e = std::min(len, s + dash);
      ui.line({a.x + d.x * s, a.y + d.y * s}, {a.x + d.x * e, a.y + d.y * e}, width, c);
    }
  };
  run(r.min, {r.max.x, r.min.y});
  run({r.max.x, r.min.y}, r.max);
  run(r.max, {r.min.x, r.max.y});
  run({r.min.x, r.max.y}, r.min);
}

std::string_view kind_name(MaskKind k) {
  switch (k) {
    case MaskKind::Blur: return "Blur";
    case MaskKind::Pixelate: return "Pixelate";
    case MaskKind::Redact: return "Redact";
    case MaskKind::Highlight: return "Highlight";
  }
  return "Blur";
}

std::string_view kind_glyph(MaskKind k) {
  switch (k) {
    case MaskKind::Blur: return "\uE566";
    case MaskKind::Pixelate: return "\uE464";
    case MaskKind::Redact: return "\uE3F0";
    case MaskKind::Highlight: return "\uE472";
  }
  return "\uE566";
}

Rect screen_rect(const Scene& scene, double t, const MaskRect& r, Rect image) {
  const SVec a = screen_point_of(scene, t, r.x, r.y, image);
  const SVec b = screen_point_of(scene, t, r.x + r.width, r.y + r.height, image);
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

// The eight handles: corners, then the edge middles.
std::array<SVec, 8> handle_points(Rect r) {
  const SVec c = r.center();
  return {SVec{r.min.x, r.min.y}, SVec{r.max.x, r.min.y}, SVec{r.min.x, r.max.y}, SVec{r.max.x, r.max.y},
          SVec{c.x, r.min.y},     SVec{c.x, r.max.y},     SVec{r.min.x, c.y},     SVec{r.max.x, c.y}};
}

MaskRect resized(const MaskRect& s, std::size_t handle, SVec p) {
  double x0 = s.x, y0 = s.y, x1 = s.x + s.width, y1 = s.y + s.height;
  switch (handle) {
    case 0: x0 = p.x; y0 = p.y; break;
    case 1: y0 = p.y; x1 = p.x; break;
    case 2: x0 = p.x; y1 = p.y; break;
    case 3: y1 = p.y; x1 = p.x; break;
    case 4: y0 = p.y; break;
    case 5: y1 = p.y; break;
    case 6: x0 = p.x; break;
    default: x1 = p.x; break;
  }
  return MaskRect::make(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

// ---- Mapping

SVec recording_point_at(const Scene& scene, double t, SVec o) {
  const palvoro::Vec2 p0 = scene.output_point_at(t, 0, 0);
  const palvoro::Vec2 px = scene.output_point_at(t, 1, 0);
  const palvoro::Vec2 py = scene.output_point_at(t, 0, 1);
  const double ax = px.x - p0.x, ay = px.y - p0.y, bx = py.x - p0.x, by = py.y - p0.y;
  const double det = ax * by - bx * ay;
  if (std::abs(det) < 1e-12) return {0.5f, 0.5f};
  const double dx = o.x - p0.x, dy = o.y - p0.y;
  return {float((dx * by - bx * dy) / det), float((ax * dy - dx * ay) / det)};
}

SVec screen_point_of(const Scene& scene, double t, double x, double y, Rect image) {
  const palvoro::Vec2 o = scene.output_point_at(t, x, y);
  return {float(image.min.x + o.x / out_w(scene) * image.width()), float(image.min.y + o.y / out_h(scene) * image.height())};
}

SVec recording_point_of_screen(const Scene& scene, double t, SVec p, Rect image) {
  const SVec o{float(out_w(scene) * (p.x - image.min.x) / std::max(image.width(), 1.0f)),
               float(out_h(scene) * (p.y - image.min.y) / std::max(image.height(), 1.0f))};
  return recording_point_at(scene, t, o);
}

// ---- Zoom aiming

std::string zoom_aim_title(double x, double y) {
  return fmt::format("Added a zoom aimed at {} %, {} %", percent(x), percent(y));
}

void aim_zoom(ui_kit::Ui& ui, Rect image, const Scene& scene, EditorState& editor, bool& place_zoom,
              std::vector<EditorEffect>& out) {
  const ui_kit::Palette p = ui_kit::theme(ui);
  const Color strong = p.accent_hover;
  const Response r = ui.interact(image, ui.id("place-zoom"), Sense::Click);
  ui.stroke_rect(image.shrink(1), 8, 2, strong);
  const SVec ptr = ui.host().input().pointer;
  if (r.hovered && image.contains(ptr)) {
    ui.line({ptr.x, image.min.y}, {ptr.x, image.max.y}, 1, alpha(strong, 0.5f));
    ui.line({image.min.x, ptr.y}, {image.max.x, ptr.y}, 1, alpha(strong, 0.5f));
    ui.circle(ptr, 14, Color{0, 0, 0, 0}, 2, strong);
    ui.circle(ptr, 3, strong);
  }
  const std::string hint = "Click where the zoom should aim · Esc cancels";
  const FontChoice font{FontFamily::Medium, 12};
  const SVec ts = ui.measure_text(hint, font);
  const float pw = ts.x + 36;
  const float cy = image.min.y + 22;
  const Rect pill{{image.center().x - pw / 2, cy - 13}, {image.center().x + pw / 2, cy + 13}};
  ui.fill_rect(pill, 13, alpha(p.surface, 0.95f));
  ui_kit::paint_text_centered(ui, "\uE1D8", pill.min.x + 15, cy, 12, strong);
  ui.text({pill.min.x + 26, cy - ts.y / 2}, hint, font, p.text);

  if (!r.clicked || r.clicked_by_key || !image.contains(ptr)) return;
  const double t = editor.playhead_ms / 1000.0;
  const SVec rec = recording_point_of_screen(scene, t, ptr, image);
  const Rect01 crop = scene.crop_at(t).clamped();
  const double x = std::clamp((rec.x - crop.x) / std::max(crop.width, 1e-9), 0.0, 1.0);
  const double y = std::clamp((rec.y - crop.y) / std::max(crop.height, 1e-9), 0.0, 1.0);
  stage_edits::add_zoom_at_target(editor, x, y);
  out.push_back(EditorEffect::edit_notice(zoom_aim_title(x, y)));
  place_zoom = false;
}

// ---- Mask rectangles

namespace {

struct MaskHits {
  std::vector<Response> rects;        // every rectangle's, in order
  std::array<Response, 8> handles{};  // the active rectangle's handles
  MaskRect active_rect;               // after a click chose another
  bool drawing_start = false;
};

const Mask* find_mask(const EditorState& editor, std::uint64_t mask_id) {
  const Mask* found = nullptr;
  for (const Mask& m : editor.project.masks)
    if (m.id == mask_id) found = &m;
  return found;
}

// The hit areas of every rectangle, the active one's body and its eight
// handles; a press starts the drag it lands on (Alt or the background draws).
MaskHits mask_hits(ui_kit::Ui& ui, Rect image, const Scene& scene, double t, const Mask& mask,
                   const std::vector<MaskRect>& rects, MaskTool& tool, const Response& background, std::optional<SVec> press, ui_kit::Id base) {
  const bool alt = ui.host().input().alt_held;
  const std::uint64_t mask_id = mask.id;
  MaskHits hits;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const Rect sr = screen_rect(scene, t, rects[i], image);
    Response r = ui.interact(sr, ui_kit::make_id(fmt::format("other-{}", i), base), Sense::ClickAndDrag);
    if ((r.clicked || r.drag_started) && !alt) {
      tool.active = i;
      tool.editing = mask_id;
    }
    if (r.drag_started && !alt && press) {
      tool.drag = {};
      tool.drag.kind = MaskDrag::Kind::Moving;
      tool.drag.grab = recording_point_of_screen(scene, t, *press, image);
      tool.drag.start = rects[i];
    }
    if (r.drag_started && alt) hits.drawing_start = true;
    hits.rects.push_back(r);
  }
  // An area the list no longer has falls back to the main one.
  const MaskRect active_rect = hits.active_rect = Mask::rect_at(mask, tool.active).value_or(mask.rect);
  const Rect active_sr = screen_rect(scene, t, active_rect, image);
  const Response body = ui.interact(active_sr, ui_kit::make_id("body", base), Sense::Drag);
  if (body.drag_started && !alt && press) {
    tool.drag = {};
    tool.drag.kind = MaskDrag::Kind::Moving;
    tool.drag.grab = recording_point_of_screen(scene, t, *press, image);
    tool.drag.start = active_rect;
  }
  if (body.drag_started && alt) hits.drawing_start = true;
  const auto handles = handle_points(active_sr);
  for (std::size_t i = 0; i < 8; ++i) {
    const Rect hit{{handles[i].x - 7, handles[i].y - 7}, {handles[i].x + 7, handles[i].y + 7}};
    hits.handles[i] = ui.interact(hit, ui_kit::make_id(fmt::format("handle-{}", i), base), Sense::Drag);
    if (hits.handles[i].drag_started) {
      tool.drag = {};
      tool.drag.kind = MaskDrag::Kind::Resizing;
      tool.drag.handle = i;
      tool.drag.start = active_rect;
    }
  }
  if (background.drag_started) hits.drawing_start = true;
  if (hits.drawing_start && press && image.contains(*press) &&
      (tool.drag.kind == MaskDrag::Kind::None || alt)) {
    tool.drag = {};
    tool.drag.kind = MaskDrag::Kind::Drawing;
    tool.drag.add = alt && mask.more_rects.count < MoreRects::kCapacity;
    tool.drag.start_point = recording_point_of_screen(scene, t, *press, image);
    tool.drag.start_screen = *press;
  }
  return hits;
}

// Follows the drag while the button is held; its release ends it, with a
// notice for a drawn rectangle.
void follow_mask_drag(ui_kit::Host& host, Rect image, const Scene& scene, double t, EditorState& editor,
                      std::uint64_t mask_id, const MaskRect& active_rect, MaskTool& tool,
                      std::vector<EditorEffect>& out) {
  const SVec ptr = host.input().pointer;
  if (tool.drag.kind != MaskDrag::Kind::None && host.input().primary_down) {
    const SVec p = recording_point_of_screen(scene, t, ptr, image);
    MaskDrag& d = tool.drag;
    if (d.kind == MaskDrag::Kind::Drawing) {
      if (!d.moved_enough && std::abs(ptr.x - d.start_screen.x) >= 6 && std::abs(ptr.y - d.start_screen.y) >= 6)
        d.moved_enough = true;
      if (d.moved_enough) {
        const MaskRect r = MaskRect::make(d.start_point.x, d.start_point.y, p.x - d.start_point.x, p.y - d.start_point.y);
        if (d.add && !d.added) {
          if (auto index = stage_edits::add_mask_rect(editor, mask_id, r)) {
            d.added = *index;
            tool.active = *index;
          }
        } else if (d.add) {
          stage_edits::move_mask_rect(editor, mask_id, *d.added, r);
        } else if (!(r == active_rect)) {
          stage_edits::move_mask_rect(editor, mask_id, tool.active, r);
        }
      }
    } else if (d.kind == MaskDrag::Kind::Moving) {
      const MaskRect r = MaskRect::moved_by(d.start, p.x - d.grab.x, p.y - d.grab.y);
      if (!(r == active_rect)) stage_edits::move_mask_rect(editor, mask_id, tool.active, r);
    } else {
      const MaskRect r = resized(d.start, d.handle, p);
      if (!(r == active_rect)) stage_edits::move_mask_rect(editor, mask_id, tool.active, r);
    }
  } else if (tool.drag.kind != MaskDrag::Kind::None) {
    if (tool.drag.kind == MaskDrag::Kind::Drawing && tool.drag.moved_enough)
      out.push_back(EditorEffect::edit_notice(tool.drag.add ? "Added a mask rectangle" : "Drew the mask"));
    tool.drag = {};
  }
}

// Draws the rectangles from the state after this frame's edits: the others
// dashed, the active one with its handles, its label and the remove button.
void draw_mask(ui_kit::Ui& ui, Rect image, const Scene& scene, double t, EditorState& editor, const Mask* now,
               bool showing, const MaskHits& hits, MaskTool& tool, ui_kit::Id base, std::vector<EditorEffect>& out) {
  const std::uint64_t mask_id = now->id;
  const std::vector<MaskRect> shown = Mask::rects(*now);
  tool.active = std::min(tool.active, shown.size() - 1);
  const Rect clip = ui.clip();
  ui.set_clip(image.expand(8).intersect(clip));
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (i == tool.active) continue;
    const Rect sr = screen_rect(scene, t, shown[i], image);
    const bool hovered = i < hits.rects.size() && hits.rects[i].hovered;
    ui.fill_rect(sr, 4, alpha(kMaskColor, hovered ? 0.14f : 0.07f));
    dashed_rect(ui, sr, 8, 14, 1, alpha(kMaskColor, 0.8f));
  }
  const Rect ar = screen_rect(scene, t, shown[tool.active], image);
  ui.fill_rect(ar, 4, alpha(kMaskColor, showing ? 0.10f : 0.06f));
  if (showing) ui.stroke_rect(ar, 4, 1.5f, kMaskColor);
  else dashed_rect(ui, ar, 8, 14, 1, alpha(kMaskColor, 0.7f));
  const auto hp = handle_points(ar);
  for (std::size_t i = 0; i < 8; ++i) {
    const bool hot = hits.handles[i].hovered || (tool.drag.kind == MaskDrag::Kind::Resizing && tool.drag.handle == i);
    const Rect h{{hp[i].x - 4.5f, hp[i].y - 4.5f}, {hp[i].x + 4.5f, hp[i].y + 4.5f}};
    ui.rect(h, 2, hot ? kMaskColor : Color{255, 255, 255, 255}, 1, kMaskColor);
  }
  // The label, and the remove button with two or more rectangles.
  std::string label(kind_name(now->kind));
  if (!showing) label += " · not at this time";
  if (shown.size() >= 2) label += fmt::format(" · {} of {}", tool.active + 1, shown.size());
  const FontChoice font{FontFamily::Medium, 11};
  const SVec ts = ui.measure_text(label, font);
  float top = ar.min.y - 24;
  if (top < image.min.y + 2) top = ar.max.y + 6;
  const Rect pill = Rect::from_size({ar.min.x, top}, {ts.x + 26, 18});
  ui.fill_rect(pill, 9, kMaskColor);
  ui_kit::paint_text_centered(ui, kind_glyph(now->kind), pill.min.x + 10, pill.center().y, 10, Color{255, 255, 255, 255});
  ui.text({pill.min.x + 19, pill.center().y - ts.y / 2}, label, FontChoice{FontFamily::SemiBold, 11},
          Color{255, 255, 255, 255});
  if (shown.size() >= 2) {
    const SVec c{pill.max.x + 12, pill.center().y};
    const Response rm = ui.interact({{c.x - 9, c.y - 9}, {c.x + 9, c.y + 9}}, ui_kit::make_id("remove-rect", base), Sense::Click);
    ui.circle(c, 9, rm.hovered ? kMaskColor : alpha(kMaskColor, 0.75f));
    ui_kit::paint_text_centered(ui, "\uE4F6", c.x, c.y, 10, Color{255, 255, 255, 255});
    (void)ui_kit::hover_tooltip(ui, rm, "Remove this rectangle");
    if (rm.clicked && stage_edits::remove_mask_rect(editor, mask_id, tool.active)) {
      tool.active = tool.active > 0 ? tool.active - 1 : 0;
      out.push_back(EditorEffect::edit_notice("Removed a mask rectangle"));
    }
  }
  ui.set_clip(clip);
}

}  // namespace

void edit_masks(ui_kit::Ui& ui, Rect image, const Scene& scene, EditorState& editor, std::uint64_t mask_id,
                MaskTool& tool, const Response& background, std::optional<SVec> press, std::vector<EditorEffect>& out) {
  const Mask* found = find_mask(editor, mask_id);
  if (!found) {
    tool.drag = {};
    return;
  }
  const Mask mask = *found;
  if (tool.editing != mask_id) {
    tool.editing = mask_id;
    tool.active = 0;
  }
  // The area picked in the mask panel is the one the box edits, and an area
  // picked here is the panel's: both read and write the state's choice.
  if (editor.mask_area && editor.mask_area->first == mask_id) tool.active = editor.mask_area->second;
  tool.active = std::min(tool.active, mask.more_rects.count);
  const double t = editor.playhead_ms / 1000.0;
  ui_kit::Host& host = ui.host();
  const auto source = timeline::output_to_source_ms(editor.live_slices(), editor.playhead_ms);
  const bool showing = source && !mask.disabled && *source >= mask.source_start_ms && *source < mask.source_end_ms;
  const std::vector<MaskRect> rects = Mask::rects(mask);
  const ui_kit::Id base = ui_kit::make_id(fmt::format("mask-edit-{}", mask_id), ui.id("mask-edit"));

  const MaskHits hits = mask_hits(ui, image, scene, t, mask, rects, tool, background, press, base);
  // The selected mask's areas, the one its handles size chosen: a press
  // chooses an area, as a click does.
  static constexpr const char* kNouns[] = {"Blur", "Pixelation", "Redaction", "Highlight"};
  const char* noun = kNouns[std::min<std::size_t>(std::size_t(mask.kind), std::size(kNouns) - 1)];
  for (std::size_t i = 0; i < hits.rects.size(); ++i) {
    const Response& h = hits.rects[i];
    std::string name = std::string(noun) + (hits.rects.size() > 1 ? fmt::format(", area {} of {}", i + 1, hits.rects.size()) : "");
    ui.access({h.id, ui_kit::Role::Button, std::move(name) + " on the video", {}, false, i == tool.active, false,
               h.has_focus, h.rect});
  }
  follow_mask_drag(host, image, scene, t, editor, mask_id, hits.active_rect, tool, out);

  // Drawn from the state after this frame's edits.
  const Mask* now = find_mask(editor, mask_id);
  if (!now) return;
  draw_mask(ui, image, scene, t, editor, now, showing, hits, tool, base, out);
  editor.mask_area = std::pair{mask_id, tool.active};
}

std::optional<ui_kit::Rect> pointer_menu(ui_kit::Host& host, ui_kit::Id menu_id, bool hovered, bool secondary_pressed,
                                         ui_kit::Rect fallback) {
  const ui_kit::Id at = ui_kit::make_id("anchor", menu_id);
  if (hovered && secondary_pressed) {
    const ui_kit::Vec2 p = host.input().pointer;
    host.put(at, ui_kit::Rect{p, {p.x + 1, p.y + 1}});
    host.open_popup(menu_id);
  }
  if (!host.popup_open(menu_id)) return std::nullopt;
  return host.get_or<ui_kit::Rect>(at, fallback);
}

}  // namespace palvoro::stage
