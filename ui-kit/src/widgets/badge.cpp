/*
 * Turns design numbers and theme colours into badges and marks, with no state kept between calls.
 * The widget functions reserve a rectangle, paint only if it is visible, and return a hover
 * response either way; a badge also adds an accessibility label. The marks share one coordinate
 * system, scaled by the wanted height over kMarkUnits. Their triangles go through rounded_triangle
 * before being filled, so the play mark and the logo get the same corners.
 */
#include "ui-kit/src/widgets/badge.h"

#include <algorithm>
#include <cmath>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::ui_kit {

namespace {

constexpr float kCornerUnits = 14;
// Corner centres, not tips: the radius of 14 is added around them. The shape thus spans 14 - 14 =
// 0 to 132 + 14 = 146 down, the full mark height, and 118 + 14 = 132 across, the width used below.
constexpr std::array<Vec2, 3> kPlayCorners{{{14, 14}, {14, 132}, {118, 73}}};
// The play triangle moved 355 units right; its right edge, 473 + 14 = 487, is kLogoUnitsWide.
constexpr std::array<Vec2, 3> kLogoCorners{{{369, 14}, {369, 132}, {473, 73}}};
constexpr float kWordmarkX = 554.9f;
constexpr float kWordmarkBaseline = 156.6f;
constexpr float kWordmarkSize = 232.03f;
constexpr std::string_view kProductName = "palvoro";

Response describe_label(Ui& ui, Rect r, Id id, std::string label) {
  Response resp = ui.interact(r, id, Sense::Hover);
  AccessNode n;
  n.id = id;
  n.role = Role::Label;
  n.label = std::move(label);
  n.disabled = !resp.enabled;
  n.rect = r;
  ui.access(std::move(n));
  return resp;
}

}  // namespace

BadgeColors badge_colors(Tone tone, const Palette& p) {
  switch (tone) {
    case Tone::Neutral: return {p.text_secondary, p.surface_hover};
    case Tone::Accent: return {p.accent_hover, p.accent_soft};
    case Tone::Success: return {p.success, p.success.scaled(0.16f)};
    case Tone::Warning: return {p.warning, p.warning.scaled(0.16f)};
    case Tone::Danger: return {p.danger, p.danger.scaled(0.16f)};
    case Tone::Notice: return {p.notice, p.notice.scaled(0.16f)};
  }
  return {p.text_secondary, p.surface_hover};
}

Response badge(Ui& ui, const Badge& b) {
  Palette pal = theme(ui);
  FontChoice f = font(1, 11);
  float tw = ui.measure_text(b.text, f).x;
  // Room before the text: a dot 6 wide or an icon 12 wide, plus a gap of 4. The 16 in the width
  // below is 8 of padding at either end.
  float lead = b.dot ? 10 : !b.icon.empty() ? 16 : 0;
  Rect r = ui.allocate({tw + 16 + lead, 20});
  BadgeColors c = badge_colors(b.tone, pal);
  if (ui.is_visible(r)) {
    ui.fill_rect(r, 255, c.fill);
    float x = r.min.x + 8, cy = r.center().y;
    if (b.dot) ui.circle({x + 3, cy}, 3, c.text);
    else if (!b.icon.empty()) paint_text_centered(ui, b.icon, x + 6, cy, 12, c.text, false);
    x += lead;
    if (!b.text.empty()) ui.text({std::round(x), std::round(cy - cap_height(ui, f))}, b.text, f, c.text);
  }
  return describe_label(ui, r, ui.widget_id("badge", b.text), b.text);
}

