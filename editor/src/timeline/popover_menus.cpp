#include "editor/src/timeline/popover_menus.h"
#include "editor/src/timeline/restart_marks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/src/cells/small_labels.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/marker_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/timeline/lanes.h"
#include "editor/src/timeline/texts.h"
#include "editor/src/state/time_labels.h"
#include "editor/src/timeline/view.h"
#include "project/src/suggestions.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/number_box.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "editor/src/state/edits/suggestion_edits.h"

namespace palvoro::timeline::speed_ui {

void speed_grid(ui_kit::Ui& ui, double current, std::optional<double>& chosen) {
  const std::size_t n = std::size(kPresets);
  for (std::size_t row = 0; row * 4 < n; ++row) {
    const Rect r = ui.allocate({ui.max_rect().width(), 26});
    ui_kit::Ui line = ui.child(r, ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center);
    line.set_spacing({4, 0});
    for (std::size_t i = row * 4; i < std::min(n, row * 4 + 4); ++i) {
      const double p = kPresets[i];
      auto b = ui_kit::KitButton(format_trimmed_number(p))
                   .with_size(ui_kit::ButtonSize::Small)
                   .with_min_width(52)
                   .as_toggle(std::abs(p - current) < 1e-6);
      if (ui_kit::button_ui(line, std::move(b)).clicked) chosen = p;
    }
  }
}

}  // namespace palvoro::timeline::speed_ui

