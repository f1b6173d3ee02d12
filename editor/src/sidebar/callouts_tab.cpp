#include "editor/src/sidebar/callouts_tab.h"

#include <fmt/format.h>

#include <algorithm>

#include "editor/src/sidebar/zoom_tab.h"
#include "project/src/timeline.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::callouts_tab {

using inspector::StyleTab;
using ui_kit::Rect;
using ui_kit::Ui;

namespace {

void callout_list(Ui& ui, StyleTab& tab, Editor& e) {
  const auto p = ui_kit::theme(ui);
  const auto& callouts = tab.state.project.callouts;
  inspector::section_heading(ui, fmt::format("In this video · {}", callouts.size()));
  if (callouts.empty()) {
    inspector::note_text(ui, "Nothing yet. Add one above, or drag on the timeline's Moments row.");
    return;
  }
  const float W = ui_kit::available_width(ui);
  const auto slices = tab.state.live_slices();
  const auto selection = tab.state.selection_list();
  std::size_t shown = 0;
  for (const Callout& c : callouts) {
    if (shown == 30) break;
    const auto at = timeline::try_source_to_output_ms(slices, c.source_start_ms);
    if (!at) continue;
    ++shown;
    const Rect row = ui.allocate({W, 26});
    const ui_kit::Response r = ui.interact(row, ui.widget_id("callout-row", std::to_string(c.id)), ui_kit::Sense::Click);
    const bool selected =
        std::find(selection.begin(), selection.end(), SelectedItem{SelectionKind::Callout, c.id}) != selection.end();
    if (selected) ui.fill_rect(row, 6, p.accent_soft);
    else if (r.hovered) ui.fill_rect(row, 6, p.surface_hover);
    const std::string time = zoom_tab::clock_text(*at);
    const ui_kit::FontChoice mono{ui_kit::FontFamily::Monospace, 12};
    const auto ts = ui.measure_text(time, mono);
    ui.text({row.min.x + 6, row.center().y - ts.y * 0.5f}, time, mono, p.text_muted);
    const std::string text = ui_kit::fit_one_line(ui, c.text.empty() ? "Callout" : c.text, ui_kit::font(0, 12),
                                                  std::max(0.0f, W - 100));
    const auto s = ui.measure_text(text, ui_kit::font(0, 12));
    ui.text({row.min.x + 86, row.center().y - s.y * 0.5f}, text, ui_kit::font(0, 12), p.text);
    ui.access({r.id, ui_kit::Role::Button, text, time, false, selected, !r.enabled, r.has_focus, row});
    if (r.clicked && e.project) {
      e.project->select_item(SelectionKind::Callout, c.id);
      e.project->playhead_ms = *at;
    }
  }
  if (callouts.size() > shown && shown == 30)
    inspector::note_text(ui, fmt::format("And {} more on the timeline.", callouts.size() - shown));
}

void more_contents(Ui& ui, StyleTab& tab) {
  CardStyle& c = tab.working.cards;
  MaskStyle& m = tab.working.overlays.masks;
  MagnifierStyle& g = tab.working.overlays.magnifier;
  std::vector<inspector::SettingGroup> groups;
  groups.push_back({{inspector::real_row("Size", c.size, 0.5, 2, 1, "%", 100), inspector::real_row("Dim", c.dim, 0, 1, 0.55, "%", 100),
                     inspector::real_row("Padding", c.padding, 0.6, 1.8, 1, "%", 100), inspector::real_row("Corners", c.corners, 0, 1, 1, "%", 100),
                     inspector::real_row("Shadow", c.shadow, 0, 1.6, 1, "%", 100), inspector::real_row("Motion speed", c.motion_speed, 0.5, 2, 1, "×")},
                    "Callout style",
                    {},
                    false});
  groups.push_back({{inspector::real_row("Corners", m.corner_radius, 0, 48, 12, "px"),
                     inspector::real_row("Fade", m.highlight_fade_ms, 0, 1000, 250, "ms"),
                     inspector::real_row("Feather", m.highlight_feather, 0, 20, 2, "px")},
                    "Highlights and blurs",
                    {},
                    false});
  groups.push_back({{inspector::real_row("Bevel", g.bevel, 0, 1, 0.22, "%", 100), inspector::real_row("Refraction", g.refraction, 0, 1, 0.6, "%", 100),
                     inspector::real_row("Colour fringe", g.chromatic_aberration, 0, 1, 0.5, "%", 100),
                     inspector::real_row("Shadow", g.shadow, 0, 1, 0.35, "%", 100),
                     {"Glass", std::nullopt, SettingControl{SettingControl::Toggle{[&]() -> bool& { return g.glass; }}}}},
                    "Loupe glass",
                    {},
                    false});
  inspector::setting_groups(ui, tab, std::move(groups));
}

}  // namespace

void body(Ui& ui, StyleTab& tab, Editor& e) {
  inspector::card(ui, [&](Ui& c) { callout_list(c, tab, e); });
  inspector::more_settings(ui, tab, InspectorTab::Callouts, 3, [&](Ui& c) { more_contents(c, tab); });
}

}  // namespace palvoro::callouts_tab
