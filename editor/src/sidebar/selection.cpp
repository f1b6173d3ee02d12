#include "editor/src/sidebar/selection.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "editor/src/cells/segmented_options.h"
#include "editor/src/sidebar/blocks.h"
#include "editor/src/sidebar/callout_panel.h"
#include "editor/src/sidebar/slide_card.h"
#include "editor/src/sidebar/zoom_tab.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/zoom_edits.h"
#include "project/src/change.h"
#include "project/src/timeline.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/surfaces.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::selection {

using ui_kit::Rect;
using ui_kit::Ui;

ui_kit::Color chip_fill(ui_kit::Color c) {
  const auto f = [](std::uint8_t v) { return std::uint8_t(std::clamp(int(float(v) * 0.22f + 0.5f), 0, 255)); };
  return {f(c.r), f(c.g), f(c.b), f(c.a)};
}

std::optional<bool> switch_off_toggle(Ui& ui, char32_t icon, ui_kit::Color colour, std::string_view title,
                                      std::string_view subtitle, std::optional<bool> on) {
  const auto p = ui_kit::theme(ui);
  const Rect row = ui.allocate({ui_kit::available_width(ui), 36});
  const ui_kit::Response r = ui.interact(row, ui.widget_id("panel-header", title), ui_kit::Sense::Hover);
  ui.access({r.id, ui_kit::Role::Label, std::string(title), std::string(subtitle), false, false, false, false, row});
  const Rect chip{{row.min.x, row.min.y + 2}, {row.min.x + 32, row.min.y + 34}};
  ui.fill_rect(chip, 8, chip_fill(colour));
  ui.glyph(chip.center(), segmented::icon_glyph(icon), {ui_kit::FontFamily::Icons, 17}, 0, colour);
  const auto place = [&](float y, std::string_view text, ui_kit::FontChoice f, ui_kit::Color c) {
    const auto s = ui.measure_text(text, f);
    ui.text({row.min.x + 42, row.min.y + y - s.y * 0.5f}, text, f, c);
  };
  place(11, title, ui_kit::font(2, 13), p.text);
  place(27, ui_kit::fit_one_line(ui, subtitle, ui_kit::font(0, 12), std::max(0.0f, row.width() - 80)),
        ui_kit::font(0, 12), p.text_muted);
  if (!on) return std::nullopt;
  Ui end = ui.child({{row.max.x - 24, row.center().y - 12}, {row.max.x, row.center().y + 12}});
  end.push_id(ui.widget_id("panel-switch", title));
  const ui_kit::Response b = ui_kit::button_ui(
      end, ui_kit::KitButton::icon_button(segmented::icon_glyph(*on ? 0xE220 : 0xE224),
                                          *on ? "Switch it off (it stays on the timeline)"
                                              : "Switched off: click to switch it back on")
               .with_selected(!*on));
  if (b.clicked) return !*on;
  return std::nullopt;
}

std::string time_range_text(double start_ms, double end_ms) {
  return fmt::format("{} – {}", zoom_tab::clock_text(start_ms), zoom_tab::clock_text(end_ms));
}

std::optional<std::pair<double, double>> item_span(const EditorState& state, SelectedItem item) {
  const auto slices = state.live_slices();
  const auto span = [&](double a, double b) -> std::optional<std::pair<double, double>> {
    return std::pair{timeline::source_to_output_ms_or_next(slices, a), timeline::source_to_output_ms_or_next(slices, b)};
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
    case SelectionKind::Mask:
      for (const auto& m : p.masks)
        if (m.id == item.id) return span(m.source_start_ms, m.source_end_ms);
      break;
    default: break;
  }
  return std::nullopt;
}

std::string zoom_title(double level) { return fmt::format("Zoom · {:.1f}×", level); }

std::string zoom_mode_word(const ZoomItem& z, bool on_slide) {
  if (on_slide) return "On the slide";
  if (std::holds_alternative<ZoomFollowMouse>(z.mode)) return "Follows mouse";
  if (std::holds_alternative<ZoomManual>(z.mode)) return "Manual";
  return "Follows clicks";
}

