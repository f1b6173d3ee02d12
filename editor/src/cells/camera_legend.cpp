#include "editor/src/cells/camera_legend.h"

#include <algorithm>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::camera_legend {

using ui_kit::Color;
using ui_kit::Rect;
using ui_kit::Ui;

Entry source_entry(SourceKind kind) {
  switch (kind) {
    case SourceKind::Recording: return {"From the recording", Color::rgb(0x8FB99C)};
    case SourceKind::RecordedLater: return {"Recorded later", Color::rgb(0x8F86F2)};
    case SourceKind::Presenter: return {"AI presenter", Color::rgb(0xE07A5F)};
  }
  return {"From the recording", Color::rgb(0x8FB99C)};
}

std::vector<Entry> entries(std::span<const SourceKind> kinds, bool camera_shown, std::span<const VisibilitySpan> spans,
                           Color hidden) {
  std::vector<Entry> out;
  for (SourceKind k : kinds) out.push_back(source_entry(k));
  const bool all_visible = std::all_of(spans.begin(), spans.end(), [](const VisibilitySpan& s) { return s.visible; });
  if (!camera_shown || !all_visible) out.push_back({"Hidden", hidden});
  return out;
}

void item(Ui& ui, Color color, std::string_view label) {
  const ui_kit::Palette p = ui_kit::theme(ui);
  const ui_kit::FontChoice font{ui_kit::FontFamily::Proportional, 12};
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& group) {
    group.set_spacing({5, 0});
    const Rect cell = group.allocate({10, 14});
    const Rect swatch{{cell.min.x, cell.center().y - 5}, {cell.max.x, cell.center().y + 5}};
    group.rect(swatch, 3, color, 1, p.border);
    const ui_kit::Vec2 size = group.measure_text(label, font);
    const Rect text = group.allocate(size);
    group.text(text.min, label, font, p.text_secondary);
  }, std::string("legend-") + std::string(label));
}

void show(Ui& ui, std::span<const SourceKind> kinds, bool camera_shown, std::span<const VisibilitySpan> spans,
          Color hidden) {
  const std::vector<Entry> list = entries(kinds, camera_shown, spans, hidden);
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
    row.set_spacing({12, 0});
    for (const Entry& e : list) item(row, e.color, e.label);
  }, "camera-legend");
}

}  // namespace palvoro::camera_legend
