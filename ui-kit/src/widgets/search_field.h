// The kit's one-line search box: a recessed field with a magnifier, the
// query, and either a clear button or the caps of the shortcut that focuses
// it. It filters nothing; callers read the query every frame.
#pragma once

#include <optional>
#include <string>

#include "ui-kit/src/host/host.h"
#include "ui-kit/src/host/keys.h"

namespace palvoro::ui_kit {

struct SearchField {
  std::string hint = "Search";
  std::optional<float> width;  // none: the area's available width
  std::string* query = nullptr;
  std::optional<Id> id;        // of the text input; none: the area's id with "search"
  std::optional<Shortcut> focus_shortcut;
  bool large = false;          // 34 high, 15-point text, 16-point magnifier
};

SearchField search_field(std::string& query);
// The text input's response; `changed` reports typing only.
Response search_field_ui(SearchField field, Ui& ui);
Response search_field_widget(SearchField field, Ui& ui);

}  // namespace palvoro::ui_kit
