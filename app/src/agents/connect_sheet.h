#pragma once
// The connect-agent sheet: pick a client, let the program add itself to the
// client's settings, see when the client reaches it, and what to ask it; or
// how to add any other agent by hand. The sheet owns its steps and footer;
// what a click asks for is returned for the bridge to carry out.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent/src/setup/setup.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::agents {

// Kept by the caller between frames.
struct ConnectSheet {
  ConnectSheet(std::uint8_t step_ = 0, std::uint8_t agent_ = 0) : step(step_), agent(agent_) {}
  std::uint8_t step = 0;   // 0 pick, 1 connecting, 2 ready, 3 another agent
  std::uint8_t agent = 0;  // the chosen client
  bool expanded = false;   // the pick list shows the clients not found too
  std::optional<std::uint8_t> preselected;  // kept first and shown on the pick list
};

// Where a desktop client's restart stands.
enum class RestartShown : std::uint8_t { None, AskedToQuit, Reopened, StillOpen };

// What the bridge knows of the chosen client.
struct AgentStatus {
  AgentStatus(bool connected_ = false, bool in_progress_ = false, std::optional<std::string> error_ = {})
      : connected(connected_), in_progress(in_progress_), error(std::move(error_)) {}
  bool connected = false;    // it has reached the program
  bool in_progress = false;  // its setup runs
  std::optional<std::string> error;
  bool program_found = false;    // a desktop client's program is on this computer
  bool program_running = false;  // and runs
  RestartShown restart = RestartShown::None;
  bool record_windows = true;  // its connected-agent record lets it record windows
};

struct SheetInput {
  std::vector<setup::SetupStatus> states;  // the seven clients in order
  // Each client's row: 0 connected and running, 1 connected, 2 running,
  // 3 on this computer, 4 not found. Empty: read from `states`.
  std::vector<std::uint8_t> rows;
  std::vector<std::string> suggestions;  // empty: the four without a project
  // Each client's program icon as a picture of the host; 0 (or missing):
  // its initials are drawn instead.
  std::vector<ui_kit::Id> icons;
  bool mcp_missing = false;
  bool agents_off = false;
};

// A row's line under the client's name.
std::string client_row_line(setup::Client client, std::uint8_t status);

struct AgentAction {
  enum class Kind : std::uint8_t { Close, SetUp, CopyText, CopySetup, RestartApp, OpenApp, RecordWindows };
  AgentAction(Kind kind_ = Kind::Close, setup::Client client_ = setup::Client::ClaudeCode, std::string text_ = {},
              bool on_ = false)
      : kind(kind_), client(client_), text(std::move(text_)), on(on_) {}
  Kind kind = Kind::Close;
  setup::Client client = setup::Client::ClaudeCode;
  std::string text;
  bool on = false;  // RecordWindows
  friend bool operator==(const AgentAction&, const AgentAction&) = default;
};

// The title and subtitle of a step.
std::string connect_sheet_title(const ConnectSheet& sheet, const AgentStatus& status);
std::string connect_sheet_subtitle(const ConnectSheet& sheet, const AgentStatus& status);

// Draws the sheet for this frame; what a click chose, or `Close` once it is
// dismissed.
std::optional<AgentAction> connect_sheet(ui_kit::Ui& ui, ConnectSheet& sheet, const AgentStatus& status,
                                         const SheetInput& input, const std::optional<std::filesystem::path>& mcp);

}  // namespace palvoro::agents
