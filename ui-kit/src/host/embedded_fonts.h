// Font files built into the program (see ui-kit/CMakeLists.txt).
#pragma once

#include <span>

namespace palvoro::ui_kit {

struct EmbeddedFont {
  const char* name;
  const unsigned char* begin;
  const unsigned char* end;
};

// The fonts found when the program was built, by name ("figtree-400", …).
std::span<const EmbeddedFont> embedded_fonts();

}  // namespace palvoro::ui_kit
