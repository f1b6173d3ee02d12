/*
 * Draws a swatch or a wide field and edits the caller's colour through a popup that holds
 * color_picker. One call a frame runs the whole path: a click toggles the popup, the button is
 * painted, the popup body edits a copy, and a change is written back through the pointer. Between
 * frames the host keeps the colour seen at opening, which is how the first frame without the popup
 * can tell whether there is a recent colour to record.
 */
#include "ui-kit/src/widgets/color_button.h"

#include <algorithm>
#include <cmath>

#include "ui-kit/src/widgets/color_picker.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/salted_id.h"

namespace palvoro::ui_kit {

namespace {

}  // namespace

Response color_button(ColorButton b, Ui& ui) {
  Color dummy;
  // With a null pointer the button works on a local that lasts one call, so a pick is dropped.
  Color& color = b.color ? *b.color : dummy;
  Host& host = ui.host();
  Palette pal = theme(ui);
  // A non-finite size falls back to 28 and a negative one to 0; the wide form ignores it.
  float side = std::isfinite(b.size) ? std::max(b.size, 0.0f) : 28;
  Vec2 size = b.wide ? Vec2{std::min(available_width(ui), 200.0f), 28} : Vec2{side, side};
  Rect r = ui.allocate(size);
  Response resp = ui.interact(r, ui.widget_id("color_button", b.label.value_or("")), Sense::Click);
  const Id popup_id = sub_id(resp.id, "popup");
  if (resp.clicked) host.toggle_popup(popup_id);
  bool open = host.popup_open(popup_id);
  Interaction in = interaction_for(ui, resp);

  if (ui.is_visible(r)) {
    if (b.wide) {
      float t = open ? 1.0f : std::clamp(in.hover, 0.0f, 1.0f);
      ui.rect(r, 6, mix_color(pal.sunken, mix_color(pal.sunken, kWhite, 0.03f), t), 1, mix_color(pal.hairline, pal.border, t));
      Rect sw = Rect::from_size({r.min.x + 4, r.center().y - 10}, {20, 20});
      if (color.a < 255) checker(ui, sw, 4);
      ui.rect(sw, 4, color, 1, Color{36, 36, 36, 36});  // the fill, then its edge
      Color tc = in.enabled ? pal.text : pal.text_disabled;
      FontChoice mono = mono_font(12, false);
      std::string hex = hex_text(color, false);
      ui.text(text_pos(ui, 0, mono, sw.max.x + 8, r.center().y, 0), hex, mono, tc);
      if (b.alpha) {
        FontChoice f = font(0, 12);
        // An alpha of 128 gives 50.2, shown as 50%; 255 gives 100%.
        std::string pct = std::to_string(int(std::lround(float(color.a) / 2.55f))) + "%";
        float w = ui.measure_text(pct, f).x;
        ui.text(text_pos(ui, w, f, r.max.x - 10, r.center().y, 2), pct, f, pal.text_muted);
      }
    } else {
      if (color.a < 255) checker(ui, r, 6);
      auto v = std::uint8_t(28 + std::trunc(std::clamp(in.hover * 40, 0.0f, 255.0f)));
      ui.rect(r, 6, color, 1, Color{v, v, v, v});  // the fill, then its edge
      // A 1.5-point ring centred 2.5 points outside the swatch.
      if (open) ui.stroke_rect(r.expand(2.5f + 0.75f), 8 + 0.75f, 1.5f, pal.accent_hover);
    }
    paint_focus_ring(ui, r, 6, in.focus, pal);
  }

  // Set from inside the popup's body, so it tells whether the body ran this frame.
  bool shown = false;
  bool picked = false;
  if (open) {
    PopupStyle style;
    style.width = kPickerWidth + 16;
    style.place = PopupPlace::Below;
    style.gap = 6;
    style.padding = {8, 8};
    style.frame = [pal](Ui& f, Rect rect) {
      f.shadow(rect, 12, 28, {0, 10}, pal.shadow);
      f.rect(rect, 12, pal.surface, 1, pal.border);
    };
    ui.popup(popup_id, r, style, [&](Ui& body) {
      shown = true;
      // The picker works on a copy, so the caller's colour is written only in frames where the
      // picker reports a change.
      Color working = color;
      Response pr = color_picker(ColorPicker{b.swatches, &working, kPickerWidth, b.alpha}, body);
      if (pr.changed) {
        color = working;
        picked = true;
      }
    });
  }

  // Stored on the first frame the body runs and forgotten on the first frame it does not, so one
  // opening adds at most one recent colour, however many drags it took.
  const Id open_color_id = salted_id(resp.id, 0x636f6c72);  // "colr"
  Color* at_open = host.get<Color>(open_color_id);
  if (shown && !at_open) {
    host.put(open_color_id, color);
  } else if (!shown && at_open) {
    if (color != *at_open) push_recent_color(host, color);
    host.forget(open_color_id);
  }
  if (picked) resp.changed = true;

  AccessNode n;
  n.id = resp.id;
  n.role = Role::Button;
  // Read after the popup, so a reader gets this frame's pick, while the swatch painted above shows
  // it from the next frame.
  n.value = hex_text(color, true);
  n.label = b.label ? *b.label : n.value;
  n.disabled = !resp.enabled;
  n.rect = r;
  ui.access(std::move(n));
  return resp;
}

}  // namespace palvoro::ui_kit