// Swings an arc of ten points around each corner centre, from the normal of the edge coming in to
// that of the edge going out. Neighbouring arcs end on the same normal, so joining them gives
// straight sides 14 units outside the centres.
std::vector<Vec2> rounded_triangle(std::array<Vec2, 3> P, float s, Vec2 o) {
  Vec2 centroid{(P[0].x + P[1].x + P[2].x) / 3, (P[0].y + P[1].y + P[2].y) / 3};
  auto unit = [](Vec2 d) {
    float l = std::sqrt(d.x * d.x + d.y * d.y);
    return l > 0 ? Vec2{d.x / l, d.y / l} : d;
  };
  // The normal of an edge through `on` that points away from the centroid.
  auto outward = [&](Vec2 d, Vec2 on) {
    Vec2 n{d.y, -d.x};
    if (n.x * (on.x - centroid.x) + n.y * (on.y - centroid.y) < 0) n = {-n.x, -n.y};
    return n;
  };
  std::vector<Vec2> pts;
  pts.reserve(30);
  for (int i = 0; i < 3; ++i) {
    Vec2 prev = P[std::size_t((i + 2) % 3)], cur = P[std::size_t(i)], next = P[std::size_t((i + 1) % 3)];
    Vec2 n1 = outward(unit({cur.x - prev.x, cur.y - prev.y}), cur);
    Vec2 n2 = outward(unit({next.x - cur.x, next.y - cur.y}), cur);
    // The sweep must take the short way round. At the play triangle's first corner the normals are
    // at about -60 and 180 degrees, 240 apart; taking a full turn off the second gives -180, a
    // sweep of 120 around the outside.
    float a1 = std::atan2(n1.y, n1.x), a2 = std::atan2(n2.y, n2.x);
    constexpr float pi = 3.14159265358979f;
    while (a2 - a1 > pi) a2 -= 2 * pi;
    while (a2 - a1 < -pi) a2 += 2 * pi;
    for (int k = 0; k < 10; ++k) {
      // Dividing by 9 makes the ten points include both ends of the arc.
      float a = a1 + float(k) * (a2 - a1) / 9;
      pts.push_back({(cur.x + kCornerUnits * std::cos(a)) * s + o.x, (cur.y + kCornerUnits * std::sin(a)) * s + o.y});
    }
  }
  // Twice the signed area. With y pointing down, a positive sum is clockwise on screen; both
  // corner sets above come out negative and are reversed.
  float sum = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    Vec2 a = pts[i], b = pts[(i + 1) % pts.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  if (sum < 0) std::reverse(pts.begin(), pts.end());
  return pts;
}

float paint_play_triangle(Ui& ui, Vec2 top_left, float height, Color color) {
  float s = height / kMarkUnits;
  paint_convex(ui, rounded_triangle(kPlayCorners, s, top_left), color);
  return 132 * s;
}

void paint_play_mark(Ui& ui, Rect rect, Color tile, Color triangle) {
  float side = std::min(rect.width(), rect.height());
  // Written this way round so that a side that is not a number is turned away too.
  if (!(side > 0)) return;
  Vec2 c = rect.center();
  Rect sq{{c.x - side / 2, c.y - side / 2}, {c.x + side / 2, c.y + side / 2}};
  ui.fill_rect(sq, std::clamp(std::round(0.22f * side), 0.0f, 255.0f), tile);
  float t = 0.46f * side;
  float w = 132 * t / kMarkUnits;
  // The triangle is heavier on its left, so it sits right of true centre: for a side of 100 it is
  // about 41.6 wide, with 17.5 left of the centre and 24.1 right.
  paint_play_triangle(ui, {c.x - 0.42f * w, c.y - t / 2}, t, triangle);
}

Response play_mark_ui(Ui& ui, float size) {
  Rect r = ui.allocate({size, size});
  if (ui.is_visible(r)) paint_play_mark(ui, r, Color::rgb(0x1E1E1E), Color::rgb(0xFF8A5C));
  return ui.interact(r, ui.widget_id("play_mark", ""), Sense::Hover);
}

MarkColors logo_colors(const Ui& ui) {
  return theme(ui).dark ? MarkColors{Color::rgb(0xF7F5F2), Color::rgb(0xFF8A5C)}
                        : MarkColors{Color::rgb(0x1E1E1E), Color::rgb(0xFF8A5C)};
}

void paint_logo_mark(Ui& ui, Vec2 at, float h, MarkColors colors) {
  float c = h / kMarkUnits;
  ui.circle({at.x + 73 * c, at.y + 73 * c}, 73 * c, colors.primary);
  ui.circle({at.x + 245 * c, at.y + 73 * c}, 73 * c, colors.primary);
  paint_convex(ui, rounded_triangle(kLogoCorners, c, at), colors.triangle);
}

Response wordmark_ui(Ui& ui, float h, MarkColors colors) {
  float c = h / kMarkUnits;
  FontChoice f = font(3, std::max(1.0f, kWordmarkSize * c));
  TextLayout layout = TextLayout::single(std::string(kProductName), f, colors.primary);
  layout.sections[0].letter_spacing = -0.025f * f.size;
  Galley text = ui.layout_text(layout);
  // Distance from the top of the text to its baseline, estimated as 0.8 of the height when nothing
  // was laid out.
  float a = text.rows.empty() || text.glyphs.empty() ? 0.8f * text.size.y : text.rows[0].rect.min.y + text.rows[0].baseline;
  float l = kWordmarkBaseline * c - a;
  // Negative when the text starts above the discs. The rectangle grows by that much and the mark
  // moves down by it, so the result can be taller than h. With h 146 and a baseline 220 down the
  // text, l is -63.4: text at the top, discs 63.4 lower.
  float m = std::min(l, 0.0f);
  Rect r = ui.allocate({text.size.x + kWordmarkX * c, std::max(text.size.y + l, h) - m});
  if (ui.is_visible(r)) {
    float y = r.min.y - m;
    paint_logo_mark(ui, {r.min.x, y}, h, colors);
    ui.galley({r.min.x + kWordmarkX * c, y + l}, text);
  }
  return ui.interact(r, ui.widget_id("wordmark", ""), Sense::Hover);
}

Response wordmark(Ui& ui, float height) { return wordmark_ui(ui, height, logo_colors(ui)); }

}  // namespace palvoro::ui_kit
