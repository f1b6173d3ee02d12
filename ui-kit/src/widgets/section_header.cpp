#include "ui-kit/src/widgets/section_header.h"

#include <algorithm>
#include <cmath>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/icons.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/reveal.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/toggle.h"

namespace palvoro::ui_kit {

namespace {

}  // namespace

SectionResult section_header(SectionHeader s, Ui& ui) {
  SectionResult result;
  Host& host = ui.host();
  Palette pal = theme(ui);
  float width = std::max(ui.max_rect().width(), std::isfinite(s.full_width) ? s.full_width : 0.0f);
  Id state = s.id ? make_id(std::to_string(*s.id), ui.id_seed()) : make_id("ui_kit_sectionheader/" + s.title, ui.id_seed());
  bool& open = host.get_or<bool>(state, s.default_open);
  if (!s.collapsible || reveal::is_target(host, s.title)) open = true;

  // The reveal wash goes behind everything the header paints.
  PainterSlot wash(ui);
  Rect header = ui.allocate({width, kSectionHeaderHeight});
  Response r = ui.interact(header, make_id("header", state), s.collapsible ? Sense::Click : Sense::Hover);
  if (r.clicked && s.collapsible) open = !open;
  Interaction in = interaction_for(ui, r);
  float openness = host.animate_bool(make_id("openness", state), open, host.animation_time());
  bool on = s.enabled ? *s.enabled : true;

  float mid = header.center().y;
  float title_x = header.min.x + s.inset + (s.collapsible ? 16 : 0);
  if (ui.is_visible(header)) {
    if (s.collapsible)
      ui.glyph({header.min.x + s.inset + 5, mid}, icons::kCaretRight, icon_fill_font(11), openness * 1.5707964f,
               mix_color(pal.text_muted, pal.text_secondary, in.hover));
    FontChoice f = font(2, 13);
    ui.text({std::round(title_x), std::round(mid - cap_height(ui, f))}, s.title, f, on ? pal.text : pal.text_secondary);
  }
  Ui end = ui.child({{title_x + 80, header.min.y}, {header.max.x - s.inset, header.max.y}}, Ui::Flow::RightToLeft,
                    Ui::Align::Center);
  end.set_spacing({4, 4});
  if (s.enabled) {
    Toggle t;
    t.on = s.enabled;
    t.compact = true;
    t.accessibility_label = "Enable " + s.title;
    toggle(end, t);
  }
  if (s.trailing) std::exchange(s.trailing, {})(end);

  float bottom = header.max.y;
  if (openness > 0 && s.body) {
    // The body opens by revealing more of its height; its full height is
    // remembered from the last frame it was drawn.
    float& full = host.get_or<float>(make_id("height", state), 0.0f);
    float top = header.max.y + ui.spacing().y;
    Rect area{{header.min.x + s.inset, top}, {header.min.x + width - s.inset, ui.max_rect().max.y}};
    Ui body = ui.child(area);
    body.set_spacing({ui.spacing().x, 6});
    body.set_enabled(on);
    float shown_limit = openness < 1 ? full * openness : INFINITY;
    if (openness < 1) body.set_clip({{area.min.x - 4, top}, {area.max.x + 4, top + shown_limit}});
    s.body(body);
    full = body.used().height();
    float shown = std::min(full, shown_limit);
    Rect taken = ui.allocate({width, shown});
    bottom = std::max(bottom, taken.max.y);
    result.body_shown = true;
  }
  if (s.divider) ui.line({header.min.x, bottom}, {header.max.x, bottom}, 1, pal.hairline);
  reveal::paint_reveal(ui, wash, {{header.min.x + 4, header.min.y + 2}, {header.max.x - 4, header.max.y - 2}}, s.title);

  AccessNode n;
  n.id = r.id;
  n.role = Role::CollapsingHeader;
  n.label = s.title;
  n.selected = openness > 0.5f;
  n.rect = header;
  ui.access(std::move(n));
  if (s.collapsible) hover_tooltip(ui, r, openness > 0.5f ? "Collapse" : "Expand");
  result.header = r;
  return result;
}

}  // namespace palvoro::ui_kit
