/*
 * Turns a clock time into one of four steps and paints the waiting mark from it, and shortens a
 * name to badge text. Nothing is kept between calls, so the same time gives the same picture.
 */
#include "editor/src/common/agent_marks.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/src/unicode.h"
#include "ui-kit/src/host/mesh.h"

namespace palvoro::agent_marks {

int waiting_step(double t) {
  if (!std::isfinite(t)) return 0;
  const double step = std::floor(t / 0.45);
  // The second fmod brings negative times into range: t = -0.1 gives step -1, then -1 + 4 = 3. A
  // time of 1.0 gives floor(2.22) = 2.
  return static_cast<int>(std::fmod(std::fmod(step, 4.0) + 4.0, 4.0));
}

void waiting_mark(ui_kit::Ui& ui, float x, float y, float unit, ui_kit::Color dot, ui_kit::Color arrow,
                  double time_seconds) {
  const int step = waiting_step(time_seconds);
  // Offsets are in units from the left end, with y on the centre line; the mark is 38 units wide.
  auto at = [&](float dx, float dy) { return ui_kit::Vec2{x + dx * unit, y + dy * unit}; };
  ui.circle(at(4.5f, 0), 4.5f * unit, step >= 1 ? dot : dot.scaled(0.3f));
  ui.circle(at(18.5f, 0), 4.5f * unit, step >= 2 ? dot : dot.scaled(0.3f));
  ui_kit::paint_convex(ui, {at(28, -6), at(38, 0), at(28, 6)}, step == 3 ? arrow : arrow.scaled(0.35f));
}

std::string initials(std::string_view name) {
  const std::vector<std::string_view> words = unicode::split_white_space(name);
  if (words.empty()) return "?";
  if (words.size() == 1) return std::string(unicode::first_chars(words[0], 2));
  // Words after the second are ignored: "build bot two" becomes "BB", while a lone "build" stays
  // "bu".
  return unicode::to_upper(std::string(unicode::first_chars(words[0], 1)) + std::string(unicode::first_chars(words[1], 1)));
}

}  // namespace palvoro::agent_marks
