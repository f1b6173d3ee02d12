#include "editor/src/session/interactive_demos.h"

#include <cctype>
#include <cstdlib>

namespace palvoro {

bool interactive_demos_from(std::optional<std::string_view> value) {
  if (!value) return true;
  if (*value == "0") return false;
  constexpr std::string_view kFalse = "false";
  if (value->size() != kFalse.size()) return true;
  for (std::size_t i = 0; i < kFalse.size(); ++i)
    if (std::tolower(static_cast<unsigned char>((*value)[i])) != kFalse[i]) return true;
  return false;
}

bool interactive_demos_enabled() {
  static const bool on = [] {
    const char* v = std::getenv("PALVORO_INTERACTIVE_DEMOS");
    return interactive_demos_from(v ? std::optional<std::string_view>(v) : std::nullopt);
  }();
  return on;
}

}  // namespace palvoro
