/*
 * Builds the short strings shown on the timeline and paints one of them, the item label. Text is
 * handled as UTF-8, so trimming takes off whole sequences and not single bytes. A restart's cut
 * and kept words are gathered first and then go through the same quoting, which sets their length
 * limit.
 */
#include "editor/src/timeline/texts.h"

#include <algorithm>
#include <cmath>

#include "editor/src/state/time_labels.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::timeline {

std::string marker_tooltip(const std::string& label, double output_ms, bool recorded) {
  return (label.empty() ? std::string("Marker") : label) + " \xC2\xB7 " + format_clock_centis(output_ms) +
         (recorded ? " \xC2\xB7 recorded" : "");
}

namespace lanes {
void item_label(ui_kit::Ui& ui, float visible_left, Rect rect, const std::string& text, Color colour,
                ui_kit::FontChoice font) {
  const float x = std::max(rect.min.x, visible_left) + 10;
  if (rect.max.x - x <= 24) return;
  ui_kit::Ui label = ui.child(rect);
  label.set_clip(ui.clip().intersect({{rect.min.x + 4, rect.min.y}, {rect.max.x - 4, rect.max.y}}));
  // A name longer than its block ends in an ellipsis, never mid-letter at
  // the block's edge, and never after a space or a dot left dangling.
  const float room = rect.max.x - 4 - x;
  std::string shown = ui_kit::fit_one_line(ui, text, font, room);
  constexpr std::string_view kEllipsis = "\xE2\x80\xA6", kDot = "\xC2\xB7";
  // Only a shortened text is trimmed, so a name that itself ends in an ellipsis stays as written.
  if (shown != text && shown.ends_with(kEllipsis)) {
    shown.resize(shown.size() - kEllipsis.size());
    while (shown.ends_with(' ') || shown.ends_with(kDot)) shown.resize(shown.size() - (shown.back() == ' ' ? 1 : kDot.size()));
    if (shown.empty()) return;
    shown += kEllipsis;
  }
  ui_kit::paint_text(label, shown, font, colour, x, rect.center().y, 0);
}
}  // namespace lanes

namespace joins {

std::string quote_words(const std::string& text) {
  // Count Unicode scalar values: bytes that do not continue a sequence.
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  // 64 characters are quoted whole; 65 become at most 63 and an ellipsis, which is 64 again.
  if (count < 65) return "\xE2\x80\x9C" + text + "\xE2\x80\x9D";
  std::size_t n = 0, cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (n == 63) {
      cut = i;
      break;
    }
    ++n;
  }
  std::string head = text.substr(0, cut);
  while (!head.empty() && std::isspace(static_cast<unsigned char>(head.back()))) head.pop_back();
  return "\xE2\x80\x9C" + head + "\xE2\x80\xA6\xE2\x80\x9D";
}

std::pair<std::string, std::string> restart_quotes(std::span<const Word> words, const Restart& r) {
  std::string cut;
  for (std::size_t i : r.cut_words) {
    if (i >= words.size()) continue;
    if (!cut.empty()) cut += ' ';
    cut += words[i].text;
  }
  std::string kept;
  for (const Word& w : words) {
    // Only visible words wholly inside the kept range count; the slack of 1e-6 ms absorbs rounding
    // at its ends.
    if (w.hidden || !(w.start_ms >= r.kept_start_ms - 1e-6 && w.end_ms <= r.kept_end_ms + 1e-6)) continue;
    if (!kept.empty()) kept += ' ';
    kept += w.text;
  }
  // The ellipsis is added before quoting and counts toward the limit: 63 kept characters pass
  // whole, 64 are cut to 63 and still end in one ellipsis, not two.
  return {quote_words(cut), quote_words(kept + "\xE2\x80\xA6")};
}

}  // namespace joins
}  // namespace palvoro::timeline
