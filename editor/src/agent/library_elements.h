#pragma once
// The slide_elements listing: what can be placed on any slide, a search of
// the icon font's names, the looks a note can take, the colour words and the
// schemas of the element edits.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/src/json/json.h"

namespace palvoro::agents {

// `query` is already lower-cased; none lists the first icons.
json::Value slide_elements_listing(const std::optional<std::string>& query);

}  // namespace palvoro::agents
