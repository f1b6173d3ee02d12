#pragma once
// Text and number helpers of the launch pack: Markdown escaping, link
// targets, chapter lines and the kept length of a cut.

#include <string>
#include <string_view>
#include <utility>
#include <span>

namespace palvoro::launch {

// Text made safe for one Markdown line: tab, line feed and carriage return
// become a space; # * [ \ ] _ ` | ~ get a backslash; & < > become entities;
// other control characters are dropped.
std::string escape_markdown(std::string_view text);

// A relative file path made safe as a Markdown link target: every byte that
// may not stand in a URL path segment is percent-encoded, "/" is kept as the
// separator. Parentheses and ":" are encoded too, so that neither the link
// syntax nor a scheme-like first segment can change what the link points at.
std::string encode_link_target(std::string_view path);

// A full address (already checked to be a usable link) made safe as a
// Markdown link target: only space, parentheses and angle brackets are
// percent-encoded, so that its scheme, query and fragment keep working.
std::string encode_link_address(std::string_view address);

// "MM:SS Title\n", or "H:MM:SS Title\n" with `hours`.
std::string chapter_line(double start_ms, std::string_view title, bool hours);

// The stamp of a chapter line alone.
std::string chapter_stamp(double start_ms, bool hours);


}  // namespace palvoro::launch
