#pragma once
// The Agents page: turning coding agents on, connecting the clients the
// setup knows, letting agents drive and record, taking back what an agent
// was allowed, and what agents did lately. The page keeps no state: it
// shows the settings and a snapshot the application makes each frame, and
// changes the settings in place, reporting each change as a request.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent/src/setup/setup.h"
#include "app/src/settings/settings.h"
#include "app/src/ui/settings_view/settings_view.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::agents_pane {

struct ClientState {
  setup::Client client = setup::Client::ClaudeCode;
  setup::SetupStatus state = setup::SetupStatus::Absent;
};

struct SetupMessage {
  bool succeeded = false;
  std::string text;
};

// What the application knows about its agents, made each frame the page shows.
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
std::string activity_line(std::string_view label, std::string_view text, std::uint64_t count, double age_seconds);

// The subtitle of "Allow coding agents".
std::string coding_agents_subtitle(const settings::Settings& s, const AgentsPageInput& in);
// A client row's subtitle and its action button's label.
std::string_view client_subtitle(const ClientState& row, const AgentsPageInput& in);
std::string_view client_action(setup::SetupStatus state);
// The hint under the client rows.
std::string connect_hint(const AgentsPageInput& in);

// The list edits behind the two "Remove" buttons; true when something changed.
bool remove_recording_agent(settings::Settings& s, std::size_t index);
bool remove_allowed_agent(settings::Settings& s, std::size_t index);

void hint(ui_kit::Ui& ui, std::string_view text);
void coding_agents(ui_kit::Ui& ui, settings::Settings& s, const AgentsPageInput& in, settings_view::RequestList& requests);
void connect_rows(ui_kit::Ui& ui, const AgentsPageInput& in, settings_view::RequestList& requests);
void recording(ui_kit::Ui& ui, settings::Settings& s, settings_view::RequestList& requests);
void allowed_agents(ui_kit::Ui& ui, settings::Settings& s, settings_view::RequestList& requests);
void recent_activity(ui_kit::Ui& ui, const AgentsPageInput& in);

// The body of section `index` (0 to 4, in the page's order).
void section(ui_kit::Ui& ui, int index, settings::Settings& s, const AgentsPageInput& in,
             settings_view::RequestList& requests);

}  // namespace palvoro::agents_pane
