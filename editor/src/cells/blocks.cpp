/*
 * Provides the shared pieces a settings inspector is built from: headers, setting rows, folding
 * sections, chips, tiles, cards and scrolling areas. The functions work one frame at a time: they
 * take space from the Ui, paint, read the input and hand back what was clicked or changed.
 * Settings travel as SettingSpec values that refer to the caller's data; spec_rows draws them
 * inside inspector_section, and the label of a changed row passes up through setting_groups into
 * the tab. Whatever must outlast a frame, such as open parts, scroll offsets and pending requests,
 * is kept in the host under an id, so those ids must stay the same from frame to frame.
 */
#include "editor/src/cells/blocks.h"

#include <fmt/format.h>

#include <algorithm>
#include <type_traits>
#include <variant>
#include <cmath>
#include <optional>

#include "editor/src/cells/segmented_options.h"
#include "editor/src/cells/tab_reset.h"
#include "editor/src/session/settings_search.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/reveal.h"
#include "ui-kit/src/widgets/section_header.h"
#include "ui-kit/src/widgets/setting_row.h"
#include "ui-kit/src/widgets/text_area.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::inspector {

using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;

namespace {

// The tabs' names, glyphs and descriptions are the settings table's, so a
// setting found by name and the rail always agree.
const std::array<TabInfo, 9>& tabs() {
  // Built on the first call and kept from then on, so the span and the references handed out by
  // tab_table and tab_info stay valid.
  static const std::array<TabInfo, 9> t = [] {
    std::array<TabInfo, 9> out{};
    for (std::size_t i = 0; i < 9; ++i) {
      const InspectorSection& sec = InspectorSection::get(i);
      // Sections are taken by position and tab_info looks them up by the InspectorTab value, so
      // both orders must agree. The last flag also goes by position, being true for 0, 2 and 5,
      // and would land on other tabs if the order changed.
      out[i] = {sec.name, sec.icon, sec.description, i == 0 || i == 2 || i == 5};
    }
    return out;
  }();
  return t;
}

// Text drawn with its left edge at x and its vertical centre at cy.
void text_left_centre(Ui& ui, float x, float cy, std::string_view text, ui_kit::FontChoice font, ui_kit::Color c) {
  const Vec2 size = ui.measure_text(text, font);
  ui.text({std::round(x), std::round(cy - size.y * 0.5f)}, text, font, c);
}

}  // namespace

std::span<const TabInfo, 9> tab_table() { return std::span<const TabInfo, 9>(tabs()); }
// A value past the last tab gives the last tab's entry instead of reading outside the array.
const TabInfo& tab_info(InspectorTab tab) { return tabs()[std::min<std::size_t>(std::size_t(tab), 8)]; }

// The title and badge are centred 26 below the top and the description 48 below it, so the
// rectangle must be tall enough for both and the bottom line. The title is not shortened, and the
// badge simply starts 8 after its measured end.
void tab_header(Ui& ui, Rect rect, std::string_view title, std::string_view hover,
                std::optional<std::string_view> badge) {
  const auto p = ui_kit::theme(ui);
  const ui_kit::FontChoice title_font = ui_kit::font(2, 15);
  const Vec2 title_pos{rect.min.x + 16, rect.min.y + 26};
  const Vec2 t = ui.measure_text(title, title_font);
  ui.text({title_pos.x, title_pos.y - t.y * 0.5f}, title, title_font, p.text);
  if (badge) {
    const ui_kit::FontChoice mono{ui_kit::FontFamily::Monospace, 13};
    const Vec2 b = ui.measure_text(*badge, mono);
    ui.text({title_pos.x + t.x + 8, title_pos.y - b.y * 0.5f}, *badge, mono, p.text_secondary);
  }
  const ui_kit::FontChoice small = ui_kit::font(0, 12);
  // Only the painted line is cut, to the width between the two 16 px margins. The accessibility
  // label further down carries the full text.
  const std::string line = ui_kit::fit_one_line(ui, hover, small, std::max(0.0f, rect.width() - 32));
  const Vec2 h = ui.measure_text(line, small);
  ui.text({rect.min.x + 16, rect.min.y + 48 - h.y * 0.5f}, line, small, p.text_secondary);
  ui.line({rect.min.x, rect.max.y - 0.5f}, {rect.max.x, rect.max.y - 0.5f}, 1, p.hairline);
  // The page's heading and what it is about, as a reader reads the page.
  std::string heading(title);
  if (badge) heading += " " + std::string(*badge);
  ui.access({ui.id("tab heading"), ui_kit::Role::Heading, std::move(heading), {}, false, false, false, false,
             Rect::from_size({title_pos.x, title_pos.y - t.y * 0.5f}, t)});
  ui.access({ui.id("tab about"), ui_kit::Role::Label, std::string(hover), {}, false, false, false, false,
             Rect::from_size({rect.min.x + 16, rect.min.y + 48 - h.y * 0.5f}, h)});
}