std::optional<std::size_t> zoom_chip(double level) {
  for (std::size_t i = 0; i < 6; ++i)
    if (std::fabs(level - kZoomChips[i]) < 0.05) return i;
  return std::nullopt;
}

void set_zoom_level(EditorState& s, std::uint64_t id, double level) {
  if (!std::isfinite(level)) return;
  level = std::clamp(level, 1.0, 8.0);
  std::vector<ZoomItem> list = s.project.zooms;
  bool found = false;
  for (ZoomItem& z : list)
    if (z.id == id && z.level != level) z.level = level, found = true;
  if (!found) return;
  s.pending_label = fmt::format("Zoom {:.1f}×", level);
  s.apply_change(ProjectChange::zooms(s.project, std::move(list)), s.now_ms());
}

namespace {

constexpr ui_kit::Color kZoomColour{110, 104, 98, 255};
constexpr ui_kit::Color kMaskColour{150, 140, 200, 255};
constexpr ui_kit::Color kOtherColour{143, 185, 156, 255};

void divider(Ui& ui) {
  const auto p = ui_kit::theme(ui);
  ui.allocate({1, 2});
  const Rect line = ui.allocate({ui_kit::available_width(ui), 1});
  ui.line({line.min.x, line.min.y + 0.5f}, {line.max.x, line.min.y + 0.5f}, 1, p.hairline);
  ui.allocate({1, 2});
}

// The action row: buttons left to right, wrapping.
struct Action {
  std::string label;
  std::optional<char32_t> icon;
  std::optional<std::string> tip;
  bool danger = false;
  bool enabled = true;
};
std::optional<std::size_t> action_row(Ui& ui, const std::vector<Action>& actions) {
  divider(ui);
  std::optional<std::size_t> pressed;
  const float W = ui_kit::available_width(ui);
  Ui row = ui.child({ui.cursor(), {ui.cursor().x + W, ui.max_rect().max.y}}, Ui::Flow::LeftToRight);
  row.set_spacing({4, 4});
  float x = 0, lines = 1;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const Action& a = actions[i];
    ui_kit::KitButton b(a.label);
    if (a.icon) b.icon = segmented::icon_glyph(*a.icon);
    b.tooltip = a.tip;
    b.size = ui_kit::ButtonSize::Small;
    b.kind = a.danger ? ui_kit::ButtonKind::Danger : ui_kit::ButtonKind::Secondary;
    const float guess = row.measure_text(a.label, ui_kit::font(1, 12)).x + (a.icon ? 40 : 24);
    if (x > 0 && x + guess > W) {
      row = ui.child({{ui.cursor().x, row.used().max.y + 4}, {ui.cursor().x + W, ui.max_rect().max.y}}, Ui::Flow::LeftToRight);
      row.set_spacing({4, 4});
      x = 0, ++lines;
    }
    row.push_id(a.label);
    Ui one = row.child({row.cursor(), {row.max_rect().max.x, row.cursor().y + 28}}, Ui::Flow::LeftToRight);
    one.set_enabled(a.enabled);
    if (ui_kit::button_ui(one, std::move(b)).clicked && a.enabled && !pressed) pressed = i;
    row.allocate({one.used().width(), 28});
    x += guess + 4;
  }
  ui.allocate({W, lines * 32 - 4});
  return pressed;
}

