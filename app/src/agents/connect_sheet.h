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
  std::uint8_t step = 0;   // 0 pick, 1 connecting, 2 ready, 3 another agent
  std::uint8_t agent = 0;  // the chosen client
};

// What the bridge knows of the chosen client.
struct AgentStatus {
  bool connected = false;    // it has reached the program
  bool in_progress = false;  // its setup runs
  std::optional<std::string> error;
};

struct SheetInput {
  std::vector<setup::SetupStatus> states;  // the seven clients in order
  bool mcp_missing = false;
  bool agents_off = false;
};

struct AgentAction {
  enum class Kind : std::uint8_t { Close, SetUp, CopyText };
  Kind kind = Kind::Close;
  setup::Client client = setup::Client::ClaudeCode;
  std::string text;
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
