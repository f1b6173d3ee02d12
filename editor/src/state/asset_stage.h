#pragma once
// Files an agent's batch brings into a project wait in a hidden staging
// folder inside the project folder; the document already names them where
// they will be once published. Publishing moves the whole folder into
// "assets" in one rename; dropping an unpublished stage deletes it.

#include <atomic>
#include <filesystem>

#include "base/src/error.h"

namespace palvoro::projects {

class AgentStage {
 public:
  AgentStage() = default;
  AgentStage(AgentStage&& other) noexcept;
  AgentStage& operator=(AgentStage&& other) noexcept;
  AgentStage(const AgentStage&) = delete;
  AgentStage& operator=(const AgentStage&) = delete;
  // Deletes the staging folder and what it holds; errors are ignored.
  ~AgentStage();

  // "<project>/.agent-<pid>-<n>-<ns>.stage"
  const std::filesystem::path& staging() const { return staging_; }
  // "<project>/assets/agent-<pid>-<n>-<ns>"
  const std::filesystem::path& destination() const { return destination_; }
  const std::filesystem::path& project() const { return project_; }

 private:
  friend Result<AgentStage> create_agent_stage(const std::filesystem::path& project_folder);
  std::filesystem::path staging_;
  std::filesystem::path destination_;
  std::filesystem::path project_;
};

// Makes the staging folder on disk. Each stage of the process takes the next
// number, so two stages made in one nanosecond still differ.
Result<AgentStage> create_agent_stage(const std::filesystem::path& project_folder);

// Where the document refers to `file` once the stage is published, relative
// to the project folder. A file outside the staging folder is first copied
// into its "assets/slides" (a same-bytes file there is reused).
Result<std::filesystem::path> stage_picture_path(const AgentStage& stage, const std::filesystem::path& file);

// The current place of a path under the destination folder (absolute or
// relative to the project), inside the staging folder; any other path comes
// back as it is.
std::filesystem::path unstage_path(const AgentStage& stage, const std::filesystem::path& path);

// Moves the staging folder to the destination in one rename that never
// replaces anything ("asset destination already exists"); an empty stage
// publishes nothing.
Status commit_staged_asset(AgentStage& stage);

}  // namespace palvoro::projects
