#include "editor/src/slides/icon_picker.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/src/ascii_case.h"
#include "editor/src/common/icon_catalogue.h"
#include "editor/src/cells/segmented_options.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/search_field.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "editor/src/cells/icon_names.h"

namespace palvoro {

namespace {

}  // namespace

namespace icons {

}  // namespace icons

namespace slide_elements {

std::vector<std::string> icon_results(std::string_view search) {
  std::string query = unicode::ascii_lower(search);
  std::replace(query.begin(), query.end(), ' ', '_');
  std::vector<std::string> out;
  if (query.empty()) {
    static constexpr std::array<std::string_view, 32> kSuggested{
        "STAR",     "CHECK_CIRCLE", "LIGHTNING",  "HEART",       "ROCKET_LAUNCH", "SPARKLE",         "LIGHTBULB",
        "WARNING",  "INFO",         "QUESTION",   "CLOCK",       "CALENDAR",      "USER",            "USERS",
        "CHAT_CIRCLE", "ENVELOPE",  "GLOBE",      "LOCK",        "SHIELD_CHECK",  "CHART_LINE_UP",   "TREND_UP",
        "CURRENCY_DOLLAR", "GEAR",  "CODE",       "CLOUD",       "DEVICE_MOBILE", "DESKTOP",         "MAGNIFYING_GLASS",
        "THUMBS_UP", "TROPHY",      "TARGET",     "FLAG"};
    for (std::string_view name : kSuggested)
      if (auto g = icons::glyph_named(name)) out.push_back(std::move(*g));
    return out;
  }
  for (const pieces::IconName& icon : pieces::icon_catalogue()) {
    if (unicode::ascii_lower(icon.name).find(query) == std::string::npos) continue;
    out.push_back(segmented::icon_glyph(icon.glyph));
    if (out.size() == 120) break;
  }
  return out;
}

std::optional<std::string> icon_picker(ui_kit::Ui& ui, std::string_view key, std::string_view extra,
                                       std::string_view current, bool filled) {
  const ui_kit::Id picker = ui_kit::make_id(extra, ui_kit::make_id(key, ui_kit::make_id("icon-search", 0)));
  std::string& search = ui.host().get_or<std::string>(picker, {});
  ui_kit::SearchField field;
  field.hint = "Search icons";
  field.query = &search;
  field.id = ui_kit::make_id("field", picker);
  (void)ui_kit::search_field_ui(std::move(field), ui);
  const std::vector<std::string> found = icon_results(search);
  const auto p = ui_kit::theme(ui);
  if (found.empty()) {
    ui_kit::wrapped_text(ui, "No icons match. Try another word.", ui_kit::font(0, 12), p.text_secondary);
    return std::nullopt;
  }
  const float W = ui_kit::available_width(ui);
  const std::size_t columns = std::max<std::size_t>(4, std::size_t((W + 2) / 32));
  const std::size_t rows = (found.size() + columns - 1) / columns;
  const ui_kit::Rect grid = ui.allocate({float(columns) * 32 - 2, float(rows) * 32 - 2});
  const ui_kit::Id grid_id = ui_kit::make_id("icon-grid", picker);
  const ui_kit::FontChoice face = filled ? ui_kit::icon_fill_font(18) : ui_kit::icon_font(18);
  std::optional<std::string> picked;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const float x = grid.min.x + float(i % columns) * 32, y = grid.min.y + float(i / columns) * 32;
    const ui_kit::Rect cell{{x, y}, {x + 30, y + 30}};
    const ui_kit::Response r = ui.interact(cell, ui_kit::make_id(found[i], grid_id), ui_kit::Sense::Click);
    const bool on = found[i] == current;
    if (on) ui.fill_rect(cell, 6, p.accent);
    else if (r.hovered) ui.fill_rect(cell, 6, p.surface_hover);
    ui.glyph(cell.center(), found[i], face, 0, on ? p.on_accent : p.text);
    const std::string name = icons::label_for_glyph(found[i]).value_or(std::string());
    ui.access({r.id, ui_kit::Role::Button, name, {}, on, on, !r.enabled, r.has_focus, cell});
    if (!name.empty()) ui_kit::hover_tooltip(ui, r, name);
    if (r.clicked) picked = found[i];
  }
  return picked;
}

}  // namespace slide_elements
}  // namespace palvoro
