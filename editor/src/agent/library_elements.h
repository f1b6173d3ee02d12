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

struct IconName {
  const char* name;  // "ARROW_UP"
  char32_t glyph;
};
// Every icon of the kit's icon font, in the icon set's own order (empty
// when the build found no font package).
std::span<const IconName> icon_catalogue();

// `query` is already lower-cased; none lists the first icons.
json::Value slide_elements_listing(const std::optional<std::string>& query);

}  // namespace palvoro::agents
