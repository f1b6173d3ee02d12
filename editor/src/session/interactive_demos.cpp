#include "editor/src/session/interactive_demos.h"

#include <cctype>
#include <cstdlib>

namespace palvoro {

bool interactive_demos_from(std::optional<std::string_view> value) {
  if (!value) return false;
  if (*value == "1") return true;
  constexpr std::string_view kTrue = "true";
  if (value->size() != kTrue.size()) return false;
  for (std::size_t i = 0; i < kTrue.size(); ++i)
    if (std::tolower(static_cast<unsigned char>((*value)[i])) != kTrue[i]) return false;
  return true;
}

bool interactive_demos_enabled() {
  static const bool on = [] {
    const char* v = std::getenv("PALVORO_INTERACTIVE_DEMOS");
    return interactive_demos_from(v ? std::optional<std::string_view>(v) : std::nullopt);
  }();
  return on;
}

}  // namespace palvoro
