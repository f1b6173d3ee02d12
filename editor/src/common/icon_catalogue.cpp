/*
 * Builds a constant table of icons from an included list and looks names up in it.
 */
#include "editor/src/common/icon_catalogue.h"

#include <iterator>
#include <string>

namespace palvoro::pieces {

namespace {

// The closing null entry keeps the array valid when the include adds nothing. icon_catalogue
// leaves it out of the span, so the search never compares against a null name.
constexpr IconName kIcons[] = {
#include "icon_catalogue.inc"
    {nullptr, 0},
};

}  // namespace

std::span<const IconName> icon_catalogue() { return {kIcons, std::size(kIcons) - 1}; }

std::optional<IconName> find_icon(std::string_view name) {
  std::string wanted;
  // Brings the name to the table's spelling: "arrow-up" becomes "ARROW_UP". Only a to z are
  // raised; other characters pass unchanged.
  for (char c : name) {
    if (c == ' ' || c == '-') c = '_';
    wanted += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (const IconName& icon : icon_catalogue())
    if (wanted == icon.name) return icon;
  return std::nullopt;
}

}  // namespace palvoro::pieces
