#pragma once
// Lines written printf-style, as the older parts of the program write them
// ("area: message\n"): on standard error as they are, and each handed to
// the log hook like a line of `log::line`, so that the program's log file
// holds them too.

namespace palvoro::log {

// Formats as printf does; the text may hold several lines or end without a
// line feed. A line's area is the word before its first ": " (none when it
// has no such prefix).
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace palvoro::log
