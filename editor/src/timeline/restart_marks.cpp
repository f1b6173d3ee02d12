#include "editor/src/timeline/restart_marks.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "editor/src/cells/small_labels.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/time_labels.h"
#include "project/src/timeline.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::restart_marks {

using ui_kit::Color;
using ui_kit::Rect;

namespace {

Color scaled(Color c, float f) {
  auto ch = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(v * f + 0.5f, 0.0f, 255.0f)); };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

}  // namespace

std::string hover_text(const DetectedRestart& r) {
  const std::string kind =
      transcript_ui::restart_label(r.repeated_line ? RestartKind::RepeatedLine : RestartKind::FalseStart, r.takes);
  return kind + " \u00b7 " + timeline::format_duration(r.end_ms - r.start_ms) + " \u2014 click to fix it or keep it";
}

void show(ui_kit::Ui& ui, EditorState& s, const View& view, std::span<const DetectedRestart> restarts,
          std::optional<SelectedRestart>& selected, ui_kit::Id parent, Rect lane) {
  if (!(view.px_per_ms > 0)) return;
  const ui_kit::FontChoice label_font{ui_kit::FontFamily::Medium, 11};
  const Color red = ui.dark() ? Color::rgb(0xFF5D5D) : Color::rgb(0xE5484D);
  ui_kit::Galley label = ui.layout_text(ui_kit::TextLayout::single("Restart", label_font, red));
  const float L = label.size.x;
  const double window_start = view.start_ms - 14 / view.px_per_ms;
  const double window_end = view.start_ms + view.width / view.px_per_ms;
  const float c = (lane.min.y + lane.max.y) / 2;
  for (std::size_t i = 0; i < restarts.size(); ++i) {
    const DetectedRestart& r = restarts[i];
    if (r.end_ms < window_start || r.start_ms > window_end) continue;
    const float x0 = view.left + static_cast<float>((r.start_ms - view.start_ms) * view.px_per_ms);
    const float x1 = view.left + static_cast<float>((r.end_ms - view.start_ms) * view.px_per_ms);
    const float xe = std::max(x1, x0 + 4);
    const float pill_x = x0 + 2;
    const float pill_w = xe - x0 - 4 >= L + 26 ? L + 26 : 22;
    const Rect pill{{pill_x, c - 9}, {pill_x + pill_w, c + 7}};
    ui_kit::Response resp = ui.interact(pill, ui_kit::make_id(fmt::format("restart-{}", i), parent), ui_kit::Sense::Click);
    const bool hot = resp.hovered || (selected && selected->restart.text == r.text);
    ui.fill_rect({{x0 + 1, lane.max.y - 3}, {xe - 1, lane.max.y - 1}}, 1, scaled(red, hot ? 0.9f : 0.55f));
    ui.rect(pill, 8, Color{0, 0, 0, static_cast<std::uint8_t>(hot ? 210 : 170)}, 1, scaled(red, hot ? 1.0f : 0.7f));
    ui.glyph({pill_x + 10, (pill.min.y + pill.max.y) / 2}, "\uE3F6", {ui_kit::FontFamily::Icons, 10}, 0, red);
    if (pill_w > 22) ui.galley({pill_x + 19, (pill.min.y + pill.max.y) / 2 - label.size.y / 2}, label);
    ui_kit::AccessNode n;
    n.id = resp.id;
    n.role = ui_kit::Role::Button;
    n.label = hover_text(r);
    n.rect = pill;
    ui.access(std::move(n));
    (void)ui.tooltip(resp, 320, [&](ui_kit::Ui& tip) {
      ui_kit::Galley g = tip.layout_text(ui_kit::TextLayout::single(hover_text(r), {ui_kit::FontFamily::Proportional, 12},
                                                                    ui_kit::theme(tip).text, 320));
      tip.galley(tip.allocate(g.size).min, g);
    });
    if (resp.clicked) {
      s.playhead_ms = std::clamp(r.start_ms, 0.0, timeline::total_ms(s.project.slices));
      selected = SelectedRestart{r, pill};
    }
  }
}

}  // namespace palvoro::restart_marks
