#pragma once
// Every icon of the kit's icon font by name, in the icon set's own order:
// what slide icon elements are chosen from, by the person and by agents.

#include <span>

namespace palvoro::pieces {

struct IconName {
  const char* name;  // "ARROW_UP"
  char32_t glyph;
};
// Empty when the build found no font package.
std::span<const IconName> icon_catalogue();

}  // namespace palvoro::pieces
