// One labelled control: a label column of computed width on the left and a
// control cell on the right, both 28 points high. The label is also the
// row's reveal key and accessibility label.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {

struct SettingRow {
  std::string label;
  std::optional<std::string> hint;
  float min_label_width = 88;
  bool indented = false;

  explicit SettingRow(std::string text) : label(std::move(text)) {}
  SettingRow with_hint(std::string text) && {
    hint = std::move(text);
    return std::move(*this);
  }
};

inline constexpr float kSettingRowHeight = 28;


// Draws the row; `control` draws into the control cell. Returns the row's
// response (its rectangle is the whole run).
Response setting_row_body(const SettingRow& row, Ui& ui, const std::function<void(Ui&)>& control);

// The row with the control's result: (result, response), or only the
// response when the control returns nothing.
template <class F>
auto setting_row(const SettingRow& row, Ui& ui, F&& control) {
  using R = std::invoke_result_t<F, Ui&>;
  if constexpr (std::is_void_v<R>) {
    return setting_row_body(row, ui, [&](Ui& cell) { control(cell); });
  } else {
    std::optional<R> out;
    Response r = setting_row_body(row, ui, [&](Ui& cell) { out.emplace(control(cell)); });
    return std::pair<R, Response>(std::move(*out), r);
  }
}

}  // namespace palvoro::ui_kit
