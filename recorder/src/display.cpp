#include "recorder/src/display.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>
#include <mutex>

#include "platform/src/screen/screen_grabber.h"

namespace palvoro::display {
namespace {

PixelRect at_least_one(PixelRect r) {
  r.width = std::max<std::uint32_t>(r.width, 1);
  r.height = std::max<std::uint32_t>(r.height, 1);
  return r;
}

bool contains(const PixelRect& b, std::int64_t x, std::int64_t y) {
  return x >= b.x && y >= b.y && x < std::int64_t{b.x} + b.width && y < std::int64_t{b.y} + b.height;
}

// Squared distance between two rectangles (0 when they touch or overlap).
std::int64_t gap_squared(const PixelRect& u, const PixelRect& a) {
  auto gap = [](std::int64_t u0, std::int64_t u1, std::int64_t a0, std::int64_t a1) {
    return std::max({u0 - a1, a0 - u1, std::int64_t{0}});
  };
  const std::int64_t gx = gap(u.x, std::int64_t{u.x} + u.width, a.x, std::int64_t{a.x} + a.width);
  const std::int64_t gy = gap(u.y, std::int64_t{u.y} + u.height, a.y, std::int64_t{a.y} + a.height);
  return gx * gx + gy * gy;
}

Point logical_in(const Display& d, std::int32_t x, std::int32_t y) {
  return {d.logical_origin.x + (static_cast<double>(x) - d.bounds.x) / d.scale,
          d.logical_origin.y + (static_cast<double>(y) - d.bounds.y) / d.scale};
}

struct DisplayCache {
  std::mutex lock;
  std::chrono::steady_clock::time_point read_at;
  std::optional<std::vector<Display>> displays;
};

DisplayCache& cache() {
  static DisplayCache c;
  return c;
}

// Runs `answer` on the cached list, reading a new one first when there is
// none or it is more than two seconds old.
template <class F>
auto with_cached(F&& answer) {
  DisplayCache& c = cache();
  std::lock_guard guard(c.lock);
  const auto now = std::chrono::steady_clock::now();
  if (!c.displays || now - c.read_at > std::chrono::seconds(2)) {
    c.displays = list();
    c.read_at = now;
  }
  return answer(*c.displays);
}

}  // namespace

Display from_monitor(const platform::display::Monitor& monitor, std::size_t index) {
  Display d;
  d.monitor = monitor.handle;
  d.id = trailing_number(monitor.device_name).value_or(static_cast<std::uint32_t>(index + 1));
  d.scale = monitor.dpi > 0 ? monitor.dpi / 96.0 : 1.0;
  d.refresh_rate = monitor.refresh_rate > 1 ? monitor.refresh_rate : 60.0;
  d.bounds = at_least_one(monitor.bounds);
  d.work_area = at_least_one(monitor.work_area);
  d.primary = monitor.primary;
  d.logical_origin = {d.bounds.x / d.scale, d.bounds.y / d.scale};
  return d;
}

std::vector<std::uint32_t> display_ids(const std::vector<platform::display::Monitor>& monitors) {
  std::vector<std::uint32_t> own;
  own.reserve(monitors.size());
  std::uint32_t highest = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    own.push_back(trailing_number(monitors[i].device_name).value_or(static_cast<std::uint32_t>(i + 1)));
    highest = std::max(highest, own.back());
  }
  std::vector<std::uint32_t> ids;
  ids.reserve(own.size());
  for (std::uint32_t id : own) {
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) id = ++highest;
    ids.push_back(id);
  }
  return ids;
}

std::vector<Display> list() {
  std::vector<Display> out;
  auto monitors = platform::display::monitors();
  if (!monitors) return out;
  const std::vector<std::uint32_t> ids = display_ids(*monitors);
  for (std::size_t i = 0; i < monitors->size(); ++i) {
    out.push_back(from_monitor((*monitors)[i], i));
    out.back().id = ids[i];
  }
  place_logical(out);
  return out;
}

void place_logical(std::vector<Display>& displays) {
  const std::size_t n = displays.size();
  if (n == 0) return;
  std::size_t anchor = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (displays[i].primary) {
      anchor = i;
      break;
    }
  }
  {
    Display& d = displays[anchor];
    d.logical_origin = {d.bounds.x / d.scale, d.bounds.y / d.scale};
  }
  std::vector<bool> placed(n, false);
  placed[anchor] = true;
  for (std::size_t round = 1; round < n; ++round) {
    std::size_t best_u = n, best_a = n;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (std::size_t u = 0; u < n; ++u) {
      if (placed[u]) continue;
      for (std::size_t a = 0; a < n; ++a) {
        if (!placed[a]) continue;
        const std::int64_t dist = gap_squared(displays[u].bounds, displays[a].bounds);
        if (best_u == n || dist < best) {
          best = dist;
          best_u = u;
          best_a = a;
        }
      }
    }
    const Display& a = displays[best_a];
    Display& u = displays[best_u];
    const PixelRect& ub = u.bounds;
    const PixelRect& ab = a.bounds;
    const double sa = a.scale, su = u.scale;
    const std::int64_t a_right = std::int64_t{ab.x} + ab.width, u_right = std::int64_t{ub.x} + ub.width;
    const std::int64_t a_bottom = std::int64_t{ab.y} + ab.height, u_bottom = std::int64_t{ub.y} + ub.height;
    Point l{a.logical_origin.x + (static_cast<double>(ub.x) - ab.x) / sa, a.logical_origin.y + (static_cast<double>(ub.y) - ab.y) / sa};
    if (ub.x >= a_right) {
      l.x = a.logical_origin.x + ab.width / sa + static_cast<double>(ub.x - a_right) / sa;
    } else if (ab.x >= u_right) {
      l.x = a.logical_origin.x - ub.width / su - static_cast<double>(ab.x - u_right) / sa;
    } else if (ub.y >= a_bottom) {
      l.y = a.logical_origin.y + ab.height / sa + static_cast<double>(ub.y - a_bottom) / sa;
    } else if (ab.y >= u_bottom) {
      l.y = a.logical_origin.y - ub.height / su - static_cast<double>(ab.y - u_bottom) / sa;
    }
    u.logical_origin = l;
    placed[best_u] = true;
  }
}

