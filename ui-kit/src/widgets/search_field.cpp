#include "ui-kit/src/widgets/search_field.h"

#include <cmath>

#include "ui-kit/src/widgets/icons.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/keycaps.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::ui_kit {

SearchField search_field(std::string& query) {
  SearchField f;
  f.query = &query;
  return f;
}

Response search_field_widget(SearchField field, Ui& ui) { return search_field_ui(std::move(field), ui); }

Response search_field_ui(SearchField sf, Ui& ui) {
  static std::string scratch;
  std::string& query = sf.query ? *sf.query : scratch;
  Host& host = ui.host();
  Palette p = theme(ui);
  const float H = sf.large ? 34 : 28;
  float width = sf.width && std::isfinite(*sf.width) ? *sf.width : available_width(ui);
  Rect r = ui.allocate({width, H});
  ui.interact(r, 0, Sense::Hover);
  float cy = r.center().y;
  Id input = sf.id ? *sf.id : ui.id("search");

  if (sf.focus_shortcut && ui.enabled() && consume_shortcut(host, *sf.focus_shortcut)) host.request_focus(input);

  bool hovered = r.intersect(ui.clip()).contains(host.input().pointer);
  Interaction in = interaction(ui, input, ui.enabled(), hovered, false, host.focused() == input);
  float h = in.hover, f = in.focus;
  FontChoice font{FontFamily::Proportional, sf.large ? 15.0f : 13.0f};
  float R = !query.empty() ? 28 : sf.focus_shortcut ? 44 : 8;

  const Color white = Color::rgb(0xFFFFFF);
  Color fill = mix_color(p.sunken, mix_color(p.sunken, white, 0.03f), h);
  Color border;
  if (ui.enabled()) {
    border = mix_color(mix_color(p.hairline, p.border, h), p.accent_hover, f);
  } else {
    border = p.hairline;
    fill = fill.scaled(0.6f);
  }
  paint_rounded_rect(ui, r, 6, fill, &border);
  if (f > 0) {
    // A 3-point glow centred on an edge 2 points outside the field.
    Rect glow = r.expand(2 + 1.5f);
    ui.stroke_rect(glow, 8 + 1.5f, 3, p.accent.scaled(0.22f * f));
  }
  paint_text_centered(ui, icons::kMagnifier, r.min.x + 17, cy, sf.large ? 16 : 14, f > 0.5f ? p.text_secondary : p.text_muted);

  float top = std::round(cy - cap_height(ui, font));
  float line = ui.measure_text("Hg", font).y;
  Rect area{{r.min.x + 32, top}, {r.max.x - R, top + line}};
  TextEditOptions o = text_edit_options(ui, font);
  o.hint = sf.hint;
  o.label = sf.hint;
  TextEditResponse te = ui.text_edit(area, input, query, o);

  // Escape empties a non-empty query (the editor has let go of the keyboard).
  if (te.cancelled && !query.empty()) query.clear();

  if (!query.empty()) {
    Rect cb = Rect::from_size({r.max.x - 24, cy - 10}, {20, 20});
    Response c = ui.interact(cb, make_id("clear", input), Sense::Click);
    paint_text_centered(ui, icons::kXCircle, cb.center().x, cb.center().y, 15, c.hovered ? p.text_secondary : p.text_muted,
                        true);
    AccessNode n;
    n.id = c.id;
    n.role = Role::Button;
    n.label = "Clear search";
    n.rect = cb;
    ui.access(std::move(n));
    if (c.clicked) {
      query.clear();
      host.request_focus(input);
    }
  } else if (sf.focus_shortcut && f < 0.5f) {
    std::vector<std::string> keys = shortcut_keys(*sf.focus_shortcut);
    float n = float(keys.size());
    float T = 18 * n + 3 * (n - 1);
    keycaps_in_rect(ui, {{r.max.x - 8 - T, cy - 9}, {r.max.x - 8, cy + 9}}, Keycaps{keys, true});
  }
  Response out = te.response;
  out.changed = te.changed;
  return out;
}

}  // namespace palvoro::ui_kit
