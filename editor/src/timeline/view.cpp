#include "editor/src/timeline/view.h"
#include "editor/src/state/edits/marker_edits.h"

#include "editor/src/timeline/clip_overlays.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/src/cells/value_slider.h"
#include "editor/src/session/catalogue.h"
#include "editor/src/state/edits/look_edits.h"
#include "editor/src/state/edits/selection_edits.h"
#include "editor/src/state/edits/timeline_edits.h"
#include "editor/src/timeline/clips_paint.h"
#include "editor/src/timeline/lanes.h"
#include "editor/src/timeline/menus.h"
#include "editor/src/timeline/join_card.h"
#include "editor/src/timeline/texts.h"
#include "editor/src/state/time_labels.h"
#include "ui-kit/src/host/mesh.h"
#include "project/src/markers.h"
#include "ui-kit/src/widgets/badge.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/segmented.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "editor/src/common/context_menu.h"

namespace palvoro::timeline {
namespace {

// A rounded rectangle filled from `left` at its left edge to `right` at its
// right edge.
void gradient_round_rect(ui_kit::Ui& ui, Rect r, float radius, Color left, Color right) {
  const float w = r.width(), h = r.height();
  if (!(w > 0 && h > 0)) return;
  radius = std::clamp(radius, 0.0f, std::min(w, h) / 2);
  constexpr int kSteps = 6;
  constexpr float kPi = 3.14159265f;
  const Vec2 centres[4] = {{r.max.x - radius, r.min.y + radius},
                           {r.max.x - radius, r.max.y - radius},
                           {r.min.x + radius, r.max.y - radius},
                           {r.min.x + radius, r.min.y + radius}};
  std::vector<Vec2> outline;
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k <= kSteps; ++k) {
      const float a = -kPi / 2 + kPi / 2 * (float(c) + float(k) / kSteps);
      const Vec2 p{centres[c].x + radius * std::cos(a), centres[c].y + radius * std::sin(a)};
      // A corner of a pill ends where the next begins.
      if (outline.empty() || std::hypot(p.x - outline.back().x, p.y - outline.back().y) > 1e-3f) outline.push_back(p);
    }
  ui_kit::paint_convex_gradient(ui, outline, left, right);
}

constexpr double kSteps[] = {100, 250, 500, 1000, 2000, 5000, 10000, 15000, 30000, 60000, 120000, 300000, 600000, 1800000, 3600000};
constexpr float kHeader = 148;

Color hairline(const ui_kit::Palette& p) { return p.hairline; }

bool overlaps(const std::vector<std::pair<float, float>>& spans, float l, float r) {
  for (auto [a, b] : spans)
    if (a < r && b > l) return true;
  return false;
}

// The extent of a time label centred on t, pushed inside the view.
std::pair<float, float> pill_span(const ui_kit::Ui& ui, const Viewport& vp, double t, FontChoice font, float padding) {
  const float h = (ui.measure_text(format_clock_centis(t), font).x + padding) / 2;
  const float c = std::clamp(vp.x_of(t), vp.left + h, std::max(vp.left + vp.width - h, vp.left + h));
  return {c - h, c + h};
}

void dashed_vline(ui_kit::Ui& ui, float x, float y0, float y1, Color c) {
  for (float y = y0; y < y1; y += 7) ui.line({x, y}, {x, std::min(y + 4, y1)}, 1, c);
}

Response command_button(std::vector<EditorEffect>& actions, ui_kit::Ui& ui, EditorCommand command, bool enabled,
                        bool queue = true) {
  const CommandInfo info = commands::describe(command);
  std::string tip = info.title;
  if (tip.size() >= 3 && tip.ends_with("\xE2\x80\xA6")) tip.resize(tip.size() - 3);
  auto b = ui_kit::KitButton::icon_button(std::string(info.icon), tip);
  b.shortcut = info.shortcut;
  ui_kit::Ui inner = ui.child({{ui.cursor().x, ui.max_rect().min.y}, ui.max_rect().max}, ui_kit::Ui::Flow::LeftToRight,
                              ui_kit::Ui::Align::Center);
  inner.set_enabled(enabled);
  const Response r = ui_kit::button_ui(inner, std::move(b));
  ui.allocate({r.rect.width(), r.rect.height()});
  if (r.clicked && enabled && queue) actions.push_back(EditorEffect::run(command));
  return r;
}

// The clips the speed button changes: the selected recording clips, else the
// one under the playhead.
std::vector<std::size_t> speed_targets(const EditorState& s) {
  std::vector<std::size_t> out;
  for (std::size_t i : edits::selected_indices(s))
    if (i < s.project.slices.size() && s.project.slices[i].is_source()) out.push_back(i);
  if (!out.empty()) return out;
  double at = 0;
  for (std::size_t i = 0; i < s.project.slices.size(); ++i) {
    const double end = at + s.project.slices[i].output_len_ms();
    if (s.playhead_ms >= at && s.playhead_ms < end) {
      if (s.project.slices[i].is_source()) out.push_back(i);
      break;
    }
    at = end;
  }
  return out;
}

void toolbar_separator(ui_kit::Ui& ui, const ui_kit::Palette& p) {
  const Rect r = ui.allocate({11, 18});
  ui.line({r.center().x, r.min.y}, {r.center().x, r.max.y}, 1, p.border);
}

// The header bar: edit commands and mode chips at the left, the view's
// controls and the edit's summary at the right.
void header_bar(TimelineView& v, ui_kit::Ui& ui, TimelineFrameInput& in, Rect bar) {
  const ui_kit::Palette pal = ui_kit::theme(ui);
  EditorState& s = in.state;
  const bool previewing = v.model.previewing;
  const bool selection = s.selected.kind != SelectionKind::None || !s.multi_selection.empty();
  ui_kit::Ui left = ui.child({{bar.min.x + 12, bar.min.y + 8}, {bar.center().x + 200, bar.max.y - 8}}, ui_kit::Ui::Flow::LeftToRight,
                             ui_kit::Ui::Align::Center);
  left.set_spacing({4, 0});
  command_button(in.actions, left, EditorCommand::of(CommandTag::Split), !previewing);
  {
    const Response speed = command_button(in.actions, left, EditorCommand::of(CommandTag::Speed), !previewing, false);
    if (speed.clicked && !previewing) {
      if (v.speed_menu.open)
        v.speed_menu = {};
      else
        joins::open_speed_menu(v, speed_targets(s), speed.rect, s.edit_revision);
    }
  }
  {
    // The timeline's only clip stays, so deleting it alone is refused. The
    // disabled button still tells why: an area over it that takes the
    // pointer as a button would, and does nothing when pressed.
    const bool only_clip = edits::only_clip_selected(s);
    const Response del =
        command_button(in.actions, left, EditorCommand::of(CommandTag::Delete), !previewing && selection && !only_clip);
    if (only_clip)
      (void)ui_kit::hover_tooltip(left, left.interact(del.rect, left.id("delete-refused"), Sense::Absorb),
                                  std::string(edits::kOnlyClipTitle) + ". " + std::string(edits::kOnlyClipDetail));
  }
  toolbar_separator(left, pal);
  {
    ui_kit::Ui add_area = left.child({{left.cursor().x, left.max_rect().min.y}, left.max_rect().max}, ui_kit::Ui::Flow::LeftToRight,
                                     ui_kit::Ui::Align::Center);
    add_area.set_enabled(!previewing);
    const Response add = ui_kit::button_ui(add_area, ui_kit::KitButton("Add")
                                                         .with_icon(glyph(0xE3D4))
                                                         .with_trailing_icon(glyph(0xE136))
                                                         .with_size(ui_kit::ButtonSize::Small)
                                                         .with_tooltip("Add a zoom, camera change, callout, blur, slide or marker"));
    left.allocate({add.rect.width(), add.rect.height()});
    if (!previewing) pieces::click_menu(left, add, 300, [&](ui_kit::Ui& m) { return add_menu::body(in.actions, m, s); });
  }
  if (v.blade) {
    const CommandInfo info = commands::describe(EditorCommand::menu(MenuCommand::Blade));
    if (ui_kit::button_ui(left, ui_kit::KitButton(info.title).with_icon(std::string(info.icon)).with_size(ui_kit::ButtonSize::Small)).clicked)
      v.blade = false;
  }
  if (v.volume_lines) {
    const CommandInfo info = commands::describe(EditorCommand::menu(MenuCommand::VolumeLines));
    if (ui_kit::button_ui(left, ui_kit::KitButton(info.title).with_icon(std::string(info.icon)).with_size(ui_kit::ButtonSize::Small)).clicked)
      v.volume_lines = false;
    left.allocate({4, 0});
    const std::string volume_icon = glyph(0xE154);
    ui_kit::Badge how{"Click a line to add a point \u00b7 drag across a lane for a section", volume_icon};
    (void)ui_kit::badge(left, how);
  }
  if (auto marks = marks_text(in.mark_in, in.mark_out)) {
    ui_kit::paint_text_centered(left, glyph(0xE85E), left.allocate({16, 18}).center().x, bar.center().y, 13, pal.text_secondary);
    const Rect t = ui_kit::paint_text(left, *marks, FontChoice{FontFamily::Monospace, 11}, pal.text_secondary,
                                      left.cursor().x, bar.center().y, 0);
    left.allocate({t.width() + 4, 0});
    if (ui_kit::button_ui(left, ui_kit::KitButton::icon_button(glyph(0xE4F6), "Clear marks")).clicked)
      in.actions.push_back(EditorEffect::run(EditorCommand::of(CommandTag::ClearMarks)));
  }
  if (previewing) {
    left.allocate({8, 0});
    const Rect t = ui_kit::paint_text(left, "Previewing " + preview_label(s), FontChoice{FontFamily::Medium, 12},
                                      pal.text_secondary, left.cursor().x, bar.center().y, 0);
    left.allocate({t.width() + 6, 0});
    if (ui_kit::button_ui(left, ui_kit::KitButton("Back to edit").with_size(ui_kit::ButtonSize::Small)).clicked)
      s.end_take_preview();
  }

  // Right group, laid out from the right edge.
  const FontChoice summary_font{FontFamily::Proportional, 12};
  const std::string summary = clips_summary(v.model.placed.size(), v.model.total_ms);
  float x = bar.max.x - 12;
  ui_kit::Ui right = ui.child({{bar.center().x, bar.min.y + 8}, {x, bar.max.y - 8}}, ui_kit::Ui::Flow::RightToLeft,
                              ui_kit::Ui::Align::Center);
  right.set_spacing({6, 0});
  const Response options = ui_kit::button_ui(right, ui_kit::KitButton::icon_button(glyph(0xE1FE), "Timeline options"));
  pieces::click_menu(right, options, 240, [&](ui_kit::Ui& m) { return timeline_options_menu(v, m, s, in.actions); });
  auto fit = ui_kit::KitButton::icon_button(glyph(0xE534), "Fit timeline").as_toggle(v.vp.fitted);
  if (ui_kit::button_ui(right, std::move(fit)).clicked) {
    v.vp.fitted = true;
    v.vp.anchored = false;
  }
  {
    // The zoom slider: 0 to 100 % of the way from fit to the most, which
    // is also what a reader is told of it.
    cells::SliderSpec zoom;
    zoom.min = 0;
    zoom.max = 100;
    zoom.suffix = "%";
    zoom.width = 84;
    zoom.show_box = false;
    zoom.label = "Timeline zoom";
    double percent = v.vp.slider_position() * 100;
    const Response r = cells::value_slider(right, zoom, percent);
    (void)ui_kit::hover_tooltip(right, r, "Timeline zoom");
    if (r.changed && !v.vp.locked) {
      v.vp.zoom_to_slider(percent / 100, v.last_playhead_x.value_or(v.vp.left));
      ui.host().request_repaint();
    }
  }
  ui_kit::paint_text_centered(right, glyph(0xE30C), right.allocate({18, 18}).center().x, bar.center().y, 13, pal.text_muted);
  toolbar_separator(right, pal);
  bool all = v.all_tracks;
  if (ui_kit::Segmented<bool>(all).option(false, "Simple").option(true, "All tracks").compact().named("Tracks shown").ui(right).changed) {
    v.all_tracks = all;
    v.scroll = 0;
  }
  right.allocate({8, 0});
  const Vec2 size = right.measure_text(summary, summary_font);
  const Rect sr = right.allocate({size.x, 18});
  ui_kit::paint_text(right, summary, summary_font, pal.text_secondary, sr.min.x, bar.center().y, 0);
  right.access({0, ui_kit::Role::Label, summary, {}, false, false, false, false, sr});
}

// The ruler: scrubbing, the grid and its labels, the markers and the hover label.
// The marker menu's name field: Enter renames the marker and closes the
// menu; closing the menu any other way keeps the old name.
bool marker_name_field(ui_kit::Ui& menu, EditorState& s, const MarkerItem& m) {
  struct Draft {
    std::string from, text;
  };
  Draft& d = menu.host().get_or(ui_kit::make_id("marker-name:" + std::to_string(m.id)), Draft{m.label, m.label});
  if (d.from != m.label) d = {m.label, m.label};
  const ui_kit::Palette pal = ui_kit::theme(menu);
  const Rect box = menu.allocate({std::max(80.0f, ui_kit::available_width(menu)), 26});
  menu.rect(box, 4, pal.surface, 1, pal.border);
  ui_kit::TextEditOptions o;
  o.font = {FontFamily::Proportional, 13};
  o.color = pal.text;
  o.label = "Marker name";
  o.hint = "Marker";
  o.select_all_on_focus = true;
  o.max_bytes = 200;
  const auto r = menu.text_edit({{box.min.x + 6, box.min.y + 3}, {box.max.x - 6, box.max.y - 3}}, menu.id("marker-name"),
                                d.text, o);
  if (r.cancelled) d = {m.label, m.label};
  if (!r.submitted) return false;
  edits::rename_marker(s, m.id, d.text);
  d = {};
  return true;
}

void ruler(TimelineView& v, ui_kit::Ui& ui, LaneCtx& ctx, std::optional<double> hover) {
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const Rect r = v.ruler_rect;
  const Viewport& vp = v.vp;
  const Response scrub = ui.interact({{r.min.x, r.min.y - 2}, {r.max.x, r.max.y + 2}}, ui.id("ruler"), Sense::ClickAndDrag);
  if ((scrub.held || scrub.drag_started) && !v.drag.is<ScrubDrag>()) {
    v.drag.lane = "view";
    v.drag.kind = ScrubDrag{};
  }
  // A quick click may press and release between two frames: it scrubs once.
  if ((v.drag.is<ScrubDrag>() || scrub.clicked) && ctx.pointer_known)
    ctx.state.set_playhead_clamped(ctx.clamp_time(vp.t_of(ctx.pointer.x)));

  const double step = ruler_step(vp.px_per_ms);
  const double minor = ruler_minor_step(step, vp.px_per_ms);
  std::vector<std::pair<float, float>> occupied;
  const FontChoice mono{FontFamily::MonoMedium, 10};
  // Markers are in time order: only those near the visible range are looked at.
  const auto [va, vb] = vp.visible();
  const double margin = 20 / vp.px_per_ms;
  const auto& all_markers = v.model.markers;
  const auto first_marker = std::lower_bound(all_markers.begin(), all_markers.end(), va - margin,
                                             [](const MarkerItem& m, double t) { return m.t_ms < t; });
  const auto last_marker = std::upper_bound(first_marker, all_markers.end(), vb + margin,
                                            [](double t, const MarkerItem& m) { return t < m.t_ms; });
  const std::span<const MarkerItem> shown_markers(first_marker, last_marker);
  for (const MarkerItem& m : shown_markers) occupied.emplace_back(vp.x_of(m.t_ms) - 2, vp.x_of(m.t_ms) + 15);
  const auto [pa, pb] = pill_span(ui, vp, v.playhead_ms, mono, 12);
  occupied.emplace_back(pa - 2, pb + 2);
  if (hover && v.drag.idle()) {
    const auto [ha, hb] = pill_span(ui, vp, *hover, mono, 10);
    occupied.emplace_back(ha - 2, hb + 2);
  }
  const double total = v.model.total_ms;
  const FontChoice label_font{FontFamily::Monospace, 11};
  const double t_end = std::min(vb, total + step);
  if (std::isfinite(minor) && minor > 0) {
    for (double t = std::floor(std::max(va, 0.0) / minor) * minor; t <= t_end && t <= total + 0.5; t += minor) {
      const bool major = std::fabs(step * std::round(t / step) - t) < 0.5;
      const float x = vp.x_of(t);
      ui.line({x, r.max.y}, {x, r.max.y - (major ? 8.f : 4.f)}, 1, major ? pal.text_muted : pal.border);
      if (!major) continue;
      const std::string text = tick_label(t, step);
      const float w = ui.measure_text(text, label_font).x;
      if (overlaps(occupied, x + 4, x + 4 + w)) continue;
      ui_kit::paint_text(ui, text, label_font, pal.text_muted, x + 4, r.min.y + 9, 0);
    }
  }
  for (const MarkerItem& m : shown_markers) {
    const float at = vp.x_of(m.t_ms);
    if (at < r.min.x - 8 || at > r.max.x + 8) continue;
    const Response mr = ui.interact({{at - 3, r.min.y - 1}, {at + 16, r.min.y + 16}}, ui.id("marker:" + std::to_string(m.id)),
                                    Sense::ClickAndDrag);
    // A flag dragged along the ruler goes with the pointer from where it was
    // taken; its marker moves there when the button is let go.
    const bool moving = (mr.dragged || mr.drag_stopped) && ctx.pointer_known;
    const float x = moving ? std::clamp(at + ctx.pointer.x - ctx.press.x, r.min.x, r.max.x) : at;
    if (mr.hovered || moving) ui.host().request_cursor(moving ? ui_kit::CursorShape::Grabbing : ui_kit::CursorShape::Grab);
    if (mr.drag_stopped && ctx.pointer_known) edits::move_marker(ctx.state, m.id, ctx.clamp_time(vp.t_of(x)));
    const Color c = Color::rgb(0xCFC8BE);
    ui.line({x, r.min.y}, {x, r.max.y}, 1.5f, c);
    const float far = mr.hovered ? 15.f : 13.f;
    ui_kit::paint_convex(ui, {{x, r.min.y + 2}, {x + far, r.min.y + 2}, {x + 10, r.min.y + 7.5f}, {x + far, r.min.y + 13}, {x, r.min.y + 13}}, c);
    if (mr.clicked) ctx.state.set_playhead_clamped(std::clamp(m.t_ms, 0.0, total));
    const bool menu_open = pieces::context_menu(ui, mr, ctx.secondary_pressed, 200, [&](ui_kit::Ui& menu) {
      ui_kit::menu::heading(menu, m.label.empty() ? "Marker" : m.label);
      if (marker_name_field(menu, ctx.state, m)) return true;
      ui_kit::menu::MenuItem jump("Jump here");
      jump.icon = std::string(commands::describe(EditorCommand::of(CommandTag::NextMarker)).icon);
      if (ui_kit::menu::item(jump, menu).clicked) {
        ctx.state.set_playhead_clamped(std::clamp(m.t_ms, 0.0, total));
        return true;
      }
      ui_kit::menu::MenuItem remove("Remove marker");
      remove.icon = glyph(0xE4A6);
      remove.danger = true;
      if (ui_kit::menu::item(remove, menu).clicked) {
        EditorState& es = ctx.state;
        es.pending_label = "Remove marker";
        es.apply_change(ProjectChange::markers(es.project, markers::remove(es.project.markers, m.id)), es.now_ms());
        if (!es.journal.group_open()) es.seal();
        return true;
      }
      return false;
    });
    // The menu opens at the pointer, where the tooltip would cover its heading.
    if (mr.hovered && !menu_open && !moving)
      ui.tooltip(mr, 240, [&](ui_kit::Ui& t) { t.text(t.cursor(), marker_tooltip(m.label, m.t_ms, m.recorded), 12, pal.text); });
  }
  if (hover && v.drag.idle()) {
    const double t = std::clamp(*hover, 0.0, total);
    const auto [a, b] = pill_span(ui, vp, t, mono, 10);
    const Rect box{{a, r.min.y + 1}, {b, r.min.y + 17}};
    ui.rect(box, 4, pal.surface, 1, pal.border);
    ui_kit::paint_text(ui, format_clock_centis(t), mono, pal.text_secondary, box.center().x, box.center().y, 1);
  }
}

void overlays(TimelineView& v, ui_kit::Ui& ui, LaneCtx& ctx, TimelineFrameInput& in, std::optional<double> hover,
              Rect all) {
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const Viewport& vp = v.vp;
  const float top = v.ruler_rect.min.y, end = v.lanes_end;
  const Color red = pal.danger;
  {
    ui_kit::Ui m = ui.child(all);
    m.set_clip(ui.clip().intersect({{v.lanes_rect.min.x, top}, {v.lanes_rect.max.x, all.max.y}}));
    if (in.mark_in && in.mark_out) {
      const float a = vp.x_of(std::min(*in.mark_in, *in.mark_out)), b = vp.x_of(std::max(*in.mark_in, *in.mark_out));
      m.fill_rect({{a, top}, {b, end}}, 0, at_percent(red, 8));
    }
    if (in.mark_in) {
      const float x = vp.x_of(*in.mark_in);
      m.line({x, top}, {x, end}, 1, at_percent(red, 80));
      m.fill_rect({{x, top}, {x + 6, top + 12}}, 2, red);
    }
    if (in.mark_out) {
      const float x = vp.x_of(*in.mark_out);
      m.line({x, top}, {x, end}, 1, at_percent(red, 80));
      m.fill_rect({{x - 6, top}, {x, top + 12}}, 2, red);
    }
  }
  if (auto* box = std::get_if<BoxDrag>(&v.drag.kind); box && ctx.pointer_known) {
    const float x0 = vp.x_of(box->start_ms);
    const Rect b{{std::min(x0, ctx.pointer.x), std::min(box->start_y, ctx.pointer.y)},
                 {std::max(x0, ctx.pointer.x), std::max(box->start_y, ctx.pointer.y)}};
    ui_kit::Ui m = ui.child(all);
    m.set_clip(ui.clip().intersect(v.lanes_rect.expand(4)));
    m.rect(b, 3, at_percent(pal.accent, 12), 1, pal.accent_hover);
    const auto keys = box_selection(v.hits, b, box->saved, box->additive);
    EditorState& s = in.state;
    auto primary = std::find_if(keys.begin(), keys.end(), [](const SelectionItem& k) { return k.kind != SelectionKind::None; });
    if (primary == keys.end()) {
      s.selected = {};
      s.multi_selection.clear();
    } else {
      s.select_item(primary->kind, primary->id);
      s.multi_selection.assign(primary + 1, keys.end());
    }
  }
  if (!v.drag.idle() && v.snap.snapped) {
    const float x = vp.x_of(v.snap.snapped_ms);
    dashed_vline(ui, x, top, end, pal.accent_hover);
    const float y = v.ruler_rect.max.y - 4;
    ui_kit::paint_convex(ui, {{x, y - 3.5f}, {x + 3.5f, y}, {x, y + 3.5f}, {x - 3.5f, y}}, pal.accent_hover);
  }
  if (hover && v.drag.idle() && !in.playing) {
    const float x = vp.x_of(*hover);
    ui.line({x, top}, {x, end}, 1, white_a(0x1C));
  }
  const float px = vp.x_of(v.playhead_ms);
  if (px >= vp.left - 8 && px <= vp.left + vp.width + 8) {
    ui_kit::Ui p = ui.child(all);
    p.set_clip(ui.clip().intersect({{vp.left - 12, all.min.y}, all.max}));
    const Color head = Color::rgb(0xFF8A5C);
    p.line({px, top + 14}, {px, end}, 3, black_a(0x46));
    p.line({px, top + 14}, {px, end}, 1.5f, head);
    const FontChoice mono{FontFamily::MonoMedium, 10};
    const auto [a, b] = pill_span(p, vp, v.playhead_ms, mono, 12);
    const Rect box{{a, top + 1}, {b, top + 17}};
    ui_kit::paint_shadow(p, box, 8, 2, 6, black_a(0x78));
    // The pill runs from a lighter accent at its left to the accent.
    gradient_round_rect(p, box, 8, ui_kit::lighten(head), head);
    ui_kit::paint_convex(p, {{px - 4, box.max.y - 0.5f}, {px + 4, box.max.y - 0.5f}, {px, box.max.y + 4}}, head);
    ui_kit::paint_text(p, format_clock_centis(v.playhead_ms), mono, Color::rgb(0x1E1E1E), box.center().x, box.center().y, 1);
    // The grab handle: cut to the ruler over an item so clips stay clickable.
    Rect grab{{px - 5, top}, {px + 5, end}};
    if (!v.drag.is<ScrubDrag>() && ctx.pointer_known && ctx.pointer.y > v.ruler_rect.max.y)
      for (const ItemHit& h : v.hits)
        if (ctx.pointer.x >= h.rect.min.x - 4 && ctx.pointer.x <= h.rect.max.x + 4 && ctx.pointer.y >= h.rect.min.y &&
            ctx.pointer.y <= h.rect.max.y) {
          grab.max.y = v.ruler_rect.max.y;
          break;
        }
    const Response g = ui.interact(grab, ui.id("playhead-grab"), Sense::Drag);
    if (g.hovered || g.held) ui.host().request_cursor(ui_kit::CursorShape::ResizeColumn);
    if (g.drag_started) {
      v.drag.lane = "view";
      v.drag.kind = ScrubDrag{};
    }
  }
  v.last_playhead_x = px;
}

// The blade: a dashed line across the lanes under the pointer, the items it
// would cut marked, the cut time on the ruler; a click cuts them there.
void blade(TimelineView& v, ui_kit::Ui& ui, LaneCtx& ctx, Rect all) {
  const Rect area{v.lanes_rect.min, {all.max.x, std::min(v.lanes_end, all.max.y)}};
  if (!(area.height() > 0)) return;
  const Response r = ui.interact(area, ui.id("blade"), Sense::Click);
  if (!r.hovered || !ctx.pointer_known) return;
  ui.host().request_cursor(ui_kit::CursorShape::Crosshair);
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const Viewport& vp = v.vp;
  double t = ctx.clamp_time(vp.t_of(ctx.pointer.x));
  if (v.snapping && !ctx.snap_bypass) {
    std::vector<double> points = collect_snap_points(v.model);
    points.push_back(v.playhead_ms);
    SnapState snap;
    set_snap_points(snap, std::move(points), true);
    t = snap_time(snap, t, std::max(vp.px_per_ms, 1e-9), false);
  }
  const float x = vp.x_of(t);
  const std::vector<SelectionItem> targets = items_at_pointer(v.hits, x, ctx.pointer.y, ctx.shift);
  const Color amber = pal.warning;
  ui_kit::Ui p = ui.child(all);
  p.set_clip(ui.clip().intersect({{all.min.x, area.min.y - 30}, {all.max.x, area.max.y + 30}}));
  dashed_vline(p, x, v.ruler_rect.min.y, area.max.y, at_percent(amber, 60));
  for (const SelectionItem& key : targets)
    for (const ItemHit& h : v.hits)
      if (h.key == key && h.rect.min.x <= x && x <= h.rect.max.x) p.line({x, h.rect.min.y}, {x, h.rect.max.y}, 2, amber);
  const FontChoice mono{FontFamily::MonoMedium, 11};
  const std::string text = format_clock_centis(t);
  const float h = (p.measure_text(text, mono).x + 30) / 2;
  const Rect box{{x - h, v.ruler_rect.min.y}, {x + h, v.ruler_rect.min.y + 18}};
  p.fill_rect(box, 9, amber);
  ui_kit::paint_text_centered(p, glyph(0xE636), box.min.x + 11, box.center().y, 11, Color::rgb(0x1E1E1E));
  ui_kit::paint_text(p, text, mono, Color::rgb(0x1E1E1E), box.min.x + 21, box.center().y, 0);
  if (!r.clicked) return;
  if (targets.empty()) {
    ctx.actions.push_back(EditorEffect::toast(ToastLevel::Info, "Nothing to cut here", "Click a clip or a block."));
    return;
  }
  EditorState& s = ctx.state;
  s.seal();
  const std::uint64_t before = s.edit_revision;
  const std::vector<std::string> names = edits::cut_items_at(s, targets, t);
  s.seal();
  if (s.edit_revision != before && !names.empty())
    ctx.actions.push_back(EditorEffect::edit_notice(names.size() == 1 ? "Cut the " + names.front()
                                                                       : "Cut " + std::to_string(names.size()) + " items"));
  else
    ctx.actions.push_back(EditorEffect::toast(ToastLevel::Info, "Too close to an edge to cut",
                                              "Cut a little further inside the clip or block."));
}

// Wheel input over the timeline: lane scroll, zoom or horizontal scroll.
void wheel(TimelineView& v, ui_kit::Ui& ui, Vec2 pointer, Rect all) {
  const ui_kit::FrameInput& in = ui.host().input();
  const Vec2 d = in.scroll;
  if (d.x == 0 && d.y == 0) return;
  const bool over_body = pointer.x >= v.lanes_rect.min.x && pointer.x <= all.max.x && pointer.y >= v.ruler_rect.min.y &&
                         pointer.y <= all.max.y;
  const bool over_header = pointer.x >= all.min.x && pointer.x < v.lanes_rect.min.x && pointer.y > v.ruler_rect.max.y &&
                           pointer.y <= all.max.y;
  if (!over_body && !over_header) return;
  const bool below_ruler = pointer.y > v.ruler_rect.max.y;
  if (below_ruler && v.overflow > 0 && std::fabs(d.y) > std::fabs(d.x) && !in.ctrl_held && !in.alt_held) {
    v.scroll = std::clamp(v.scroll - d.y, 0.f, v.overflow);
    ui.host().request_repaint();
    return;
  }
  if (in.ctrl_held || in.alt_held) {
    const double z = std::exp(0.005 * static_cast<double>(d.x + d.y));
    const float ax = over_header ? std::clamp(v.vp.x_of(v.playhead_ms), v.lanes_rect.min.x, v.lanes_rect.max.x) : pointer.x;
    v.vp.zoom_by_at_once(z, ax);
    ui.host().request_repaint();
    return;
  }
  if (over_body) {
    v.vp.wheel_scroll(std::fabs(d.y) < std::fabs(d.x) ? d.x : d.y);
    ui.host().request_repaint();
  }
}

}  // namespace

