#pragma once
// Every icon of the kit's icon font by name, in the icon set's own order:
// what slide icon elements are chosen from, by the person and by agents.

#include <optional>
#include <span>
#include <string_view>

namespace palvoro::pieces {

struct IconName {
  const char* name;  // "ARROW_UP"
  char32_t glyph;
};
// Empty when the build found no font package.
std::span<const IconName> icon_catalogue();
// The icon of that name, letters in either case and spaces or hyphens read as
// underscores ("arrow up" is ARROW_UP); none for a name not in the catalogue.
std::optional<IconName> find_icon(std::string_view name);

}  // namespace palvoro::pieces
