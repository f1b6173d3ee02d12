/*
 * Draws the zoom settings as cards: the motion feel, the level for clicks, the list of zooms and
 * the finer settings. Edits of the look go into `tab.working`, with `tab.label` naming the step
 * for the caller's commit. Commands that add or remove zooms are queued in `tab.requests` instead
 * of being run while drawing. Picking a zoom in the list is the exception: it changes the open
 * project's selection and playhead directly.
 */
#include "editor/src/sidebar/zoom_tab.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "editor/src/cells/zoom_rows.h"
#include "editor/src/sidebar/motion_feel.h"
#include "editor/src/common/panel_texts.h"
#include "editor/src/state/time_labels.h"
#include "project/src/timeline.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::zoom_tab {

using inspector::StyleTab;
using ui_kit::Rect;
using ui_kit::Ui;

namespace {
// One tile of the feel card: `title` is painted under the curve and read out for accessibility,
// `description` is the tooltip. Both views point at string literals, so they never dangle.
struct FeelOption {
  Feel feel;
  std::string_view title, description;
};
// An entry's index is both its place among the four tiles and part of its widget id, so reordering
// the table moves the tiles and their ids together.
constexpr FeelOption kFeels[4] = {
    {Feel::Off, "Still", "Still: cuts, no animation"},
    {Feel::Calm, "Calm", "Calm: slow and soft, suits product demos"},
    {Feel::Lively, "Lively", "Lively: springy, a little bounce, launch videos"},
    {Feel::Crisp, "Crisp", "Crisp: fast and exact, step-by-step tutorials"},
};
}  // namespace

// Lists the zooms in the order the finished video plays them. Zooms belonging to a slide are left
// out, and so are those whose source start has no output time in the live slices. Disabled zooms
// stay in, carrying their flag so that the list can grey them.
std::vector<ZoomEntry> zoom_entries(const EditorState& state) {
  std::vector<ZoomEntry> out;
  const auto slices = state.live_slices();
  for (const ZoomItem& z : state.project.zooms) {
    if (z.slide) continue;
    const auto at = timeline::try_source_to_output_ms(slices, z.source_start_ms);
    if (!at) continue;
    out.push_back({*at, z.id, z.level, z.disabled});
  }
  // Slices can place source times in another order, so the sort goes by output time; being stable,
  // it keeps project order for zooms that start together.
  std::stable_sort(out.begin(), out.end(), [](const ZoomEntry& a, const ZoomEntry& b) { return a.output_ms < b.output_ms; });
  return out;
}

// Formats minutes, seconds and hundredths, cutting off rather than rounding: 83456 ms gives 8345
// hundredths and so "1:23.45". Negative and non-finite times become "0:00.00", which also keeps
// the cast to unsigned defined. Minutes do not roll over into hours, so one hour reads "60:00.00".
std::string clock_text(double ms) {
  const auto c = static_cast<std::uint64_t>(std::floor(std::max(std::isfinite(ms) ? ms : 0.0, 0.0) / 10));
  return fmt::format("{}:{:02}.{:02}", c / 6000, (c / 100) % 60, c % 100);
}