// Finds the answer by resetting a copy and comparing it with the present style. A setting newly
// handled by reset_tab is therefore covered without a second list here, provided that the style's
// comparison includes it.
bool can_reset(InspectorTab tab, const Style& style) {
  if (tab == InspectorTab::Parts || tab == InspectorTab::Narrator) return false;
  // An unset joins feel means the feel applies at joins; the reset writes
  // that out, which is no change a person could undo.
  const auto settled = [](Style s) {
    if (!s.motion.joins_feel && s.motion.feel != Feel::Off) s.motion.joins_feel = s.motion.feel;
    return s;
  };
  Style copy = style;
  reset_tab(tab, copy);
  return !settled(copy).eq(settled(style));
}

bool reset_button(Ui& ui, float right, float top, InspectorTab tab, Style& style) {
  const bool enabled = can_reset(tab, style);
  // The centre lies 26 below the top, the same height at which tab_header centres its title, so
  // the two line up when given the same top edge.
  const Vec2 c{right - 28, top + 26};
  Ui area = ui.child({{c.x - 12, c.y - 12}, {c.x + 12, c.y + 12}}, Ui::Flow::LeftToRight, Ui::Align::Center);
  area.set_enabled(enabled);
  const std::string tip =
      enabled ? fmt::format("Reset {} settings", tab_info(tab).label) : "Nothing to reset: these are the defaults";
  area.push_id("inspector-reset");
  const ui_kit::Response r =
      ui_kit::button_ui(area, ui_kit::KitButton::icon_button(segmented::icon_glyph(0xE036), tip));
  // The enabled state is checked again beside the click, so the style is left alone whenever there
  // is nothing to reset.
  if (!enabled || !r.clicked) return false;
  reset_tab(tab, style);
  return true;
}

bool back_row(Ui& ui, Rect rect, std::string_view text) {
  const auto p = ui_kit::theme(ui);
  Ui row = ui.child({{rect.min.x + 8, rect.min.y}, {rect.max.x - 8, rect.max.y}}, Ui::Flow::LeftToRight,
                    Ui::Align::Center);
  row.push_id("inspector-back");
  const ui_kit::Response r =
      ui_kit::button_ui(row, ui_kit::KitButton(std::string(text))
                                 .with_icon(segmented::icon_glyph(0xE138))
                                 .with_kind(ui_kit::ButtonKind::Ghost)
                                 .with_full_width(true));
  const ui_kit::FontChoice mono{ui_kit::FontFamily::Monospace, 12};
  const Vec2 k = ui.measure_text("esc", mono);
  // The key name is only painted as a hint. The return value reports the button's click alone, so
  // the caller has to handle the key itself.
  ui.text({rect.max.x - 16 - k.x, rect.center().y - k.y * 0.5f}, "esc", mono, p.text_secondary);
  ui.line({rect.min.x, rect.max.y - 0.5f}, {rect.max.x, rect.max.y - 0.5f}, 1, p.hairline);
  return r.clicked;
}

