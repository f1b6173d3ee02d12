#include "app/src/ui/settings_view/agents_pane.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "agent/src/wire/identity.h"
#include "app/src/ui/settings_view/rows.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::agents_pane {

using settings_view::changed;
using settings_view::control_row;
using settings_view::RequestList;
using settings_view::RowList;
using settings_view::SettingsRequest;
using ui_kit::available_width;
using ui_kit::button_ui;
using ui_kit::ButtonKind;
using ui_kit::ButtonSize;
using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::KitButton;
using ui_kit::Rect;
using ui_kit::theme;
using ui_kit::Ui;

std::string coding_agents_subtitle(const settings::Settings& s, const AgentsPageInput& in) {
  if (!s.agents_enabled) return "Off: agents can't reach Palvoro.";
  if (in.server_failure) return *in.server_failure;
  if (in.recording_line) return *in.recording_line;
  if (!in.server_running) return "Starting\u2026";
  if (in.agent_jobs == 0) return "On. Agents you connect start right away; others ask once first.";
  if (in.agent_jobs == 1) return "On. An agent's export or speech is running.";
  return fmt::format("On. {} agent jobs are running.", in.agent_jobs);
}

std::string_view client_subtitle(const ClientState& row, const AgentsPageInput& in) {
  if (in.connecting == row.client) return "Connecting\u2026";
  switch (row.state) {
    case setup::SetupStatus::Absent: return "Not connected yet";
    case setup::SetupStatus::Outdated: return "Needs updating";
    case setup::SetupStatus::Current: return "Added";
  }
  return "Not connected yet";
}

std::string_view client_action(setup::SetupStatus state) {
  switch (state) {
    case setup::SetupStatus::Absent: return "Connect";
    case setup::SetupStatus::Outdated: return "Update";
    case setup::SetupStatus::Current: return "Reconnect";
  }
  return "Connect";
}

std::string connect_hint(const AgentsPageInput& in) {
  if (in.last_setup) return in.last_setup->text;
  if (in.mcp_path)
    return fmt::format(
        "Any other MCP client: run {} over stdio. In a terminal, `palvoro-mcp call status` does the same.",
        in.mcp_path->string());
  return "This copy of Palvoro has no palvoro-mcp next to it; reinstall Palvoro to add it to agents.";
}

bool remove_recording_agent(settings::Settings& s, std::size_t index) {
  if (index >= s.recording_agents.size()) return false;
  const std::string label = s.recording_agents[index];
  s.recording_agents.erase(s.recording_agents.begin() + std::ptrdiff_t(index));
  if (auto id = installation_id_of_label(label))
    for (settings::ConnectedAgent& a : s.connected_agents)
      if (a.fingerprint == *id) a.record_windows = false;
  return true;
}

bool remove_allowed_agent(settings::Settings& s, std::size_t index) {
  if (index >= s.allowed_agents.size()) return false;
  const std::string label = s.allowed_agents[index];
  s.allowed_agents.erase(s.allowed_agents.begin() + std::ptrdiff_t(index));
  std::erase(s.recording_agents, label);
  if (auto id = installation_id_of_label(label))
    std::erase_if(s.connected_agents, [&](const settings::ConnectedAgent& a) { return a.fingerprint == *id; });
  return true;
}

namespace {

// A framed block of hint lines: 16 points at the sides, 12 above and below.
void hint_block(Ui& ui, const std::function<void(Ui&)>& body) {
  const float W = available_width(ui);
  ui.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& outer) {
    Rect top = outer.allocate({W, 12});
    Ui inner = outer.child({{top.min.x + 16, top.max.y}, {top.max.x - 16, top.max.y + 4000}});
    inner.set_spacing({8, 6});
    body(inner);
    outer.allocate({W, inner.used().height() + 12});
  });
}

// A divider across the card, as between rows.
void divider(Ui& ui) {
  Rect strip = ui.allocate({available_width(ui), 1});
  ui.line({strip.min.x + 16, strip.center().y}, {strip.max.x, strip.center().y}, 1, theme(ui).hairline);
}

// One "Remove" row per label; the index of the clicked one, if any.
// `rows` goes on from what the card drew before.
std::optional<std::size_t> label_rows(RowList& rows, const std::vector<std::string>& labels,
                                      const std::function<std::optional<std::string>(const std::string&)>& subtitle) {
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string title = agent_label_short(labels[i]);
    const std::optional<std::string> sub = subtitle(labels[i]);
    control_row(rows, title, sub ? std::optional<std::string_view>(*sub) : std::nullopt, 0, [&](Ui& cell) {
      cell.layout(Ui::Flow::RightToLeft, Ui::Align::Center, [&](Ui& scope) {
        if (button_ui(scope, KitButton("Remove").with_size(ButtonSize::Small)).clicked) clicked = i;
      }, "remove-" + std::to_string(i));
    });
  }
  return clicked;
}

}  // namespace

