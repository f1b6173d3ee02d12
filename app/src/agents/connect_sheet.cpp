#include "app/src/agents/connect_sheet.h"

#include <fmt/format.h>

#include "app/src/agents/connect.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/sheet.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::agents {

using ui_kit::button_ui;
using ui_kit::ButtonKind;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::KitButton;
using ui_kit::theme;
using ui_kit::Ui;

namespace {

std::string name_of(std::uint8_t agent) {
  return std::string(setup::display_name(setup::kClients[agent % setup::kClients.size()]));
}

void body_text(Ui& ui, const std::string& text) {
  ui_kit::wrapped_text(ui, text, FontChoice{FontFamily::Proportional, 13}, theme(ui).text);
}

void note(Ui& ui, const std::string& text, bool warning) {
  const ui_kit::Palette p = theme(ui);
  ui_kit::wrapped_text(ui, text, FontChoice{FontFamily::Proportional, 13}, warning ? p.warning : p.text_secondary);
}

void copy_button(Ui& ui, std::string_view key, const std::string& text, std::optional<AgentAction>& action) {
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
    if (button_ui(row, KitButton("Copy").with_tooltip("Copy, then paste it into your agent's chat")).clicked)
      action = AgentAction{AgentAction::Kind::CopyText, {}, text};
  }, std::string(key));
}

void pick_view(Ui& ui, const SheetInput& in, std::optional<AgentAction>& action) {
  if (in.agents_off) note(ui, "Agents are off in Settings. Connecting one turns them on.", true);
  if (in.mcp_missing) note(ui, "This copy of Palvoro has no palvoro-mcp next to it. Reinstall Palvoro to connect agents.", true);
  for (std::size_t i = 0; i < setup::kClients.size(); ++i) {
    const setup::Client c = setup::kClients[i];
    const setup::SetupStatus st = i < in.states.size() ? in.states[i] : setup::SetupStatus::Absent;
    ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
      row.set_enabled(!in.mcp_missing);
      body_text(row, std::string(setup::display_name(c)));
      if (button_ui(row, KitButton(st == setup::SetupStatus::Current ? "Open" : "Connect")).clicked && !in.mcp_missing)
        action = AgentAction{AgentAction::Kind::SetUp, c, {}};
    }, std::string(setup::canonical_name(c)));
  }
}

void connecting_view(Ui& ui, setup::Client c, const AgentStatus& status, std::optional<AgentAction>& action) {
  const std::string name(setup::display_name(c));
  if (status.in_progress) {
    note(ui, fmt::format("Adding Palvoro to {}\u2026", name), false);
    return;
  }
  if (status.error) {
    note(ui, *status.error, true);
    if (button_ui(ui, KitButton("Try again")).clicked) action = AgentAction{AgentAction::Kind::SetUp, c, {}};
    return;
  }
  note(ui, fmt::format("Added Palvoro to {}\u2019s settings.", name), false);
  if (status.connected) {
    note(ui, fmt::format("{} reached Palvoro.", name), false);
    return;
  }
  if (const std::string_view word = client_command_word(c); !word.empty()) {
    body_text(ui, "Start a new session in your terminal:");
    body_text(ui, std::string(word));
    copy_button(ui, "command", std::string(word), action);
    body_text(ui, fmt::format("A session that\u2019s already running keeps going without Palvoro until you restart it "
                              "(exit, then {}).",
                              word));
  } else {
    body_text(ui, std::string(setup::next_step_sentence(c)));
  }
  note(ui, fmt::format("Waiting for {} to reach Palvoro\u2026", name), false);
}

void ready_view(Ui& ui, setup::Client c, std::optional<AgentAction>& action) {
  const std::string name(setup::display_name(c));
  body_text(ui, ui_kit::words::for_windows_owned(
                    fmt::format("{} edits the open video while you watch, and each change is one ⌘Z. It exports, "
                                "and records only what you let it. Sharing and deleting your projects stay yours.",
                                name)));
  const char* suggestions[] = {
      "Make a short demo video of what I just built, with Palvoro.",
      "Polish my latest Palvoro recording: cut the dead time, zoom in on the clicks, and add a title and an end card.",
      "Reproduce the bug I describe next on camera with Palvoro, and export a short clip for the issue.",
      "Turn my latest Palvoro project into launch files: the full demo, a short cut, a GIF and a thumbnail.",
  };
  body_text(ui, "Things to ask it");
  for (std::size_t i = 0; i < std::size(suggestions); ++i) {
    body_text(ui, fmt::format("\u201c{}\u201d", suggestions[i]));
    copy_button(ui, "suggestion-" + std::to_string(i), suggestions[i], action);
  }
}

