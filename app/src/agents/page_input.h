#pragma once
// What the application knows about its agents, as the bridge hands it to the
// settings' Agents page each frame the page shows: the clients' set-up
// states, the last set-up message, the server, the recording and the
// activity lines.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/src/setup/setup.h"

namespace palvoro::agents {

struct ClientState {
  setup::Client client = setup::Client::ClaudeCode;
  setup::SetupStatus state = setup::SetupStatus::Absent;
};

struct SetupMessage {
  bool succeeded = false;
  std::string text;
};

// Made each frame the page shows.
struct AgentsPageInput {
  std::vector<ClientState> clients;         // the seven clients in order
  std::vector<std::string> activity;        // newest first, at most 8
  std::optional<std::string> server_failure;  // the last failed start of the agent server
  std::optional<std::filesystem::path> mcp_path;
  std::optional<std::string> recording_line;  // "{agent} is recording {target}."
  std::optional<SetupMessage> last_setup;
  std::size_t agent_jobs = 0;
  bool server_running = false;
  std::optional<setup::Client> connecting;
};

// "just now", "{n} s ago", "{n} min ago", "{n} h ago".
std::string age_text(double seconds);
// "{agent} {text}[ ×{count}] · {age}".
// `failed`: the call was refused or failed, and the line says so.
std::string activity_line(std::string_view label, std::string_view text, std::uint64_t count, double age_seconds,
                          bool failed = false);

}  // namespace palvoro::agents