namespace {

// Shows the four feels as radio tiles, each with a small curve of how its zoom moves from rest to
// target. The curves are computed from the presets on every draw, so a changed preset shows here
// without further work.
void feel_card(Ui& ui, StyleTab& tab) {
  const auto p = ui_kit::theme(ui);
  inspector::section_heading(ui, "How things move");
  const auto tiles = inspector::four_tiles(ui, 68);
  for (std::size_t i = 0; i < 4; ++i) {
    const Rect t = tiles[i];
    const ui_kit::Response r = ui.interact(t, ui.widget_id("motion-feel", std::to_string(i)), ui_kit::Sense::Click);
    const ui_kit::Interaction it = ui_kit::interaction_for(ui, r);
    ui.rect(t, 8, ui_kit::mix_color(p.sunken, p.surface, 0.6f * it.hover), 1, p.hairline);
    const Rect curve{{t.min.x + 1, t.min.y + 1}, {t.max.x - 1, t.min.y + 45}};
    ui.line({curve.min.x + 10, curve.min.y + 15}, {curve.max.x - 10, curve.min.y + 15}, 1, p.surface_hover);
    const float l = curve.min.x + 10, rgt = curve.max.x - 10, mid = (l + rgt) / 2, bot = curve.max.y - 9,
                top = curve.min.y + 15;
    // Still has no animation to integrate, so its curve is a plain step halfway across the tile.
    if (kFeels[i].feel == Feel::Off) {
      ui.polyline({{l, bot}, {mid, bot}, {mid, top}, {rgt, top}}, 1.5f, p.text);
    } else {
      // The feel's zoom spring pulled from 0 to 1.
      const auto& pr = motion_feel::preset(kFeels[i].feel);
      // `v` is the position and `vel` the speed of a damped spring pulled towards 1. A span of 1.1
      // is drawn as 48 points with 8 small steps between them; the finer steps keep the
      // integration accurate without adding points to the line. Speed is updated before position,
      // which holds an oscillating spring steadier than the reverse order.
      double v = 0, vel = 0;
      std::vector<ui_kit::Vec2> pts{{l, bot}};
      const double dt = 1.1 / 48;
      for (int k = 1; k <= 48; ++k) {
        for (int sub = 0; sub < 8; ++sub) {
          const double a = (pr.zoom_stiffness * (1 - v) - pr.zoom_damping * vel) / pr.zoom_mass;
          vel += a * dt / 8;
          v += vel * dt / 8;
        }
        // The curve area is 44 high, so `v` is scaled by 20. At 1 the line lies exactly on the
        // guide drawn 15 below the top, and an overshoot rises above it. The clamp at 1.3 keeps
        // the highest point 9 below the top edge.
        const float y = bot - float(std::clamp(v, -0.1, 1.3)) * (curve.height() - 24);
        pts.push_back({l + float(k) * (rgt - l) / 48, y});
      }
      ui.polyline(std::move(pts), 1.5f, p.text);
    }
    const bool on = tab.working.motion.feel == kFeels[i].feel;
    // The ring surrounds only the upper 46 of the tile, leaving the title below it outside.
    if (on) ui.stroke_rect({{t.min.x - 1.5f, t.min.y - 1.5f}, {t.max.x + 1.5f, t.min.y + 46 + 1.5f}}, 9, 2, p.text);
    const ui_kit::FontChoice f = on ? ui_kit::font(2, 12) : ui_kit::font(1, 12);
    const auto s = ui.measure_text(kFeels[i].title, f);
    ui.text({t.center().x - s.x * 0.5f, t.min.y + 58 - s.y * 0.5f}, kFeels[i].title, f,
            on ? p.text : ui_kit::mix_color(p.text_muted, p.text, it.hover));
    ui.access({r.id, ui_kit::Role::RadioButton, std::string(kFeels[i].title), {}, on, on, !r.enabled, r.has_focus, t});
    ui_kit::hover_tooltip(ui, r, kFeels[i].description);
    if (r.clicked) {
      // Only the working look is changed here; the label gives the caller the name of the undo
      // step.
      motion_feel::apply(tab.working, kFeels[i].feel);
      tab.label = "How things move";
    }
  }
  inspector::note_text(ui, motion_feel::is_modified(tab.working)
                               ? "Sets zooms, the camera and the pointer together. Some were tuned on their own: pick a "
                                 "feel again to bring them back in line. Transitions have their look in Parts."
                               : "Sets zooms, the camera and the pointer together. Transitions have their look in Parts.");
}

// With no zooms the span starts at the second tile, so index 0 then means restoring, not removing.
// The choice is therefore made by the tile's label rather than by its index.
void list_menu(Ui& ui, std::size_t zooms, std::vector<EditorEffect>& requests) {
  static constexpr inspector::Tile kBoth[] = {{"Remove every zoom", 0xE4A6, {}},
                                              {"Restore auto zooms", 0xE6B6, "Rebuild the zooms from the clicks"}};
  const std::span<const inspector::Tile> shown = zooms ? std::span(kBoth) : std::span(kBoth).subspan(1);
  if (const auto i = inspector::button_flow(ui, shown, 6))
    requests.push_back(EditorEffect::run(EditorCommand::of(
        shown[*i].label == kBoth[0].label ? CommandTag::RemoveAllZooms : CommandTag::RestoreAutoZooms)));
}

void zoom_list(Ui& ui, StyleTab& tab, Editor& e) {
  const auto p = ui_kit::theme(ui);
  const auto entries = zoom_entries(tab.state);
  panel_texts::caption_label(ui, fmt::format("In this video · {}", entries.size()));
  // The count passed is of all the project's zooms, not of the listed entries. Removal thus stays
  // on offer when every zoom is filtered out of the list.
  list_menu(ui, tab.state.project.zooms.size(), tab.requests);
  if (entries.empty()) {
    inspector::note_text(ui, "No zooms yet. Drag on the timeline's Zooms row, or press Z at the playhead.");
    return;
  }
  const auto selection = tab.state.selection_list();
  const float W = ui_kit::available_width(ui);
  // At most 30 rows are drawn, though the caption counts every entry; with 42 entries the closing
  // note says "And 12 more on the timeline."
  for (std::size_t i = 0; i < entries.size() && i < 30; ++i) {
    const ZoomEntry& z = entries[i];
    const Rect row = ui.allocate({W, 26});
    // The widget id comes from the zoom's id, not its row number, so a row keeps its identity when
    // zooms before it come or go.
    const ui_kit::Response r = ui.interact(row, ui.widget_id("zoom-row", std::to_string(z.id)), ui_kit::Sense::Click);
    const ui_kit::Interaction it = ui_kit::interaction_for(ui, r);
    const bool selected = std::find(selection.begin(), selection.end(), SelectedItem{SelectionKind::Zoom, z.id}) !=
                          selection.end();
    if (selected) ui.fill_rect(row, 6, p.accent_soft);
    else if (it.hover > 0) ui.fill_rect(row, 6, p.surface_hover.scaled(it.hover));
    const std::string time = clock_text(z.output_ms);
    const ui_kit::FontChoice mono{ui_kit::FontFamily::Monospace, 12};
    const auto ts = ui.measure_text(time, mono);
    ui.text({row.min.x + 6, row.center().y - ts.y * 0.5f}, time, mono, p.text_muted);
    const std::string level = fmt::format("{:.1f}×{}", z.level, z.disabled ? " · off" : "");
    const auto ls = ui.measure_text(level, ui_kit::font(1, 12));
    ui.text({row.min.x + 86, row.center().y - ls.y * 0.5f}, level, ui_kit::font(1, 12),
            z.disabled ? p.text_disabled : p.text);
    ui.access({r.id, ui_kit::Role::Button, "Zoom at " + time, level, false, selected, !r.enabled, r.has_focus, row});
    // The playhead takes output time, which is what the entry holds; the zoom's source start would
    // land elsewhere once slices shift the video.
    if (r.clicked && e.project) {
      e.project->select_item(SelectionKind::Zoom, z.id);
      e.project->playhead_ms = z.output_ms;
    }
  }
  if (entries.size() > 30) inspector::note_text(ui, fmt::format("And {} more on the timeline.", entries.size() - 30));
}

void more_contents(Ui& ui, StyleTab& tab) {
  ZoomSettings& z = tab.working.zoom;
  std::vector<inspector::SettingGroup> groups;
  groups.push_back({{inspector::real_row("Group size", z.group_size, 0.1, 1, 0.5, "%", 100,
                                         std::string("Clicks whose bounding box fits this share of the zoomed view are one group")),
                     inspector::real_row("Lead-in", z.lead_in_ms, 0, 1500, 300, "ms"),
                     inspector::real_row("Hold", z.hold_ms, 500, 6000, 2500, "ms"),
                     inspector::real_row("Merge gap", z.merge_gap_ms, 0, 6000, 2500, "ms", 1,
                                         std::string("Clicks closer together than this share one zoom"))},
                    "Timing",
                    {},
                    false});
  // The toggles hand out references into the working look, so the control writes to the field
  // itself. "Fill the frame" lives in the output settings rather than the zoom settings, hence the
  // path through `tab.working`.
  groups.push_back(
      {{{"Start early", std::string("Begin zooming 350 ms before each block"),
         SettingControl{SettingControl::Toggle{[&]() -> bool& { return z.start_animation_early; }}}},
        {"Fill the frame", std::string("Zoom in far enough that the recording covers the whole frame (no empty bands)"),
         SettingControl{SettingControl::Toggle{[&]() -> bool& { return tab.working.output.avoid_empty_zoom_area; }}}},
        inspector::real_row("Mouse margin", z.padding, 0, 0.4, 0.15, "%", 100,
                            std::string("Follow-mouse zooms pan once the pointer is this close to the edge")),
        inspector::with_decimals(inspector::real_row("Parallax", z.background_parallax, 0, 0.5, 0.125, "%", 100,
                                     std::string("How much the background zooms with the screen")),
                 1),
        inspector::real_row("Depth blur", z.background_zoom_blur, 0, 20, 8, "px", 1,
                            std::string("Blur on the background while zoomed (× zoom level)"))},
       "Behaviour",
       {},
       false});
  // These three values act together: at stiffness 125 and mass 1.5 a spring stops overshooting
  // only from a damping of about 27.4 (2·√(125·1.5)), so 12 gives a visible bounce.
  groups.push_back({{inspector::real_row("Stiffness", z.screen_spring.stiffness, 20, 400, 125, ""),
                     inspector::real_row("Damping", z.screen_spring.damping, 4, 60, 12, ""),
                     inspector::with_decimals(inspector::real_row("Mass", z.screen_spring.mass, 0.2, 4, 1.5, ""), 1)},
                    "Zooms' own spring",
                    {},
                    false});
  inspector::setting_groups(ui, tab, std::move(groups));
}

}  // namespace

