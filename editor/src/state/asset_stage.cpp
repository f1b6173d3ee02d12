// The agent asset stage.

#include "editor/src/state/asset_stage.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "base/src/fsutil.h"
#include "editor/src/state/media.h"

namespace palvoro::projects {

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> g_stages{0};

// `path` below `folder`, compared part by part; none when it is not.
std::optional<fs::path> rest_under(const fs::path& path, const fs::path& folder) {
  // Only the names are compared, without asking the disk: "/p/assets/x/a.png" under "/p/assets/x"
  // gives "a.png", while "/p/ab" is not under "/p/a".
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return std::nullopt;
  }
  fs::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  return rest;
}

}  // namespace

AgentStage::AgentStage(AgentStage&& other) noexcept
    : staging_(std::move(other.staging_)),
      destination_(std::move(other.destination_)),
      project_(std::move(other.project_)) {
  // A moved-from path has no guaranteed value, so it is emptied here: the destructor deletes
  // whatever staging_ names, and only one stage may own the folder.
  other.staging_.clear();
}

AgentStage& AgentStage::operator=(AgentStage&& other) noexcept {
  if (this != &other) {
    // Takes over the folder this stage held and deletes it at the end of the block, after the new
    // paths are in place.
    AgentStage gone(std::move(*this));
    staging_ = std::move(other.staging_);
    destination_ = std::move(other.destination_);
    project_ = std::move(other.project_);
    other.staging_.clear();
  }
  return *this;
}

AgentStage::~AgentStage() {
  if (staging_.empty()) return;
  std::error_code ec;
  fs::remove_all(staging_, ec);
}

Result<AgentStage> create_agent_stage(const fs::path& project_folder) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  // The process id keeps two running editors apart, and the time does so for a later process that
  // is given the same id.
  const std::string name = fmt::format("agent-{}-{}-{}", ::getpid(), ++g_stages, ns);
  AgentStage stage;
  stage.project_ = project_folder;
  stage.destination_ = project_folder / "assets" / name;
  const fs::path staging = project_folder / ("." + name + ".stage");
  std::error_code ec;
  if (!fsutil::create_dir(staging, ec)) {
    return fail(fmt::format("creating {}: {}", staging.string(), ec ? ec.message() : "it already exists"));
  }
  // Set only after this call has made the folder, so the stage of a failed call deletes nothing,
  // not even a folder that was already there.
  stage.staging_ = staging;
  return stage;
}

Result<fs::path> stage_picture_path(const AgentStage& stage, const fs::path& file) {
  fs::path rest;
  if (auto inside = rest_under(file, stage.staging())) {
    rest = std::move(*inside);
  } else {
    auto placed = assets::slide_picture_path(file, stage.staging());
    if (!placed) return tl::unexpected(placed.error());
    rest = std::move(*placed);
  }
  // The project part is cut off so the document holds a relative path: with project "/p",
  // "/p/.agent-7-1-5.stage/a.png" becomes "assets/agent-7-1-5/a.png".
  auto destination = rest_under(stage.destination(), stage.project());
  if (!destination) {
    return fail(fmt::format("{} is not inside {}", stage.destination().string(), stage.project().string()));
  }
  return *destination / rest;
}

fs::path unstage_path(const AgentStage& stage, const fs::path& path) {
  const fs::path full = path.is_absolute() ? path : stage.project() / path;
  if (auto rest = rest_under(full, stage.destination())) return stage.staging() / *rest;
  return path;
}

Status commit_staged_asset(AgentStage& stage) {
  std::error_code ec;
  fs::directory_iterator it(stage.staging(), ec);
  if (ec) return fail(fmt::format("listing {}: {}", stage.staging().string(), ec.message()));
  // An empty stage succeeds without making "assets"; its folder stays until the stage is
  // destroyed.
  if (it == fs::directory_iterator()) return {};
  // Only the parent is made: the rename needs it, but would refuse a destination folder that
  // already exists.
  fsutil::create_private_dirs(stage.destination().parent_path(), ec);
  if (ec) return fail(fmt::format("creating {}: {}", stage.destination().parent_path().string(), ec.message()));
  // One rename that refuses a taken destination: nothing is checked first.
  if (::renameat2(AT_FDCWD, stage.staging().c_str(), AT_FDCWD, stage.destination().c_str(), RENAME_NOREPLACE) != 0) {
    // Kept at once, since building the message could change errno.
    const int err = errno;
    if (err == EEXIST || err == ENOTEMPTY) return fail("asset destination already exists");
    return fail(fmt::format("renaming {} to {}: {}", stage.staging().string(), stage.destination().string(),
                            std::strerror(err)));
  }
  // staging_ still names the old place, where the rename has left nothing for the destructor to
  // delete.
  return {};
}

}  // namespace palvoro::projects
