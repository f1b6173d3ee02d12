#include "editor/src/cells/zoom_rows.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "ui-kit/src/widgets/button.h"

namespace palvoro::cells {

std::optional<double> zoom_level_in_range(double level) {
  if (!std::isfinite(level)) return std::nullopt;
  return std::clamp(level, 1.0, 8.0);
}

std::size_t zooms_off_level(const std::vector<ZoomItem>& zooms, double level) {
  return std::size_t(std::count_if(zooms.begin(), zooms.end(), [&](const ZoomItem& z) { return z.level != level; }));
}

std::string plain_level(double level) { return fmt::format("{}", level); }

std::size_t set_every_zoom_level(EditorState& s, double level) {
  const auto kept = zoom_level_in_range(level);
  if (!kept) return 0;
  std::vector<ZoomItem> list = s.project.zooms;
  std::size_t changed = 0;
  for (ZoomItem& z : list)
    if (z.level != *kept) z.level = *kept, ++changed;
  if (changed == 0) return 0;
  s.pending_label = "Zoom " + plain_level(*kept) + "×";
  s.apply_change(ProjectChange::zooms(s.project, std::move(list)), s.now_ms());
  if (!s.journal.group_open()) s.seal();
  return changed;
}

void use_level_for_every_zoom(ui_kit::Ui& ui, EditorState& s, double level, std::vector<EditorEffect>& effects) {
  const auto kept = zoom_level_in_range(level);
  if (!kept) return;
  const std::size_t n = zooms_off_level(s.project.zooms, *kept);
  if (n == 0) return;
  const std::string x = plain_level(*kept);
  const std::string text = "Use " + x + "× for every zoom (" + std::to_string(n) + ")";
  if (!ui_kit::button_ui(ui, ui_kit::KitButton(text).with_size(ui_kit::ButtonSize::Small)).clicked) return;
  const std::size_t changed = set_every_zoom_level(s, *kept);
  if (changed == 0) return;
  effects.push_back(EditorEffect::command_toast(ToastLevel::Success, std::to_string(changed) + " zooms set to " + x + "×",
                                                "Undo", EditorCommand::of(CommandTag::Undo)));
}

}  // namespace palvoro::cells
