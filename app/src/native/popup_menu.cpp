#include "app/src/native/popup_menu.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "app/src/native/canvas.h"
#include "app/src/native/host.h"
#include "app/src/native/painter.h"
#include "app/src/native/palette.h"
#include "app/src/native/text.h"
#include "base/src/log.h"
#include "platform/src/display/monitors.h"
#include "platform/src/panels/panel_windows.h"

namespace palvoro::popup_menu {

Entry Entry::item(std::string label, std::uint32_t id, bool enabled, bool checked, std::string shortcut) {
  Entry e;
  e.kind = Kind::Item;
  e.label = std::move(label);
  e.id = id;
  e.enabled = enabled;
  e.checked = checked;
  e.shortcut = std::move(shortcut);
  return e;
}

Entry Entry::separator() {
  Entry e;
  e.kind = Kind::Separator;
  e.enabled = false;
  return e;
}

Entry Entry::submenu(std::string label, std::vector<Entry> children) {
  Entry e;
  e.kind = Kind::Submenu;
  e.label = std::move(label);
  e.children = std::move(children);
  return e;
}

namespace {

constexpr double kCheckColumn = 24;  // left of the label: the check mark
constexpr double kGap = 28;          // between the label and the shortcut
constexpr double kArrowColumn = 18;  // right: the submenu arrow
constexpr double kRadius = 6;
const Font kFont = Font::sans(13);

bool selectable(const Entry& e) {
  return (e.kind == Entry::Kind::Item && e.enabled) || (e.kind == Entry::Kind::Submenu && !e.children.empty());
}

}  // namespace

Layout layout(const std::vector<Entry>& entries, const std::function<double(const std::string&)>& measure) {
  Layout l;
  double labels = 0, shortcuts = 0;
  double y = kPadding;
  for (const Entry& e : entries) {
    const double h = e.kind == Entry::Kind::Separator ? kSeparatorHeight : kRowHeight;
    l.rows.push_back(Row{y, h});
    y += h;
    if (e.kind == Entry::Kind::Separator) continue;
    labels = std::max(labels, measure(e.label));
    if (!e.shortcut.empty()) shortcuts = std::max(shortcuts, measure(e.shortcut));
  }
  l.height = y + kPadding;
  l.width = std::max(kMinWidth, std::ceil(kCheckColumn + labels + (shortcuts > 0 ? kGap + shortcuts : 0) +
                                          kArrowColumn + 2 * kPadding));
  return l;
}

std::pair<std::int32_t, std::int32_t> place(std::int32_t w, std::int32_t h, const Placement& pl,
                                            const PixelRect& area) {
  std::int32_t x = pl.right_align ? pl.x - w : pl.x;
  std::int32_t y = pl.y;
  if (pl.exclude) {
    // Below the rectangle when it fits, else above it; never over it.
    const PixelRect& r = *pl.exclude;
    if (y + h > area.bottom && r.top - h >= area.top) y = r.top - h;
  } else if (y + h > area.bottom) {
    y = std::max(area.top, y - h);  // open upward from the point
  }
  x = std::clamp(x, area.left, std::max(area.left, area.right - w));
  if (!pl.exclude) y = std::clamp(y, area.top, std::max(area.top, area.bottom - h));
  return {x, y};
}

std::optional<std::size_t> next_row(const std::vector<Entry>& entries, std::optional<std::size_t> from, int step) {
  const std::size_t n = entries.size();
  if (n == 0) return std::nullopt;
  std::size_t i = from ? *from : (step > 0 ? n - 1 : 0);
  if (!from && step < 0) i = 0;
  for (std::size_t k = 0; k < n; ++k) {
    i = step > 0 ? (i + 1) % n : (i + n - 1) % n;
    if (selectable(entries[i])) return i;
  }
  return std::nullopt;
}

PixelRect work_area_at(std::int32_t x, std::int32_t y) {
  PixelRect best{0, 0, 1280, 720};
  bool found = false;
  const auto monitors = platform::display::monitors();
  if (!monitors) return best;
  for (const auto& m : *monitors) {
    const auto& b = m.work_area.width > 0 ? m.work_area : m.bounds;
    const PixelRect r{b.x, b.y, b.x + std::int32_t(b.width), b.y + std::int32_t(b.height)};
    if (!found || (x >= r.left && x < r.right && y >= r.top && y < r.bottom)) {
      best = r;
      found = true;
    }
  }
  return best;
}

namespace {

// One open level: the root menu or a submenu.
struct Level : platform::panels::WindowEvents {
  std::vector<Entry> entries;
  Layout lay;
  std::unique_ptr<platform::panels::Window> window;
  std::int32_t x = 0, y = 0;  // desktop pixels
  std::int32_t w = 0, h = 0;
  double scale = 1;
  std::optional<std::size_t> selected;
  std::size_t depth = 0;

