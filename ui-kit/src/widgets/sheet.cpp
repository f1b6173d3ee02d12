#include "ui-kit/src/widgets/sheet.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/keys.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/icons.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::ui_kit::sheet {

namespace {

constexpr float kPad = 20;
constexpr float kFooterHeight = 60;

// The sheets shown this frame and the last, in drawing order: the last one
// drawn is the top-most. Escape goes to the top-most sheet of the last
// frame, so a sheet drawn first does not take it from one drawn over it.
struct Stack {
  int frame = -1;
  std::vector<Id> now, prev;
};

Id stack_id() { return make_id("ui_kit::sheet-stack"); }
Id close_request_id() { return make_id("ui_kit::sheet-close-request"); }

bool top_most(Host& host, Id id) {
  Stack& st = host.get_or<Stack>(stack_id(), {});
  int frame = ImGui::GetFrameCount();
  if (st.frame != frame) {
    st.prev = std::move(st.now);
    st.now.clear();
    st.frame = frame;
  }
  st.now.push_back(id);
  if (st.prev.empty() || st.prev.back() == id) return true;
  // A sheet that opened this frame lies over the ones already shown.
  return std::find(st.prev.begin(), st.prev.end(), id) == st.prev.end();
}

}  // namespace

Sheet make(std::string_view key) {
  Sheet s;
  s.id = make_id(key, make_id("ui_kit::sheet"));
  return s;
}
Sheet make(std::string_view key, std::string title) {
  Sheet s = make(key);
  s.title = std::move(title);
  return s;
}
Sheet title(Sheet s, std::string text) {
  s.title = std::move(text);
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

void request_close(Ui& ui) { ui.host().put(close_request_id(), true); }

bool show(const Sheet& s, Ui& ui, const std::function<void(Ui&)>& body) { return show_shell(s, ui, body, nullptr).close; }

ShellResult show_shell(const Sheet& s, Ui& ui, const std::function<void(Ui&)>& body, const std::function<void(Ui&)>* footer) {
  Host& host = ui.host();
  Palette pal = theme_for(host, ui.dark());
  bool top = top_most(host, s.id);
  bool backdrop = false;
  Ui m = ui.modal(s.id, pal.scrim, &backdrop);
  Vec2 screen = host.input().screen;
  float w = std::isfinite(s.width) && s.width > 2 * kPad ? s.width : 440;
  float& h = host.get_or<float>(make_id("height", s.id), 0.0f);
  // Centred with the height of the last frame (the content decides it).
  Vec2 origin{std::round(screen.x / 2 - w / 2), std::round(std::max(0.0f, screen.y / 2 - h / 2))};
  Response card = m.interact(Rect::from_size(origin, {w, std::max(h, 1.0f)}), make_id("panel", s.id), Sense::Absorb);
  PainterSlot frame(m);
  Ui in = m.child(Rect::from_size(origin, {w, screen.y}));
  in.set_spacing({8, 8});
  host.put(close_request_id(), false);

  float y = origin.y;
  if (s.title || s.subtitle) {
    // 48 on the right: the padding and room for the Close button.
    float hw = w - kPad - 48;
    Ui hd = in.child({{origin.x + kPad, origin.y + kPad}, {origin.x + kPad + hw, origin.y + screen.y}});
    hd.set_spacing({4, 4});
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
    y = origin.y + kPad;
  }
  y = std::round(y * 32) / 32;
  bool close_button = false;
  if (s.closable) {
    Ui cb = in.child(Rect::from_size({origin.x + w - 40, origin.y + 12}, {28, 28}));
    KitButton b = KitButton::icon_button(icons::kX, "Close");
    Shortcut esc;
    esc.key = Key::Escape;
    if (button_ui(cb, std::move(b).with_shortcut(esc)).clicked) close_button = true;
  }
  Ui b = in.child({{origin.x + kPad, y}, {origin.x + w - kPad, origin.y + screen.y}});
  b.set_spacing({8, 8});
  body(b);
  float used_h = b.used().height();
  y = used_h >= 1 ? b.used().max.y : b.used().min.y;
  if (footer) {
    if (used_h >= 1) y += 16;
    in.line({origin.x, y + 0.5f}, {origin.x + w, y + 0.5f}, 1, pal.hairline);
    Ui row = in.child({{origin.x + kPad, y}, {origin.x + w - kPad, y + kFooterHeight}}, Ui::Flow::RightToLeft,
                      Ui::Align::Center);
    row.set_spacing({8, 8});
    (*footer)(row);
    y += kFooterHeight;
  } else {
    y += kPad;
  }
  h = y - origin.y;
  Rect card_rect = Rect::from_size(origin, {w, h});
  frame.paint_behind(m, [&](Ui& f) {
    f.shadow(card_rect, 12, 64, {0, 24}, pal.shadow);
    f.rect(card_rect, 12, pal.surface, 1, pal.border);
  });
  AccessNode n;
  n.id = s.id;
  n.role = Role::Dialog;
  n.label = s.title.value_or("");
  n.rect = card_rect;
  m.access(std::move(n));

  bool asked = false;
  if (bool* flag = host.get<bool>(close_request_id())) asked = *flag;
  host.forget(close_request_id());
  ShellResult out;
  out.response = card;
  out.response.rect = card_rect;
  // Escape is consumed only when nothing earlier closed the sheet, and
  // belongs to an open popup or a sheet above this one first.
  out.close = close_button || backdrop || asked ||
              (top && !host.any_popup_open() && host.consume_key_if([](const KeyPress& k) {
                return k.key == Key::Escape && !k.ctrl && !k.alt && !k.shift && !k.command;
              }));
  return out;
}

}  // namespace palvoro::ui_kit::sheet
