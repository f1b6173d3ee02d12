#pragma once
// The recording settings agents may read and change: 23 of them, each with
// the name agents use, its key in settings.json and a line that says what it
// does. Everything else in the settings is the person's alone.

#include <optional>
#include <string>
#include <string_view>

#include "agent/src/wire/messages.h"
#include "app/src/settings/settings.h"

namespace palvoro::agents {

class Host;

namespace prefs {

// Why `value` cannot be the setting `name`, for the four settings whose
// values are checked here; none when it can (or is left to the reader).
std::optional<std::string> check_value(std::string_view name, const json::Value& value);

Reply get_settings(const settings::Settings& current);
// Changes what `args["settings"]` names, all or nothing; saves and tells
// the person which agent changed what.
Reply set_settings(Host& host, std::string_view label, const json::Value& args);

}  // namespace prefs
}  // namespace palvoro::agents