void zoom_panel(Ui& ui, Editor& e, std::uint64_t id) {
  EditorState& s = *e.project;
  const auto it = std::find_if(s.project.zooms.begin(), s.project.zooms.end(), [&](const ZoomItem& z) { return z.id == id; });
  if (it == s.project.zooms.end()) return;
  const ZoomItem z = *it;
  const bool on_slide = z.slide && std::any_of(s.project.slides.begin(), s.project.slides.end(),
                                               [&](const SlideItem& sl) { return sl.id == *z.slide; });
  const auto span = item_span(s, {SelectionKind::Zoom, id}).value_or(std::pair{0.0, 0.0});
  const std::string subtitle =
      fmt::format("{} · {}", time_range_text(span.first, span.second), zoom_mode_word(z, on_slide));
  const std::uint64_t ids[1] = {id};
  if (auto asked = switch_off_toggle(ui, 0xE310, kZoomColour, zoom_title(z.level), subtitle, !z.disabled)) {
    edits::set_zoom_flags(s, ids, edits::Switch::Keep, *asked ? edits::Switch::Off : edits::Switch::On);
    if (!s.journal.group_open()) s.seal();
  }
  double level = z.level;
  const SettingSpec level_row{"Level", std::nullopt,
                              SettingControl{SettingControl::Float64Slider{[&]() -> double& { return level; }, 1, 1, 4, 2,
                                                                           "×", 0.1, 1}}};
  if (inspector::setting_row_with_hint(ui, "Level", std::nullopt, [&](Ui& cell) {
        return cells::setting_control_cell(level_row, cell, ui_kit::available_width(cell));
      }))
    set_zoom_level(s, id, level);
  {
    const float W = ui_kit::available_width(ui);
    Ui chips = ui.child({ui.cursor(), {ui.cursor().x + W, ui.cursor().y + 28}}, Ui::Flow::LeftToRight);
    chips.set_spacing({4, 4});
    const auto current = zoom_chip(z.level);
    for (std::size_t i = 0; i < 6; ++i) {
      chips.push_id(std::to_string(i));
      if (ui_kit::button_ui(chips, ui_kit::KitButton(fmt::format("{:.1f}×", kZoomChips[i]))
                                       .with_size(ui_kit::ButtonSize::Small)
                                       .with_min_width(std::floor((W - 20) / 6))
                                       .with_selected(current == i))
              .clicked) {
        set_zoom_level(s, id, kZoomChips[i]);
        if (!s.journal.group_open()) s.seal();
      }
    }
    ui.allocate({W, 28});
  }
  if (!on_slide) {
    std::uint8_t mode = std::holds_alternative<ZoomFollowMouse>(z.mode) ? 1 : std::holds_alternative<ZoomManual>(z.mode) ? 2 : 0;
    const std::uint8_t was = mode;
    inspector::setting_row_with_hint(ui, "Follows", std::nullopt, [&](Ui& cell) {
      SegmentedControl c;
      c = segmented::option_u8(std::move(c), 0, "Clicks");
      c = segmented::option_u8(std::move(c), 1, "Mouse");
      c = segmented::option_u8(std::move(c), 2, "Fixed");
      return segmented::show(cell, c, mode, "Follows").changed;
    });
    if (mode != was) {
      ZoomMode next = ZoomAuto{};
      if (mode == 1) next = ZoomFollowMouse{};
      if (mode == 2) next = ZoomManual{{0.5, 0.5}};
      edits::set_zoom_mode(s, id, next);
      if (!s.journal.group_open()) s.seal();
    }
  }
  bool instant = z.instant;
  if (inspector::setting_row_with_hint(ui, "Instant", std::string_view("Cut in and out instead of animating"), [&](Ui& cell) {
        ui_kit::Toggle t;
        t.on = &instant;
        t.accessibility_label = "Instant";
        return ui_kit::toggle(cell, t).changed;
      })) {
    edits::set_zoom_flags(s, ids, instant ? edits::Switch::On : edits::Switch::Off, edits::Switch::Keep);
    if (!s.journal.group_open()) s.seal();
  }
  const bool loupe = !on_slide && std::any_of(s.project.magnifiers.begin(), s.project.magnifiers.end(), [&](const auto& m) {
    return m.source_start_ms < z.source_end_ms && m.source_end_ms > z.source_start_ms;
  });
  std::vector<Action> actions{{"Duplicate", 0xE1CA, std::nullopt}};
  if (!on_slide)
    actions.push_back({"Loupe", 0xE30C,
                       loupe ? std::string("Remove the glass loupe over this zoom") : std::string("Add a glass loupe over this zoom")});
  actions.push_back({"Delete", std::nullopt, std::nullopt, true});
  if (auto pressed = action_row(ui, actions)) {
    const std::string& l = actions[*pressed].label;
    const CommandTag tag = l == "Duplicate" ? CommandTag::DuplicateZoom : l == "Loupe" ? CommandTag::Loupe : CommandTag::Delete;
    e.push_effect(EditorEffect::run(EditorCommand::of(tag)));
  }
}

