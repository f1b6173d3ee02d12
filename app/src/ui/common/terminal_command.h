#pragma once
// A command to paste into a terminal, shown on lines of its own: the
// program's name first, then one word a line, indented, so that the width
// of a card or a page never breaks a path or a signature in two. A quoted
// word (a path with spaces) stays whole on its line; a screen reader and
// Copy get the one line that is pasted.

#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/src/host/host.h"

namespace palvoro::terminal_command {

// The command's words where a line may break: at the spaces a shell reads
// between words, never inside quotes (an su -c command's inner words
// count, its own quotes around them not).
std::vector<std::string> words(std::string_view command);

// The lines shown: "sudo PROGRAM" (or "su -c 'PROGRAM") first, every further
// word on a line of its own after four spaces.
std::vector<std::string> shown_lines(std::string_view command);

// The Copy button's label of commands[i]: "Copy Command" for a single one,
// else which form it is ("Copy sudo Command", "Copy su Command").
std::string copy_label(const std::vector<std::string>& commands, std::size_t i);

// Draws the lines in the monospace face in the secondary text colour, the
// whole command as their accessible name.
void draw(ui_kit::Ui& ui, const std::string& command);

}  // namespace palvoro::terminal_command