namespace palvoro::timeline::joins {
namespace {

bool empty_rect(Rect r) { return !(r.min.x <= r.max.x && r.min.y <= r.max.y); }

// The suggested restarts, found again only when what they are found from changed.
std::vector<Restart> current_restarts(TimelineView& v, const EditorState& s) { return timeline::restarts(s, v.queries); }

std::optional<Restart> restart_by_key(TimelineView& v, const EditorState& s, const std::string& key) {
  return timeline::restart_by_key(s, v.queries, key);
}

// Shows one hanging menu with its top left at `at` (raised to at least 8).
// False when it closed by itself: Escape, or a press outside it and outside
// `keep` (its anchor; the anchor's own click decides there).
bool hang(ui_kit::Ui& ui, ui_kit::Id id, Vec2 at, Rect keep, float width, float margin,
          const std::function<void(ui_kit::Ui&)>& body) {
  ui_kit::Host& host = ui.host();
  // Escape closes the menus even when the editor's shortcuts took it first.
  const auto& keys = host.input().keys;
  const bool escape = std::any_of(keys.begin(), keys.end(), [](const ui_kit::KeyPress& k) { return k.key == ui_kit::Key::Escape; });
  if (escape) {
    host.close_popup(id);
    return false;
  }
  at = {std::max(at.x, 8.f), std::max(at.y, 8.f)};
  host.open_popup(id);
  ui_kit::PopupStyle style = ui_kit::menu::menu_popup_style(width + 2 * margin);
  style.place = ui_kit::PopupPlace::Below;
  style.gap = 0;
  style.padding = {margin, margin};
  if (ui.popup(id, Rect{at, at}, style, body)) return true;
  const ui_kit::FrameInput& in = host.input();
  if (!empty_rect(keep) && keep.contains(in.pointer) && in.primary_down) {
    host.open_popup(id);
    return true;
  }
  return false;
}

}  // namespace

std::string typing_seconds(double ms) {
  const double sec = std::isfinite(ms) ? std::max(ms, 0.0) / 1000 : 0.0;
  char buf[32];
  if (sec < 60) {
    std::snprintf(buf, sizeof buf, "%.1fs", sec);
  } else {
    const long whole = static_cast<long>(sec);
    std::snprintf(buf, sizeof buf, "%ld:%02ld", whole / 60, whole % 60);
  }
  return buf;
}

std::string speed_title(std::size_t clips) {
  return clips == 1 ? "Clip speed" : "Speed of " + std::to_string(clips) + " clips";
}

void open_speed_menu(TimelineView& v, std::vector<std::size_t> slices, Rect anchor, std::uint64_t stamp) {
  v.speed_menu = {};
  v.speed_menu.open = true;
  v.speed_menu.slices = std::move(slices);
  v.speed_menu.anchor = empty_rect(anchor) ? v.lanes_rect : anchor;
  v.speed_menu.speed = 1.0;
  v.speed_menu.stamp = stamp;
}

void open_typing_menu(TimelineView& v, const TypingSuggestion& run, Rect anchor) {
  v.typing_menu = {};
  v.typing_menu.open = true;
  v.typing_menu.run = run;
  v.typing_menu.anchor = anchor;
  v.typing_menu.chosen = run.speed;
}

void open_restart_menu(TimelineView& v, const Restart& restart, Rect anchor) {
  v.restart_menu = {};
  v.restart_menu.open = true;
  v.restart_menu.key = restart.key;
  v.restart_menu.cut_words = restart.cut_words;
  v.restart_menu.kept_words = restart.second_words;
  v.restart_menu.anchor = anchor;
}

namespace {

void header(ui_kit::Ui& ui, char32_t icon, const std::string& title, float width) {
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const Rect r = ui.allocate({width, 18});
  ui_kit::paint_text(ui, glyph(icon), FontChoice{FontFamily::Icons, 14}, pal.text, r.min.x + 8, r.min.y + 9, 1);
  ui_kit::paint_text(ui, title, FontChoice{FontFamily::SemiBold, 13}, pal.text, r.min.x + 20, r.min.y + 9, 0);
}

void gap(ui_kit::Ui& ui, float h) { (void)ui.allocate({1, h}); }

ui_kit::Ui button_row(ui_kit::Ui& ui, float width, float h = 26) {
  const Rect r = ui.allocate({width, h});
  ui_kit::Ui row = ui.child(r, ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center);
  row.set_spacing({4, 0});
  return row;
}

}  // namespace

std::uint8_t typing_menu(ui_kit::Ui& ui, const TypingSuggestion& run, double& chosen) {
  constexpr float kWidth = 260;
  const ui_kit::Palette pal = ui_kit::theme(ui);
  std::uint8_t result = 2;
  header(ui, 0xE2DE, "Speed up this typing", kWidth);
  const Rect info = ui.allocate({kWidth, 20});
  const double d = std::max(run.source_end_ms - run.source_start_ms, 0.0);
  ui_kit::paint_text(ui, std::to_string(run.keys) + " keystrokes over " + typing_seconds(d),
                     FontChoice{FontFamily::Proportional, 12}, pal.text_muted, info.min.x, info.center().y, 0);
  {
    ui_kit::Ui row = button_row(ui, kWidth);
    for (double f : kTypingFactors) {
      auto b = ui_kit::KitButton(format_trimmed_number(f))
                   .with_size(ui_kit::ButtonSize::Small)
                   .with_min_width(36)
                   .as_radio(std::abs(f - chosen) < 1e-6);
      if (ui_kit::button_ui(row, std::move(b)).clicked) chosen = f;
    }
  }
  gap(ui, 4);
  ui_kit::Ui row = button_row(ui, kWidth);
  if (ui_kit::button_ui(row, ui_kit::KitButton("Apply " + format_trimmed_number(chosen))
                                 .with_kind(ui_kit::ButtonKind::Primary)
                                 .with_size(ui_kit::ButtonSize::Small))
          .clicked)
    result = 1;
  if (ui_kit::button_ui(row, ui_kit::KitButton("Dismiss").with_size(ui_kit::ButtonSize::Small)).clicked) result = 0;
  return result;
}

std::uint8_t restart_menu(ui_kit::Ui& ui, const Restart& restart, const std::string& cuts, const std::string& keeps) {
  constexpr float kWidth = 280;
  const ui_kit::Palette pal = ui_kit::theme(ui);
  std::uint8_t result = 2;
  header(ui, 0xE3F6, transcript_ui::restart_label(restart.kind, restart.attempts), kWidth);
  gap(ui, 2);
  for (const auto& [label, text] : {std::pair<const char*, const std::string*>{"Cuts", &cuts}, {"Keeps", &keeps}}) {
    const Rect r = ui.allocate({kWidth, 20});
    const FontChoice medium{FontFamily::Medium, 12};
    const float w = ui_kit::layout_text(ui, label, medium).size.x;
    ui_kit::paint_text(ui, label, medium, pal.text, r.min.x, r.center().y, 0);
    const FontChoice regular{FontFamily::Proportional, 12};
    ui_kit::paint_text(ui, ui_kit::fit_one_line(ui, *text, regular, kWidth - w - 4), regular, pal.text_muted,
                       r.min.x + w + 4, r.center().y, 0);
  }
  gap(ui, 8);
  ui_kit::Ui row = button_row(ui, kWidth);
  if (ui_kit::button_ui(row, ui_kit::KitButton("Cut the restart")
                                 .with_kind(ui_kit::ButtonKind::Primary)
                                 .with_size(ui_kit::ButtonSize::Small))
          .clicked)
    result = 1;
  if (ui_kit::button_ui(row, ui_kit::KitButton("Keep both")
                                 .with_size(ui_kit::ButtonSize::Small)
                                 .with_tooltip("Stop suggesting this one"))
          .clicked)
    result = 0;
  return result;
}

void draw_typing_menu(TimelineView& v, ui_kit::Ui& ui, EditorState& s, std::vector<EditorEffect>& actions) {
  const ui_kit::Id id = ui_kit::make_id("typing-menu");
  TypingMenu& m = v.typing_menu;
  if (!m.open || s.slide_preview) {
    m = {};
    ui.host().close_popup(id);
    return;
  }
  std::uint8_t result = 2;
  const Vec2 at{m.anchor.center().x - 130, m.anchor.min.y - 150};
  const bool shown = hang(ui, id, at, m.anchor, 260, 12, [&](ui_kit::Ui& body) { result = typing_menu(body, m.run, m.chosen); });
  if (result == 1) {
    const double before = timeline::total_ms(s.live_slices());
    edits::speed_up_typing(s, m.run, m.chosen);
    const double saved = std::max(before - timeline::total_ms(s.live_slices()), 0.0);
    actions.push_back(EditorEffect::edit_notice("Typing sped up " + format_trimmed_number(std::clamp(m.chosen, 1.5, 8.0)) +
                                                " \u00B7 " + typing_seconds(saved) + " shorter"));
  } else if (result == 0) {
    edits::dismiss_suggestion(s, m.run.key);
    actions.push_back(EditorEffect::edit_notice("Suggestion dismissed"));
  }
  if (!shown || result != 2) {
    m = {};
    ui.host().close_popup(id);
  }
}

void draw_restart_menu(TimelineView& v, ui_kit::Ui& ui, EditorState& s, std::vector<EditorEffect>& actions) {
  const ui_kit::Id id = ui_kit::make_id("restart-menu");
  RestartMenu& m = v.restart_menu;
  const std::optional<Restart> restart = m.open ? restart_by_key(v, s, m.key) : std::nullopt;
  if (!restart || s.slide_preview) {
    m = {};
    ui.host().close_popup(id);
    return;
  }
  std::pair<std::string, std::string> quotes;
  if (s.transcript) quotes = restart_quotes(s.transcript->words, *restart);
  std::uint8_t result = 2;
  const Vec2 at{m.anchor.center().x - 140, m.anchor.min.y - 160};
  const bool shown =
      hang(ui, id, at, m.anchor, 280, 12, [&](ui_kit::Ui& body) { result = restart_menu(body, *restart, quotes.first, quotes.second); });
  if (result == 1) {
    const double before = timeline::total_ms(s.live_slices());
    if (edits::fix_restart(s, *restart))
      actions.push_back(EditorEffect::edit_notice(restart_summary(1, before - timeline::total_ms(s.live_slices()))));
  } else if (result == 0) {
    edits::dismiss_restart(s, restart->key);
    actions.push_back(EditorEffect::edit_notice("Restart kept"));
  }
  if (!shown || result != 2) {
    m = {};
    ui.host().close_popup(id);
  }
}

void draw_speed_menu(TimelineView& v, ui_kit::Ui& ui, EditorState& s, std::vector<EditorEffect>& actions) {
  const ui_kit::Id id = ui_kit::make_id("speed-menu");
  SpeedMenu& m = v.speed_menu;
  const auto& slices = s.project.slices;
  std::vector<std::size_t> indices;
  for (std::size_t i : m.slices)
    if (i < slices.size()) indices.push_back(i);
  if (!m.open || m.stamp != s.edit_revision || indices.empty() || s.slide_preview) {
    m = {};
    ui.host().close_popup(id);
    return;
  }
  m.slices = indices;
  const Slice& first = slices[indices.front()];
  const double current = first.time_scale > 0 && std::isfinite(first.time_scale) ? 1 / first.time_scale : 1.0;
  std::optional<double> chosen;
  const Vec2 at{m.anchor.min.x, m.anchor.min.y - 132};
  const bool shown = hang(ui, id, at, kNoAnchor, 236, 10, [&](ui_kit::Ui& body) {
    const ui_kit::Palette pal = ui_kit::theme(body);
    const Rect title = body.allocate({236, 18});
    ui_kit::paint_text(body, speed_title(indices.size()), FontChoice{FontFamily::SemiBold, 13}, pal.text, title.min.x,
                       title.center().y, 0);
    gap(body, 4);
    {
      (void)body.layout(ui_kit::Ui::Flow::TopDown, ui_kit::Ui::Align::Start,
                        [&](ui_kit::Ui& grid) { speed_ui::speed_grid(grid, current, chosen); }, "speed-grid");
    }
    gap(body, 6);
    ui_kit::Ui row = button_row(body, 236, 28);
    const Rect label = row.allocate({50, 28});
    ui_kit::paint_text(row, "Custom", FontChoice{FontFamily::Proportional, 12}, pal.text, label.min.x, label.center().y, 0);
    float value = static_cast<float>(m.speed);
    // No range of its own: a factor typed past the limits is kept as typed
    // (the edit plays it at the nearest limit and names it as asked).
    ui_kit::NumberBox box(value, std::nullopt);
    box.decimals = 1;
    box.speed = 0.1;
    box.suffix = "\u00D7";
    box.width = 80;
    box.access_label = "Custom speed";
    const ui_kit::Response field = ui_kit::number_box(row, std::move(box));
    if (std::isfinite(value) && value > 0) m.speed = static_cast<double>(value);
    const bool enter = field.has_focus && body.host().key_pressed(ui_kit::Key::Enter);
    if (ui_kit::button_ui(row, ui_kit::KitButton("Apply").with_size(ui_kit::ButtonSize::Small)).clicked || enter)
      chosen = m.speed;
  });
  if (chosen) {
    edits::set_clip_speed(s, indices, *chosen);
    actions.push_back(EditorEffect::edit_notice("Speed " + format_trimmed_number(*chosen)));
  }
  if (!shown || chosen) {
    m = {};
    ui.host().close_popup(id);
  }
}

void draw_restart_marks(TimelineView& v, ui_kit::Ui& ui, EditorState& s, Rect body) {
  if (!s.transcript) return;
  const auto slices = s.live_slices();
  std::vector<Restart> shown;
  std::vector<restart_marks::DetectedRestart> marks;
  for (const Restart& r : current_restarts(v, s)) {
    const auto a = timeline::try_source_to_output_ms(slices, r.cut_start_ms);
    if (!a) continue;
    const auto b = timeline::try_source_to_output_ms(slices, r.cut_end_ms);
    marks.push_back({r.key, r.attempts, r.kind == RestartKind::RepeatedLine, *a, b ? std::max(*b, *a) : *a});
    shown.push_back(r);
  }
  std::optional<restart_marks::SelectedRestart> selected;
  if (v.restart_menu.open)
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (shown[i].key == v.restart_menu.key) selected = restart_marks::SelectedRestart{marks[i], v.restart_menu.anchor};
  const std::optional<std::string> before = selected ? std::optional(selected->restart.text) : std::nullopt;
  const restart_marks::View view{v.vp.px_per_ms, v.vp.start_ms, v.vp.left, v.vp.width};
  restart_marks::show(ui, s, view, marks, selected, ui_kit::make_id("restart-marks"), body);
  if (!selected || (before && *before == selected->restart.text && v.restart_menu.open)) return;
  // A click on a mark opens its menu there.
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (shown[i].key == selected->restart.text) open_restart_menu(v, shown[i], selected->mark);
}

}  // namespace palvoro::timeline::joins
