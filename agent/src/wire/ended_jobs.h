#pragma once
// What became of the agents' jobs that were still running when Palvoro
// ended. The ending program writes it beside its agent socket (owner-only);
// palvoro-mcp reads it when an agent asks after a job the program no longer
// knows (it ended, or a new copy started since), so the agent hears that
// Palvoro was closed and what happened to its work rather than that the job
// doesn't exist.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/src/error.h"

namespace palvoro::wire {

struct EndedJob {
  std::string id;     // "job-3"
  std::string owner;  // the owner text the job was kept under
  std::string text;   // what the agent is told
  std::string state = "stopped";  // "stopped", or "done" / "failed" when it ended first
  std::int64_t unix_ms = 0;  // when the program ended
};

// The record's place: beside the agent socket `pipe` names.
std::filesystem::path ended_jobs_path(std::string_view pipe);

// Notes `jobs` in the record, in place of earlier notes of the same job and
// owner; notes older than `kEndedJobsKept` go.
inline constexpr std::chrono::minutes kEndedJobsKept{30};
Status note_ended_jobs(const std::filesystem::path& record, std::span<const EndedJob> jobs);

// The note of job `id` of `owner`, when the record holds one young enough.
std::optional<EndedJob> find_ended_job(const std::filesystem::path& record, std::string_view owner,
                                       std::string_view id);

}  // namespace palvoro::wire
