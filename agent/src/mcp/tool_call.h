#pragma once
// Tool calls: the argument check, the call through the backend and, for job
// tools, waiting on the job by polling its status.

#include <chrono>
#include <string_view>

#include "agent/src/mcp/backend.h"

namespace palvoro::mcp {

inline constexpr std::chrono::seconds kCallLimit{540};
inline constexpr double kDefaultWait = 45;
inline constexpr double kLongestWait = 480;
inline constexpr std::chrono::milliseconds kWaitStep{50};
inline constexpr int kStepsPerPoll = 8;
inline constexpr std::chrono::seconds kCancelJobLimit{5};

// The job id of a reply whose data says a job is running or queued.
std::optional<std::string> running_job(const Reply& reply);

// Calls a tool and, for job tools, waits up to the arguments' "wait" seconds
// for the job to end; a cancelled or timed-out call also cancels its job.
// `progress` hears what the application says the call waits for.
Reply call_and_wait(const ToolBackend& backend, const AgentInfo& agent, std::string_view tool, const json::Value& args,
                    const Cancellation& cancellation, const ToolBackend::Progress& progress = {});

// The MCP tool result of a reply.
json::Value tool_result(const Reply& reply);

}  // namespace palvoro::mcp
