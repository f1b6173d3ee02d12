#pragma once
// The note an agent's committed change leaves in the editor: which agent
// made which step, and when. The agent strip shows it for 12 seconds while
// that step is still the newest one to undo.

#include <cstdint>
#include <optional>
#include <string>

namespace palvoro::agents {

struct AgentEditNote {
  std::optional<std::uint64_t> mark;  // the newest undo step after the change; none: nothing to undo
  std::string agent;                  // the agent's display name
  std::string label;                  // the step's label
  double at_ms = 0;                   // session clock when made, or last hovered
};

// The phrase the strip shows after the agent's name: the label without a
// leading agent name (and the colons and spaces after it), its first letter
// in lower case; "changed the edit" when nothing or only "edit" is left.
std::string edit_phrase(const AgentEditNote& note);

}  // namespace palvoro::agents