void other_view(Ui& ui, const std::optional<std::filesystem::path>& mcp, std::optional<AgentAction>& action) {
  body_text(ui, "Copy a message for your agent");
  body_text(ui, "Paste it into your agent\u2019s chat: it adds Palvoro to its own settings.");
  if (mcp) copy_button(ui, "message", setup::agent_prompt(*mcp), action);
  body_text(ui, "Copy setup");
  body_text(ui, "The JSON most MCP clients take, for their settings file.");
  if (mcp)
    if (auto json = setup::generic_json("{}", *mcp)) copy_button(ui, "json", *json, action);
  body_text(ui, "Then restart the agent. The first time it reaches Palvoro, Palvoro asks you to allow it.");
}

struct Footer {
  bool finish = false;
  std::uint8_t step = 255;
};

}  // namespace

std::string connect_sheet_title(const ConnectSheet& sheet, const AgentStatus& status) {
  switch (sheet.step) {
    case 1: return "Connect " + name_of(sheet.agent);
    case 2: return name_of(sheet.agent) + (status.connected ? " is connected" : " is set up");
    case 3: return "Another agent";
    default: return "Connect an agent";
  }
}

std::string connect_sheet_subtitle(const ConnectSheet& sheet, const AgentStatus& status) {
  switch (sheet.step) {
    case 1:
      return "Palvoro adds itself to the agent\u2019s settings, then finishes on its own when the agent reaches it.";
    case 2:
      return status.connected ? "Ask it from its own chat. Palvoro shows what it does while it works."
                              : "Once it\u2019s running, ask it from its own chat. Palvoro shows what it does while it works.";
    case 3:
      return "Palvoro works with any agent that takes MCP servers: Windsurf, Zed, Cline, Goose, Warp and more.";
    default:
      return "Pick the coding agent you use. Palvoro adds itself to it, so you can ask it to record, edit and export "
             "videos with you.";
  }
}

std::optional<AgentAction> connect_sheet(Ui& ui, ConnectSheet& sheet, const AgentStatus& status, const SheetInput& input,
                                         const std::optional<std::filesystem::path>& mcp) {
  ui_kit::sheet::Sheet s = ui_kit::sheet::make("app-connect-agent", connect_sheet_title(sheet, status));
  s = ui_kit::sheet::width(ui_kit::sheet::subtitle(std::move(s), connect_sheet_subtitle(sheet, status)), 480);
  const setup::Client client = setup::kClients[sheet.agent % setup::kClients.size()];
  std::optional<AgentAction> chosen;
  bool other = false;
  auto shown = ui_kit::sheet::show(
      s, ui,
      [&](Ui& body) {
        switch (sheet.step) {
          case 0:
            pick_view(body, input, chosen);
            if (button_ui(body, KitButton("Set up")).clicked) other = true;
            break;
          case 1: connecting_view(body, client, status, chosen); break;
          case 2: ready_view(body, client, chosen); break;
          default: other_view(body, mcp, chosen); break;
        }
      },
      [&](Ui& row) {
        Footer f;
        const bool connected = status.connected;
        const bool done = sheet.step >= 2 || (sheet.step == 1 && connected);
        KitButton finish(sheet.step == 0 ? "Cancel" : done ? "Done" : "Close");
        finish.kind = done ? ButtonKind::Primary : ButtonKind::Secondary;
        if (button_ui(row, std::move(finish)).clicked) f.finish = true;
        if (sheet.step == 1 && !status.in_progress && !connected && !status.error &&
            button_ui(row, KitButton("Skip").with_kind(ButtonKind::Ghost)).clicked)
          f.step = 2;
        if (sheet.step >= 2 || (sheet.step == 1 && !status.in_progress))
          row.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& left) {
            if (button_ui(left, KitButton("Back").with_icon("\xee\x81\x98").with_kind(ButtonKind::Ghost)).clicked)
              f.step = 0;
          }, "back");
        return f;
      });
  if (other) sheet.step = 3;
  if (shown.footer && shown.footer->step != 255) sheet.step = shown.footer->step;
  if ((shown.footer && shown.footer->finish) || shown.close) return chosen ? chosen : AgentAction{};
  return chosen;
}

}  // namespace palvoro::agents