void hint(Ui& ui, std::string_view text) { settings_view::hint_text(ui, text); }

void coding_agents(Ui& ui, settings::Settings& s, const AgentsPageInput& in, RequestList& requests) {
  RowList rows = settings_view::begin_rows(ui);
  const std::string subtitle = coding_agents_subtitle(s, in);
  if (settings_view::toggle_row(rows, "Allow coding agents", subtitle, s.agents_enabled)) changed(requests);
}

void connect_rows(Ui& ui, const AgentsPageInput& in, RequestList& requests) {
  RowList rows = settings_view::begin_rows(ui);
  for (const ClientState& row : in.clients) {
    control_row(rows, setup::display_name(row.client), client_subtitle(row, in), 0, [&](Ui& cell) {
      cell.layout(Ui::Flow::RightToLeft, Ui::Align::Center, [&](Ui& scope) {
        if (in.mcp_path &&
            button_ui(scope, KitButton("Copy setup")
                                 .with_icon("\xee\x87\x8a")
                                 .with_kind(ButtonKind::Ghost)
                                 .with_size(ButtonSize::Small)
                                 .with_tooltip("Copy what to run or paste to add Palvoro by hand"))
                .clicked)
          requests.push_back(SettingsRequest::copy_text(setup::setup_text(row.client, *in.mcp_path)));
        scope.layout(Ui::Flow::RightToLeft, Ui::Align::Center, [&](Ui& action) {
          action.set_enabled(!in.connecting);
          if (button_ui(action, KitButton(std::string(client_action(row.state)))).clicked && !in.connecting)
            requests.push_back(SettingsRequest::connect_agent(std::uint8_t(row.client)));
        }, "action");
      }, std::string(setup::canonical_name(row.client)));
    });
  }
  divider(ui);
  hint_block(ui, [&](Ui& b) {
    if (in.last_setup) {
      const ui_kit::Palette p = theme(b);
      ui_kit::wrapped_text(b, in.last_setup->text, FontChoice{FontFamily::Proportional, 12},
                           in.last_setup->succeeded ? p.success : p.danger);
    } else {
      hint(b, connect_hint(in));
    }
  });
}

void recording(Ui& ui, settings::Settings& s, RequestList& requests) {
  RowList rows = settings_view::begin_rows(ui);
  const char* sub = s.agents_drive ? "Only inside what an agent records, while it records. Move your mouse to take over."
                                   : "Off: agents record, and you click and type yourself.";
  if (settings_view::toggle_row(rows, "Let agents use the pointer and keyboard", sub, s.agents_drive)) changed(requests);
  auto clicked = label_rows(rows, s.recording_agents,
                            [](const std::string&) { return std::optional<std::string>("Can record windows and phones"); });
  if (clicked && remove_recording_agent(s, *clicked)) changed(requests);
}

void allowed_agents(Ui& ui, settings::Settings& s, RequestList& requests) {
  if (s.allowed_agents.empty()) {
    hint_block(ui, [](Ui& b) { hint(b, "None yet: an agent asks the first time it connects."); });
    return;
  }
  RowList rows = settings_view::begin_rows(ui);
  auto clicked = label_rows(rows, s.allowed_agents, [](const std::string& label) -> std::optional<std::string> {
    // Labels made before installation labels existed.
    if (label.find(" [installation:") == std::string::npos) return "Set up with an older Palvoro: add it again above.";
    return std::nullopt;
  });
  if (clicked && remove_allowed_agent(s, *clicked)) changed(requests);
}

void recent_activity(Ui& ui, const AgentsPageInput& in) {
  divider(ui);
  hint_block(ui, [&](Ui& b) {
    for (const std::string& line : in.activity) hint(b, line);
  });
}

void section(Ui& ui, int index, settings::Settings& s, const AgentsPageInput& in, RequestList& requests) {
  switch (index) {
    case 0: coding_agents(ui, s, in, requests); break;
    case 1: connect_rows(ui, in, requests); break;
    case 2: recording(ui, s, requests); break;
    case 3: allowed_agents(ui, s, requests); break;
    case 4: recent_activity(ui, in); break;
    default: break;
  }
}

}  // namespace palvoro::agents_pane