// The returned row keeps a reference to v, not its value. The variable must outlive the row and
// must not move while the row is in use, as an element of a growing vector would.
SettingSpec real_row(std::string label, double& v, double min, double max, double reset, std::string unit, double scale,
                     std::optional<std::string> hint) {
  return {std::move(label), std::move(hint),
          SettingControl{SettingControl::Float64Slider{[&v]() -> double& { return v; }, scale, min, max, reset,
                                                       std::move(unit), std::nullopt, 0}}};
}

SettingSpec real_row(std::string label, float& v, float min, float max, float reset, std::string unit, float scale,
                     std::optional<std::string> hint) {
  return {std::move(label), std::move(hint),
          SettingControl{SettingControl::Float32Slider{[&v]() -> float& { return v; }, scale, min, max, reset,
                                                       std::move(unit), std::nullopt, 0}}};
}

// Rows that are not number sliders come back unchanged. The row is taken and returned by value, so
// a call can be wrapped around real_row.
SettingSpec with_decimals(SettingSpec row, unsigned decimals) {
  std::visit(
      [&](auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, SettingControl::Float64Slider> || std::is_same_v<K, SettingControl::Float32Slider>)
          k.decimals = decimals;
      },
      row.control.kind);
  return row;
}

// Returns the section's own title when its switch was flipped this frame, otherwise whatever label
// the body reported. A flip wins if both happen at once. Without an enabled function the section
// has no switch.
std::optional<std::string> inspector_section(Ui& ui, std::string_view title, bool start_open,
                                             const std::function<bool&()>& enabled,
                                             const std::function<std::optional<std::string>(Ui&)>& body) {
  std::optional<std::string> label;
  bool on = enabled ? enabled() : true;
  const bool was = on;
  ui_kit::SectionHeader s;
  s.title = std::string(title);
  s.id = ui.id(std::string("inspector-section") + std::string(title));
  s.default_open = start_open;
  // The header gets a pointer to a local copy, and the real setting is written only when the copy
  // has changed. An untouched section thus never writes to the style.
  if (enabled) s.enabled = &on;
  s.body = [&](Ui& inner) { label = body(inner); };
  ui_kit::section_header(std::move(s), ui);
  if (enabled && on != was) {
    enabled() = on;
    return std::string(title);
  }
  return label;
}

bool setting_row_with_hint(Ui& ui, std::string_view label, std::optional<std::string_view> hint,
                           const std::function<bool(Ui&)>& control) {
  ui_kit::SettingRow row{std::string(label)};
  if (hint) row.hint = std::string(*hint);
  row.min_label_width = 88;
  bool changed = false;
  ui_kit::setting_row(std::move(row), ui, [&](Ui& cell) {
    cell.set_spacing({8, cell.spacing().y});
    // The result leaves the callback through a captured local, which works because the callback is
    // run during the setting_row call.
    changed = control(cell);
  });
  return changed;
}

std::optional<std::string> spec_rows(Ui& ui, std::span<const SettingSpec> rows) {
  std::optional<std::string> changed;
  // Drawing goes on after a changed row, since stopping would make the rows below it vanish for a
  // frame. If several rows changed, the last one's label is returned.
  for (const SettingSpec& row : rows)
    if (setting_row_with_hint(ui, row.label, row.hint, [&](Ui& cell) {
          return cells::setting_control_cell(row, cell, ui_kit::available_width(cell));
        }))
      changed = row.label;
  return changed;
}

SettingSpec choice_row(std::string label, std::optional<std::string> hint, std::vector<std::string> options,
                       std::function<std::size_t()> get, std::function<void(std::size_t)> set) {
  return {std::move(label), std::move(hint),
          SettingControl{SettingControl::Choice{std::move(get), std::move(options), std::move(set)}}};
}

