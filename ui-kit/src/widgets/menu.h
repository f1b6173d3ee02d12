// Menu rows, menu headings and the select menu: one clickable row per
// command with its check column, icon, shortcut text and submenu arrow, and
// a trigger that picks one value out of a list in a popup.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui-kit/src/host/host.h"
#include "ui-kit/src/host/keys.h"

namespace palvoro::ui_kit::menu {

struct MenuItem {
  std::string label;
  std::optional<std::string> icon;  // one icon glyph, drawn before the label
  std::optional<Shortcut> shortcut;
  bool danger = false;
  bool submenu = false;
  std::uint8_t check = 2;  // 0 checkable, not checked; 1 checked; 2 no check column

  explicit MenuItem(std::string text = {}) : label(std::move(text)) {}
};

// The row's width before the layout stretches it.
float item_desired_width(const Ui& ui, const MenuItem& item);
Response item(MenuItem item, Ui& ui);
Response item_ui(Ui& ui, const MenuItem& item);
// A small muted caption grouping the rows after it; the painted text's rect.
Rect heading(Ui& ui, std::string_view text);
// A line between groups of rows, as wide as the rows.
void separator(Ui& ui);

// The popup frame of menus: fill `surface`, 1-point `border`, radius 8,
// inner margin 4, the menu shadow.
PopupStyle menu_popup_style(float min_width);

// One option of a select menu, as the untyped core sees it.
struct SelectEntry {
  std::string label;
  std::optional<std::string> icon;
};

// The select menu's trigger and list over options already compared with
// the bound value: `current` is the index of the first option equal to it
// (none when no option is) and `checked` marks every option equal to it.
// `access_label`, when given, names the trigger for assistive technology in
// place of the shown option. Returns the trigger's response and the chosen
// index.
struct SelectOutcome {
  Response response;
  std::optional<std::size_t> chosen;
};
SelectOutcome select_core(Ui& ui, const std::vector<SelectEntry>& options, std::optional<std::size_t> current,
                          const std::vector<bool>& checked, const std::string& placeholder, std::optional<float> width,
                          const std::string* access_label = nullptr);

template <class T>
struct SelectOption {
  std::string label;
  std::optional<std::string> icon;
  T value;
};

template <class T>
struct Select {
  std::vector<SelectOption<T>> options;
  std::string placeholder = "Select…";
  std::optional<float> width;
  T* value = nullptr;
};

template <class T>
Select<T> select(T& binding) {
  Select<T> s;
  s.value = &binding;
  return s;
}
template <class T>
Select<T> select_option(Select<T> s, T value, std::string label) {
  s.options.push_back({std::move(label), std::nullopt, std::move(value)});
  return s;
}
template <class T>
Select<T> select_option_with_icon(Select<T> s, T value, std::string icon, std::string label) {
  s.options.push_back({std::move(label), std::move(icon), std::move(value)});
  return s;
}
template <class T>
Select<T> select_width(Select<T> s, float w) {
  s.width = w;
  return s;
}
template <class T>
Select<T> select_placeholder(Select<T> s, std::string text) {
  s.placeholder = std::move(text);
  return s;
}

namespace detail {
template <class T>
Response run_select(Select<T>& s, Ui& ui, const std::string* access_label) {
  std::vector<SelectEntry> entries;
  std::vector<bool> checked;
  std::optional<std::size_t> current;
  for (std::size_t i = 0; i < s.options.size(); ++i) {
    entries.push_back({s.options[i].label, s.options[i].icon});
    bool eq = s.value && s.options[i].value == *s.value;
    checked.push_back(eq);
    if (!current && eq) current = i;
  }
  SelectOutcome out = select_core(ui, entries, current, checked, s.placeholder, s.width, access_label);
  if (out.chosen && s.value && *out.chosen < s.options.size() && !(s.options[*out.chosen].value == *s.value)) {
    *s.value = s.options[*out.chosen].value;
    out.response.changed = true;
  }
  return out.response;
}
}  // namespace detail

// The trigger, named for assistive technology by the label of the row it
// sits in (the shown choice becomes its value); `changed` is set in the
// frame a choice wrote a different value into the binding, which then
// already holds it.
template <class T>
Response select_button_labelled(Select<T> s, const std::string& label, Ui& ui) {
  return detail::run_select(s, ui, &label);
}

}  // namespace palvoro::ui_kit::menu
