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
#include "app/src/agents/page_input.h"
#include "app/src/settings/settings.h"
#include "app/src/ui/settings_view/settings_view.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::agents_pane {

// The page's input is the bridge's snapshot of the agents.
using agents::activity_line;
using agents::age_text;
using agents::AgentsPageInput;
using agents::ClientState;
using agents::SetupMessage;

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
