/*
 * Draws menu rows, captions and separators, and the select menu's trigger with its popup list. The
 * list is made of the same rows as other menus, and one width calculation sizes both a row and the
 * popup around it. The select code works on labels and indexes alone: a click on the trigger
 * toggles popup state held by the host, a click on a row reports its index and closes the popup,
 * and the template in the header writes the bound value.
 */
#include "ui-kit/src/widgets/menu.h"

#include <algorithm>
#include <cmath>

#include "ui-kit/src/widgets/icons.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::ui_kit::menu {

namespace {

constexpr FontChoice kLabelFont{FontFamily::Proportional, 13};
constexpr FontChoice kShortcutFont{FontFamily::Proportional, 12};

// Each byte times a factor, plus a half, truncated.
Color times(Color c, float f) {
  // Clamped before the cast, since converting a float outside a byte's range is undefined. With a
  // factor of 0.16, 200 becomes 32.5 and is cut to 32.
  auto m = [f](std::uint8_t v) { return std::uint8_t(std::clamp(float(v) * f + 0.5f, 0.0f, 255.0f)); };
  return {m(c.r), m(c.g), m(c.b), m(c.a)};
}

}  // namespace

// Has to add up to the steps item_ui paints with. For a label 50 wide with check column and icon
// this gives 50 + 46 + 16 = 112; there the label starts at 8 + 22 + 24 = 54, ends at 104 and
// leaves the 8-point right margin.
float item_desired_width(const Ui& ui, const MenuItem& it) {
  float label_w = ui.measure_text(it.label, kLabelFont).x;
  bool check_col = it.check != 2;
  float left = (it.icon || check_col) ? 24 : 0;
  if (it.icon && check_col) left += 22;
  float right = 0;
  if (it.shortcut) right += ui.measure_text(shortcut_text(*it.shortcut), kShortcutFont).x + 24;
  if (it.submenu) right += 20;
  return label_w + left + 16 + right;
}

Response item(MenuItem it, Ui& ui) { return item_ui(ui, it); }

Response item_ui(Ui& ui, const MenuItem& it) {
  Palette p = theme(ui);
  float desired = item_desired_width(ui, it);
  Rect R = ui.allocate({std::max(desired, available_width(ui)), 28});
  Response r = ui.interact(R, ui.widget_id("menu_item", it.label), Sense::Click);
  Interaction in = interaction(ui, r.id, r.enabled, r.hovered, r.held, r.has_focus);
  float a = std::max(in.hover, in.focus);
  float mid = R.center().y;
  if (ui.is_visible(R)) {
    float ca = std::clamp(a, 0.0f, 1.0f);
    Color wash = it.danger ? times(p.danger, 0.16f * a) : mix_color(Color{}, p.surface_hover, ca);
    if (a > 0 && in.enabled) ui.fill_rect(R, 5, wash);
    Color label_c = it.danger ? p.danger : p.text;
    Color icon_c = it.danger ? p.danger : mix_color(p.text_secondary, p.text, ca);
    if (!in.enabled) label_c = icon_c = p.text_disabled;
    float x = R.min.x + 8;
    if (it.check == 1)
      paint_text_centered(ui, icons::kCheck, x + 8, mid, 14, in.enabled ? p.accent_hover : p.text_disabled);
    // An unchecked row moves over as well, so its label lines up with those of checked rows.
    if (it.check == 0 || it.check == 1) x += it.icon ? 22 : 24;
    if (it.icon) {
      paint_text_centered(ui, *it.icon, x + 8, mid, 16, icon_c);
      x += 24;
    }
    paint_text(ui, it.label, kLabelFont, label_c, x, mid, 0);
    float xr = R.max.x - 8;
    // The right side fills from the edge inwards: the arrow takes 20 points, and the shortcut is
    // placed against what is left.
    if (it.submenu) {
      paint_text_centered(ui, icons::kCaretRight, xr - 6, mid, 12, p.text_muted);
      xr -= 20;
    }
    if (it.shortcut) paint_text(ui, shortcut_text(*it.shortcut), kShortcutFont, p.text_muted, xr, mid, 2);
  }
  AccessNode n;
  n.id = r.id;
  n.role = it.check == 2 ? Role::MenuItem : Role::MenuItemCheckBox;
  n.checked = it.check == 1;
  n.label = it.label;
  n.disabled = !in.enabled;
  n.rect = R;
  ui.access(std::move(n));
  if (it.shortcut) ui.access_key_binding(accelerator_name(*it.shortcut));
  return r;
}

Rect heading(Ui& ui, std::string_view text) {
  // Allocates no width, so a caption does not ask the menu to grow; the hover area is then
  // stretched to the area's right edge by hand.
  Rect R = ui.allocate({0, 26});
  R.max.x = std::max(R.max.x, ui.max_rect().max.x);
  ui.interact(R, 0, Sense::Hover);
  return paint_text(ui, text, font(1, 11), theme(ui).text_muted, R.min.x + 8, R.center().y + 2, 0);
}

void separator(Ui& ui) {
  const Rect R = ui.allocate({std::max(available_width(ui), 1.0f), 9});
  // A filled pixel row on whole pixels: a line this thin would be drawn
  // in broken pieces.
  const float y = std::round(R.center().y);
  ui.fill_rect({{R.min.x + 8, y}, {R.max.x - 8, y + 1}}, 0, theme(ui).border);
}