std::optional<MonitorDetails> monitor_details(std::uint32_t id) {
  auto monitors = platform::display::monitors();
  if (!monitors) return std::nullopt;
  const std::vector<std::uint32_t> ids = display_ids(*monitors);
  for (std::size_t i = 0; i < monitors->size(); ++i) {
    const auto& m = (*monitors)[i];
    if (ids[i] != id) continue;
    std::string_view name = m.friendly_name;
    while (!name.empty() && (name.back() == '\0' || std::isspace(static_cast<unsigned char>(name.back())))) {
      name.remove_suffix(1);
    }
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front()))) name.remove_prefix(1);
    return MonitorDetails{std::string(name), m.builtin};
  }
  return std::nullopt;
}

double scale_at(const std::vector<Display>& displays, std::int32_t x, std::int32_t y) {
  for (const Display& d : displays) {
    if (contains(d.bounds, x, y)) return d.scale;
  }
  return 1.0;
}

Point to_logical(const std::vector<Display>& displays, std::int32_t x, std::int32_t y) {
  for (const Display& d : displays) {
    if (contains(d.bounds, x, y)) return logical_in(d, x, y);
  }
  // Off every display: measured from the nearest one, the first of equals.
  const Display* nearest = nullptr;
  std::int64_t best = 0;
  for (const Display& d : displays) {
    const std::int64_t dist = gap_squared(PixelRect{x, y, 0, 0}, d.bounds);
    if (nearest == nullptr || dist < best) {
      nearest = &d;
      best = dist;
    }
  }
  if (nearest != nullptr) return logical_in(*nearest, x, y);
  return {static_cast<double>(x), static_cast<double>(y)};
}

Point to_physical(const std::vector<Display>& displays, double x, double y) {
  if (displays.empty()) return {x, y};
  const Display* hit = &displays.front();
  for (const Display& d : displays) {
    const Point& l = d.logical_origin;
    if (x >= l.x && x < l.x + d.logical_width() && y >= l.y && y < l.y + d.logical_height()) {
      hit = &d;
      break;
    }
  }
  return {hit->scale * (x - hit->logical_origin.x) + hit->bounds.x,
          hit->scale * (y - hit->logical_origin.y) + hit->bounds.y};
}

double scale_at(std::int32_t x, std::int32_t y) {
  return with_cached([&](const std::vector<Display>& l) { return scale_at(l, x, y); });
}
Point to_physical(double x, double y) {
  return with_cached([&](const std::vector<Display>& l) { return to_physical(l, x, y); });
}
Point to_logical(std::int32_t x, std::int32_t y) {
  return with_cached([&](const std::vector<Display>& l) { return to_logical(l, x, y); });
}

Status ensure_screen_capture_supported() {
  auto supported = platform::screen::screen_capture_supported();
  if (!supported) {
    return fail(std::move(supported.error()).context("recording the screen needs the display's pictures, which can't be read here"));
  }
  return ok();
}

std::uint32_t primary_id(const std::vector<Display>& displays) {
  for (const Display& d : displays) {
    if (d.primary) return d.id;
  }
  return displays.empty() ? 1 : displays.front().id;
}
std::uint32_t primary_id() { return primary_id(list()); }

DisplayInfo info(const std::vector<Display>& displays, std::uint32_t id) {
  DisplayInfo out;
  out.display_id = id;
  out.bounds = Rect{0, 0, 1920, 1080};
  out.scale_factor = 1.0;
  out.refresh_rate = 60.0;
  out.pixel_width = 1920;
  out.pixel_height = 1080;
  for (const Display& d : displays) {
    if (d.id != id) continue;
    out.bounds = Rect{d.logical_origin.x, d.logical_origin.y, d.logical_width(), d.logical_height()};
    out.scale_factor = d.scale;
    out.refresh_rate = d.refresh_rate;
    out.pixel_width = d.bounds.width;
    out.pixel_height = d.bounds.height;
    break;
  }
  return out;
}
DisplayInfo info(std::uint32_t id) { return info(list(), id); }

std::string name(const std::optional<MonitorDetails>& details, std::uint32_t id) {
  if (details && !details->friendly_name.empty()) return details->friendly_name;
  if (details && details->builtin) return "Built-in display";
  return "Display " + std::to_string(id);
}
std::string name(std::uint32_t id) { return name(monitor_details(id), id); }

bool is_builtin(std::uint32_t id) {
  auto details = monitor_details(id);
  return details && details->builtin;
}

std::optional<std::uint32_t> trailing_number(std::string_view text) {
  std::size_t start = text.size();
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
  if (start == text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text.substr(start)) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace palvoro::display