void mask_panel(Ui& ui, Editor& e, std::uint64_t id) {
  EditorState& s = *e.project;
  const auto it = std::find_if(s.project.masks.begin(), s.project.masks.end(), [&](const Mask& m) { return m.id == id; });
  if (it == s.project.masks.end()) return;
  static constexpr std::string_view kKinds[4] = {"Blur", "Pixelate", "Redact", "Highlight"};
  const auto span = item_span(s, {SelectionKind::Mask, id}).value_or(std::pair{0.0, 0.0});
  if (auto asked = switch_off_toggle(ui, 0xE1FE, kMaskColour, kKinds[std::min<std::size_t>(std::size_t(it->kind), 3)],
                                     time_range_text(span.first, span.second), !it->disabled)) {
    std::vector<Mask> list = s.project.masks;
    for (Mask& m : list)
      if (m.id == id) m.disabled = !*asked;
    s.pending_label = *asked ? "Enable mask" : "Disable mask";
    s.apply_change(ProjectChange::masks(s.project, std::move(list)), s.now_ms());
    if (!s.journal.group_open()) s.seal();
  }
  const std::vector<Action> actions{{"Split", 0xEAE0, std::nullopt}, {"Delete", std::nullopt, std::nullopt, true}};
  if (auto pressed = action_row(ui, actions))
    e.push_effect(EditorEffect::run(EditorCommand::of(*pressed == 0 ? CommandTag::Split : CommandTag::Delete)));
}

void other_panel(Ui& ui, Editor& e, SelectedItem item) {
  static const std::pair<SelectionKind, std::string_view> kTitles[] = {
      {SelectionKind::Clip, "Clip"},           {SelectionKind::CameraLayout, "Camera change"},
      {SelectionKind::Loupe, "Loupe"},         {SelectionKind::NarrationClip, "Narration line"},
      {SelectionKind::VoiceoverTake, "Voiceover take"}, {SelectionKind::CameraTake, "Camera take"},
  };
  std::string_view title = "Selection";
  for (auto [k, t] : kTitles)
    if (k == item.kind) title = t;
  switch_off_toggle(ui, 0xE4DA, kOtherColour, title, "", std::nullopt);
  if (action_row(ui, {{"Delete", std::nullopt, std::nullopt, true}}))
    e.push_effect(EditorEffect::run(EditorCommand::of(CommandTag::Delete)));
}

void multi_panel(Ui& ui, Editor& e, const std::vector<SelectedItem>& list) {
  switch_off_toggle(ui, 0xE1CA, kOtherColour, counted(list.size(), "item"), "Selected on the timeline", std::nullopt);
  if (action_row(ui, {{"Delete all", std::nullopt, std::nullopt, true}}))
    e.push_effect(EditorEffect::run(EditorCommand::of(CommandTag::Delete)));
}

}  // namespace

void show_panel(Ui& ui, Editor& e) {
  if (!e.project) return;
  const auto list = e.project->selection_list();
  if (list.empty()) return;
  Ui outer = ui.child({{ui.cursor().x + 8, ui.cursor().y + 8}, {ui.max_rect().max.x - 8, ui.max_rect().max.y}});
  ui_kit::Card card;
  card.padding = 12;
  ui_kit::card(card, outer, [&](Ui& c) {
    c.set_spacing({8, 6});
    if (list.size() > 1) return multi_panel(c, e, list);
    const SelectedItem item = list.front();
    switch (item.kind) {
      case SelectionKind::Zoom: return zoom_panel(c, e, item.id);
      case SelectionKind::Mask: return mask_panel(c, e, item.id);
      case SelectionKind::Callout: return callout_panel::show(c, e, item.id);
      case SelectionKind::Clip:
        if (const auto index = e.project->clips.index_of(item.id);
            index && *index < e.project->project.slices.size() && e.project->project.slices[*index].is_slide() &&
            edits::find_slide(*e.project, e.project->project.slices[*index].slide->id))
          return cards_ui::slide_card(c, e, *index);
        return other_panel(c, e, item);
      default: return other_panel(c, e, item);
    }
  });
  ui.allocate({ui_kit::available_width(ui), outer.used().height() + 16});
}

}  // namespace palvoro::selection