// As with real_row, the row refers to the caller's value, which must live as long as the row does.
SettingSpec switch_row(std::string label, std::optional<std::string> hint, bool& value) {
  return {std::move(label), std::move(hint), SettingControl{SettingControl::Toggle{[&value]() -> bool& { return value; }}}};
}

std::optional<std::size_t> button_flow(Ui& ui, std::span<const Tile> tiles, float gap) {
  const float W = ui_kit::available_width(ui);
  std::optional<std::size_t> pressed;
  float x = 0, y = 0;
  const ui_kit::Vec2 origin = ui.cursor();
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const float w = ui.measure_text(tiles[i].label, ui_kit::font(1, 12)).x + 42;
    // The check for x above 0 keeps a button wider than the row on its current line, where
    // wrapping would only leave an empty line above it.
    if (x > 0 && x + w > W) x = 0, y += 28 + gap;
    Ui one = ui.child({{origin.x + x, origin.y + y}, {origin.x + W, origin.y + y + 28}}, Ui::Flow::LeftToRight);
    one.push_id(tiles[i].label);
    ui_kit::KitButton b(std::string(tiles[i].label));
    b.icon = segmented::icon_glyph(tiles[i].icon);
    if (!tiles[i].tip.empty()) b.tooltip = std::string(tiles[i].tip);
    b.size = ui_kit::ButtonSize::Small;
    b.kind = ui_kit::ButtonKind::Secondary;
    // All buttons are drawn even after a press, and only the first one pressed is reported.
    if (ui_kit::button_ui(one, std::move(b)).clicked && !pressed) pressed = i;
    // The measured text gives only an estimate of the width. If the drawn button turned out wider,
    // its real width counts, so the next one doesn't overlap it.
    x += std::max(w, one.used().width()) + gap;
  }
  // The buttons were placed in child areas counted from the cursor, so their space is claimed here
  // in one piece. An empty list still takes one line of 28.
  ui.allocate({W, y + 28});
  return pressed;
}

void setting_groups(Ui& ui, StyleTab& tab, std::vector<SettingGroup> groups) {
  for (SettingGroup& g : groups) {
    auto label = inspector_section(ui, g.title, g.open, g.enabled, [&](Ui& body) { return spec_rows(body, g.rows); });
    // The tab's label is replaced only when something changed, so a later untouched group doesn't
    // erase what an earlier one reported.
    if (label) tab.label = std::move(label);
  }
}

void note_text(Ui& ui, std::string_view text) {
  ui_kit::wrapped_text(ui, std::string(text), ui_kit::font(0, 12), ui_kit::theme(ui).text_secondary);
}

ui_kit::TextEditResponse words_box(Ui& ui, ui_kit::Id id, std::string& text, std::string label, std::string hint,
                                   int rows) {
  const auto p = ui_kit::theme(ui);
  ui_kit::TextAreaOptions o = ui_kit::text_area_options(ui, ui_kit::FontChoice{ui_kit::FontFamily::Proportional, 13});
  o.color = p.text;
  o.label = std::move(label);
  o.hint = std::move(hint);
  o.rows = rows;
  const float width = ui_kit::available_width(ui);
  // The 16 and 12 are the 8 px side and 6 px top and bottom margins used for the text area below,
  // and the two places must change together. The height is measured before this frame's typing is
  // taken in, so the box grows on the following frame.
  const Rect box = ui.allocate({width, ui_kit::text_area_height(ui, text, width - 16, o) + 12});
  ui.fill_rect(box, 6, p.sunken);
  ui.stroke_rect(box, 6, 1, p.border);
  return ui_kit::text_area(ui, {{box.min.x + 8, box.min.y + 6}, {box.max.x - 8, box.max.y - 6}}, id, text, o);
}

