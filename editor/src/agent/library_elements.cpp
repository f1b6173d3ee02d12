// The slide elements listing.

#include "editor/src/agent/library_elements.h"

#include "editor/src/common/icon_catalogue.h"

#include "agent/src/catalog/slide_ops.h"
#include "base/src/unicode.h"
#include "editor/src/agent/library_callouts.h"

namespace palvoro::agents {

namespace {

// Lists what a slide can hold, with icons filtered by name up to this limit; the icon_search
// sentence below spells out the same 60, so change both together.
constexpr std::size_t kShownIcons = 60;

}  // namespace

json::Value slide_elements_listing(const std::optional<std::string>& query) {
  const auto catalogue = pieces::icon_catalogue();
  json::Value icons = json::Value::array();
  for (const pieces::IconName& icon : catalogue) {
    // Counts matches kept, not names looked at, so a query can still find icons late in the
    // catalogue.
    if (icons.size() == kShownIcons) break;
    // The name is lower-cased to meet a query that already is. An empty query matches every name,
    // as none does.
    if (query && unicode::to_lower(icon.name).find(*query) == std::string::npos) continue;
    std::string glyph;
    unicode::append_utf8(glyph, icon.glyph);
    icons.push_back(json::Value::object({{"name", icon.name}, {"glyph", std::move(glyph)}}));
  }
  json::Value schemas = json::Value::array();
  for (const char* op : {"add_element", "update_element", "remove_element", "arrange_elements"}) {
    schemas.push_back(slides::operation_schema(op));
  }
  // icon_count is the size of the whole catalogue, not of the matches returned.
  return json::Value::object({{"kinds", word_list({"text", "picture", "logo", "shape", "line", "arrow", "note", "icon"})},
                              {"icon_count", catalogue.size()},
                              {"icon_search", "Use query to search names; the first 60 matches are returned."},
                              {"icons", std::move(icons)},
                              {"note_looks", note_looks()},
                              {"colors", word_list({"text", "quiet", "accent", "surface", "custom"})},
                              {"schemas", std::move(schemas)}});
}

}  // namespace palvoro::agents
