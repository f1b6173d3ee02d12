#pragma once
// The edit tool: a list of operations applied as one undo step, or nothing
// changed at all; with dry runs and the revision the agent read. Beside it
// the undo and redo tools, which step the same journal.

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "agent/src/wire/messages.h"
#include "editor/src/agent/op.h"
#include "editor/src/agent/prepared.h"
#include "editor/src/agent/replies.h"
#include "editor/src/state/snapshot.h"

namespace palvoro {
struct Editor;
struct EditorState;
}  // namespace palvoro

namespace palvoro::agents {

struct EditArgs {
  std::vector<Op> ops;
  std::vector<std::string> names;  // each operation's "op" word; "?" for an element that names none
};

// The busy answer while the person records or drags something.
std::optional<Reply> edit_busy_check(const Editor& editor);
std::variant<EditArgs, Reply> read_edit_args(const json::Value& args);
std::optional<Reply> check_expected_revision(const EditorState& state, const json::Value& args);
// The undo step's name: trimmed, at most 60 characters; empty gives
// "{agent} edit".
std::string edit_label(const json::Value& args, const AgentInfo& agent);

// Whether the journal shows a new step since the mark: it has entries now
// and had none or another newest one, or it had entries and has none.
struct JournalMark {
  bool any = false;
  std::optional<std::uint64_t> newest;
};
JournalMark journal_mark(const EditorState& state);
bool journal_stepped(const JournalMark& before, const EditorState& state);
// Before an agent change: the state to put back, the journal as it was; the
// pending playhead move is applied and the newest step sealed, so nothing of
// the change merges into an earlier one.
struct AgentStepStart {
  AgentSnapshot snapshot;
  JournalMark before;
};
AgentStepStart begin_agent_step(EditorState& state);
// The newest step takes the agent's label and ends, unless a group is open.
void finish_agent_step(EditorState& state, const std::string& label);
// The display name of the caller; "Agent" when the call names none.
std::string agent_name(const AgentInfo& agent);

// The reply, or pending while the media the operations bring is prepared.
ToolOutcome edit_tool(Editor* editor, const AgentInfo& agent, const json::Value& args);
// Applies the batch with what was prepared for it (nothing, when nothing
// had to be): new files wait in the stage and are published only when the
// batch commits.
Reply apply_edit(Editor* editor, const AgentInfo& agent, const json::Value& args, PreparedEdit prepared = {});
Reply undo_redo_tool(Editor* editor, const json::Value& args, bool redo);

// A batch applied between the window's frames: each slice applies
// operations for about this long, then the window draws and answers.
using Clock = std::chrono::steady_clock;
inline constexpr std::chrono::milliseconds kAgentEditSlice{12};
// The edit tool where the window runs on while a large batch is applied:
// the first slice at once; a batch that does not fit in it waits in the
// editor (`Editor::agent_batch`) and answers when `advance_agent_batch`
// has applied its last slice.
ToolOutcome apply_edit_in_slices(Editor& editor, const AgentInfo& agent, const json::Value& args);
// Applies the waiting batch's next slice; true while operations are left.
bool advance_agent_batch(Editor& editor, Clock::time_point until);
// Whose batch is being applied and how far it is.
struct AgentBatchProgress {
  std::string agent;
  std::size_t done = 0;
  std::size_t total = 0;
};
std::optional<AgentBatchProgress> agent_batch_progress(const Editor& editor);
// The person stops the waiting batch: its next slice puts everything back.
void stop_agent_batch(Editor& editor);

}  // namespace palvoro::agents