PopupStyle menu_popup_style(float min_width) {
  PopupStyle st;
  st.width = min_width;
  st.place = PopupPlace::Below;
  st.gap = 4;
  st.padding = {4, 4};
  st.frame = [](Ui& ui, Rect r) {
    Palette p = theme(ui);
    ui.shadow(r, 8, 28, {0, 10}, p.shadow);
    ui.rect(r, 8, p.surface, 1, p.border);
  };
  return st;
}

SelectOutcome select_core(Ui& ui, const std::vector<SelectEntry>& options, std::optional<std::size_t> current,
                          const std::vector<bool>& checked, const std::string& placeholder, std::optional<float> width,
                          const std::string* access_label) {
  SelectOutcome out;
  Host& host = ui.host();
  Palette p = theme(ui);
  // A missing, infinite or NaN width falls back to the available width, at most 240. The floor of
  // 64 applies either way, so a requested 40 becomes 64.
  float W = width && std::isfinite(*width) ? *width : std::min(available_width(ui), 240.0f);
  W = std::max(W, 64.0f);
  Rect R = ui.allocate({W, 28});
  Response r = ui.interact(R, ui.widget_id("select", placeholder), Sense::Click);
  Id popup = make_id("popup", r.id);
  // Toggled before the state is read, so the click's own frame already paints the trigger as open
  // and measures the list.
  if (r.clicked && r.enabled) host.toggle_popup(popup);
  bool open = host.popup_open(popup);
  Interaction in = interaction_for(ui, r);
  float mid = R.center().y;
  if (ui.is_visible(R)) {
    Color fill = mix_color(mix_color(p.surface, p.surface_hover, open ? 1.0f : in.hover), p.surface_pressed, in.press);
    if (!in.enabled) fill = times(fill, 0.5f);
    paint_rounded_rect(ui, R, 6, fill, &p.border);
    if (in.enabled) paint_hairline(ui, R.shrink(0.5f), 6, p.highlight);
    // An index past the end counts as no choice, and the placeholder is shown.
    const SelectEntry* cur = current && *current < options.size() ? &options[*current] : nullptr;
    Color text_c = !in.enabled ? p.text_disabled : cur ? p.text : p.text_muted;
    float x = R.min.x + 10;
    if (cur && cur->icon) {
      paint_text_centered(ui, *cur->icon, x + 7, mid, 14, mix_color(p.text_secondary, text_c, 0.3f));
      x += 21;
    }
    TextLayout l = TextLayout::single(cur ? cur->label : placeholder, kLabelFont, text_c, std::max(1.0f, R.max.x - 28 - x), 1);
    l.break_anywhere = true;
    // The shown choice is the same frame after frame: laid out once.
    const std::shared_ptr<const Galley> g = cached_galley(host, l);
    ui.galley(text_pos(ui, g->size.x, kLabelFont, x, mid, 0), *g, text_c);
    paint_text_centered(ui, icons::kChevron, R.max.x - 14, mid, 13, in.enabled ? p.text_muted : p.text_disabled);
    paint_focus_ring(ui, R, 6, in.focus, p);
  }
  AccessNode n;
  n.id = r.id;
  n.role = Role::ComboBox;
  std::string shown = current && *current < options.size() ? options[*current].label : std::string();
  // Without a given name the shown choice serves as both label and value; with no choice the value
  // is empty, not the placeholder.
  n.label = access_label ? *access_label : shown;
  n.value = shown;
  n.disabled = !in.enabled;
  n.rect = R;
  ui.access(std::move(n));

  std::optional<std::size_t> chosen;
  // The list is at least W − 10 wide inside its margin and outline, so the
  // popup is exactly as wide as the button; wider when a row needs it.
  float inner = W - 10;
  if (open)
    for (std::size_t i = 0; i < options.size(); ++i) {
      MenuItem it(options[i].label);
      it.icon = options[i].icon;
      // Reserves the check column; a checked row is just as wide, so the real state does not
      // matter for measuring.
      it.check = 0;
      inner = std::max(inner, item_desired_width(ui, it));
    }
  // Adds back the 10 taken off above: a 240-point trigger gives 240, while a row needing 300 gives
  // 310.
  PopupStyle style = menu_popup_style(inner + 10);
  style.padding = {5, 5};  // the 4-point margin inside the 1-point outline
  // The callback fills chosen by reference and the code below reads it at once, so this relies on
  // popup running it before returning.
  ui.popup(popup, R, style, [&](Ui& list) {
    list.set_spacing({list.spacing().x, 0});
    for (std::size_t i = 0; i < options.size(); ++i) {
      MenuItem it(options[i].label);
      it.icon = options[i].icon;
      // A checked list shorter than the options leaves the remaining rows unchecked.
      it.check = i < checked.size() && checked[i] ? 1 : 0;
      const Response row = item_ui(list, it);
      // Set even for the option already in effect: the popup still closes, and run_select writes
      // nothing when the values are equal.
      if (row.clicked) chosen = i;
      // Opened from the keyboard, the list starts on the chosen option.
      if (it.check == 1) list.prefer_focus(row.id);
    }
  });
  if (chosen) host.close_popup(popup);
  out.response = r;
  out.chosen = chosen;
  return out;
}

}  // namespace palvoro::ui_kit::menu
