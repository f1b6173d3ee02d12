// The phrase of an agent's change note.

#include "editor/src/state/agent_note.h"

#include <string_view>

#include "base/src/unicode.h"

namespace palvoro::agents {

std::string edit_phrase(const AgentEditNote& note) {
  std::string_view rest = unicode::trim(note.label);
  // With agent "Ada", the label "Ada: Cut the pause" comes back as "cut the pause".
  if (!note.agent.empty() && rest.substr(0, note.agent.size()) == note.agent) {
    rest.remove_prefix(note.agent.size());
    while (!rest.empty() && (rest.front() == ':' || rest.front() == ' ')) rest.remove_prefix(1);
  }
  if (rest.empty() || rest == "edit") return "changed the edit";
  std::size_t pos = 0;
  // Moves pos past the whole first code point, so a letter of several bytes is lowered complete
  // and the rest stays as written.
  unicode::next_code_point(rest, pos);
  return unicode::to_lower(rest.substr(0, pos)) + std::string(rest.substr(pos));
}

}  // namespace palvoro::agents
