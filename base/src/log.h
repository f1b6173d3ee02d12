#pragma once
// Log lines: "area: message" on standard error, one whole line per call even
// when threads log at once. The application adds its own log file through the
// hook.

#include <functional>
#include <string_view>

namespace palvoro::log {

// Writes "area: message" and a line feed to standard error, then hands the
// line to the hook, if one is set.
void line(std::string_view area, std::string_view message);

// Called with every line's area and message, on the logging thread; it must be
// safe to call from any thread. An empty function removes the hook.
using Hook = std::function<void(std::string_view area, std::string_view message)>;
void set_hook(Hook hook);

}  // namespace palvoro::log
