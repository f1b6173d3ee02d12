/*
 * Draws a recorded key combination as a list row and edits the caller's list of hidden
 * combinations. The row looks the combination up in that list on each draw, splits its label into
 * key names for the strip and passes the answer to the switch. Nothing is stored here: a click
 * changes the list, the return values report it, and the next draw shows it.
 */
#include "editor/src/sidebar/shortcut_rows.h"

#include <algorithm>

#include "compositor/src/overlays/keys.h"
#include "editor/src/cells/segmented_options.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/segmented.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::recorded_shortcuts {

std::vector<std::string> combo_keys(std::string_view combo) {
  // The recorded label puts the modifier glyphs first: ⌃ ⌥ ⇧ ⌘.
  static constexpr std::pair<std::string_view, std::string_view> kModifiers[] = {
      {"\u2318", "Super"}, {"\u2303", "Ctrl"}, {"\u2325", "Alt"}, {"\u21E7", "Shift"}};
  // Flags are gathered instead of names, so the output follows the table's order whatever the
  // label's order, and a repeated glyph counts once. Passes go on until one strips nothing: "⇧⌃P"
  // loses ⇧ in the first and ⌃ in the second, and gives Ctrl, Shift, P.
  bool held[4] = {};
  for (bool found = true; found && !combo.empty();) {
    found = false;
    for (std::size_t i = 0; i < std::size(kModifiers); ++i)
      if (combo.starts_with(kModifiers[i].first)) {
        held[i] = true;
        combo.remove_prefix(kModifiers[i].first.size());
        found = true;
      }
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < std::size(kModifiers); ++i)
    if (held[i]) out.emplace_back(kModifiers[i].second);
  if (!combo.empty()) out.push_back(keys::windows_word(combo));
  return out;
}

bool hide_switch(ui_kit::Ui& ui, const std::string& combo, bool is_hidden, std::vector<std::string>& hidden) {
  ui_kit::KitButton b =
      ui_kit::KitButton::icon_button(segmented::icon_glyph(is_hidden ? 0xE224 : 0xE220), (is_hidden ? "Show " : "Hide ") + combo);
  b.size = ui_kit::ButtonSize::Small;
  b.selected = is_hidden;
  if (!ui_kit::button_ui(ui, std::move(b)).clicked) return false;
  // `is_hidden` must agree with the list, as nothing is looked up here: false for a listed
  // combination would add it twice.
  if (is_hidden)
    hidden.erase(std::remove(hidden.begin(), hidden.end(), combo), hidden.end());
  else
    hidden.push_back(combo);
  return true;
}

bool row(ui_kit::Ui& ui, const std::string& combo, std::uint32_t count, std::vector<std::string>& hidden) {
  const bool is_hidden = std::find(hidden.begin(), hidden.end(), combo) != hidden.end();
  bool changed = false;
  const float W = ui_kit::available_width(ui);
  ui.layout(ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center, [&](ui_kit::Ui& r) {
    r.set_spacing({6, 6});
    const float left = r.cursor().x;
    const std::vector<std::string> names = combo_keys(combo);
    std::vector<ui_kit::segmented::OptionLook> keys;
    for (const std::string& k : names) keys.push_back({k, std::nullopt, {}});
    (void)ui_kit::segmented::draw(r, keys, std::nullopt, false, true);
    const auto p = ui_kit::theme(r);
    const std::string times = "\u00D7" + std::to_string(count);
    const ui_kit::Vec2 size = r.measure_text(times, ui_kit::font(0, 12));
    const ui_kit::Rect t = r.allocate({size.x, ui_kit::segmented::height(true)});
    r.text({t.min.x, t.center().y - size.y / 2}, times, ui_kit::font(0, 12), p.text_secondary);
    // The switch sits at the end of the row.
    const float end = left + W - 28;
    // The filler is one spacing short because the layout adds that spacing after it, which puts
    // the switch at `end`. Keys that already reach past `end` get no filler and push the switch
    // along.
    if (r.cursor().x < end) r.allocate({end - r.cursor().x - r.spacing().x, 1});
    changed = hide_switch(r, combo, is_hidden, hidden);
  }, "shortcut-" + combo);
  return changed;
}

}  // namespace palvoro::recorded_shortcuts