void section_heading(Ui& ui, std::string_view text) {
  const auto p = ui_kit::theme(ui);
  ui_kit::PainterSlot wash(ui);
  const Rect r = ui.allocate({ui_kit::available_width(ui), 18});
  const ui_kit::Response resp = ui.interact(r, ui.widget_id("section-heading", text), ui_kit::Sense::Hover);
  ui.access({resp.id, ui_kit::Role::Label, std::string(text), {}, false, false, false, false, r});
  ui_kit::reveal::paint_reveal(ui, wash, {{r.min.x - 6, r.min.y - 3}, {r.max.x + 6, r.max.y + 3}}, text);
  text_left_centre(ui, r.min.x, r.center().y, text, ui_kit::font(1, 12), p.text_secondary);
}

void heading_with_info(Ui& ui, std::string_view text, std::string_view info) {
  const auto p = ui_kit::theme(ui);
  const Rect r = ui.allocate({ui_kit::available_width(ui), 20});
  ui_kit::paint_text(ui, text, ui_kit::font(2, 12), p.text, r.min.x, r.center().y, 0);
  if (!info.empty()) ui_kit::paint_text(ui, info, ui_kit::font(0, 12), p.text_muted, r.max.x, r.center().y, 2);
}

// Both rings lie outside the tile's rectangle, so tiles need a gap around them and a clip that
// doesn't end at their edge. Selection wins over hover, and the hover ring fades in from
// transparent.
void paint_tile_ring(Ui& ui, Rect rect, bool selected, float hover) {
  const auto p = ui_kit::theme(ui);
  if (selected) {
    ui.stroke_rect(rect.expand(2.5f), 8, 2, p.text);
  } else if (hover > 0) {
    ui.stroke_rect(rect.expand(1.5f), 7, 1.5f, ui_kit::mix_color(ui_kit::Color{0, 0, 0, 0}, p.surface_hover, hover));
  }
}

std::vector<std::vector<std::size_t>> chip_lines(std::span<const float> widths, float width) {
  std::vector<std::vector<std::size_t>> lines(1);
  float s = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (s > 0 && s + widths[i] > width) {
      lines.emplace_back();
      s = 0;
    }
    lines.back().push_back(i);
    s += widths[i] + 6;
  }
  return lines;
}

bool chip_row(Ui& ui, std::string_view id, std::span<const std::string> labels, std::size_t& selected) {
  const auto p = ui_kit::theme(ui);
  const ui_kit::FontChoice f = ui_kit::font(1, 12);
  std::vector<float> widths;
  for (const std::string& l : labels) widths.push_back(ui.measure_text(l, f).x + 18);
  const float W = ui_kit::available_width(ui);
  const auto lines = chip_lines(widths, W);
  // Each line is 22 of chip and 6 of gap, and the last gap is taken off: two lines need 50.
  const Rect all = ui.allocate({W, 28.0f * float(lines.size()) - 6});
  // The chips are a set of their own: the choices drawn after them (a
  // gallery's tiles) are reached by Tab, not by the chips' arrows.
  Ui chips = ui;
  chips.set_focus_group(ui.id(std::string(id) + ":chips"));
  bool changed = false;
  for (std::size_t L = 0; L < lines.size(); ++L) {
    float x = all.min.x;
    for (std::size_t k : lines[L]) {
      const Rect chip{{x, all.min.y + 28.0f * float(L)}, {x + widths[k], all.min.y + 28.0f * float(L) + 22}};
      x += widths[k] + 6;
      const ui_kit::Response r =
          chips.interact(chip, ui_kit::make_id(std::to_string(k), ui.id(id)), ui_kit::Sense::Click);
      const ui_kit::Interaction it = ui_kit::interaction_for(ui, r);
      // Compared before this chip's click is handled, so a newly clicked chip is still painted as
      // unselected in this frame. An index outside the list leaves all chips unselected.
      const bool on = k == selected;
      if (on) {
        ui.fill_rect(chip, 255, p.strong);
      } else {
        ui.rect(chip, 255, ui_kit::mix_color(p.surface, p.surface_hover, it.hover), 1, p.hairline);
      }
      const ui_kit::Color tc = on ? p.on_strong : ui_kit::mix_color(p.text_secondary, p.text, it.hover);
      const Vec2 ts = ui.measure_text(labels[k], f);
      ui.text({chip.center().x - ts.x * 0.5f, chip.center().y - ts.y * 0.5f}, labels[k], f, tc);
      ui_kit::paint_focus_ring(ui, chip, 11, it.focus, p);
      chips.access({r.id, ui_kit::Role::RadioButton, labels[k], {}, on, on, !r.enabled, r.has_focus, chip});
      // Clicking the chip that is already selected is not reported as a change.
      if (r.clicked && !on) {
        selected = k;
        changed = true;
      }
    }
  }
  return changed;
}

