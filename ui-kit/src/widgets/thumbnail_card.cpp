/*
 * Claims space for a card, senses clicks over all of it, paints the picture with its overlays and
 * then the text lines, and reports the card as a button.
 */
#include "ui-kit/src/widgets/thumbnail_card.h"

#include <algorithm>
#include <cmath>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::ui_kit {

namespace {

constexpr std::string_view kPlaceholderGlyph = "\xEE\x9E\x92";  // U+E792, an image icon

}  // namespace

Response thumbnail_card(const ThumbnailCard& c, Ui& ui) {
  Palette pal = theme(ui);
  // An infinite or NaN width counts as 0, so it never reaches the layout.
  float t = std::isfinite(c.width) ? std::max(c.width, 0.0f) : 0;
  float P = std::round(10 * t / 16);
  // A width of 160 gives a picture 100 high and a card of 142 with a subtitle or 126 without. A
  // subtitle that is set but empty still reserves its line.
  Rect r = ui.allocate({t, P + (c.subtitle ? 42.0f : 26.0f)});
  Response resp = ui.interact(r, ui.widget_id("thumbnail", c.title), Sense::Click);
  Interaction in = interaction_for(ui, resp);
  float h = in.hover;
  Rect I{r.min, {r.max.x, r.min.y + P}};

  if (ui.is_visible(r)) {
    ui.fill_rect(I, 8, pal.surface);
    if (c.image) paint_texture(ui, I, 8, *c.image, {0, 0}, {1, 1});
    else paint_text_centered(ui, kPlaceholderGlyph, I.center().x, I.center().y, 28, pal.text_muted);
    if (h > 0) {
      // Darkens the picture by up to 50 of 255 at full hover; the cap keeps the value within a
      // byte for the cast.
      auto a = std::uint8_t(std::min(50 * h, 255.0f));
      ui.fill_rect(I, 8, Color{0, 0, 0, a});
    }
    if (c.selected) ui.stroke_rect(I, 8, 2, pal.text);
    else ui.stroke_rect(I, 8, 1, mix_color(pal.hairline, pal.border, std::clamp(h, 0.0f, 1.0f)));
    if (c.badge) {
      FontChoice bf = font(1, 11);
      float tw = ui.measure_text(*c.badge, bf).x;
      // Anchored to the picture's bottom-right corner and growing leftwards: text 30 wide gives a
      // pill 42 wide, 6 of padding on each side.
      Rect pill{{I.max.x - 20 - tw, I.max.y - 24}, {I.max.x - 8, I.max.y - 6}};
      ui.fill_rect(pill, 4, Color{0, 0, 0, 150});
      ui.text(text_pos(ui, tw, bf, pill.center().x, pill.center().y, 1), *c.badge, bf, Color::rgb(0xFFFFFF));
    }
    FontChoice tf = font(1, 13);
    std::string title = fit_one_line(ui, c.title, tf, t - 4);
    if (!title.empty())
      ui.text(text_pos(ui, 0, tf, r.min.x + 2, I.max.y + 17, 0), title, tf, in.enabled ? pal.text : pal.text_disabled);
    if (c.subtitle && !c.subtitle->empty()) {
      FontChoice sf = font(0, 12);
      std::string sub = fit_one_line(ui, *c.subtitle, sf, t - 4);
      ui.text(text_pos(ui, 0, sf, r.min.x + 2, I.max.y + 34, 0), sub, sf, pal.text_muted);
    }
  }
  // Filled in outside the visibility test, so a card scrolled out of view is still reported.
  AccessNode n;
  n.id = resp.id;
  n.role = Role::Button;
  n.label = c.title;
  n.disabled = !resp.enabled;
  n.rect = r;
  ui.access(std::move(n));
  return resp;
}

}  // namespace palvoro::ui_kit
