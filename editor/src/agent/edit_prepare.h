#pragma once
// Edits that need media made first: the videos of add_video converted into
// the recording's format, the pages of add_deck drawn, frames of the
// recording captured for slide_picture_frame, and the recording's sound
// listened to for coughs before the first clean_up_speech that cuts them. The work runs on an
// "agent-call" worker that touches no editor state; what it made comes back
// as a continuation that the editor runs on its UI thread, which checks the
// project again, joins the videos into the recording and applies the edit.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "agent/src/wire/messages.h"
#include "editor/src/agent/op.h"
#include "editor/src/agent/prepared.h"
#include "editor/src/agent/replies.h"
#include "project/src/timeline.h"

namespace palvoro {
struct Editor;
struct EditorState;
}  // namespace palvoro

namespace palvoro::agents {

// A converted video waiting to be joined: its folder holds one session.
struct ConvertedVideo {
  std::string path;  // as the operation names it
  std::string name;
  std::filesystem::path folder;
};

// The coughs and throat clears heard in a recording's sound (recording ms),
// or why they couldn't be listened for.
struct HeardCoughs {
  std::filesystem::path folder;
  std::vector<TimeRange> sounds;
  std::optional<std::string> failure;
};

// What the worker hands back, run once on the UI thread.
struct EditContinuation {
  std::vector<ConvertedVideo> videos;
  std::filesystem::path recording;
  AgentInfo agent;
  std::optional<std::string> error;  // the preparation failed
  std::optional<HeardCoughs> coughs;
  // Absent: only videos were prepared.
  std::optional<std::variant<PreparedEdit, std::string>> slides;
  json::Value args;
  std::uint64_t session = 0;
  std::uint64_t revision = 0;
};

// What a batch asks to have made before it runs.
struct PreparationWork {
  std::vector<std::string> videos;  // absolute video paths, once each
  std::vector<std::vector<std::string>> decks;
  struct Frame {
    std::uint64_t slide = 0;
    bool after = false;
  };
  std::vector<Frame> frames;
  bool coughs = false;  // listen to the recording's sound first
  bool empty() const { return videos.empty() && decks.empty() && frames.empty() && !coughs; }
};
// Whether the coughs of the open recording were listened for.
bool coughs_heard(const EditorState& s);
// The work of the operations; a dry run converts no video. Coughs are
// listened for once per recording: `s` tells whether they were already.
PreparationWork preparation_work(const std::vector<Op>& ops, bool dry_run, const EditorState& s);

// Removes each converted video's folder, ignoring failures.
void remove_prepared_folders(std::span<const ConvertedVideo> videos);

// Starts the preparation for an edit call that needs it; pending on the
// edit's reply, kept once the editor finished the edit, or the refusal.
ToolOutcome start_prepared_edit(Editor& editor, const AgentInfo& agent, const json::Value& args,
                                const std::vector<Op>& ops, PreparationWork work);

// The reply of the waiting edit call (`editor` none: no editor is open).
Reply finish_prepared_edit(EditContinuation continuation, Editor* editor);

// Once a frame on the UI thread: the continuations that arrived are run and
// their replies sent.
void pump_prepared_edits(Editor* editor);
// Preparations still running or waiting to be finished.
std::size_t prepared_edits_pending();

}  // namespace palvoro::agents