std::array<Rect, 4> four_tiles(Ui& ui, float height) {
  const float W = ui_kit::available_width(ui);
  // The 24 stands for three gaps of 8, and rounding down keeps the tiles on whole steps. A width
  // of 301 gives tiles of 69 starting at 0, 77, 154 and 231, with 1 left over at the right.
  const float w = std::floor((W - 24) / 4);
  const Rect row = ui.allocate({W, height});
  std::array<Rect, 4> out;
  for (std::size_t i = 0; i < 4; ++i) {
    const float x = row.min.x + float(i) * (w + 8);
    out[i] = {{x, row.min.y}, {x + w, row.max.y}};
  }
  return out;
}

void card(Ui& ui, const std::function<void(Ui&)>& contents) {
  const auto p = ui_kit::theme(ui);
  const float W = ui_kit::available_width(ui);
  const Vec2 at = ui.cursor();
  // The height is unknown until the contents are drawn, so they get the room down to the parent's
  // bottom first. Their used height plus the margins, 14 above and 16 below, is then claimed from
  // the parent, and the closing line is drawn at that height.
  Ui inner = ui.child({{at.x + 16, at.y + 14}, {at.x + W - 16, ui.max_rect().max.y}});
  inner.set_spacing({8, 8});
  contents(inner);
  const float h = inner.used().height() + 14 + 16;
  ui.allocate({W, h});
  ui.line({at.x, at.y + h - 0.5f}, {at.x + W, at.y + h - 0.5f}, 1, p.hairline);
}

// ---- "More settings"

namespace {
constexpr std::string_view kOpenMore = "inspector-open-more";
}

// The host holds one pending request under a fixed id that doesn't depend on any Ui, so it can be
// made from outside the drawing code. It waits there until the named tab draws its more_settings.
void request_open_more(ui_kit::Host& host, InspectorTab tab) {
  host.put<std::uint8_t>(ui_kit::make_id(kOpenMore, 0), std::uint8_t(tab));
}

bool take_open_request(ui_kit::Host& host, InspectorTab tab) {
  const ui_kit::Id id = ui_kit::make_id(kOpenMore, 0);
  const std::uint8_t* pending = host.get<std::uint8_t>(id);
  if (!pending || *pending != std::uint8_t(tab)) return false;
  // The request is removed once used. If it stayed, it would open the part again on each frame and
  // the bar could not close it. A request for another tab is left in place.
  host.forget(id);
  return true;
}

std::string more_bar_title(bool open) { return open ? "Fewer settings" : "More settings"; }

// Changed groups take precedence whether the part is open or not: 2 changed of 5 reads "2
// changed". With none changed, a closed bar reads "5 more" and an open one gets an empty text, for
// which more_settings paints nothing.
std::string more_bar_count(bool open, std::size_t changed, std::size_t groups) {
  if (changed > 0) return fmt::format("{} changed", changed);
  if (!open) return fmt::format("{} more", groups);
  return {};
}