double ruler_step(double ppm) {
  for (double s : kSteps)
    if (s * ppm >= 90) return s;
  return 3600000;
}

double ruler_minor_step(double step, double ppm) { return step * ppm > 300 ? step / 10 : step / 5; }

std::vector<SelectionItem> box_selection(const std::vector<ItemHit>& hits, Rect box, const std::vector<SelectionItem>& saved,
                                         bool additive) {
  std::vector<SelectionItem> keys;
  if (additive) keys = saved;
  for (const ItemHit& h : hits) {
    if (!(h.rect.min.y <= box.max.y && h.rect.max.y >= box.min.y && h.rect.max.x >= box.min.x && h.rect.min.x <= box.max.x))
      continue;
    const bool present = std::any_of(keys.begin(), keys.end(), [&](const SelectionItem& k) {
      return k.kind == h.key.kind && (k.kind == SelectionKind::None || k.id == h.key.id);
    });
    if (!present) keys.push_back(h.key);
  }
  return keys;
}

namespace {

using Band = std::tuple<float, float, LaneSection>;

// The shown lanes one under another, each with its body and header; records
// their rows and gives the sections' spans. Lanes out of view are not drawn.
std::vector<Band> draw_lanes(TimelineView& v, ui_kit::Ui& area, LaneCtx& ctx, TimelineFrameInput& in, Rect all,
                             const std::vector<Lane*>& shown, const std::vector<float>& gaps,
                             const std::vector<float>& heights) {
  const ui_kit::Palette pal = ui_kit::theme(area);
  EditorState& s = in.state;
  const float x0 = all.min.x + kHeader;
  float y = v.lanes_rect.min.y - v.scroll;
  std::optional<LaneSection> band_section;
  std::vector<Band> bands;
  const FontChoice title_font{FontFamily::Medium, 12};
  for (std::size_t i = 0; i < shown.size(); ++i) {
    Lane& lane = *shown[i];
    const float top = y + gaps[i], bottom = top + heights[i];
    y = bottom;
    const Rect body{{x0, top}, {all.max.x, bottom}};
    v.rows.push_back({std::string(lane.id()), body});
    if (!band_section || *band_section != lane.section()) {
      bands.emplace_back(top, bottom, lane.section());
      band_section = lane.section();
    } else {
      std::get<1>(bands.back()) = bottom;
    }
    if (bottom < v.lanes_rect.min.y || top > v.lanes_rect.max.y) continue;
    const bool focused = lane.is_focused(in.tab);
    if (focused) area.fill_rect({{all.min.x + 2, top}, {all.max.x - 2, bottom}}, 6, white_a(7));
    {
      ui_kit::Ui scope = area.child(body);
      scope.push_id(lane.id());
      scope.set_clip(area.clip().intersect(body.expand(2)));
      lane.draw(scope, ctx, body);
    }
    const float mid = (top + bottom) / 2;
    ui_kit::paint_text_centered(area, lane.icon(), all.min.x + 20, mid, 15, lane.color(pal));
    const float w = std::max(lane.header_width(s), 0.f);
    const float room = 108 - w - (w > 0 ? 4 : 0);
    const std::string full_title = lane.title(s);
    const std::string title = ui_kit::fit_one_line(area, full_title, title_font, room);
    const Rect title_rect =
        ui_kit::paint_text(area, title, title_font, focused ? pal.text : pal.text_secondary, all.min.x + 34, mid, 0);
    // The lane as a reader finds it: a group labelled by its title, which
    // holds the lane's items.
    {
      const ui_kit::Id label_id = area.id(std::string("lane title:") + std::string(lane.id()));
      ui_kit::AccessNode label;
      label.id = label_id;
      label.role = ui_kit::Role::Label;
      label.label = full_title;
      label.rect = title_rect;
      area.access(std::move(label));
      ui_kit::AccessNode group;
      group.id = area.id(std::string("lane:") + std::string(lane.id()));
      group.role = ui_kit::Role::Group;
      group.label = full_title;
      group.rect = {{all.min.x + 2, top}, {all.max.x - 2, bottom}};
      const std::size_t at = area.host().access_nodes().size();
      area.access(std::move(group));
      area.access_labelled_by(at, label_id);
    }
    {
      ui_kit::Ui head = area.child({{all.min.x + 6, top}, {x0 - 6, bottom}});
      head.push_id(std::string(lane.id()) + ":header");
      lane.draw_header(head, ctx, {{all.min.x + 6, top}, {x0 - 6, bottom}});
    }
  }
  v.lanes_end = std::min(y, all.max.y);
  return bands;
}

// The sound mixer button beside the sound lane's header.
void mixer_button(TimelineView& v, ui_kit::Ui& area, float x0) {
  for (const LaneRow& row : v.rows) {
    if (row.id != "sound" || row.body.max.y < v.lanes_rect.min.y || row.body.min.y > v.lanes_rect.max.y) continue;
    ui_kit::Ui b = area.child(Rect::from_size({x0 - 16 - 11, row.body.center().y - 11}, {22, 22}));
    // One tooltip: the button's name with what it does beneath.
    auto mixer = ui_kit::KitButton::icon_button(glyph(0xE434), "Sound mixer").with_detail("Mute or turn down each sound");
    mixer.selected = v.mixer_open;
    mixer.size = ui_kit::ButtonSize::Small;
    const Response r = ui_kit::button_ui(b, std::move(mixer));
    if (r.clicked) {
      v.mixer_open = !v.mixer_open;
      v.mixer_anchor = r.rect;
    }
  }
}

// The coloured bars of the lane sections, each with its hover text.
void section_bars(ui_kit::Ui& area, const std::vector<Band>& bands, Rect all) {
  const ui_kit::Palette pal = ui_kit::theme(area);
  for (std::size_t b = 0; b < bands.size(); ++b) {
    const auto [btop, bbottom, sec] = bands[b];
    static constexpr Color kColours[] = {{0x96, 0x91, 0x8B, 0xD9}, {0x83, 0x7E, 0x78, 0xD9}, {0xB8, 0x99, 0x75, 0xD9}, {0x85, 0x99, 0xAB, 0xD9}};
    static constexpr const char* kNames[] = {"Video", "Sound", "Moments", "Words"};
    static constexpr const char* kAbout[] = {"Your clips and slides. Cut, trim and reorder them here.",
                                             "Everything you hear, mixed. Click for the mixer.",
                                             "Zooms, callouts, loupes and blurs.",
                                             "Captions, narration lines and the keys you press."};
    if (b > 0) area.line({all.min.x + 8, btop - 4.5f}, {all.max.x, btop - 4.5f}, 1, at_percent(hairline(pal), 60));
    area.fill_rect({{all.min.x + 4, btop + 2}, {all.min.x + 7, bbottom - 2}}, 2, kColours[static_cast<int>(sec)]);
    const Response r = area.interact({{all.min.x + 1, btop + 2}, {all.min.x + 10, bbottom - 2}},
                                     area.id(std::string("section:") + kNames[static_cast<int>(sec)]), Sense::Hover);
    if (r.hovered)
      area.tooltip(r, 240, [&, sec = sec](ui_kit::Ui& t) {
        const Vec2 at = t.cursor();
        t.text(at, kNames[static_cast<int>(sec)], 12, pal.text);
        t.text({at.x, at.y + 17}, kAbout[static_cast<int>(sec)], 11, pal.text_secondary);
        t.allocate({230, 32});
      });
  }
}

// The lanes' scrollbar when they do not fit.
void lanes_scrollbar(TimelineView& v, ui_kit::Ui& ui, Rect all, float available) {
  ui_kit::Host& host = ui.host();
  if (v.overflow > 0) {
    const float thumb = std::max(available * available / (v.overflow + available), 18.f);
    const float track = std::max(available - thumb, 1.f);
    const float ttop = v.lanes_rect.min.y + v.scroll * track / std::max(v.overflow, 1.f);
    const Response r = ui.interact({{all.max.x - 9, ttop}, {all.max.x + 1, ttop + thumb}}, ui.id("lanes-scrollbar"), Sense::ClickAndDrag);
    if (r.dragged) {
      v.scroll = std::clamp(v.scroll + r.drag_delta.y * v.overflow / track, 0.f, v.overflow);
      host.request_repaint();
    }
    ui.fill_rect({{all.max.x - 6, ttop}, {all.max.x - 2, ttop + thumb}}, 2, white_a(r.hovered || r.held ? 0x5A : 0x32));
  }
}

// Edge scrolling while a drag runs, and the end of a drag on release.
void follow_drag(TimelineView& v, ui_kit::Host& host, EditorState& s, Vec2 pointer, bool pointer_known,
                 bool released) {
  if (!v.drag.idle()) {
    v.vp.locked = !v.drag.is<ScrubDrag>() && !v.drag.is<BoxDrag>();
    if (!v.vp.fitted && pointer_known) {
      float speed = 0;
      if (pointer.x > v.lanes_rect.max.x - 28) speed = (pointer.x - (v.lanes_rect.max.x - 28)) * 0.6f;
      else if (pointer.x < v.lanes_rect.min.x + 28) speed = (pointer.x - (v.lanes_rect.min.x + 28)) * 0.6f;
      if (speed != 0) {
        v.vp.edge_scroll(speed);
        host.request_repaint();
      }
    }
  }
  if (released && !v.drag.idle()) {
    // Slide timings follow a moved narration line.
    if (v.drag.is<NarrationMoveDrag>()) edits::refit_slide_lengths(s, "Move narration");
    v.drag.clear();
    v.vp.locked = false;
    v.snap.points.clear();
    v.snap.snapped = false;
  }
}

}  // namespace

