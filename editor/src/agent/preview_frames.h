#pragma once
// The agent `preview_frames` tool: one to eight frames of the edit as they
// will export, rendered on a job thread and returned as JPEG pictures in
// base64, never more than 16 MiB of picture text in one answer.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/src/wire/messages.h"
#include "compositor/src/export/stills.h"
#include "editor/src/agent/jobs.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::agents {

// Picture text one answer may carry, in base64 characters.
inline constexpr std::size_t kFramesResultLimit = std::size_t{16} << 20;

Reply preview_frames_tool(Editor& editor, const AgentInfo& agent, Jobs& jobs, const json::Value& args);

// The frames job's reply from the rendered pictures: each encoded as JPEG
// at quality 82; `result_too_large` past `limit` characters.
Reply frames_reply(const std::vector<exporting::Picture>& pictures, std::span<const double> moments_ms,
                   const json::Value& descriptors, std::size_t limit = kFramesResultLimit);

}  // namespace palvoro::agents