  void pointer_moved(std::int32_t px, std::int32_t py) override;
  void left_down(std::int32_t px, std::int32_t py, std::uint32_t) override;
  void left_up(std::int32_t px, std::int32_t py) override;
  void pointer_left() override {}
  void capture_lost() override;
  void key_down(const Key& key) override;
  void timer(std::uint32_t) override {}
  void repaint_requested() override {}

  std::optional<std::size_t> row_at(std::int32_t dx, std::int32_t dy) const {
    const double lx = (dx - x) / scale, ly = (dy - y) / scale;
    if (lx < 0 || ly < 0 || lx >= lay.width || ly >= lay.height) return std::nullopt;
    for (std::size_t i = 0; i < lay.rows.size(); ++i)
      if (ly >= lay.rows[i].top && ly < lay.rows[i].top + lay.rows[i].height) return i;
    return std::nullopt;
  }
  bool contains(std::int32_t dx, std::int32_t dy) const { return dx >= x && dy >= y && dx < x + w && dy < y + h; }
  void paint();
};

struct Menu {
  std::vector<std::unique_ptr<Level>> levels;
  std::function<void(std::uint32_t)> done;
  bool closing = false;
};

std::unique_ptr<Menu>& current() {
  thread_local std::unique_ptr<Menu> m;
  return m;
}

// Levels closed from inside one of their own event calls: the panel layer
// is still in that call, so they are dropped on the next round of the loop.
std::vector<std::unique_ptr<Level>>& closed_levels() {
  thread_local std::vector<std::unique_ptr<Level>> v;
  return v;
}

std::function<void()>& change_listener() {
  thread_local std::function<void()> listener;
  return listener;
}
void tell_changed() {
  if (change_listener()) change_listener()();
}

void retire(std::unique_ptr<Level> level) {
  tell_changed();
  if (level->window) {
    level->window->release_pointer();
    level->window->hide();
  }
  closed_levels().push_back(std::move(level));
  if (closed_levels().size() == 1) host::run_on_ui([] { closed_levels().clear(); });
}

double measure(const std::string& s) { return style::measure_text(s, kFont).width; }

void finish(std::uint32_t id) {
  auto menu = std::move(current());
  if (!menu) return;
  menu->closing = true;
  // The windows go before the callback runs: it may open another menu.
  for (auto& l : menu->levels) retire(std::move(l));
  auto done = std::move(menu->done);
  menu.reset();
  if (done) done(id);
}

Level* open_level(std::vector<Entry> entries, const Placement& pl, std::size_t depth) {
  Menu& menu = *current();
  auto level = std::make_unique<Level>();
  level->entries = std::move(entries);
  level->depth = depth;
  level->lay = layout(level->entries, measure);
  level->scale = 1.0;
  level->w = std::int32_t(std::ceil(level->lay.width * level->scale));
  level->h = std::int32_t(std::ceil(level->lay.height * level->scale));
  const auto [x, y] = place(level->w, level->h, pl, work_area_at(pl.x, pl.y));
  level->x = x;
  level->y = y;
  platform::panels::WindowOptions opts;
  opts.name = "Palvoro menu";
  opts.focusable = true;
  auto win = platform::panels::Window::create(opts, level.get());
  if (!win) {
    log::line("menu", "the menu window could not be made: " + win.error().message());
    return nullptr;
  }
  level->window = std::move(*win);
  level->window->set_geometry(x, y, std::uint32_t(level->w), std::uint32_t(level->h));
  level->paint();
  level->window->show();
  level->window->activate();
  level->window->hold_pointer();
  Level* raw = level.get();
  menu.levels.push_back(std::move(level));
  return raw;
}

void close_above(std::size_t depth) {
  Menu* m = current().get();
  if (!m || m->levels.empty()) return;
  // The level that stays takes the keyboard before the focused one above it
  // is hidden: a window manager would otherwise hand the keyboard to a
  // window of its own choosing when that one goes.
  if (m->levels.size() > depth + 1) m->levels[depth]->window->activate();
  while (m->levels.size() > depth + 1) {
    retire(std::move(m->levels.back()));
    m->levels.pop_back();
  }
  m->levels.back()->window->activate();
  m->levels.back()->window->hold_pointer();
}

void open_submenu(Level& l, std::size_t row) {
  const Entry& e = l.entries[row];
  if (e.kind != Entry::Kind::Submenu || e.children.empty()) return;
  close_above(l.depth);
  Placement pl;
  pl.x = l.x + l.w - 2;
  pl.y = l.y + std::int32_t(l.lay.rows[row].top * l.scale) - std::int32_t(kPadding * l.scale);
  const std::int32_t parent_left = l.x;
  Level* child = open_level(e.children, pl, l.depth + 1);
  if (child && child->x < pl.x) {
    // No room on the right: open to the left of the parent.
    child->x = std::max(0, parent_left - child->w + 2);
    child->window->move(child->x, child->y);
  }
  if (child) child->selected = next_row(child->entries, std::nullopt, +1);
  if (child) child->paint();
}

// The level under a desktop point, topmost first.
Level* level_at(std::int32_t dx, std::int32_t dy) {
  Menu* m = current().get();
  if (!m) return nullptr;
  for (auto it = m->levels.rbegin(); it != m->levels.rend(); ++it)
    if ((*it)->contains(dx, dy)) return it->get();
  return nullptr;
}

void Level::pointer_moved(std::int32_t px, std::int32_t py) {
  Level* l = level_at(x + px, y + py);
  if (!l) return;
  const auto row = l->row_at(x + px, y + py);
  if (!row || l->selected == row) return;
  l->selected = selectable(l->entries[*row]) ? row : std::nullopt;
  l->paint();
  if (l->selected && l->entries[*row].kind == Entry::Kind::Submenu)
    open_submenu(*l, *row);
  else if (current() && current()->levels.size() > l->depth + 1)
    close_above(l->depth);
}

void Level::left_down(std::int32_t px, std::int32_t py, std::uint32_t) {
  if (!level_at(x + px, y + py)) finish(0);  // a press outside every level
}

void Level::left_up(std::int32_t px, std::int32_t py) {
  Level* l = level_at(x + px, y + py);
  if (!l) return;
  const auto row = l->row_at(x + px, y + py);
  if (!row) return;
  const Entry& e = l->entries[*row];
  if (e.kind == Entry::Kind::Item && e.enabled) finish(e.id);
}

void Level::capture_lost() {
  Menu* m = current().get();
  if (m && !m->closing && m->levels.back().get() == this) finish(0);
}

void Level::key_down(const Key& key) {
  Menu* m = current().get();
  if (!m) return;
  Level& l = *m->levels.back();  // keys act on the deepest open level
  constexpr std::uint16_t kUp = 0x26, kDown = 0x28, kLeft = 0x25, kRight = 0x27, kReturn = 0x0D, kEscape = 0x1B,
                          kSpace = 0x20, kHome = 0x24, kEnd = 0x23;
  switch (key.vk) {
    case kUp:
    case kDown:
    case kHome:
    case kEnd: {
      std::optional<std::size_t> from = l.selected;
      int step = key.vk == kUp ? -1 : +1;
      if (key.vk == kHome) from.reset(), step = +1;
      if (key.vk == kEnd) from.reset(), step = -1;
      l.selected = next_row(l.entries, from, step);
      l.paint();
      return;
    }
    case kRight:
      if (l.selected && l.entries[*l.selected].kind == Entry::Kind::Submenu) open_submenu(l, *l.selected);
      return;
    case kLeft:
      if (l.depth > 0) close_above(l.depth - 1);
      return;
    case kEscape:
      if (l.depth > 0)
        close_above(l.depth - 1);
      else
        finish(0);
      return;
    case kReturn:
    case kSpace:
      if (!l.selected) return;
      if (l.entries[*l.selected].kind == Entry::Kind::Submenu)
        open_submenu(l, *l.selected);
      else if (l.entries[*l.selected].enabled)
        finish(l.entries[*l.selected].id);
      return;
    default:
      return;
  }
}

void Level::paint() {
  auto painter = Painter::create(std::uint32_t(w), std::uint32_t(h), float(scale));
  if (!painter || !window) return;
  Painter& p = *painter;
  using namespace palette;
  const Rect body{0, 0, lay.width, lay.height};
  style::fill_round_rect_outlined(p, body, kRadius, kPanel, kOutline);
  const double shortcut_right = lay.width - kPadding - kArrowColumn;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const Row& r = lay.rows[i];
    const double cy = r.top + r.height / 2;
    if (e.kind == Entry::Kind::Separator) {
      style::stroke_line(p, kPadding + 8, cy, lay.width - kPadding - 8, cy, 1, kHairline);
      continue;
    }
    const bool on = selected == i;
    if (on) style::fill_round_rect(p, Rect{kPadding, r.top, lay.width - 2 * kPadding, r.height}, 4, kAccent);
    const bool live = selectable(e);
    const Colour text = !live ? kMuted : on ? kInk : kText;
    if (e.checked) style::draw_text(p, "✓", kFont, text, kPadding + kCheckColumn / 2, cy, kAlignCentre);
    style::draw_text(p, e.label, kFont, text, kPadding + kCheckColumn, cy, kAlignLeft);
    if (!e.shortcut.empty())
      style::draw_text(p, e.shortcut, kFont, on ? kInk : kSecondary, shortcut_right, cy, kAlignRight);
    if (e.kind == Entry::Kind::Submenu)
      style::fill_rounded_triangle(p, Point{lay.width - kPadding - 12, cy - 4}, Point{lay.width - kPadding - 12, cy + 4},
                                   Point{lay.width - kPadding - 7, cy}, 0.5, text);
  }
  const Pixmap px = std::move(p).finish();
  window->present(px.pixels.data(), px.width, px.height);
  tell_changed();
}

}  // namespace