void more_settings(Ui& ui, StyleTab& tab, InspectorTab index, std::size_t groups,
                   const std::function<void(Ui&)>& contents) {
  const auto p = ui_kit::theme(ui);
  ui_kit::Host& host = ui.host();
  // The tab's number is part of the id, so each tab remembers for itself whether its part is open.
  const ui_kit::Id state = ui_kit::make_id(fmt::format("inspector-more{}", int(index)), ui.id_seed());
  bool& stored = host.get_or<bool>(state, false);
  // Taken before the bar is drawn, so a requested part already appears open in this frame.
  if (take_open_request(host, index)) stored = true;
  bool open = stored;
  // Counted before the contents run, so an edit made in them reaches the bar on the next frame.
  const std::size_t changed = changed_groups(index, tab.working).size();

  ui.allocate({1, 10});
  const Rect bar = ui.allocate({ui_kit::available_width(ui), 40});
  const ui_kit::Response r = ui.interact(bar, ui_kit::make_id("bar", state), ui_kit::Sense::Click);
  if (r.clicked) open = !open;
  const ui_kit::Interaction it = ui_kit::interaction_for(ui, r);
  const Rect painted{{bar.min.x + 12, bar.min.y + 2}, {bar.max.x - 12, bar.max.y - 2}};
  ui.rect(painted, 8, ui_kit::mix_color(p.surface, p.surface_hover, it.hover), 1, p.hairline);
  ui.glyph({painted.min.x + 18, painted.center().y}, segmented::icon_glyph(open ? 0xE13C : 0xE434),
           {ui_kit::FontFamily::Icons, 14}, 0, p.text_secondary);
  text_left_centre(ui, painted.min.x + 34, painted.center().y, more_bar_title(open), ui_kit::font(1, 13), p.text);
  const std::string count = more_bar_count(open, changed, groups);
  if (!count.empty()) {
    const ui_kit::FontChoice f = changed > 0 ? ui_kit::font(1, 12) : ui_kit::font(0, 12);
    const float w = ui.measure_text(count, f).x;
    const float x = painted.max.x - 12 - w;
    text_left_centre(ui, x, painted.center().y, count, f, changed > 0 ? p.text_secondary : p.text_muted);
    if (changed > 0) ui.circle({x - 8, painted.center().y}, 3, ui_kit::Color::rgb(0xFF8A5C));
  }
  ui_kit::paint_focus_ring(ui, painted, 8, it.focus, p);
  // The accessible name stays "More settings" in both states, and the open state is passed as a
  // flag beside it, unlike the painted title, which changes.
  ui.access({r.id, ui_kit::Role::Button,
             changed > 0 ? fmt::format("More settings, {} changed", changed) : std::string("More settings"), {}, open,
             false, !r.enabled, r.has_focus, painted});
  // Stored ahead of the early return, as otherwise a click that closes the part would be lost.
  stored = open;
  if (!open) return;
  ui.allocate({1, 6});
  const Rect line = ui.allocate({ui_kit::available_width(ui), 1});
  ui.line({line.min.x, line.min.y + 0.5f}, {line.max.x, line.min.y + 0.5f}, 1, p.hairline);
  // The groups keep the tab's side margins, as its cards do, off the
  // window's edge.
  const float W = ui_kit::available_width(ui);
  const ui_kit::Vec2 at = ui.cursor();
  Ui inner = ui.child({{at.x + 16, at.y}, {at.x + W - 16, ui.max_rect().max.y}});
  inner.set_spacing(ui.spacing());
  // These two calls must stay paired around the contents. The return for a closed part comes
  // before the first, so neither runs without the other.
  ui_kit::reveal::begin_part(host, kMoreSettingsPart);
  contents(inner);
  ui_kit::reveal::end_part(host);
  ui.allocate({W, std::max(0.0f, inner.used().height())});
}

// ---- Colours

ui_kit::Color to_color32(const Color& c) { return cells::to_swatch(c.array()); }

Color from_color32(ui_kit::Color c) {
  // A fully transparent colour keeps its channels, so a colour whose alpha
  // was turned to nothing comes back when it is turned up again.
  if (c.a == 0) return Color{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 0};
  const auto v = cells::from_swatch(c);
  return Color{v[0], v[1], v[2], v[3]};
}

// ---- Scrolling