std::optional<std::size_t> level_button(double level) {
  for (std::size_t i = 0; i < std::size(kClickZoomLevels); ++i)
    if (std::fabs(level - kClickZoomLevels[i]) <= 0.05 + 1e-9) return i;
  return std::nullopt;
}

void level_buttons(Ui& ui, double& level, std::optional<std::string>& label) {
  const float W = ui_kit::available_width(ui);
  // Four buttons share the width with three gaps of 4 between them: a width of 300 gives (300 −
  // 12) / 4 = 72 each.
  const float w = std::floor((W - 12) / 4);
  // Worked out once before the loop, so a click changes `level` now but the mark moves on the next
  // draw. An empty result equals no index, leaving every button unmarked.
  const auto marked = level_button(level);
  Ui row = ui.child({ui.cursor(), {ui.cursor().x + W, ui.cursor().y + 28}}, Ui::Flow::LeftToRight);
  row.set_spacing({4, row.spacing().y});
  for (std::size_t i = 0; i < std::size(kClickZoomLevels); ++i) {
    const std::string text = timeline::format_trimmed_number(kClickZoomLevels[i]);
    row.push_id(text);
    ui_kit::KitButton b(text);
    b.size = ui_kit::ButtonSize::Small;
    b.tooltip = "New zooms from clicks go in " + text;
    if (ui_kit::button_ui(row, std::move(b).with_min_width(w).with_selected(marked == i)).clicked)
      level = kClickZoomLevels[i], label = "Zoom level";
  }
  ui.allocate({W, 28});
}