void show(std::vector<Entry> entries, Placement placement, std::function<void(std::uint32_t)> done) {
  if (current()) finish(0);
  current() = std::make_unique<Menu>();
  current()->done = std::move(done);
  if (!open_level(std::move(entries), placement, 0)) finish(0);
}

bool is_open() { return current() != nullptr; }

std::size_t open_levels() { return current() ? current()->levels.size() : 0; }

void install_for_panels() {
  canvas::set_menu_presenter([](MenuRequest req) {
    auto callbacks = std::make_shared<std::vector<std::shared_ptr<std::function<void()>>>>();
    std::vector<Entry> entries;
    for (MenuItem& mi : req.items) {
      if (auto* label = std::get_if<MenuItem::Label>(&mi.entry)) {
        entries.push_back(Entry::item(label->text, 0, false));
      } else if (std::holds_alternative<MenuItem::Separator>(mi.entry)) {
        entries.push_back(Entry::separator());
      } else {
        auto& it = std::get<MenuItem::Item>(mi.entry);
        callbacks->push_back(it.callback);
        entries.push_back(Entry::item(it.text, std::uint32_t(callbacks->size()), true, it.checked));
      }
    }
    Placement pl;
    pl.x = req.x;
    pl.y = req.y;
    pl.exclude = PixelRect{req.anchor_left, req.anchor_top, req.anchor_right, req.anchor_bottom};
    show(std::move(entries), pl, [callbacks](std::uint32_t id) {
      if (id >= 1 && id <= callbacks->size() && (*callbacks)[id - 1]) (*(*callbacks)[id - 1])();
    });
  });
}

void close() { finish(0); }

std::vector<ShownLevel> shown_levels() {
  std::vector<ShownLevel> out;
  Menu* m = current().get();
  if (!m) return out;
  for (const auto& l : m->levels) {
    ShownLevel s;
    s.window = l->window ? l->window->id() : 0;
    s.rect = PixelRect{l->x, l->y, l->x + l->w, l->y + l->h};
    s.scale = l->scale;
    s.entries = l->entries;
    for (const Row& r : l->lay.rows) {
      s.row_tops.push_back(r.top);
      s.row_heights.push_back(r.height);
    }
    s.selected = l->selected;
    out.push_back(std::move(s));
  }
  return out;
}

bool choose(std::size_t level, std::size_t row) {
  Menu* m = current().get();
  if (!m || level >= m->levels.size()) return false;
  Level& l = *m->levels[level];
  if (row >= l.entries.size() || !selectable(l.entries[row])) return false;
  if (l.entries[row].kind == Entry::Kind::Submenu) {
    l.selected = row;
    l.paint();
    open_submenu(l, row);
    return true;
  }
  finish(l.entries[row].id);
  return true;
}

void set_change_listener(std::function<void()> listener) { change_listener() = std::move(listener); }

}  // namespace palvoro::popup_menu
