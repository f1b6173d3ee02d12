#include "app/src/ui/common/terminal_command.h"

#include <algorithm>

#include "ui-kit/src/widgets/theme.h"

namespace palvoro::terminal_command {

namespace {
// A space shown on a line that must not break there.
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
}  // namespace

std::vector<std::string> words(std::string_view command) {
  std::vector<std::string> out;
  std::string word;
  char outer = 0;      // the quote the shell is inside of: ', " or none
  bool inner = false;  // inside a quote of the command that su -c runs
  // su -c's one quoted argument is a command line of its own, whose words
  // may each take a line; any other quoted word is one word.
  const bool su = command.starts_with("su -c ");
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    const bool quoted = outer != 0;
    if (c == ' ' && (!quoted || (su && outer == '\'' && !inner))) {
      if (!word.empty()) out.push_back(std::move(word));
      word.clear();
      continue;
    }
    word += c;
    if (outer == '\'') {
      if (c == '\'') outer = 0;
    } else if (outer == '"') {
      if (c == '"') outer = 0;
      else if (c == '\\' && i + 1 < command.size()) word += command[++i];
    } else if (c == '\'' || c == '"') {
      outer = c;
    } else if (c == '\\' && i + 1 < command.size()) {
      // An escaped quote between two quoted runs is a quote of the inner
      // command: '\'' opens or closes a quoted word there.
      if (command[i + 1] == '\'') inner = !inner;
      word += command[++i];
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

std::vector<std::string> shown_lines(std::string_view command) {
  const std::vector<std::string> w = words(command);
  const bool su = command.starts_with("su ");
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < w.size(); ++i) {
    // A quoted word keeps its spaces, which no line break may take.
    std::string shown;
    for (char c : w[i]) {
      if (c == ' ') shown += kNoBreakSpace;
      else shown += c;
    }
    const bool same_line = i > 0 && (i < 2 || (i == 2 && su));
    if (i == 0) lines.push_back(std::move(shown));
    else if (same_line) lines.back() += " " + shown;
    else lines.push_back("    " + shown);
  }
  return lines;
}

std::string copy_label(const std::vector<std::string>& commands, std::size_t i) {
  if (commands.size() < 2 || i >= commands.size()) return "Copy Command";
  return commands[i].starts_with("sudo ") ? "Copy sudo Command" : "Copy su Command";
}

void draw(ui_kit::Ui& ui, const std::string& command) {
  std::string shown;
  for (const std::string& line : shown_lines(command)) shown += (shown.empty() ? "" : "\n") + line;
  const float width = std::max(1.0f, ui.max_rect().max.x - ui.cursor().x);
  ui_kit::Galley g = ui.layout_text(ui_kit::TextLayout::single(
      shown, ui_kit::FontChoice{ui_kit::FontFamily::Monospace, 12}, ui_kit::theme(ui).text_secondary, width));
  const ui_kit::Rect at = ui.allocate(g.size);
  ui.galley(at.min, g);
  ui_kit::AccessNode n;
  n.role = ui_kit::Role::Label;
  n.label = command;
  n.rect = at;
  ui.access(std::move(n));
}

}  // namespace palvoro::terminal_command
