#include "editor/src/recording/countdown_badge.h"

#include <cmath>
#include <numbers>

#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro {

namespace stage {

std::vector<ui_kit::Vec2> arc_points(ui_kit::Vec2 c, float radius, double sweep) {
  std::vector<ui_kit::Vec2> arc;
  arc.reserve(65);
  for (int i = 0; i <= 64; ++i) {
    const double a = i * sweep / 64 - std::numbers::pi / 2;
    arc.push_back({float(c.x + radius * std::cos(a)), float(c.y + radius * std::sin(a))});
  }
  return arc;
}

void countdown_badge(ui_kit::Ui& ui, int number) {
  const ui_kit::Palette p = ui_kit::theme(ui);
  const ui_kit::Rect r = ui.allocate({120, 120});
  const ui_kit::Vec2 c = r.center();
  if (ui.is_visible(r)) ui.circle(c, 56, ui_kit::Color{0, 0, 0, 0}, 4, p.hairline);
  const double t = ui.host().input().time;
  const double frac = std::isfinite(t) ? t - std::floor(t) : 0;
  const double sweep = (1 - frac) * 2 * std::numbers::pi;
  ui.polyline(arc_points(c, 56, sweep), 4, p.accent);
  const std::string text = fmt::format("{}", number);
  const ui_kit::FontChoice font{ui_kit::FontFamily::SemiBold, 56};
  const ui_kit::Vec2 ts = ui.measure_text(text, font);
  ui.text({c.x - ts.x / 2, c.y - ts.y / 2}, text, font, p.text);
  ui_kit::AccessNode n;
  n.role = ui_kit::Role::Label;
  n.label = text;
  n.rect = r;
  ui.access(std::move(n));
  ui.host().request_repaint_after(0);
}

}  // namespace stage

}  // namespace palvoro