void show(Ui& ui, StyleTab& tab, Editor& e) {
  inspector::card(ui, [&](Ui& c) { feel_card(c, tab); });
  inspector::card(ui, [&](Ui& c) {
    inspector::section_heading(c, "Zoom level");
    level_buttons(c, tab.working.zoom.scale, tab.label);
    inspector::setting_row_with_hint(c, "Zoom in on clicks", std::string_view(cells::kZoomOnClicksHint), [&](Ui& cell) {
      ui_kit::Toggle t;
      t.on = &tab.working.zoom.auto_zoom;
      t.accessibility_label = "Zoom in on clicks";
      if (!ui_kit::toggle(cell, t).changed) return false;
      tab.label = "Zoom in on clicks";
      // Switching on rebuilds zooms only when the project has none at all; existing zooms are left
      // as they are, and switching off removes nothing here.
      if (tab.working.zoom.auto_zoom && tab.state.project.zooms.empty())
        tab.requests.push_back(EditorEffect::run(EditorCommand::of(CommandTag::RestoreAutoZooms)));
      return true;
    });
    // This control works on the project itself rather than the working look, so it appears only
    // while a project is open.
    if (e.project) cells::use_level_for_every_zoom(c, *e.project, e.project->default_zoom_level, tab.requests);
  });
  inspector::card(ui, [&](Ui& c) { zoom_list(c, tab, e); });
  inspector::more_settings(ui, tab, InspectorTab::Zoom, 3, [&](Ui& c) { more_contents(c, tab); });
}

}  // namespace palvoro::zoom_tab