void scroll_area(Ui& ui, Rect rect, std::string_view id, const std::function<void(Ui&)>& body) {
  ui_kit::Host& host = ui.host();
  const ui_kit::Id key = ui.id(id);
  float& offset = host.get_or<float>(key, 0.0f);
  // The content height is known only after the body has run, so the clamp below uses the previous
  // frame's. It starts at 0, which puts a new area at its top. Both references are written again
  // after the body, so this relies on the host's entries staying in place while the body adds its
  // own.
  float& content = host.get_or<float>(ui_kit::make_id("content", key), 0.0f);
  const auto& in = host.input();
  if (rect.contains(in.pointer) && in.scroll.y != 0) offset -= in.scroll.y;
  offset = std::clamp(offset, 0.0f, std::max(0.0f, content - rect.height()));
  // Scrolling works by starting the child above the visible rectangle by the offset. The very
  // large height lets the body lay itself out without meeting a bottom edge, and the clip hides
  // what lies outside.
  Ui inner = ui.child({{rect.min.x, rect.min.y - offset}, {rect.max.x, rect.min.y - offset + 100000}});
  // Intersected with the parent's clip, so an area inside another one can't paint beyond the outer
  // one.
  inner.set_clip(rect.intersect(ui.clip()));
  inner.push_id(key);
  // An item being revealed asks, the frame it is first drawn, to be brought
  // into view; when it lies in this area, the area centres it.
  const ui_kit::Id wanted = ui_kit::reveal::scroll_request_id();
  std::optional<ui_kit::reveal::ScrollRequest> outer;
  // A request already waiting is set aside before the body runs, so one found afterwards must come
  // from inside this area. If the body made none, the earlier request is put back for whoever it
  // concerns.
  if (const auto* r = host.get<ui_kit::reveal::ScrollRequest>(wanted)) outer = *r;
  host.forget(wanted);
  const std::size_t focus_from = host.focus_mark();
  body(inner);
  const std::size_t focus_to = host.focus_mark();
  content = inner.used().height();
  if (const auto* r = host.get<ui_kit::reveal::ScrollRequest>(wanted)) {
    // With a rectangle from 0 to 400, an offset of 100 and a target centred at 500, the new offset
    // is 100 + 500 - 200 = 400, which brings the target to the middle. Near either end of the
    // content the clamp wins and the target stays off centre.
    offset = std::clamp(offset + r->target.center().y - rect.center().y, 0.0f, std::max(0.0f, content - rect.height()));
    host.forget(wanted);
    // The body was already drawn with the old offset, so another frame is needed to show the new
    // one.
    host.request_repaint();
  } else if (outer) {
    host.put(wanted, *outer);
  }
  // The keyboard moved the focus onto a control of this area out of sight
  // (Tab past the sidebar's end): the area scrolls it into view, with a
  // little room around it.
  if (const auto to = host.focus_stepped_to(); to && host.focus_drawn_between(focus_from, focus_to)) {
    constexpr float kRoom = 12;
    float next = offset;
    // A control ending 30 below the visible edge moves the offset by 42, the 12 being the extra
    // room. The clamp afterwards drops that room where the content ends.
    if (to->max.y > rect.max.y) next += to->max.y - rect.max.y + kRoom;
    if (to->min.y < rect.min.y) next -= rect.min.y - to->min.y + kRoom;
    next = std::clamp(next, 0.0f, std::max(0.0f, content - rect.height()));
    // A repaint is asked for only when the offset really moves, so a control already in view costs
    // no further frame.
    if (next != offset) {
      offset = next;
      host.request_repaint();
    }
  }
}

// The id must be given under the same Ui id scope as in scroll_area, since both derive the key
// from it. Only the lower limit is applied here; a position past the end is brought back when the
// area is next drawn.
void scroll_area_to(Ui& ui, std::string_view id, float top) {
  ui.host().put(ui.id(id), std::max(0.0f, top));
  ui.host().request_repaint();
}

}  // namespace palvoro::inspector
