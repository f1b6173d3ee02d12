#include "ui-kit/src/widgets/sheet.h"

#include <cmath>

#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/icons.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::ui_kit::sheet {

Sheet make(std::string_view key, std::string title) {
  Sheet s;
  s.title = std::move(title);
  s.id = make_id(key, make_id("ui_kit::sheet"));
  return s;
}
Sheet subtitle(Sheet s, std::string text) {
  s.subtitle = std::move(text);
  return s;
}
Sheet width(Sheet s, float w) {
  s.width = w;
  return s;
}
Sheet closable(Sheet s, bool flag) {
  s.closable = flag;
  return s;
}

bool show(const Sheet& s, Ui& ui, const std::function<void(Ui&)>& body) { return show_shell(s, ui, body, nullptr); }

bool show_shell(const Sheet& s, Ui& ui, const std::function<void(Ui&)>& body, const std::function<void(Ui&)>* footer) {
  Host& host = ui.host();
  Palette pal = theme_for(host, ui.dark());
  bool close = false;
  bool backdrop = false;
  Ui m = ui.modal(s.id, pal.scrim, &backdrop);
  Vec2 screen = host.input().screen;
  const float p = 20;
  float w = std::isfinite(s.width) && s.width > 2 * p ? s.width : 440;
  float& h = host.get_or<float>(make_id("height", s.id), 0.0f);
  // Centred with the height of the last frame (the body decides it).
  Vec2 origin{std::round(screen.x / 2 - w / 2), std::round(std::max(0.0f, screen.y / 2 - h / 2))};
  Rect panel = Rect::from_size(origin, {w, h});
  m.interact(panel, make_id("panel", s.id), Sense::Absorb);
  PainterSlot frame(m);
  Ui in = m.child(Rect::from_size(origin, {w, screen.y}));
  in.set_spacing({8, 8});

  float y = origin.y;
  bool header = s.title || s.subtitle;
  if (header) {
    Ui hd = in.child({{origin.x + p, origin.y + p}, {origin.x + w - p - 28, origin.y + screen.y}});
    hd.set_spacing({4, 4});
    float hw = w - 2 * p - 28;
    if (s.title) {
      Galley g = hd.layout_text(TextLayout::single(*s.title, FontChoice{FontFamily::SemiBold, 15}, pal.text, hw));
      hd.galley(hd.allocate(g.size).min, g);
    }
    if (s.subtitle) {
      Galley g = hd.layout_text(TextLayout::single(*s.subtitle, FontChoice{FontFamily::Proportional, 13}, pal.text_secondary, hw));
      hd.galley(hd.allocate(g.size).min, g);
    }
    y = hd.used().max.y + 16;
  } else {
    y = origin.y + p;
  }
  y = std::round(y * 32) / 32;
  if (s.closable) {
    Ui cb = in.child(Rect::from_size({origin.x + w - 12 - 28, origin.y + 12}, {28, 28}));
    KitButton b = KitButton::icon_button(icons::kX, "Close");
    if (button_ui(cb, std::move(b)).clicked) close = true;
  }
  Ui b = in.child({{origin.x + p, y}, {origin.x + w - p, origin.y + screen.y}});
  b.set_spacing({8, 8});
  body(b);
  float used_h = b.used().height();
  y = b.used().max.y;
  if (used_h < 1) y = b.used().min.y;
  if (footer) {
    if (used_h >= 1) y += 16;
    in.line({origin.x, y + 0.5f}, {origin.x + w, y + 0.5f}, 1, pal.hairline);
    Ui inner = in.child({{origin.x + p, y + 1}, {origin.x + w - p, y + 61}}, Ui::Flow::RightToLeft, Ui::Align::Center);
    (*footer)(inner);
    y += 61;
  } else {
    y += p;
  }
  h = y - origin.y;
  frame.paint_behind(m, [&](Ui& f) {
    Rect r = Rect::from_size(origin, {w, h});
    f.shadow(r, 12, 64, {0, 24}, pal.shadow);
    f.rect(r, 12, pal.surface, 1, pal.border);
  });
  AccessNode n;
  n.id = s.id;
  n.role = Role::Dialog;
  n.label = s.title.value_or("");
  n.rect = Rect::from_size(origin, {w, h});
  m.access(std::move(n));

  if (backdrop) close = true;
  // Escape belongs to an open popup first.
  if (!host.any_popup_open() && host.consume_key(Key::Escape)) close = true;
  return close;
}

}  // namespace palvoro::ui_kit::sheet