namespace {

// The recording's picture service, made on first use and again when another
// recording opens; pumped once a frame.
Thumbnails* pump_thumbnails(TimelineView& v, ui_kit::Host& host, const EditorState& s) {
  if (v.thumbs && v.thumbs_for != s.recording.folder) {
    v.thumbs->release(host);
    v.thumbs.reset();
  }
  if (!v.thumbs && !s.recording.sessions.empty()) {
    std::vector<ThumbSession> sessions;
    for (const SessionSpan& span : s.recording.sessions) sessions.push_back({span.folder, span.start});
    std::vector<ThumbTurn> turns;
    for (const DeviceTurn& t : s.recording.orientation)
      turns.push_back({t.session, t.time, static_cast<std::uint8_t>(t.turns & 3)});
    v.thumbs = std::make_unique<Thumbnails>(std::move(sessions),
                                            thumb_aspect(s.recording.video_width, s.recording.video_height),
                                            std::move(turns));
    v.thumbs_for = s.recording.folder;
  }
  if (v.thumbs) v.thumbs->pump(host);
  return v.thumbs.get();
}

}  // namespace

void draw(TimelineView& v, ui_kit::Ui& ui, TimelineFrameInput& in) {
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const Rect all = ui.max_rect();
  ui_kit::Host& host = ui.host();
  const ui_kit::FrameInput& input = host.input();
  EditorState& s = in.state;

  refresh(v.model, s);

  // The whole timeline is one group to a reader, its toolbar and lanes in it.
  ui.access({ui.id("timeline"), ui_kit::Role::Group, "Timeline", {}, false, false, false, false, all});
  header_bar(v, ui, in, {all.min, {all.max.x, all.min.y + 44}});
  ui.line({all.min.x, all.min.y + 43.5f}, {all.max.x, all.min.y + 43.5f}, 1, hairline(pal));

  const float x0 = all.min.x + kHeader;
  v.ruler_rect = {{x0, all.min.y + 44}, {all.max.x, all.min.y + 70}};
  v.lanes_rect = {{x0, all.min.y + 76}, {all.max.x, all.max.y - 8}};
  v.hits.clear();
  v.rows.clear();

  if (v.vp.step(x0, all.max.x - x0, v.model.total_ms, host.dt())) host.request_repaint();
  if (in.playing && v.drag.idle() && !v.vp.fitted) v.vp.follow_time(s.playhead_ms);
  // While the add-a-slide panel shows its slide in place, the playhead
  // stands where the stage shows it.
  v.playhead_ms = v.model.draft_slide ? v.model.draft_middle_ms : s.playhead_ms;

  // The pointer this frame.
  const Vec2 pointer = input.pointer;
  const bool pointer_known = pointer.x > -1e5f && pointer.y > -1e5f;
  const bool down = input.primary_down || input.secondary_down;
  if (down && !v.was_down) v.press = pointer;
  const bool released = v.was_down && !down;
  v.was_down = down;
  const bool secondary_pressed = input.secondary_down && !v.secondary_was_down;
  v.secondary_was_down = input.secondary_down;

  // Which lanes show and how tall they are.
  const bool simple = !v.all_tracks;
  std::vector<const Lane*> shown;
  std::vector<Lane*> shown_mut;
  for (auto& lane : v.lanes)
    if (lane_is_shown(*lane, v.volume_lines, simple, s, in.tab)) {
      shown.push_back(lane.get());
      shown_mut.push_back(lane.get());
    }
  const std::vector<float> gaps = lane_gaps(shown);
  const float available = v.lanes_rect.height();
  const LaneHeights heights = lane_heights(shown, gaps, s, available, simple, v.volume_lines);
  v.overflow = heights.overflow;
  v.scroll = std::clamp(v.scroll, 0.f, v.overflow);

  if (pointer_known) wheel(v, ui, pointer, all);
  std::optional<double> hover;
  if (pointer_known && pointer.x >= x0 && pointer.x <= all.max.x && pointer.y >= v.ruler_rect.min.y && pointer.y <= all.max.y)
    hover = v.vp.t_of(pointer.x);

  LaneCtx ctx{s,        v.vp,          v.model,          v.drag,           v.snap,
              in.actions, v.waves,     v.hits,           v.snapping,       input.ctrl_held,
              v.volume_lines, pointer, pointer_known,    input.shift_held, input.ctrl_held,
              released,   v.press,       secondary_pressed, pump_thumbnails(v, host, s)};

  // The lanes.
  {
    ui_kit::Ui area = ui.child(all);
    area.set_clip(ui.clip().intersect({{all.min.x, v.lanes_rect.min.y}, v.lanes_rect.max}));
    // The lanes of an edit shown with the add-a-slide panel's slide in place
    // are to look at: what they would change is the project's own timeline.
    ui_kit::Ui marker_area = area.child(all);
    const bool draft_shown = v.model.draft_slide.has_value();
    if (draft_shown) area.set_enabled(false);
    const std::vector<Band> bands = draw_lanes(v, area, ctx, in, all, shown_mut, gaps, heights.heights);
    mixer_button(v, area, x0);
    const bool own_slices = !s.slice_preview && !draft_shown;
    if (own_slices && !v.drag.as<ClipMoveDrag>("clips"))
      for (const LaneRow& row : v.rows)
        if (row.id == "clips") joins::draw_chips(v, area, s, row.body);
    for (const LaneRow& row : v.rows)
      if (row.id == "clips") {
        if (own_slices) draw_typing_badges(v, area, s, row.body);
        draw_insertion_marker(v, marker_area, s, row.body);
      }
    if (own_slices)
      for (const LaneRow& row : v.rows)
        if (row.id == "captions") joins::draw_restart_marks(v, area, s, row.body);
    section_bars(area, bands, all);
    lanes_scrollbar(v, ui, all, available);
  }

  if (v.blade && v.drag.idle()) blade(v, ui, ctx, all);
  ruler(v, ui, ctx, hover);
  overlays(v, ui, ctx, in, hover, all);
  follow_drag(v, host, s, pointer, pointer_known, released);
  ui.line({x0 - 0.5f, v.ruler_rect.min.y}, {x0 - 0.5f, all.max.y}, 1, hairline(pal));
  // Above every lane, unclipped by any of them.
  paint_drag_tip(ui);
  joins::draw_popovers(v, ui, s, in.actions);
}

