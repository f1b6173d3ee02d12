#pragma once
// Release notes: the feed's HTML turned into plain lines for "What's new".

#include <string>
#include <string_view>
#include <vector>

namespace palvoro::updater::notes {

// The HTML as lines of text: block tags end lines, list items start with a
// bullet, a fixed set of entities is decoded, and head, title, style, script
// and comments are dropped. Never an empty line or a lone bullet.
std::vector<std::string> html_to_lines(std::string_view html);

// Ends the current line: kept when, trimmed, it holds more than a bullet.
void end_line(std::vector<std::string>& lines, std::string& current);

// Adds text found outside tags: entities decoded, runs of white space
// folded to one space and none at the start of a line.
void push_text(std::string& current, std::string_view raw);

}  // namespace palvoro::updater::notes
