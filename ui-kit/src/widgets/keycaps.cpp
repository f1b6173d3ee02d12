/*
 * Measures a shortcut's key names and draws them as a row of caps, alone, centred in a given
 * rectangle, or after a tooltip's text. One measuring step supplies the widths both for reserving
 * space and for painting, so the two agree as long as the same size flag is used. The tooltip row
 * forces the small size in both places for that reason.
 */
#include "ui-kit/src/widgets/keycaps.h"

#include <algorithm>
#include <cmath>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::ui_kit {

namespace {

struct Row {
  std::vector<float> name_w, cap_w;
  float width = 0;
};

Row measure(const Ui& ui, const Keycaps& caps) {
  KeycapMetrics m = keycap_metrics(caps.small);
  Row row;
  for (const std::string& k : caps.keys) {
    float w = ui.measure_text(k, font(1, m.font_size)).x;
    row.name_w.push_back(w);
    // Five points on either side of the name, but not narrower than the cap is high: at the normal
    // height of 20, a name 6 wide gets 20 and one 30 wide gets 40.
    row.cap_w.push_back(std::max(w + 10, m.height));
    row.width += row.cap_w.back();
  }
  // Gaps lie between caps, so three caps have two; the check keeps size() - 1 from wrapping round
  // on an empty list.
  if (!caps.keys.empty()) row.width += float(caps.keys.size() - 1) * m.gap;
  return row;
}

}  // namespace

float keycaps_width(const Ui& ui, const Keycaps& caps) { return measure(ui, caps).width; }

Response keycaps_ui(Ui& ui, const Keycaps& caps) {
  KeycapMetrics m = keycap_metrics(caps.small);
  Row row = measure(ui, caps);
  Rect r = ui.allocate({row.width, m.height});
  std::string name;
  for (const std::string& k : caps.keys) name += k + "+";
  Response resp = ui.interact(r, ui.widget_id("keycaps", name), Sense::Hover);
  // A row out of view skips the painting but has already taken its space and still reports its
  // access node.
  if (ui.is_visible(r) && !caps.keys.empty()) {
    Palette pal = theme(ui);
    FontChoice f = font(1, m.font_size);
    float x = r.min.x;
    for (std::size_t i = 0; i < caps.keys.size(); ++i) {
      float w = row.cap_w[i];
      Rect cap{{x, r.min.y}, {x + w, r.min.y + m.height}};
      ui.rect(cap, 4, pal.surface_pressed, 1, pal.border);
      ui.line({x + 2, cap.max.y - 0.5f}, {x + w - 2, cap.max.y - 0.5f}, 1, Color{0, 0, 0, 70});
      Vec2 c = cap.center();
      ui.text({std::round(c.x - row.name_w[i] / 2), std::round(c.y - 0.5f - cap_height(ui, f))}, caps.keys[i], f,
              pal.text_secondary);
      x += w + m.gap;
    }
  }
  AccessNode n;
  n.id = resp.id;
  n.role = Role::Label;
  for (const std::string& k : caps.keys) n.label += k;
  n.disabled = !resp.enabled;
  n.rect = r;
  ui.access(std::move(n));
  return resp;
}

Response keycaps_in_rect(Ui& ui, Rect rect, const Keycaps& caps) {
  KeycapMetrics m = keycap_metrics(caps.small);
  float w = measure(ui, caps).width;
  Vec2 c = rect.center();
  // The child is exactly the size keycaps_ui will allocate, which centres the row: one 68 wide in
  // a rectangle of 100 leaves 16 on either side. A wider row is cut by the clip.
  Ui inner = ui.child({{c.x - w / 2, c.y - m.height / 2}, {c.x + w / 2, c.y + m.height / 2}});
  inner.set_clip(rect);
  return keycaps_ui(inner, caps);
}

void tooltip_shortcut_row(Ui& ui, const std::string& text, Color color, const std::optional<Keycaps>& shortcut) {
  constexpr float kLine = 18;
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Start, [&](Ui& row) {
    row.set_spacing({8, row.spacing().y});
    FontChoice f = font(1, 12);
    float tw = row.measure_text(text, f).x;
    // A text longer than the tooltip's width wraps inside it, beside the caps.
    const float caps_w = shortcut && !shortcut->keys.empty() ? measure(row, {shortcut->keys, true}).width + 8 : 0;
    const float room = row.max_rect().max.x - row.cursor().x - caps_w;
    Rect t;
    // Wrapping needs more than 72 points of room beside the caps; with less, the text stays on one
    // line at its full width.
    if (tw > room && room > 4 * kLine) {
      const Galley g = row.layout_text(TextLayout::single(text, f, color, room));
      t = row.allocate({std::min(g.size.x, room), std::max(kLine, g.size.y)});
      row.galley({t.min.x, t.min.y + std::max(0.f, (kLine - g.size.y) / 2)}, g);
    } else {
      t = row.allocate({tw, kLine});
      row.text({t.min.x, std::round(t.center().y - cap_height(row, f))}, text, f, color);
    }
    AccessNode n;
    n.role = Role::Label;
    n.label = text;
    n.rect = t;
    row.access(std::move(n));
    if (shortcut) {
      Keycaps small = *shortcut;
      small.small = true;
      keycaps_ui(row, small);
    }
  });
}

}  // namespace palvoro::ui_kit
