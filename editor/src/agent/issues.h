#pragma once
// What is still worth fixing in an edit before export, for agents: each issue
// with its severity, kind, one sentence to act on and, where it has one, the
// stretch of the edit it concerns. The check tool answers the list; the
// timeline read shows the first messages.

#include "editor/src/agent/replies.h"

namespace palvoro::agents {

// In search order; empty without a project. Reads only.
json::Value find_issues(const EditorState* state);

// The list with a one-line summary.
Reply check(const EditorState* state);

}  // namespace palvoro::agents
