#include "editor/src/cells/tiles.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "editor/src/common/slide_names.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::cells {

using ui_kit::Color;
using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;

namespace {

constexpr Color kSlideAccent{255, 138, 92, 255};

Color mix(Color a, Color b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  const auto m = [&](std::uint8_t x, std::uint8_t y) { return std::uint8_t(std::lround(x + (y - x) * t)); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

constexpr Color rgb(std::uint32_t v) {
  return {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), 255};
}

struct ThemeSwatch {
  std::uint32_t top, bottom, bar, accent, line;
};
constexpr ThemeSwatch kSwatches[6] = {
    {0xF7F5F2, 0xF2EDE8, 0x1E1E1E, 0xFF8A5C, 0x6A655F}, {0x161514, 0x121212, 0xF7F5F2, 0xFF8A5C, 0xA9A49D},
    {0xFFA27D, 0xFF8A5C, 0x1E1E1E, 0x1E1E1E, 0x4A2E22}, {0xFFFFFF, 0xFFFFFF, 0x1E1E1E, 0x1E1E1E, 0x6A655F},
    {0x1B2A44, 0x0D1626, 0xF3F6FB, 0x8CC3FF, 0x9DAAC0}, {0x1E1E1E, 0x1E1E1E, 0xF7F5F2, 0xFF8A5C, 0xB5B0A8},
};

}  // namespace

void theme_miniature(Ui& ui, Rect r, std::uint8_t value) {
  const Rect sw{{r.min.x + 4, r.min.y + 4}, {r.max.x - 4, r.max.y - 4}};
  if (value == 255) {
    const float mid = sw.center().x;
    ui.fill_rect({sw.min, {mid, sw.max.y}}, 3, rgb(0x121212));
    ui.fill_rect({{mid, sw.min.y}, sw.max}, 3, rgb(0xF7F5F2));
    ui.line({sw.min.x + 4, sw.center().y}, {sw.max.x - 4, sw.center().y}, 2.4f, kSlideAccent);
    return;
  }
  const ThemeSwatch& t = kSwatches[std::min<std::size_t>(value, 5)];
  ui.gradient_rect(sw, 3, rgb(t.top), rgb(t.bottom));
  const float x = sw.min.x + 6, y = sw.min.y + 6;
  ui.line({x, y}, {x + 8, y}, value == 3 ? 0.8f : 1.4f, rgb(t.accent));
  ui.line({x, y + 5}, {x + 16, y + 5}, 2.6f, rgb(t.bar));
  ui.line({x, y + 9.5f}, {x + 11, y + 9.5f}, 1.2f, rgb(t.line));
  if (value == 5) {
    Ui clip = ui.child(sw);
    clip.circle({sw.max.x - 7, sw.max.y - 5}, 8, rgb(t.accent));
  }
}

std::optional<std::size_t> tile_row(Ui& ui, std::string_view id, const std::vector<Tile>& tiles,
                                    std::optional<std::size_t> selected, float height, float tile_width) {
  const auto p = ui_kit::theme(ui);
  const float H = height + 22;
  const Rect row = ui.allocate({ui_kit::available_width(ui), H});
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const Rect t{{row.min.x + float(i) * (tile_width + 8), row.min.y},
                 {row.min.x + float(i) * (tile_width + 8) + tile_width, row.min.y + H}};
    const ui_kit::Id tid = ui.id(fmt::format("{}:{}", id, i));
    const ui_kit::Response r = ui.interact(t, tid, ui_kit::Sense::Click);
    const float hover = ui.host().animate_bool(tid, r.hovered, 0.12f);
    ui.fill_rect(t, 8, mix(p.surface, p.surface_hover, 0.6f * hover));
    tiles[i].miniature(ui, {{t.min.x + 1, t.min.y + 1}, {t.max.x - 1, t.min.y + height - 1}});
    const auto f = ui_kit::font(1, 11);
    const std::string label = ui_kit::fit_one_line(ui, tiles[i].label, f, tile_width - 4);
    const Vec2 s = ui.measure_text(label, f);
    const bool sel = selected == i;
    ui.text({t.center().x - s.x * 0.5f, t.min.y + height + 11 - s.y * 0.5f}, label, f,
            sel ? p.accent : mix(p.text_secondary, p.text, hover));
    if (sel) ui.stroke_rect({{t.min.x - 3.5f, t.min.y - 3.5f}, {t.max.x + 3.5f, t.max.y + 3.5f}}, 9, 2, p.accent);
    ui_kit::hover_tooltip(ui, r, tiles[i].hover);
    ui.access({r.id, ui_kit::Role::Button, tiles[i].hover, tiles[i].label, false, sel, false, false, t});
    if (r.clicked) clicked = i;
  }
  return clicked;
}

std::uint8_t theme_chooser(Ui& ui, std::string_view id, std::string_view first_label, std::uint8_t current) {
  static constexpr std::uint8_t kValues[7] = {255, 0, 1, 2, 3, 4, 5};
  const float w = std::floor((ui_kit::available_width(ui) - 24) / 4);
  std::uint8_t answer = 254;
  for (std::size_t row = 0; row * 4 < 7; ++row) {
    std::vector<Tile> tiles;
    std::optional<std::size_t> sel;
    for (std::size_t i = row * 4; i < std::min<std::size_t>(7, row * 4 + 4); ++i) {
      const std::uint8_t v = kValues[i];
      if (v == current) sel = i - row * 4;
      const std::string label = v == 255 ? std::string(first_label) : std::string(slide_names::theme_name(SlideTheme(v)));
      tiles.push_back({label, label, [v](Ui& u, Rect r) { theme_miniature(u, r, v); }});
    }
    if (auto picked = tile_row(ui, fmt::format("{}-{}", id, row), tiles, sel, 30, w)) {
      const std::uint8_t v = kValues[row * 4 + *picked];
      if (v != current) answer = v;
    }
  }
  return answer;
}

}  // namespace palvoro::cells
