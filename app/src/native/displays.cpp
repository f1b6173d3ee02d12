#include "app/src/native/displays.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/src/panels/panel_windows.h"

namespace palvoro::panel {
namespace {

struct Cache {
  DisplaySource source = system_display_source();
  std::vector<display::Display> records;
  std::vector<std::string> names;
  std::vector<bool> built_in;
  std::optional<std::chrono::steady_clock::time_point> refreshed;
};

Cache& cache() {
  thread_local Cache c;
  return c;
}

// The cached records, enumerated again when empty or older than 3 s
// (exactly 3 s still counts as fresh).
Cache& fresh() {
  Cache& c = cache();
  const auto now = c.source.now();
  if (c.records.empty() || !c.refreshed || now - *c.refreshed > std::chrono::seconds(3)) {
    std::vector<display::Display> list = c.source.list();
    std::stable_sort(list.begin(), list.end(),
                     [](const display::Display& a, const display::Display& b) { return a.primary && !b.primary; });
    c.names.clear();
    c.built_in.clear();
    for (const auto& d : list) {
      c.names.push_back(c.source.name(d.id));
      c.built_in.push_back(c.source.built_in && c.source.built_in(d.id));
    }
    c.records = std::move(list);
    c.refreshed = now;
  }
  return c;
}

double height_of(const std::vector<display::Display>& records) {
  if (records.empty()) return 1080.0;
  return records.front().bounds.height / records.front().scale;
}

std::int32_t to_i32(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);  // half away from zero
  return static_cast<std::int32_t>(
      std::clamp(r, double(std::numeric_limits<std::int32_t>::min()), double(std::numeric_limits<std::int32_t>::max())));
}

display::PixelRect intersect(const display::PixelRect& a, const display::PixelRect& b) {
  const std::int64_t l = std::max<std::int64_t>(a.x, b.x);
  const std::int64_t t = std::max<std::int64_t>(a.y, b.y);
  const std::int64_t r = std::min<std::int64_t>(std::int64_t(a.x) + a.width, std::int64_t(b.x) + b.width);
  const std::int64_t bo = std::min<std::int64_t>(std::int64_t(a.y) + a.height, std::int64_t(b.y) + b.height);
  if (r <= l || bo <= t) return a;  // no overlap: the whole monitor
  return {static_cast<std::int32_t>(l), static_cast<std::int32_t>(t), static_cast<std::uint32_t>(r - l),
          static_cast<std::uint32_t>(bo - t)};
}

}  // namespace

DisplaySource system_display_source() {
  DisplaySource s;
  s.list = [] {
    std::vector<display::Display> list = display::list();
    if (auto work = platform::panels::work_area()) {
      for (auto& d : list) d.work_area = intersect(d.bounds, *work);
    }
    return list;
  };
  s.name = [](std::uint32_t id) { return display::name(id); };
  s.built_in = [](std::uint32_t id) { return display::is_builtin(id); };
  s.pointer = [] { return platform::panels::pointer(); };
  s.now = [] { return std::chrono::steady_clock::now(); };
  return s;
}

void set_display_source(DisplaySource source) {
  Cache& c = cache();
  c.source = std::move(source);
  c.records.clear();
  c.names.clear();
  c.built_in.clear();
  c.refreshed.reset();
}

void drop_display_cache() {
  Cache& c = cache();
  c.records.clear();
  c.names.clear();
  c.built_in.clear();
  c.refreshed.reset();
}

Display to_display(const display::Display& r, const std::string& name, double h) {
  Display d;
  d.name = name;
  const double w = r.bounds.width / r.scale;
  const double ht = r.bounds.height / r.scale;
  d.frame = {r.logical_origin.x, h - (r.logical_origin.y + ht), w, ht};
  const double vw = r.work_area.width / r.scale;
  const double vh = r.work_area.height / r.scale;
  d.visible_frame = {(r.work_area.x - r.bounds.x) / r.scale + r.logical_origin.x,
                     h - (vh + r.logical_origin.y + (r.work_area.y - r.bounds.y) / r.scale), vw, vh};
  d.origin = r.logical_origin;
  d.size = {w, ht};
  d.scale = r.scale;
  d.refresh_hz = r.refresh_rate;
  d.id = r.id;
  return d;
}

Display fallback_display() {
  Display d;
  d.name = "Display";
  d.frame = {0, 0, 1920, 1080};
  d.visible_frame = {0, 48, 1920, 1032};
  d.origin = {0, 0};
  d.size = {1920, 1080};
  d.scale = 1.0;
  d.refresh_hz = 60.0;
  d.id = 1;
  return d;
}

std::vector<Display> displays() {
  Cache& c = fresh();
  const double h = height_of(c.records);
  std::vector<Display> out;
  for (std::size_t i = 0; i < c.records.size(); ++i) {
    out.push_back(to_display(c.records[i], c.names[i], h));
    out.back().built_in = c.built_in[i];
  }
  return out;
}

double main_display_height() { return height_of(fresh().records); }

std::pair<double, double> cursor_pos() {
  Cache& c = fresh();
  auto p = c.source.pointer().value_or(std::pair<std::int32_t, std::int32_t>{0, 0});
  const display::Point logical = display::to_logical(c.records, p.first, p.second);
  return {logical.x, height_of(c.records) - logical.y};
}

Display display_under_cursor() {
  const auto [x, y] = cursor_pos();
  const std::vector<Display> list = displays();
  for (const auto& d : list) {
    if (d.frame.x <= x && x < d.frame.x + d.frame.width && d.frame.y <= y && y < d.frame.y + d.frame.height) return d;
  }
  return list.empty() ? fallback_display() : list.front();
}

PanelPlacement display_for_rect(const Rect& rect) {
  Cache& c = fresh();
  const double h = height_of(c.records);
  const double tx = rect.x;
  const double ty = h - (rect.y + rect.height);
  PanelPlacement out{rect.width, rect.height, to_i32(tx), to_i32(ty), 1.0};
  if (c.records.empty()) return out;
  const double cx = tx + rect.width / 2;
  const double cy = ty + rect.height / 2;
  auto axis = [](double origin, double extent, double centre) {
    double d = std::max(origin - centre, centre - (origin + extent));
    if (std::isnan(d)) d = origin - centre;
    return std::max(d, 0.0);
  };
  std::size_t best = 0;
  double best_d = 0;
  for (std::size_t i = 0; i < c.records.size(); ++i) {
    const auto& r = c.records[i];
    const double dx = axis(r.logical_origin.x, r.bounds.width / r.scale, cx);
    const double dy = axis(r.logical_origin.y, r.bounds.height / r.scale, cy);
    const double d = dx * dx + dy * dy;
    // Total order of doubles: a NaN distance never wins over a number.
    if (i == 0 || (!std::isnan(d) && (std::isnan(best_d) || d < best_d))) {
      best = i;
      best_d = d;
    }
  }
  const auto& r = c.records[best];
  out.x = to_i32(r.scale * (tx - r.logical_origin.x) + r.bounds.x);
  out.y = to_i32(r.scale * (ty - r.logical_origin.y) + r.bounds.y);
  out.scale = r.scale;
  return out;
}

}  // namespace palvoro::panel
