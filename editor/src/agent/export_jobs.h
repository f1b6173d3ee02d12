#pragma once
// The agent `export` tool: a video or GIF, the sound alone, a still picture, a captions file
// or a launch pack of the open project. Captions are written at once; the
// others start a job whose thread renders under hidden partial names and
// moves the finished files into place, so a failed or cancelled export
// leaves nothing behind.

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "agent/src/wire/messages.h"
#include "base/src/cancel.h"
#include "base/src/thread.h"
#include "compositor/src/export/export_settings.h"
#include "editor/src/agent/jobs.h"

namespace palvoro {
struct Editor;
struct EditorState;
}  // namespace palvoro

namespace palvoro::agents {

// Starts `body` on the thread "agent-{kind}" with its reporting end and the
// job's cancel flag, and registers the job running at "Starting…". The job
// id, or the failure when no thread could be started.
std::variant<std::string, Reply> start_job_thread(Jobs& jobs, JobKind kind, const AgentInfo& agent,
                                                  std::function<void()> wake,
                                                  std::function<void(JobProgress&, const CancelFlag&)> body);

// The entry: reads `format`, refuses a second running export and hands the
// call to the format's handler.
Reply export_tool(Editor& editor, const AgentInfo& agent, Jobs& jobs, const json::Value& args);

Reply export_video(Editor& editor, const AgentInfo& agent, Jobs& jobs, const json::Value& args,
                   exporting::ExportSettings settings);
Reply export_still(Editor& editor, const AgentInfo& agent, Jobs& jobs, const json::Value& args);
// The project's sound alone as an M4A, mixed as the Export sheet mixes it.
Reply export_sound_file(Editor& editor, const AgentInfo& agent, Jobs& jobs, const json::Value& args);
Reply export_captions(EditorState& state, const json::Value& args);
Reply export_launch_pack(Editor& editor, const AgentInfo& agent, Jobs& jobs, const json::Value& args);

// A frame's moment: a moment argument, plain seconds taken as they are,
// clamped into 0 .. `last_ms` (the last frame's time).
std::variant<double, Reply> frame_moment(EditorState& state, const json::Value& value, std::string_view name,
                                         double last_ms);

// "The export failed: …", or the cancelled answer for "cancelled".
Reply export_failure(const std::string& why);

}  // namespace palvoro::agents
