#include "ui-kit/src/widgets/widget_util.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/src/unicode.h"
#include "ui-kit/src/host/fonts.h"

namespace palvoro::ui_kit {

std::string fit_one_line(const Ui& ui, std::string_view text, FontChoice size, float max_width) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.size() == text.size() && ui.measure_text(text, size).x <= max_width) return std::string(text);
  constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  // Ends of whole characters as a reader sees them (a letter with its
  // marks, an emoji with its modifiers), so a cut never splits one.
  // Plain ASCII (most labels) is a character a byte, without asking ICU.
  std::vector<std::size_t> ends{0};
  if (std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (std::size_t i = 1; i <= line.size(); ++i) ends.push_back(i);
  } else {
    for (std::string_view g : unicode::graphemes(line)) ends.push_back(std::size_t(g.data() + g.size() - line.data()));
  }
  auto fits = [&](std::size_t k) {
    std::string s(line.substr(0, ends[k]));
    if (ends[k] < text.size()) s += kEllipsis;
    return ui.measure_text(s, size).x <= max_width;
  };
  std::size_t lo = 0, hi = ends.size() - 1;
  while (lo < hi) {
    std::size_t mid = (lo + hi + 1) / 2;
    if (fits(mid)) lo = mid;
    else hi = mid - 1;
  }
  std::string out(line.substr(0, ends[lo]));
  if (ends[lo] < text.size()) out += kEllipsis;
  return out;
}

void wrapped_text(Ui& ui, const std::string& text, FontChoice font, Color color) {
  const float width = std::max(1.0f, ui.max_rect().max.x - ui.cursor().x);
  Galley g = ui.layout_text(TextLayout::single(text, font, color, width));
  const Rect at = ui.allocate(g.size);
  ui.galley(at.min, g);
  AccessNode n;
  n.role = Role::Label;
  n.label = text;
  n.rect = at;  // read where it shows
  ui.access(std::move(n));
}

}  // namespace palvoro::ui_kit
