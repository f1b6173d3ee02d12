/*
 * Looks up the icon catalogue in both directions by a linear scan whose first match wins. The
 * shown label is not a key: glyph_named compares the raw table name, so it takes ARROW_LEFT but
 * not "Arrow left".
 */
#include "editor/src/cells/icon_names.h"

#include <algorithm>
#include <cctype>

#include "base/src/ascii_case.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/src/common/icon_catalogue.h"

namespace palvoro::icons {

namespace {

}  // namespace

std::optional<std::string> label_for_glyph(std::string_view glyph) {
  for (const pieces::IconName& icon : pieces::icon_catalogue()) {
    if (segmented::icon_glyph(icon.glyph) != glyph) continue;
    std::string name = unicode::ascii_lower(icon.name);
    std::replace(name.begin(), name.end(), '_', ' ');
    // toupper needs an unsigned char value; a negative char would be undefined behaviour.
    if (!name.empty()) name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
  }
  return std::nullopt;
}

std::optional<std::string> glyph_named(std::string_view name) {
  for (const pieces::IconName& icon : pieces::icon_catalogue())
    if (icon.name == name) return segmented::icon_glyph(icon.glyph);
  return std::nullopt;
}

}  // namespace palvoro::icons
