#include "ui-kit/src/widgets/sheet.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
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
// The room kept between a sheet and the window's top and bottom edges.
constexpr float kEdge = 16;
// A body view is never squeezed below this; a window smaller than the
// header, this and the footer lets the card run past its bottom.
constexpr float kMinView = 48;

// A body taller than the window leaves scrolls between the fixed header and
// footer. Its content's height is that of the last frame.
struct BodyScroll {
  float content = 0;
  float offset = 0;
};

// The sheets shown this frame and the last, in drawing order: the last one
// drawn is the top-most. Escape goes to the top-most sheet of the last
// frame, so a sheet drawn first does not take it from one drawn over it.
struct Stack {
  std::optional<std::uint64_t> frame;
  std::vector<Id> now, prev;
};

Id stack_id() {
  static const Id id = make_id("ui_kit::sheet-stack");
  return id;
}

bool top_most(Host& host, Id id) {
  Stack& st = host.get_or<Stack>(stack_id(), {});
  const std::uint64_t frame = host.frame_count();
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

namespace {
// Two presses this close in time (as the window counts them) and in place
// make a double-click.
constexpr double kDoubleClickSeconds = 0.5;
constexpr float kDoubleClickReach = 6;

// Notes the frame the sheet shows in; true while the press that ends a
// double-click whose first press opened it is still to come or to land.
// A sheet that opens lies over what was under it, popups too: they close,
// so that none waits unseen beneath it for the first Escape or click.
bool& note_shown(Host& host, Id id) {
  std::uint64_t& shown_at = host.get_or<std::uint64_t>(make_id("shown-frame", id), 0);
  double& shown_time = host.get_or<double>(make_id("shown-time", id), 0.0);
  Vec2& shown_pointer = host.get_or<Vec2>(make_id("shown-pointer", id), Vec2{});
  bool& doubled = host.get_or<bool>(make_id("doubled-press", id), false);
  if (shown_at + 1 < host.frame_count() || shown_at == 0) {
    host.close_all_popups();
    shown_time = host.time();
    shown_pointer = host.input().pointer;
    doubled = false;
  }
  shown_at = host.frame_count();
  // The second press of a double-click whose first press opened the sheet
  // (a project card opened with a double-click) belongs to that gesture:
  // it lands on the scrim where the first did, and its click does not close
  // what it opened.
  const Vec2 moved{host.input().pointer.x - shown_pointer.x, host.input().pointer.y - shown_pointer.y};
  if (host.input().double_click && host.time() - shown_time < kDoubleClickSeconds &&
      moved.x * moved.x + moved.y * moved.y <= kDoubleClickReach * kDoubleClickReach)
    doubled = true;
  return doubled;
}

// The title and subtitle; the top of the body below them.
float show_header(const Sheet& s, Ui& in, const Palette& pal, Vec2 origin, float w, Vec2 screen) {
  Host& host = in.host();
  float y = origin.y;
  if (s.title || s.subtitle) {
    // 48 on the right: the padding and room for the Close button.
    float hw = w - kPad - 48;
    Ui hd = in.child({{origin.x + kPad, origin.y + kPad}, {origin.x + kPad + hw, origin.y + screen.y}});
    hd.set_spacing({4, 4});
    if (s.title) {
      const auto g = cached_galley(host, TextLayout::single(*s.title, FontChoice{FontFamily::SemiBold, 15}, pal.text, hw));
      hd.galley(hd.allocate(g->size).min, *g);
    }
    if (s.subtitle) {
      const auto g = cached_galley(
          host, TextLayout::single(*s.subtitle, FontChoice{FontFamily::Proportional, 13}, pal.text_secondary, hw));
      hd.galley(hd.allocate(g->size).min, *g);
    }
    y = hd.used().max.y + 16;
  } else {
    y = origin.y + kPad;
  }
  return std::round(y * 32) / 32;
}

bool close_button_clicked(Ui& in, Vec2 origin, float w) {
  Ui cb = in.child(Rect::from_size({origin.x + w - 40, origin.y + 12}, {28, 28}));
  KitButton b = KitButton::icon_button(icons::kX, "Close");
  Shortcut esc;
  esc.key = Key::Escape;
  return button_ui(cb, std::move(b).with_shortcut(esc)).clicked;
}

// Where the body shows: a view of the window's height less the header and
// footer when it is taller, scrolled by the wheel and the handle.
struct BodyView {
  float view_h;
  bool scrolls;
  Rect view;
};

BodyView place_body(const Sheet& s, Ui& in, BodyScroll& sc, bool has_footer, bool top, Vec2 origin, float w, float y,
                    Vec2 screen) {
  Host& host = in.host();
  // The lowest the body may reach for the footer to end kEdge above the
  // window's bottom.
  float below = has_footer ? (sc.content >= 1 ? 16.0f : 0.0f) + kFooterHeight : kPad;
  float view_h = std::max(kMinView, screen.y - kEdge - below - y);
  bool scrolls = std::isfinite(view_h) && sc.content > view_h + 0.5f;
  Rect view = Rect::from_size({origin.x + kPad, y}, {w - 2 * kPad, scrolls ? view_h : screen.y});
  if (scrolls) {
    Rect wheel_area{{origin.x, y}, {origin.x + w, y + view_h}};
    Vec2 wheel = host.input().scroll;
    if (top && wheel_area.contains(host.input().pointer) && std::isfinite(wheel.y)) sc.offset -= wheel.y;
  } else {
    sc.offset = 0;
  }
  float max_offset = scrolls ? sc.content - view_h : 0.0f;
  sc.offset = std::clamp(std::isfinite(sc.offset) ? sc.offset : 0.0f, 0.0f, max_offset);
  if (scrolls) {
    // The handle on the card's right edge, dragged to scroll.
    float track_h = view_h - 8;
    float handle_h = std::max(24.0f, track_h * view_h / sc.content);
    float handle_y = y + 4 + (track_h - handle_h) * (max_offset > 0 ? sc.offset / max_offset : 0.0f);
    Rect handle = Rect::from_size({origin.x + w - 10, handle_y}, {6, handle_h});
    Response hr = in.interact(handle, make_id("scroll-handle", s.id), Sense::Drag);
    if (hr.dragged && track_h > handle_h) {
      sc.offset = std::clamp(sc.offset + hr.drag_delta.y * max_offset / (track_h - handle_h), 0.0f, max_offset);
    }
  }
  return {view_h, scrolls, view};
}

// What showing the body left: the bottom it reached, its height, and how
// much of it lies below its view.
struct BodyShown {
  float y, used_h, unshown;
};

BodyShown show_body(Ui& in, const Palette& pal, const std::function<void(Ui&)>& body, BodyScroll& sc,
                    const BodyView& bv, Vec2 origin, float w, float y, Vec2 screen) {
  const bool scrolls = bv.scrolls;
  const float view_h = bv.view_h;
  const Rect view = bv.view;
  Ui b = in.child({{view.min.x, y - sc.offset}, {view.max.x, y - sc.offset + (scrolls ? sc.content + screen.y : screen.y)}});
  if (scrolls) b.set_clip(view);
  b.set_spacing({8, 8});
  body(b);
  float used_h = b.used().height();
  sc.content = used_h;
  float unshown = 0;  // of the body, below its view
  if (scrolls) {
    float track_h = view_h - 8;
    float mo = std::max(0.0f, used_h - view_h);
    float handle_h = std::max(24.0f, track_h * view_h / std::max(used_h, view_h));
    float handle_y = y + 4 + (track_h - handle_h) * (mo > 0 ? std::min(sc.offset, mo) / mo : 0.0f);
    in.fill_rect(Rect::from_size({origin.x + w - 9, handle_y}, {4, handle_h}), 2, pal.text_muted);
    y += view_h;
    unshown = used_h - view_h;
  } else {
    y = used_h >= 1 ? b.used().max.y : b.used().min.y;
  }
  return {y, used_h, unshown};
}

// The footer row under a hairline; the card's bottom below it.
float show_footer(Ui& in, const Palette& pal, const std::function<void(Ui&)>* footer, Vec2 origin, float w, float y,
                  float used_h) {
  if (!footer) return y + kPad;
  if (used_h >= 1) y += 16;
  in.line({origin.x, y + 0.5f}, {origin.x + w, y + 0.5f}, 1, pal.hairline);
  Ui row = in.child({{origin.x + kPad, y}, {origin.x + w - kPad, y + kFooterHeight}}, Ui::Flow::RightToLeft,
                    Ui::Align::Center);
  row.set_spacing({8, 8});
  (*footer)(row);
  return y + kFooterHeight;
}

void paint_card(const Sheet& s, Ui& m, PainterSlot& frame, const Palette& pal, Rect card_rect) {
  frame.paint_behind(m, [&](Ui& f) {
    f.shadow(card_rect, 12, 64, {0, 24}, pal.shadow);
    f.rect(card_rect, 12, pal.surface, 1, pal.border);
  });
  AccessNode n;
  n.id = s.id;
  n.role = Role::Dialog;
  n.label = s.title ? *s.title : s.spoken_name.value_or("");
  n.rect = card_rect;
  m.access(std::move(n));
}

}  // namespace

bool show(const Sheet& s, Ui& ui, const std::function<void(Ui&)>& body) { return show_shell(s, ui, body, nullptr).close; }

ShellResult show_shell(const Sheet& s, Ui& ui, const std::function<void(Ui&)>& body, const std::function<void(Ui&)>* footer) {
  Host& host = ui.host();
  Palette pal = theme_for(host, ui.dark());
  bool& doubled = note_shown(host, s.id);
  bool top = top_most(host, s.id);
  bool backdrop = false;
  Ui m = ui.modal(s.id, pal.scrim, &backdrop);
  Vec2 screen = host.input().screen;
  float w = std::isfinite(s.width) && s.width > 2 * kPad ? s.width : 440;
  float& h = host.get_or<float>(make_id("height", s.id), 0.0f);
  // Centred with the whole height of the last frame (the content decides
  // it); a card taller than the window allows keeps kEdge from its top.
  Vec2 origin{std::round(screen.x / 2 - w / 2), std::round(std::max(kEdge, screen.y / 2 - h / 2))};
  Response card = m.interact(Rect::from_size(origin, {w, std::max(h, 1.0f)}), make_id("panel", s.id), Sense::Absorb);
  PainterSlot frame(m);
  Ui in = m.child(Rect::from_size(origin, {w, screen.y}));
  in.set_spacing({8, 8});
  // A card shown for the first time does not know its height yet. That
  // frame lays it out unseen (nothing painted, nothing taking the pointer
  // or the keyboard, nothing listed) and asks for the next, which shows it
  // centred: a slow second frame does not leave it off centre on screen.
  const bool unplaced = h <= 0;
  if (unplaced) {
    in.set_clip(Rect{});
    in.multiply_opacity(0);
    in.set_enabled(false);
    in.unlist();
  }
  float y = show_header(s, in, pal, origin, w, screen);
  const bool close_button = s.closable && close_button_clicked(in, origin, w);
  BodyScroll& sc = host.get_or<BodyScroll>(make_id("body-scroll", s.id), {});
  const BodyView bv = place_body(s, in, sc, footer != nullptr, top, origin, w, y, screen);
  const BodyShown shown = show_body(in, pal, body, sc, bv, origin, w, y, screen);
  y = show_footer(in, pal, footer, origin, w, shown.y, shown.used_h);
  // The height the card would take whole, to centre the next frame by: a
  // card placed by another height is placed again in a frame drawn at once,
  // not left off centre until the next input.
  const float whole = y - origin.y + std::max(0.0f, shown.unshown);
  if (whole != h) host.request_repaint();
  h = whole;
  Rect card_rect = Rect::from_size(origin, {w, y - origin.y});
  if (!unplaced) paint_card(s, m, frame, pal, card_rect);

  ShellResult out;
  out.response = card;
  out.response.rect = card_rect;
  // Escape is consumed only when nothing earlier closed the sheet, and
  // belongs to an open popup or a sheet above this one first.
  const bool scrim = backdrop && !doubled;
  if (backdrop) doubled = false;
  out.close = close_button || scrim ||
              (top && !host.any_popup_open() && host.consume_key_if([](const KeyPress& k) {
                return k.key == Key::Escape && !k.ctrl && !k.alt && !k.shift && !k.command;
              }));
  return out;
}

SaveAnswer save_footer(Ui& footer, const SaveFooter& f) {
  auto button = [](std::string label, ButtonKind kind, const std::optional<std::string>& key) {
    KitButton b = KitButton(std::move(label)).with_kind(kind);
    if (key) b.tooltip = *key;
    return b;
  };
  // The row runs right to left: the save button first, in a cell of its own
  // so that it alone can be off.
  bool save = false;
  footer.layout(Ui::Flow::RightToLeft, Ui::Align::Center, [&](Ui& cell) {
    if (!f.save_enabled) cell.set_enabled(false);
    save = button_ui(cell, button(f.save, ButtonKind::Primary, f.save_key)).clicked && f.save_enabled;
  });
  const bool cancel = button_ui(footer, button("Cancel", ButtonKind::Secondary, f.cancel_key)).clicked;
  // Over the rest of the row, so it sits at the footer's left end.
  bool dont_save = false;
  footer.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& left) {
    dont_save = button_ui(left, button("Don\u2019t save", ButtonKind::Ghost, f.dont_save_key)).clicked;
  });
  return save ? SaveAnswer::Save : dont_save ? SaveAnswer::DontSave : cancel ? SaveAnswer::Cancel : SaveAnswer::None;
}

}  // namespace palvoro::ui_kit::sheet
