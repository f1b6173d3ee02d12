#pragma once
// The library listing for agents: the named choices an edit may use, kind by
// kind, each with one sentence.

#include "editor/src/agent/replies.h"

namespace palvoro::agents {

// Arguments "kind" (compared exactly) and "query" (lower-cased, not
// trimmed; used by the kinds that search).
ToolOutcome list_library(const json::Value& args, const EditorState* state);

}  // namespace palvoro::agents