std::vector<SelectionItem> items_at_pointer(const std::vector<ItemHit>& hits, float x, float y, bool test_y) {
  std::vector<SelectionItem> items, backgrounds;
  for (const ItemHit& h : hits) {
    if (!(h.rect.min.x <= x && x <= h.rect.max.x)) continue;
    if (test_y && !(h.rect.min.y <= y && y <= h.rect.max.y)) continue;
    (h.key.kind == SelectionKind::None ? backgrounds : items).push_back(h.key);
  }
  items.insert(items.end(), backgrounds.begin(), backgrounds.end());
  std::vector<SelectionItem> out;
  for (const SelectionItem& k : items)
    if (out.empty() || !(out.back().kind == k.kind && (k.kind == SelectionKind::None || out.back().id == k.id))) out.push_back(k);
  return out;
}

TimelineLayout layout_snapshot(const TimelineView& v) {
  return {v.rows, v.hits, v.ruler_rect, v.scroll, v.overflow, v.vp.left, v.vp.start_ms, v.vp.px_per_ms};
}

void show(Editor& e, ui_kit::Ui& ui) {
  if (!e.project) return;
  if (!e.timeline) e.timeline = std::make_shared<TimelineView>();
  TimelineView& v = *e.timeline;
  v.snapping = e.snapping;
  v.blade = e.blade_mode;
  v.volume_lines = e.volume_lines_mode;
  v.all_tracks = e.all_tracks;
  if (e.timeline_fit_request) {
    v.vp.fitted = true;
    v.vp.anchored = false;
    e.timeline_fit_request = false;
  }
  if (e.timeline_zoom != 1.0) {
    zoom_timeline_by(v.vp, e.timeline_zoom, e.project->playhead_ms);
    e.timeline_zoom = 1.0;
  }
  if (e.speed_editor_request) {
    // Anchored at the first clip as the last frame drew it.
    std::vector<std::size_t> clips = std::move(*e.speed_editor_request);
    e.speed_editor_request.reset();
    Rect anchor = joins::kNoAnchor;
    const auto id = clips.empty() ? std::nullopt : e.project->clips.id_at(clips.front());
    for (const ItemHit& hit : v.hits)
      if (id && hit.key == SelectionItem{SelectionKind::Clip, *id}) anchor = hit.rect;
    if (!clips.empty()) joins::open_speed_menu(v, std::move(clips), anchor, e.project->edit_revision);
  }
  TimelineFrameInput in{*e.project, e.effects, static_cast<std::uint8_t>(e.tab), e.playing, e.project->in_mark, e.project->out_mark};
  ui_kit::paint_rounded_rect(ui, ui.max_rect(), 0, ui_kit::theme(ui).panel_bg);
  draw(v, ui, in);
  e.snapping = v.snapping;
  e.blade_mode = v.blade;
  e.volume_lines_mode = v.volume_lines;
  if (e.all_tracks != v.all_tracks) {
    e.all_tracks = v.all_tracks;
    e.prefs.timeline_all_tracks = v.all_tracks;
    e.mark_prefs_changed();
  }
  e.timeline_dragging = !v.drag.idle();
}

}  // namespace palvoro::timeline
