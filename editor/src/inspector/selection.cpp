#include "editor/src/inspector/selection.h"

#include <fmt/format.h>

#include <algorithm>

#include "editor/src/inspector/blocks.h"
#include "editor/src/inspector/zoom_tab.h"
#include "project/src/timeline.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::selection {

using ui_kit::Rect;
using ui_kit::Ui;

std::string panel_title(SelectionKind kind) {
  switch (kind) {
    case SelectionKind::Clip: return "Clip";
    case SelectionKind::Zoom: return "Zoom";
    case SelectionKind::CameraLayout: return "Camera change";
    case SelectionKind::Mask: return "Mask";
    case SelectionKind::Loupe: return "Loupe";
    case SelectionKind::NarrationClip: return "Narration line";
    case SelectionKind::VoiceoverTake: return "Voiceover";
    case SelectionKind::Callout: return "Callout";
    case SelectionKind::CameraTake: return "Camera take";
    case SelectionKind::None: break;
  }
  return "Selection";
}

std::string time_range_text(double start_ms, double end_ms) {
  return fmt::format("{} – {}", zoom_tab::clock_text(start_ms), zoom_tab::clock_text(end_ms));
}

std::optional<std::pair<double, double>> item_span(const EditorState& state, SelectedItem item) {
  const auto slices = state.live_slices();
  const auto span = [&](double a, double b) -> std::optional<std::pair<double, double>> {
    const auto s = timeline::try_source_to_output_ms(slices, a);
    const auto e = timeline::try_source_to_output_ms(slices, b);
    if (!s || !e) return std::nullopt;
    return std::pair{*s, *e};
  };
  const auto& p = state.project;
  switch (item.kind) {
    case SelectionKind::Zoom:
      for (const auto& z : p.zooms)
        if (z.id == item.id && !z.slide) return span(z.source_start_ms, z.source_end_ms);
      break;
    case SelectionKind::Callout:
      for (const auto& c : p.callouts)
        if (c.id == item.id && !c.slide) return span(c.source_start_ms, c.source_end_ms);
      break;
    default: break;
  }
  return std::nullopt;
}

void show_panel(Ui& ui, Editor& e) {
  if (!e.project) return;
  EditorState& state = *e.project;
  const auto p = ui_kit::theme(ui);
  const auto list = state.selection_list();
  if (list.empty()) return;
  const float W = ui_kit::available_width(ui);
  Ui panel = ui.child({{ui.cursor().x + 16, ui.cursor().y + 12}, {ui.cursor().x + W - 16, ui.max_rect().max.y}});
  panel.set_spacing({8, 8});
  const std::string title = list.size() > 1 ? counted(list.size(), "item") : panel_title(list.front().kind);
  const Rect head = panel.allocate({ui_kit::available_width(panel), 28});
  const auto ts = panel.measure_text(title, ui_kit::font(2, 15));
  panel.text({head.min.x, head.center().y - ts.y * 0.5f}, title, ui_kit::font(2, 15), p.text);
  if (list.size() == 1)
    if (auto span = item_span(state, list.front())) {
      const std::string t = time_range_text(span->first, span->second);
      const ui_kit::FontChoice mono{ui_kit::FontFamily::Monospace, 12};
      const auto s = panel.measure_text(t, mono);
      panel.text({head.max.x - s.x, head.center().y - s.y * 0.5f}, t, mono, p.text_secondary);
    }
  const Rect line = panel.allocate({ui_kit::available_width(panel), 1});
  panel.line({line.min.x, line.min.y + 0.5f}, {line.max.x, line.min.y + 0.5f}, 1, p.hairline);
  if (ui_kit::button_ui(panel, ui_kit::KitButton("Delete").with_kind(ui_kit::ButtonKind::Ghost)).clicked)
    e.push_effect(EditorEffect::run(EditorCommand::of(CommandTag::Delete)));
  ui.allocate({W, panel.used().height() + 24});
}

}  // namespace palvoro::selection
