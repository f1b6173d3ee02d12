#include "editor/src/common/slide_pictures.h"
#include "editor/src/slides/canvas.h"
#include "editor/src/common/gui_memory.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "compositor/src/cards/geometry.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/src/slides/add_bar.h"
#include "editor/src/slides/element_names.h"
#include "editor/src/slides/element_toolbar.h"
#include "editor/src/slides/popover_frames.h"
#include "editor/src/slides/typing.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/slide_element_rules.h"
#include "editor/src/state/editor_state.h"
#include "ui-kit/src/host/keys.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"

namespace palvoro::slide_elements {

using ui_kit::Color;
using ui_kit::CursorShape;
using ui_kit::Id;
using ui_kit::Rect;
using ui_kit::Sense;
using SVec = ui_kit::Vec2;

namespace {

// Icon font code points of the order menu.
struct OrderGlyphs {
  static constexpr char32_t duplicate = 0xE1CA, to_front = 0xE066, forward = 0xE08E, backward = 0xE03E,
                            to_back = 0xE05C, group = 0xE746, ungroup = 0xE69E, lock = 0xE2FA, unlock = 0xE306,
                            hide = 0xE224, every_slide = 0xE466, remove = 0xE4A6;
};

// The drag in progress, kept in the kit's memory while a button is held.
struct CanvasDrag {
  std::uint64_t slide_id = 0;
  std::vector<std::pair<std::uint64_t, ElementRect>> start;  // dragged elements, stacking order
  bool resize = false;
  bool right = false, bottom = false;  // the resize handle's sides
  SVec travel{0, 0};
  SVec last{0, 0};
};
struct MarqueeStart {
  SVec at;
};
struct PressPoint {
  SVec at;
  bool down = false;  // the button as it was last frame
  std::uint64_t element = 0;  // the element pressed on, 0 for none
  bool secondary = false;     // the secondary button as it was last frame
};

bool is_line(const SlideElement& e) {
  return std::holds_alternative<ElementLine>(e.kind) || std::holds_alternative<ElementArrow>(e.kind);
}

bool keeps_aspect(const SlideElement& e) {
  return std::holds_alternative<ElementPicture>(e.kind) || std::holds_alternative<ElementLogo>(e.kind) ||
         std::holds_alternative<ElementIcon>(e.kind);
}

Rect on_screen(const ElementRect& r, Rect c) {
  const float W = c.width(), H = c.height();
  return Rect::from_size({c.min.x + float(r[0]) * W, c.min.y + float(r[1]) * H}, {float(r[2]) * W, float(r[3]) * H});
}

bool overlaps(Rect a, Rect b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

// The pointer's distance to a line element's bent line, sampled.
float line_distance(const SlideElement& e, Rect box, SVec p) {
  const SVec a{box.min.x + float(e.look.line_start[0]) * box.width(), box.min.y + float(e.look.line_start[1]) * box.height()};
  const SVec b{box.min.x + float(e.look.line_end[0]) * box.width(), box.min.y + float(e.look.line_end[1]) * box.height()};
  const float chord = std::max(1.0f, std::hypot(b.x - a.x, b.y - a.y));
  const double k = e.look.bend * box.height() / chord;
  float best = std::numeric_limits<float>::infinity();
  constexpr int kSteps = 16;
  auto point = [&](int i) {
    const auto [x, y] = cards::bent_line_point(a.x, a.y, b.x, b.y, k, double(i) / kSteps);
    return SVec{float(x), float(y)};
  };
  SVec prev = point(0);
  for (int i = 1; i <= kSteps; ++i) {
    const SVec next = point(i);
    const float dx = next.x - prev.x, dy = next.y - prev.y;
    const float len2 = dx * dx + dy * dy;
    const float t = len2 > 0 ? std::clamp(((p.x - prev.x) * dx + (p.y - prev.y) * dy) / len2, 0.0f, 1.0f) : 0;
    best = std::min(best, std::hypot(p.x - (prev.x + t * dx), p.y - (prev.y + t * dy)));
    prev = next;
  }
  return best;
}

bool listed(const std::vector<std::uint64_t>& ids, std::uint64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void seal_outside_group(EditorState& s) {
  if (!s.journal.group_open()) s.seal();
}

}  // namespace

std::optional<Snap> snap_axis(std::span<const double> guides, const std::array<double, 3>& lines, double threshold) {
  std::optional<Snap> best;
  double limit = threshold;
  for (double g : guides) {
    for (double line : lines) {
      const double d = g - line;
      if (std::abs(d) < limit) {
        limit = std::abs(d);
        best = Snap{d, g};
      }
    }
  }
  return best;
}

std::vector<double> guides_for(int axis, std::span<const ElementRect> regions, double raster_w, double raster_h,
                               std::span<const SlideElement> elements, std::span<const std::uint64_t> dragged) {
  const std::size_t pos = axis == 0 ? 0 : 1, size = axis == 0 ? 2 : 3;
  const double raster = (axis == 0 ? raster_w : raster_h) > 0 ? (axis == 0 ? raster_w : raster_h) : 1;
  std::vector<double> out = {0.08, 0.5, 0.92};
  for (const auto& r : regions) {
    out.push_back(r[pos] / raster);
    out.push_back((r[pos] + r[size] / 2) / raster);
    out.push_back((r[pos] + r[size]) / raster);
  }
  for (const auto& e : elements) {
    if (e.hidden || std::find(dragged.begin(), dragged.end(), e.id) != dragged.end()) continue;
    out.push_back(e.rect[pos]);
    out.push_back(e.rect[pos] + e.rect[size] / 2);
    out.push_back(e.rect[pos] + e.rect[size]);
  }
  return out;
}

LineShape shape_line(std::array<double, 2> p0, std::array<double, 2> p1, double sideways, double W, double H) {
  W = std::max(W, 1.0);
  H = std::max(H, 1.0);
  const double w = std::clamp(std::max(std::fabs(p0[0] - p1[0]), 0.01), 0.01, 1.0);
  const double h = std::clamp(std::max(std::fabs(p0[1] - p1[1]), std::fabs(sideways) / H), 0.01, 1.0);
  const double x = std::clamp(std::min(p0[0], p1[0]), 0.0, 1 - w);
  const double y = std::clamp((p0[1] + p1[1]) / 2 - h / 2, 0.0, 1 - h);
  LineShape out;
  out.rect = {x, y, w, h};
  out.start = {(p0[0] - x) / w, (p0[1] - y) / h};
  out.end = {(p1[0] - x) / w, (p1[1] - y) / h};
  out.bend = std::clamp(sideways / (h * H), -1.0, 1.0);
  return out;
}

std::array<double, 2> moved_line_end(std::array<double, 2> other, std::array<double, 2> pointer, bool straight, double W,
                                     double H) {
  auto clamp01 = [](std::array<double, 2> p) {
    return std::array<double, 2>{std::clamp(p[0], 0.0, 1.0), std::clamp(p[1], 0.0, 1.0)};
  };
  std::array<double, 2> p = clamp01(pointer);
  if (!straight) return p;
  const double dx = (p[0] - other[0]) * W, dy = (p[1] - other[1]) * H;
  const double length = std::hypot(dx, dy);
  if (length == 0) return p;
  const double step = std::numbers::pi / 4;
  const double angle = std::round(std::atan2(dy, dx) / step) * step;
  return clamp01({other[0] + std::cos(angle) * length / W, other[1] + std::sin(angle) * length / H});
}

double line_bend_distance(ui_kit::Vec2 a, ui_kit::Vec2 b, ui_kit::Vec2 pointer) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length = std::hypot(dx, dy);
  if (length == 0) return 0;
  const double mx = (a.x + b.x) / 2.0, my = (a.y + b.y) / 2.0;
  // Along the normal the bent line bows to for a positive bend.
  const double d = ((pointer.x - mx) * -dy + (pointer.y - my) * dx) / length;
  return std::fabs(d) < 6 ? 0 : d;
}

ElementRect resized(const SlideElement& start, bool right, bool bottom, double dx, double dy, bool free) {
  const ElementRect& r = start.rect;
  const double w = std::max(0.02, right ? r[2] + dx : r[2] - dx);
  double h = std::max(0.02, bottom ? r[3] + dy : r[3] - dy);
  if (keeps_aspect(start) && !free && r[2] > 0) h = r[3] * w / r[2];
  return {right ? r[0] : r[0] + r[2] - w, bottom ? r[1] : r[1] + r[3] - h, w, h};
}

bool order_menu(ui_kit::Ui& menu, EditorState& s, std::uint64_t slide_id, std::vector<EditorEffect>& out) {
  using ui_kit::Key;
  using ui_kit::Shortcut;
  using ui_kit::menu::MenuItem;
  using G = OrderGlyphs;
  const SlideItem* slide = edits::find_slide(s, slide_id);
  if (!slide) return false;
  std::vector<std::uint64_t> ids;
  bool all_locked = true, one_group = true;
  std::optional<std::uint64_t> first_group;
  for (const auto& e : slide->elements) {
    if (!listed(s.selected_elements, e.id)) continue;
    if (ids.empty()) first_group = e.group;
    ids.push_back(e.id);
    all_locked = all_locked && e.locked;
    one_group = one_group && e.group && e.group == first_group;
  }
  if (ids.empty()) return false;
  auto row = [&](std::string label, char32_t icon, std::optional<Shortcut> keys = std::nullopt, bool danger = false) {
    MenuItem item(std::move(label));
    item.icon = segmented::icon_glyph(icon);
    item.shortcut = keys;
    item.danger = danger;
    return ui_kit::menu::item(std::move(item), menu).clicked;
  };
  auto ctrl = [](Key key, bool shift = false) { return Shortcut{false, true, shift, false, false, key}; };
  auto arrange = [&](std::string_view how) {
    seal_outside_group(s);
    (void)edits::arrange_slide_elements(s, slide_id, ids, how);
    seal_outside_group(s);
    return true;
  };
  auto each = [&](const std::string& label, auto change) {
    seal_outside_group(s);
    for (std::uint64_t id : ids) edits::edit_slide_element(s, slide_id, id, label, change);
    seal_outside_group(s);
    return true;
  };
  if (row("Duplicate", G::duplicate, ctrl(Key::D))) {
    seal_outside_group(s);
    (void)edits::duplicate_slide_elements(s, slide_id, ids);
    return true;
  }
  ui_kit::separator(menu);
  if (row("Bring to front", G::to_front)) return arrange("front");
  if (row("Bring forward", G::forward, ctrl(Key::CloseBracket))) return arrange("forward");
  if (row("Send backward", G::backward, ctrl(Key::OpenBracket))) return arrange("backward");
  if (row("Send to back", G::to_back)) return arrange("back");
  ui_kit::separator(menu);
  if (ids.size() > 1) {
    if (one_group ? row("Ungroup", G::ungroup, ctrl(Key::G, true)) : row("Group", G::group, ctrl(Key::G))) {
      return arrange(one_group ? "ungroup" : "group");
    }
  }
  if (all_locked ? row("Unlock", G::unlock) : row("Lock in place", G::lock)) {
    return each("Lock slide elements", [&](SlideElement& e) { e.locked = !all_locked; });
  }
  if (row("Hide", G::hide)) {
    each("Hide slide elements", [](SlideElement& e) { e.hidden = true; });
    std::erase_if(s.selected_elements, [&](std::uint64_t id) { return listed(ids, id); });
    out.push_back(EditorEffect::edit_notice("Hidden: show it again in the slide's list"));
    return true;
  }
  if (ids.size() == 1 && row("Show on every slide", G::every_slide)) {
    show_on_every_slide(s, slide_id, ids[0], out);
    return true;
  }
  ui_kit::separator(menu);
  if (row("Delete", G::remove, Shortcut{false, false, false, false, false, Key::Backspace}, true)) {
    seal_outside_group(s);
    edits::delete_slide_elements(s, slide_id, ids);
    return true;
  }
  return false;
}

namespace {

// What every step of one canvas frame reads: the slide's elements with their
// basis set, where the canvas sits, the pointer, and whether the pointer was
// taken so far.
struct CanvasFrame {
  ui_kit::Ui& ui;
  ui_kit::Host& host;
  const ui_kit::FrameInput& input;
  EditorState& s;
  const CanvasInput& in;
  std::vector<EditorEffect>& out;
  std::uint64_t slide_id;
  Color accent;
  Id base;
  Rect c;
  float W, H, unit;
  SVec ptr;
  bool selected;
  double pw, ph;
  std::vector<SlideElement> elements;
  bool took = false;

