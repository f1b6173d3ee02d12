#pragma once
// Whether interactive demos are offered: always, unless the
// PALVORO_INTERACTIVE_DEMOS variable is "0" or "false" (any letter case);
// read once per process.

#include <optional>
#include <string_view>

namespace palvoro {

bool interactive_demos_enabled();
// The rule on its own, for a value of the variable (none: unset).
bool interactive_demos_from(std::optional<std::string_view> value);

}  // namespace palvoro
