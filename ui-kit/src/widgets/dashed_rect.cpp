/*
 * Splits a rectangle's outline into dash segments, then strokes them one by one as lines; the
 * geometry needs no Ui.
 */
#include "ui-kit/src/widgets/dashed_rect.h"

#include <algorithm>
#include <cmath>

namespace palvoro::paint {

using ui_kit::Vec2;

std::vector<std::pair<Vec2, Vec2>> dashed_segments(ui_kit::Rect r) {
  const Vec2 corners[5] = {r.min, {r.max.x, r.min.y}, r.max, {r.min.x, r.max.y}, r.min};
  std::vector<std::pair<Vec2, Vec2>> out;
  for (int side = 0; side < 4; ++side) {
    const Vec2 a = corners[side], b = corners[side + 1];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::hypot(dx, dy);
    // Negated so that a NaN length is skipped along with a side of no length.
    if (!(length > 0)) continue;
    const float unit = std::max(length, 0.001f);
    const Vec2 dir{dx / unit, dy / unit};
    for (float t = 0; t < length; t += 14) {
      // The last dash is cut at the corner: a 20-point side gives 0 to 8 and 14 to 20.
      const float u = std::min(t + 8, length);
      out.push_back({{a.x + dir.x * t, a.y + dir.y * t}, {a.x + dir.x * u, a.y + dir.y * u}});
    }
  }
  return out;
}

void dashed_rect(ui_kit::Ui& ui, ui_kit::Rect rect, float width, ui_kit::Color color) {
  for (const auto& [a, b] : dashed_segments(rect)) ui.line(a, b, width, color);
}

}  // namespace palvoro::paint
