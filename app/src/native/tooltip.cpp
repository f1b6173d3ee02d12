#include "app/src/native/tooltip.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/src/native/painter.h"
#include "app/src/native/palette.h"
#include "app/src/native/popup_menu.h"
#include "app/src/native/text.h"
#include "base/src/log.h"
#include "platform/src/panels/ignored_events.h"
#include "platform/src/panels/panel_windows.h"

namespace palvoro::tooltip {

namespace {

// Bytes of the UTF-8 character that starts at s[i] (1 for a stray byte).
std::size_t char_len(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  return std::min(n, s.size() - i);
}

}  // namespace

Layout layout(std::string_view text, double max_width, double line_height,
              const std::function<double(std::string_view)>& measure) {
  Layout out;
  const double room = std::max(1.0, max_width - 2 * kPadX);
  double widest = 0;
  auto push = [&](std::string_view line) {
    widest = std::max(widest, measure(line));
    out.lines.emplace_back(line);
  };
  // A line too wide even alone: its longest fitting heads (one character
  // at least) go out as lines of their own.
  auto break_long = [&](std::string& line) {
    while (line.size() > 1 && measure(line) > room) {
      std::size_t cut = char_len(line, 0);
      while (cut < line.size() && measure(std::string_view(line).substr(0, cut + char_len(line, cut))) <= room) {
        cut += char_len(line, cut);
      }
      if (cut >= line.size()) break;
      push(std::string_view(line).substr(0, cut));
      line.erase(0, cut);
    }
  };
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view para = text.substr(start, end - start);
    std::string line;
    std::size_t i = 0;
    while (i < para.size()) {
      while (i < para.size() && para[i] == ' ') ++i;
      std::size_t j = i;
      while (j < para.size() && para[j] != ' ') ++j;
      if (j == i) break;
      const std::string_view word = para.substr(i, j - i);
      if (line.empty()) {
        line = word;
      } else if (measure(line + " " + std::string(word)) <= room) {
        line += " ";
        line += word;
      } else {
        push(line);
        line = word;
      }
      break_long(line);
      i = j;
    }
    push(line);
    if (end >= text.size()) break;
    start = end + 1;
  }
  out.width = std::ceil(widest) + 2 * kPadX;
  out.height = double(out.lines.size()) * line_height + 2 * kPadY;
  return out;
}

std::pair<std::int32_t, std::int32_t> place(std::int32_t w, std::int32_t h, std::int32_t x, std::int32_t y,
                                            std::int32_t below, const popup_menu::PixelRect& area) {
  std::int32_t left = x;
  std::int32_t top = y + below;
  if (top + h > area.bottom) top = y - h - 2;  // no room below: above the pointer
  left = std::max(area.left, std::min(left, area.right - w));
  top = std::max(area.top, std::min(top, area.bottom - h));
  return {left, top};
}

namespace {

// The one tip window of the thread; it takes no input of its own.
// The window lives only while a tip shows: tips are rare, and a window made
// for each one is always on the panels' current connection.
struct Tip : platform::panels::IgnoredEvents {
  std::unique_ptr<platform::panels::Window> window;
  std::string text;
  std::string last_error;  // logged once until another one comes
};

Tip& tip() {
  thread_local Tip t;
  return t;
}

// The pointer's height below its hot spot: the cursor size the desktop
// asks for (XCURSOR_SIZE, 24 when unset) less a little for the hot spot.
std::int32_t cursor_below() {
  const char* env = std::getenv("XCURSOR_SIZE");
  const long size = env ? std::strtol(env, nullptr, 10) : 0;
  return std::int32_t(size > 0 && size <= 256 ? size : 24) - 4;
}

}  // namespace

void show(const std::string& text, std::int32_t x, std::int32_t y, double scale) {
  Tip& t = tip();
  if (text.empty()) return hide();
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  if (!t.window) {
    platform::panels::WindowOptions o;
    o.name = "Palvoro tooltip";
    auto w = platform::panels::Window::create(o, &t);
    if (!w) {
      // Panels go on without tips; the same failure is told once.
      const std::string error = w.error().message();
      if (error != t.last_error) log::line("panels", "the tooltip window could not be made: " + error);
      t.last_error = error;
      return;
    }
    t.window = std::move(*w);
    t.window->set_click_through(true);
  }
  const Font font = Font::sans(kFontSize);
  const Layout lay = tooltip::layout(text, kMaxWidth / scale, font.line_height(),
                                     [&](std::string_view s) { return style::measure_text(s, font).width; });
  const auto pw = std::uint32_t(std::ceil(lay.width * scale)), ph = std::uint32_t(std::ceil(lay.height * scale));
  auto painter = Painter::create(pw, ph, float(scale));
  if (!painter) return;
  style::fill_round_rect_outlined(*painter, {0, 0, lay.width, lay.height}, 5, palette::kPanel, palette::kOutline);
  for (std::size_t i = 0; i < lay.lines.size(); ++i) {
    const double cy = kPadY + (double(i) + 0.5) * font.line_height();
    style::draw_text(*painter, lay.lines[i], font, palette::kText, kPadX, cy, kAlignLeft);
  }
  const Pixmap pixels = std::move(*painter).finish();
  const auto [left, top] = place(std::int32_t(pw), std::int32_t(ph), x, y, cursor_below(), popup_menu::work_area_at(x, y));
  t.window->set_geometry(left, top, pw, ph);
  // Mapped first: pixels put into a window that is not yet shown are lost.
  if (!t.window->visible()) t.window->show();
  t.window->present(pixels.pixels.data(), pixels.width, pixels.height);
  t.window->raise();
  t.text = text;
  t.last_error.clear();
}

void hide() {
  Tip& t = tip();
  t.window.reset();
  t.text.clear();
}

const std::string& shown() { return tip().text; }

}  // namespace palvoro::tooltip