  const SlideElement* find(std::uint64_t id) const {
    auto it = std::find_if(elements.begin(), elements.end(), [&](const SlideElement& e) { return e.id == id; });
    return it == elements.end() ? nullptr : &*it;
  }
  void load(const SlideItem& slide) {
    elements.clear();
    for (const auto& e : slide.elements) elements.push_back(SlideElement::set_basis(e, pw, ph));
  }
};

// Where the press began, so that a drag counts the travel before the
// toolkit calls it a drag.
void note_press(CanvasFrame& f, Id press_id) {
  PressPoint* press = f.host.get<PressPoint>(press_id);
  if (!press) {
    f.host.put(press_id, PressPoint{f.ptr, false});
    press = f.host.get<PressPoint>(press_id);
  }
  if (f.input.primary_down && !press->down) {
    press->at = f.ptr;
    press->element = 0;
  }
}

// The marquee, and a click on the background.
void marquee(CanvasFrame& f, const ui_kit::Response& bg, Id press_id) {
  ui_kit::Host& host = f.host;
  const ui_kit::FrameInput& input = f.input;
  EditorState& s = f.s;
  const SVec ptr = f.ptr;
  const Id marquee_id = ui_kit::make_id("marquee", f.base);
  if (f.selected && bg.drag_started) {
    const PressPoint* press = host.get<PressPoint>(press_id);
    host.put(marquee_id, MarqueeStart{press ? press->at : ptr});
  }
  if (const MarqueeStart* start = host.get<MarqueeStart>(marquee_id)) {
    const Rect band{{std::min(start->at.x, ptr.x), std::min(start->at.y, ptr.y)},
                    {std::max(start->at.x, ptr.x), std::max(start->at.y, ptr.y)}};
    if (band.width() + band.height() > 6) {
      f.ui.fill_rect(band, 2, f.accent.scaled(0.08f));
      f.ui.stroke_rect(band, 2, 1, f.accent);
      if (!input.primary_down) {
        if (!input.shift_held) s.selected_elements.clear();
        // Hidden elements and those already chosen are left out; a locked
        // one is never taken.
        std::vector<std::uint64_t> leave_out = s.selected_elements;
        for (const auto& e : f.elements)
          if (e.hidden) leave_out.push_back(e.id);
        for (const SelectableRect& r : selectable_rects(f.elements, leave_out, f.pw, f.ph))
          if (overlaps(on_screen(r.rect, f.c), band)) s.selected_elements.push_back(r.id);
      }
    }
    f.took = true;
    if (!input.primary_down) host.forget(marquee_id);
  }
  if (bg.clicked) {
    if (f.selected) s.selected_elements.clear();
    else edits::select_slide_clip(s, f.slide_id);
    f.took = true;
  }
}

// The element under the pointer, topmost first.
const SlideElement* hovered_element(const CanvasFrame& f) {
  for (auto it = f.elements.rbegin(); it != f.elements.rend() && f.c.contains(f.ptr); ++it) {
    if (it->hidden) continue;
    const Rect box = on_screen(it->rect, f.c);
    const bool hit = is_line(*it) ? line_distance(*it, box, f.ptr) < float(it->look.thickness) * f.unit + 6
                                  : box.expand(4).contains(f.ptr);
    if (hit) return &*it;
  }
  return nullptr;
}

// The order menu, opened by a secondary press on an element. False when the
// slide went away with the row chosen; the elements are read again once the
// menu showed.
bool order_menu_step(CanvasFrame& f, const SlideElement*& hovered, bool secondary_pressed) {
  ui_kit::Host& host = f.host;
  EditorState& s = f.s;
  const Id menu_id = ui_kit::make_id("order-menu", f.base);
  const Id menu_at = ui_kit::make_id("anchor", menu_id);
  if (secondary_pressed && hovered) {
    if (!(f.selected && listed(s.selected_elements, hovered->id))) {
      edits::select_slide_element(s, f.slide_id, hovered->id, false);
    }
    host.put(menu_at, Rect{f.ptr, {f.ptr.x + 1, f.ptr.y + 1}});
    host.open_popup(menu_id);
    f.took = true;
  }
  if (host.popup_open(menu_id)) {
    bool chosen = false;
    (void)f.ui.popup(menu_id, host.get_or<Rect>(menu_at, f.c), menu_popover_style(220),
                     [&](ui_kit::Ui& m) { chosen = order_menu(m, s, f.slide_id, f.out); });
    if (chosen) host.close_popup(menu_id);
    const SlideItem* slide = edits::find_slide(s, f.slide_id);
    if (!slide) return false;
    f.load(*slide);
    hovered = nullptr;
  }
  return true;
}

// The drag of the canvas: the one in progress, how a new one starts.
struct DragStep {
  Id drag_id;
  Id press_id;
  CanvasDrag* drag = nullptr;
  bool dragging = false;

