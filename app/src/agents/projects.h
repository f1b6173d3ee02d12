#pragma once
// The project tools: the recent projects agents may open, opening one in the
// editor (answered once the editor has it), and the check that tells a held
// open call whether its project is there yet.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "agent/src/wire/messages.h"
#include "base/src/kept_answer.h"

namespace palvoro::agents {

class Host;

// A held open_project call: what it asked for and until when it waits.
struct ProjectOpen {
  std::filesystem::path path;  // empty for a blank project
  bool fresh = false;          // a new project: blank, or made of a video or PDF
  std::optional<std::filesystem::path> previous;
  std::chrono::steady_clock::time_point deadline;
  std::chrono::steady_clock::time_point told{};  // when the caller last heard what the call waits for
};
inline constexpr std::chrono::seconds kOpenDeadline{180};

namespace projects {

Reply list(Host& host, std::string_view label, const json::Value& args);

// Either the answer now, or what to wait for.
using Opening = std::variant<Reply, ProjectOpen>;
Opening open(Host& host, const json::Value& args);
// The reply once the project is open, or a failure (the person kept the
// open project when asked whether to save it); none while it may still
// come.
std::optional<Reply> check(Host& host, const ProjectOpen& wanted);

// Moves a project the calling agent recorded to the Trash (with its own
// recording when no other project uses it); anyone else's is refused with
// how to ask the person. The open project is put away by the editor, which
// may answer in a later frame: the reply is then kept for the caller.
using Removal = std::variant<Reply, KeptAnswer<Reply>>;
Removal remove(Host& host, std::string_view label, const json::Value& args);

}  // namespace projects
}  // namespace palvoro::agents