  void start(CanvasFrame& f, CanvasDrag record) {
    seal_outside_group(f.s);
    record.slide_id = f.slide_id;
    if (const PressPoint* press = f.host.get<PressPoint>(press_id))
      record.travel = {f.ptr.x - press->at.x, f.ptr.y - press->at.y};
    record.last = f.ptr;
    f.host.put(drag_id, std::move(record));
    drag = f.host.get<CanvasDrag>(drag_id);
  }
};

// The elements, bottom first: outlines, the pointer's shape, selecting,
// typing into one and the start of a move.
void element_frames(CanvasFrame& f, const SlideElement* hovered, std::uint64_t pressed_on, bool single, DragStep& d) {
  ui_kit::Ui& ui = f.ui;
  ui_kit::Host& host = f.host;
  const ui_kit::FrameInput& input = f.input;
  EditorState& s = f.s;
  const std::uint64_t slide_id = f.slide_id;
  const Color accent = f.accent;
  const bool selected = f.selected, dragging = d.dragging;
  for (const auto& e : f.elements) {
    if (e.hidden) continue;
    const Rect box = on_screen(e.rect, f.c);
    const bool chosen = selected && listed(s.selected_elements, e.id);
    if (!chosen && hovered == &e && !dragging) ui.stroke_rect(box.expand(1), 2, 1, accent.scaled(0.6f));
    if (chosen && !(single && !e.locked && is_line(e))) ui.stroke_rect(box, 2, 1.5f, accent);
    if (chosen && e.locked) ui.circle({box.max.x, box.min.y - 2}, 9, accent);
    if (hovered != &e && !dragging && pressed_on != e.id) continue;
    const ui_kit::Response r = ui.interact(is_line(e) ? box.expand(10) : box,
                                           ui_kit::make_id(fmt::format("{}", e.id), f.base), Sense::ClickAndDrag);
    if (r.hovered) {
      f.took = true;
      host.request_cursor(!selected ? CursorShape::Hand
                          : dragging ? CursorShape::Grabbing
                          : e.locked ? CursorShape::Hand
                                     : CursorShape::Grab);
    }
    // A double click on a text box or a note types into it right here.
    if (r.hovered && input.double_click && !e.locked && element_words(e) && !input.shift_held) {
      edits::select_slide_element(s, slide_id, e.id, false);
      set_typing_element(host, slide_id, e.id);
      f.took = true;
      continue;
    }
    if (r.clicked && (!chosen || input.shift_held)) {
      edits::select_slide_element(s, slide_id, e.id, input.shift_held);
      if (e.group) {
        for (const auto& other : f.elements) {
          if (other.group == e.group && !listed(s.selected_elements, other.id)) s.selected_elements.push_back(other.id);
        }
      }
    }
    if (r.drag_started && !e.locked && !dragging) {
      if (!chosen) edits::select_slide_element(s, slide_id, e.id, false);
      seal_outside_group(s);
      if (input.alt_held) (void)edits::duplicate_slide_elements(s, slide_id, s.selected_elements);
      const SlideItem* now = edits::find_slide(s, slide_id);
      CanvasDrag record;
      for (const auto& x : now->elements) {
        if (!x.locked && listed(s.selected_elements, x.id)) {
          record.start.emplace_back(x.id, SlideElement::set_basis(x, f.pw, f.ph).rect);
        }
      }
      d.start(f, std::move(record));
      f.took = true;
    }
  }
}

// Corner handles of a single unlocked box.
void corner_handles(CanvasFrame& f, const SlideElement& e, DragStep& d) {
  ui_kit::Ui& ui = f.ui;
  const Rect box = on_screen(e.rect, f.c);
  for (int corner = 0; corner < 4; ++corner) {
    const bool right = corner % 2 == 1, bottom = corner >= 2;
    const SVec at{right ? box.max.x : box.min.x, bottom ? box.max.y : box.min.y};
    const ui_kit::Response r = ui.interact(Rect::from_size({at.x - 8, at.y - 8}, {16, 16}),
                                           ui_kit::make_id(fmt::format("size-{}", corner), f.base), Sense::Drag);
    const bool hot = r.hovered || r.dragged;
    if (r.hovered) {
      f.took = true;
      f.host.request_cursor(right == bottom ? CursorShape::ResizeDiagonalDown : CursorShape::ResizeDiagonalUp);
    }
    const float half = hot ? 5.5f : 4;
    const Rect square = Rect::from_size({at.x - half, at.y - half}, {2 * half, 2 * half});
    ui.fill_rect(square, 2, Color{255, 255, 255, 255});
    ui.stroke_rect(square, 2, hot ? 2.0f : 1.5f, f.accent);
    if (r.drag_started) {
      CanvasDrag record;
      record.start.emplace_back(e.id, e.rect);
      record.resize = true;
      record.right = right;
      record.bottom = bottom;
      d.start(f, std::move(record));
      f.took = true;
    }
  }
}

// The width handles of a single unlocked text box: where its words wrap.
void width_handles(CanvasFrame& f, const SlideElement& e) {
  ui_kit::Ui& ui = f.ui;
  EditorState& s = f.s;
  const Rect box = on_screen(e.rect, f.c);
  for (const bool right : {false, true}) {
    const SVec at{right ? box.max.x : box.min.x, box.center().y};
    const ui_kit::Response r = ui.interact(Rect::from_size({at.x - 6, at.y - 12}, {12, 24}),
                                           ui_kit::make_id(right ? "width-right" : "width-left", f.base), Sense::Drag);
    const bool hot = r.hovered || r.dragged;
    if (hot) {
      f.took = true;
      f.host.request_cursor(CursorShape::ResizeColumn);
    }
    if (!r.dragged) (void)ui_kit::hover_tooltip(ui, r, "Drag to change where its words wrap");
    const float tall = hot ? 18.0f : 14.0f;
    const Rect bar = Rect::from_size({at.x - 2.5f, at.y - tall / 2}, {5, tall});
    ui.fill_rect(bar, 3, Color{255, 255, 255, 255});
    ui.stroke_rect(bar, 3, hot ? 2.0f : 1.5f, f.accent);
    if (r.drag_started) seal_outside_group(s);
    if (r.dragged && r.drag_delta.x != 0) {
      const double d = r.drag_delta.x / f.W;
      edits::edit_slide_element(s, f.slide_id, e.id, "Text box width",
                                [&](SlideElement& x) { edits::move_width_edge(x, right, d); });
    }
    if (r.drag_stopped) seal_outside_group(s);
  }
}

// The ends and the bend of a single unlocked line or arrow.
void line_handles(CanvasFrame& f, const SlideElement& e) {
  ui_kit::Ui& ui = f.ui;
  EditorState& s = f.s;
  const Rect c = f.c;
  const float W = f.W, H = f.H;
  const SVec ptr = f.ptr;
  const Color accent = f.accent;
  const SlideElement line = SlideElement::set_basis(e, f.pw, f.ph);
  const Rect box = on_screen(line.rect, c);
  const SVec a{box.min.x + float(line.look.line_start[0]) * box.width(),
               box.min.y + float(line.look.line_start[1]) * box.height()};
  const SVec b{box.min.x + float(line.look.line_end[0]) * box.width(),
               box.min.y + float(line.look.line_end[1]) * box.height()};
  const float chord = std::max(1.0f, std::hypot(b.x - a.x, b.y - a.y));
  const auto [mx, my] = cards::bent_line_point(a.x, a.y, b.x, b.y, line.look.bend * box.height() / chord, 0.5);
  const std::array<SVec, 3> at{a, b, SVec{float(mx), float(my)}};
  const double sideways = line.look.bend * box.height();
  for (std::size_t k = 0; k < 3; ++k) {
    const ui_kit::Response r = ui.interact(Rect::from_size({at[k].x - 8, at[k].y - 8}, {16, 16}),
                                           ui_kit::make_id(fmt::format("line-{}", k), f.base), Sense::Drag);
    const bool hot = r.hovered || r.dragged;
    if (hot) {
      f.took = true;
      f.host.request_cursor(k < 2 ? CursorShape::Crosshair : CursorShape::Grab);
      if (!r.dragged) (void)ui_kit::hover_tooltip(ui, r, k < 2 ? "Drag to move this end" : "Drag to the side to curve it");
    }
    const float radius = hot ? 5.5f : 4;
    if (k < 2) {
      ui.circle(at[k], radius + 1.5f, Color{0, 0, 0, 0}, 1, Color{255, 255, 255, 255});
      ui.circle(at[k], radius, Color{0, 0, 0, 0}, 2, accent);
    } else {
      const Rect square = Rect::from_size({at[k].x - radius, at[k].y - radius}, {2 * radius, 2 * radius});
      ui.fill_rect(square, 2, Color{255, 255, 255, 255});
      ui.stroke_rect(square, 2, hot ? 2.0f : 1.5f, accent);
    }
    if (r.drag_started) seal_outside_group(s);
    if (r.dragged) {
      const std::array<double, 2> p0{(a.x - c.min.x) / W, (a.y - c.min.y) / H};
      const std::array<double, 2> p1{(b.x - c.min.x) / W, (b.y - c.min.y) / H};
      LineShape shaped;
      if (k < 2) {
        const std::array<double, 2>& other = k == 0 ? p1 : p0;
        const auto moved =
            moved_line_end(other, {(ptr.x - c.min.x) / W, (ptr.y - c.min.y) / H}, f.input.shift_held, W, H);
        shaped = k == 0 ? shape_line(moved, p1, sideways, W, H) : shape_line(p0, moved, sideways, W, H);
      } else {
        shaped = shape_line(p0, p1, line_bend_distance(a, b, ptr), W, H);
      }
      SlideElement next = line;
      next.rect = shaped.rect;
      next.look.line_start = shaped.start;
      next.look.line_end = shaped.end;
      next.look.bend = shaped.bend;
      if (!(next == line)) {
        edits::edit_slide_element(s, f.slide_id, e.id, "Shape a line", [&](SlideElement& x) {
          x.rect = next.rect;
          x.look = next.look;
        });
      }
    }
    if (r.drag_stopped) {
      seal_outside_group(s);
      f.out.push_back(EditorEffect::edit_notice(k < 2 ? "Moved the line's end" : "Curved the line"));
    }
  }
}

// A move of the dragged elements by (dx, dy) canvas fractions, snapped to
// the guides unless Alt is held and kept on the canvas.
void move_dragged(CanvasFrame& f, const CanvasDrag& drag, double dx, double dy) {
  const Rect c = f.c;
  const float W = f.W, H = f.H;
  std::vector<std::uint64_t> moving;
  double left = 1, top = 1, right = 0, bottom = 0;
  for (const auto& [id, r] : drag.start) {
    moving.push_back(id);
    left = std::min(left, r[0]);
    top = std::min(top, r[1]);
    right = std::max(right, r[0] + r[2]);
    bottom = std::max(bottom, r[1] + r[3]);
  }
  if (!f.input.alt_held) {
    const ElementRect& ref = drag.start.front().second;
    for (int axis = 0; axis < 2; ++axis) {
      const std::size_t pos = axis == 0 ? 0 : 1, size = axis == 0 ? 2 : 3;
      double& d = axis == 0 ? dx : dy;
      const auto guides = guides_for(axis, f.in.regions, f.in.raster_width, f.in.raster_height, f.elements, moving);
      const std::array<double, 3> lines{ref[pos] + d, ref[pos] + ref[size] / 2 + d, ref[pos] + ref[size] + d};
      if (const auto snap = snap_axis(guides, lines, 6.0 / (axis == 0 ? W : H))) {
        d += snap->shift;
        if (axis == 0) {
          const float x = c.min.x + float(snap->guide) * W;
          f.ui.line({x, c.min.y}, {x, c.max.y}, 1, f.accent);
        } else {
          const float y = c.min.y + float(snap->guide) * H;
          f.ui.line({c.min.x, y}, {c.max.x, y}, 1, f.accent);
        }
      }
    }
  }
  dx = std::clamp(dx, -left, std::max(-left, 1 - right));
  dy = std::clamp(dy, -top, std::max(-top, 1 - bottom));
  for (const auto& [id, r] : drag.start) {
    edits::edit_slide_element(f.s, f.slide_id, id, "Move slide elements", [&, &r = r](SlideElement& x) {
      x.rect[0] = r[0] + dx;
      x.rect[1] = r[1] + dy;
    });
  }
}

// The drag in progress: ended with the button, else a resize or a move.
void drag_step(CanvasFrame& f, DragStep& d) {
  CanvasDrag* drag = d.drag;
  const SVec ptr = f.ptr;
  if (drag && !f.input.primary_down) {
    f.host.forget(d.drag_id);
    seal_outside_group(f.s);
  } else if (drag && drag->slide_id == f.slide_id && !drag->start.empty()) {
    f.took = true;
    f.host.request_cursor(drag->resize ? CursorShape::Crosshair : CursorShape::Grabbing);
    drag->travel = {drag->travel.x + ptr.x - drag->last.x, drag->travel.y + ptr.y - drag->last.y};
    drag->last = ptr;
    const double dx = drag->travel.x / f.W, dy = drag->travel.y / f.H;
    if (drag->resize) {
      const auto& [id, start] = drag->start.front();
      if (const SlideElement* e = f.find(id)) {
        SlideElement from = *e;
        from.rect = start;
        const ElementRect next = resized(from, drag->right, drag->bottom, dx, dy, f.input.shift_held);
        edits::edit_slide_element(f.s, f.slide_id, id, "Resize slide elements", [&](SlideElement& x) { x.rect = next; });
      }
    } else {
      move_dragged(f, *drag, dx, dy);
    }
  }
}

// The add bar while the slide is chosen and nothing is dragged, and the
// floating toolbar over the chosen elements unless words are being typed.
void bars(CanvasFrame& f) {
  const Rect c = f.c;
  const float W = f.W, H = f.H;
  std::vector<Rect> content;
  for (const SlideElement& e : f.elements)
    if (!e.hidden) content.push_back(on_screen(e.rect, c));
  for (const ElementRect& r : f.in.regions)
    content.push_back(Rect::from_size(
        {c.min.x + float(r[0] / f.in.raster_width) * W, c.min.y + float(r[1] / f.in.raster_height) * H},
        {float(r[2] / f.in.raster_width) * W, float(r[3] / f.in.raster_height) * H}));
  const Rect bar = add_bar(f.ui, f.slide_id, c, f.in.viewport, content, f.out);
  if (bar.contains(f.ptr)) f.took = true;
  std::optional<Rect> chosen;
  for (const SlideElement& e : f.elements) {
    if (e.hidden || !listed(f.s.selected_elements, e.id)) continue;
    const Rect r = on_screen(e.rect, c);
    chosen = chosen ? Rect{{std::min(chosen->min.x, r.min.x), std::min(chosen->min.y, r.min.y)},
                           {std::max(chosen->max.x, r.max.x), std::max(chosen->max.y, r.max.y)}}
                    : r;
  }
  if (chosen && !f.host.text_field_active()) {
    const Rect tools = element_toolbar(f.ui, f.s, f.slide_id, *chosen, f.in.viewport, f.out);
    if (tools.contains(f.ptr)) f.took = true;
  }
}

}  // namespace

bool canvas(ui_kit::Ui& ui, EditorState& s, const CanvasInput& in, std::vector<EditorEffect>& out) {
  const std::uint64_t slide_id = in.slide_id;
  const SlideItem* slide = edits::find_slide(s, slide_id);
  if (!slide) return false;
  ui_kit::Host& host = ui.host();
  const ui_kit::FrameInput& input = host.input();
  const Rect c = in.canvas;
  const float W = std::max(c.width(), 1.0f), H = std::max(c.height(), 1.0f);
  const auto [pw, ph] = edits::picture_pixel_size(s, slide_id);
  // Pictures dropped from the file manager onto the selected slide become
  // picture elements where they land (the frame handles the drop).
  if (edits::selected_slide(s) == slide_id) gui_memory::put_drop_area(host, {slide_id, c});
  CanvasFrame f{ui,
                host,
                input,
                s,
                in,
                out,
                slide_id,
                ui_kit::theme(ui).accent,
                ui.id(fmt::format("slide-elements-{}", slide_id)),
                c,
                W,
                H,
                std::min(W, H * 16 / 9) / 100,
                input.pointer,
                edits::selected_slide(s) == slide_id,
                pw,
                ph,
                {}};
  f.load(*slide);

  const ui_kit::Response bg = ui.interact(c, ui_kit::make_id("background", f.base), Sense::ClickAndDrag);
  const Id press_id = ui_kit::make_id("press", f.base);
  note_press(f, press_id);

  // Elements that are gone or hidden leave the selection.
  if (f.selected) {
    std::erase_if(s.selected_elements, [&](std::uint64_t id) {
      const SlideElement* e = f.find(id);
      return !e || e->hidden;
    });
  }

  marquee(f, bg, press_id);
  const SlideElement* hovered = hovered_element(f);

  // The element pressed on keeps its response until the toolkit calls the
  // press a drag, however far the pointer has gone meanwhile.
  PressPoint* press = host.get<PressPoint>(press_id);
  if (input.primary_down && !press->down && hovered) press->element = hovered->id;
  const std::uint64_t pressed_on = input.primary_down ? press->element : 0;
  press->down = input.primary_down;
  const bool secondary_pressed = input.secondary_down && !press->secondary;
  press->secondary = input.secondary_down;

  if (!order_menu_step(f, hovered, secondary_pressed)) return true;

  DragStep d{ui_kit::make_id("drag", f.base), press_id};
  d.drag = host.get<CanvasDrag>(d.drag_id);
  d.dragging = d.drag && d.drag->slide_id == slide_id;
  const bool single = f.selected && s.selected_elements.size() == 1;
  element_frames(f, hovered, pressed_on, single, d);

  // The handles of a single unlocked element. A Shift click may have just
  // taken the one chosen element out of the selection.
  if (single && !d.dragging && !s.selected_elements.empty()) {
    const SlideElement* e = f.find(s.selected_elements.front());
    if (e && !e->locked && !e->hidden) {
      if (!is_line(*e)) corner_handles(f, *e, d);
      if (std::holds_alternative<ElementText>(e->kind)) width_handles(f, *e);
      if (is_line(*e)) line_handles(f, *e);
    }
  }

  drag_step(f, d);
  // Words typed in place, over the element.
  if (typing_step(ui, s, slide_id, f.elements, c, f.unit)) f.took = true;
  const CanvasDrag* still = host.get<CanvasDrag>(d.drag_id);
  if (f.selected && !(still && still->slide_id == slide_id)) bars(f);
  return f.took;
}

void keyboard(ui_kit::Host& host, EditorState& s) {
  using ui_kit::Key;
  using ui_kit::Shortcut;
  const auto slide = edits::selected_slide(s);
  if (!slide || s.selected_elements.empty()) return;
  const std::vector<std::uint64_t> ids = s.selected_elements;
  auto ctrl = [&](Key key, bool shift = false) { return ui_kit::consume_shortcut(host, Shortcut{false, true, shift, false, false, key}); };
  auto arrange = [&](std::string_view how) {
    seal_outside_group(s);
    (void)edits::arrange_slide_elements(s, *slide, ids, how);
  };
  if (ctrl(Key::D)) {
    seal_outside_group(s);
    (void)edits::duplicate_slide_elements(s, *slide, ids);
  }
  if (host.consume_key(Key::Backspace) || host.consume_key(Key::Delete)) {
    seal_outside_group(s);
    edits::delete_slide_elements(s, *slide, ids);
    return;
  }
  if (host.consume_key(Key::Escape)) {
    s.selected_elements.clear();
    return;
  }
  if (ctrl(Key::G, true)) arrange("ungroup");
  else if (ctrl(Key::G)) arrange("group");
  if (ctrl(Key::CloseBracket)) arrange("forward");
  if (ctrl(Key::OpenBracket)) arrange("backward");

  const auto [w, h] = edits::picture_pixel_size(s, *slide);
  double dx = 0, dy = 0;
  for (;;) {
    bool shift = false;
    Key key = Key::A;
    const bool arrow = host.consume_key_if([&](const ui_kit::KeyPress& k) {
      const bool is_arrow = k.key == Key::Left || k.key == Key::Right || k.key == Key::Up || k.key == Key::Down;
      if (!is_arrow || k.ctrl || k.alt || k.command) return false;
      shift = k.shift;
      key = k.key;
      return true;
    });
    if (!arrow) break;
    const double step = shift ? 10 : 1;
    if (key == Key::Left) dx -= step / w;
    if (key == Key::Right) dx += step / w;
    if (key == Key::Up) dy -= step / h;
    if (key == Key::Down) dy += step / h;
  }
  if (dx != 0 || dy != 0) edits::nudge_slide_elements(s, *slide, s.selected_elements, dx, dy);
}

std::vector<SelectableRect> selectable_rects(std::span<const SlideElement> elements,
                                             std::span<const std::uint64_t> leave_out, double width, double height) {
  std::vector<SelectableRect> out;
  for (const SlideElement& e : elements) {
    if (e.locked || std::find(leave_out.begin(), leave_out.end(), e.id) != leave_out.end()) continue;
    out.push_back({e.id, SlideElement::set_basis(e, width, height).rect});
  }
  return out;
}

}  // namespace palvoro::slide_elements

namespace palvoro::slide_elements {

namespace {

// Where the slide sits and its words' boxes, kept while the slide's own
// layout (all but its elements) and the look stay.
struct CardPlace {
  SlideItem layout;
  Style look;
  std::optional<edits::SlideCardFacts> facts;
};

}  // namespace

bool canvas_on_stage(ui_kit::Ui& ui, EditorState& s, Rect image, Rect viewport, std::vector<EditorEffect>& out) {
  const auto shown = timeline::slide_at(s.live_slices(), s.playhead_ms);
  if (!shown || shown->ref.hold) return false;
  const SlideItem* slide = edits::find_slide(s, shown->ref.id);
  if (!slide) return false;
  ui_kit::Host& host = ui.host();
  const Id place_id = ui.id("slide-canvas-place");
  SlideItem layout = *slide;
  layout.elements.clear();
  CardPlace* place = host.get<CardPlace>(place_id);
  if (!place || place->layout != layout || !(place->look == s.style)) {
    // Measured with the editor's shared card context once it is made (its
    // fonts are loaded off this thread).
    auto shared = slide_pictures::card_context();
    host.put(place_id, CardPlace{layout, s.style, edits::slide_card_facts(s, slide->id, shared ? shared->second : nullptr)});
    place = host.get<CardPlace>(place_id);
  }
  if (!place->facts) return false;
  const edits::SlideCardFacts& f = *place->facts;
  const double k = image.width() / std::max<double>(s.style.width, 1);
  CanvasInput in;
  in.slide_id = slide->id;
  in.canvas = Rect::from_size({image.min.x + float(f.left * k), image.min.y + float(f.top * k)},
                              {float(f.width * f.scale * k), float(f.height * f.scale * k)});
  in.viewport = viewport;
  in.regions = f.word_boxes;
  in.raster_width = f.width;
  in.raster_height = f.height;
  return canvas(ui, s, in, out);
}

}  // namespace palvoro::slide_elements
