/*
 * Draws the connect-agent sheet anew for each frame and hands back the action a click asked for,
 * without carrying any out. `connect_sheet` picks one of four bodies by `sheet.step`, and the
 * body's buttons write into one shared optional action. Changes of step and of the expanded list
 * are gathered in flags while the sheet is laid out and put into `ConnectSheet` only afterwards,
 * so the title, body and footer of a frame agree. From here the step moves to 3 (another agent), 2
 * (Skip) or 0 (Back); picking a client only returns `SetUp` and leaves the step as it was.
 */
#include "app/src/agents/connect_sheet.h"

#include <cmath>

#include <fmt/format.h>

#include "app/src/agents/connect.h"
#include "editor/src/common/agent_marks.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/toggle.h"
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

// The remainder keeps any stored number inside the client table: with seven clients, 8 names the
// client at index 1. `connect_sheet` wraps the number the same way, so the title and the body
// speak of the same client.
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

// The copying itself is left to the caller: the action carries the text, and its client field
// means nothing here. `key` names the row's layout and must differ between the copy buttons of one
// view, as the numbered suggestions do.
void copy_button(Ui& ui, std::string_view key, const std::string& text, std::optional<AgentAction>& action) {
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
    if (button_ui(row, KitButton("Copy").with_tooltip("Copy, then paste it into your agent's chat")).clicked)
      action = AgentAction{AgentAction::Kind::CopyText, {}, text};
  }, std::string(key));
}

// "Pick", "Finish", "Ask": the current step after a small triangle, the
// others after round marks with muted labels.
void steps(Ui& ui, int current) {
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
    row.set_spacing({6, 0});
    const ui_kit::Palette p = theme(row);
    const char* labels[] = {"Pick", "Finish", "Ask"};
    for (int i = 0; i < 3; ++i) {
      const ui_kit::Rect m = row.allocate({8, 14});
      const ui_kit::Vec2 c = m.center();
      if (i == current) {
        // Fills the triangle with 15 level strokes, half a unit apart. Each is 7 * (1 - |dy| /
        // 3.5) long: 7 in the middle, 3 at dy = 2, nothing at the tips. The strokes are 0.6 thick,
        // a little more than their spacing, so no gaps show between them.
        for (float dy = -3.5f; dy <= 3.5f; dy += 0.5f)
          row.line({c.x - 3, c.y + dy}, {c.x - 3 + 7 * (1 - std::abs(dy) / 3.5f), c.y + dy}, 0.6f, p.text);
      } else {
        row.circle(c, 2.5f, p.text_muted);
      }
      const FontChoice font{FontFamily::Proportional, 12};
      const ui_kit::Vec2 size = row.measure_text(labels[i], font);
      const ui_kit::Rect at = row.allocate({size.x, 14});
      row.text({at.min.x, at.center().y - size.y / 2}, labels[i], font, i == current ? p.text : p.text_muted);
    }
  }, "steps");
}

// The caller's `rows` win over `states`, client by client. From `states` alone only 1, 3 and 4 can
// result, since a settings entry does not tell whether a client runs; a client beyond both lists
// counts as not found. The numbers also serve as the sort order of the pick list, so renumbering
// them would reorder it.
std::uint8_t row_status(const SheetInput& in, std::size_t i) {
  if (i < in.rows.size()) return in.rows[i];
  if (i >= in.states.size()) return 4;
  switch (in.states[i]) {
    case setup::SetupStatus::Current: return 1;
    case setup::SetupStatus::Absent: return 4;
    default: return 3;
  }
}

void client_avatar(Ui& ui, setup::Client c, ui_kit::Id icon) {
  const ui_kit::Rect r = ui.allocate({28, 28});
  // An id can be set while the host holds no picture for it; both that case and id 0 fall through
  // to the initials, so the row keeps its 28 by 28 square either way.
  if (icon && ui_kit::find_picture(ui.host(), icon)) {
    ui_kit::paint_picture(ui, icon, r);
    return;
  }
  const ui_kit::Palette p = theme(ui);
  ui.fill_rect(r, 8, p.accent_soft);
  const std::string mono = agent_marks::initials(setup::display_name(c));
  const FontChoice font{FontFamily::Proportional, 11};
  const ui_kit::Vec2 size = ui.measure_text(mono, font);
  ui.text({r.center().x - size.x / 2, r.center().y - size.y / 2}, mono, font, p.text);
}

// Takes the sheet as const: a click on the expansion link only raises `flip_expansion`, and a
// click on a row only fills `action`.
void pick_view(Ui& ui, const ConnectSheet& sheet, const SheetInput& in, std::optional<AgentAction>& action,
               bool& flip_expansion) {
  steps(ui, 0);
  if (in.agents_off) note(ui, "Agents are off in Settings. Connecting one turns them on.", true);
  if (in.mcp_missing) note(ui, "This copy of Palvoro has no palvoro-mcp next to it. Reinstall Palvoro to connect agents.", true);
  std::vector<std::size_t> order(setup::kClients.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto first = [&](std::size_t i) { return sheet.preselected && *sheet.preselected == i; };
  // Sorts indexes, not clients, because `rows`, `states` and `icons` are all looked up by the
  // client's place in `kClients`. The preselected client comes first, then lower status numbers,
  // and equal ones keep the table's order: statuses 4, 1, 3, 1 with client 2 preselected give 2,
  // 1, 3, 0.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (first(a) != first(b)) return first(a);
    return row_status(in, a) < row_status(in, b);
  });
  std::size_t missing = 0;
  for (std::size_t i = 0; i < order.size(); ++i) missing += row_status(in, i) == 4;
  // When no client at all was found, hiding them would leave an empty list, so they are all shown
  // and the link to expand is left out.
  const bool all_missing = missing == order.size();
  for (std::size_t i : order) {
    const setup::Client c = setup::kClients[i];
    const std::uint8_t st = row_status(in, i);
    // A client that was not found stays hidden unless it is the preselected one, the list is
    // expanded, or there is nothing else to show.
    if (st == 4 && !first(i) && !sheet.expanded && !all_missing) continue;
    ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
      row.set_spacing({10, 2});
      client_avatar(row, c, i < in.icons.size() ? in.icons[i] : ui_kit::Id(0));
      row.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& names) {
        names.set_spacing({0, 1});
        body_text(names, std::string(setup::display_name(c)));
        ui_kit::wrapped_text(names, client_row_line(c, st), FontChoice{FontFamily::Proportional, 12},
                             st == 0 || st == 2 ? theme(names).success : theme(names).text_muted);
      }, "names");
      row.layout(Ui::Flow::RightToLeft, Ui::Align::Center, [&](Ui& right) {
        // Without palvoro-mcp nothing new can be connected, so the button is disabled for statuses
        // 2 to 4. Clients already connected (0 and 1) keep theirs, which reads "Open". Both labels
        // send the same `SetUp` action, so the receiver has to tell the two cases apart itself.
        right.set_enabled(!in.mcp_missing || st <= 1);
        if (button_ui(right, KitButton(st <= 1 ? "Open" : "Connect")).clicked && (!in.mcp_missing || st <= 1))
          action = AgentAction{AgentAction::Kind::SetUp, c, {}};
      }, "button");
    }, std::string(setup::canonical_name(c)));
  }
  if (missing > 0 && !all_missing) {
    const std::string link = sheet.expanded ? "Fewer agents" : fmt::format("More agents ({})", missing);
    if (button_ui(ui, KitButton(link)
                          .with_icon(sheet.expanded ? "\xee\x84\xbc" : "\xee\x84\xb6")
                          .with_kind(ButtonKind::Ghost)
                          .with_size(ui_kit::ButtonSize::Small))
            .clicked)
      flip_expansion = true;
  }
}

// A restart under way decides the text before the program's own state does: while the client is
// quitting it may still count as running, and the restart button would otherwise be offered again.
// After `Reopened` nothing is drawn here, which leaves just the waiting line of `connecting_view`.
void desktop_restart(Ui& ui, setup::Client c, const AgentStatus& status, std::optional<AgentAction>& action) {
  const std::string name(setup::display_name(c));
  switch (status.restart) {
    case RestartShown::AskedToQuit: note(ui, fmt::format("Quitting {}\u2026", name), false); return;
    case RestartShown::Reopened: return;
    case RestartShown::StillOpen:
      note(ui, fmt::format("{} is still open: it may be asking to save something. Quit it yourself, then open it again.",
                           name),
           true);
      // Sends the same action as the first restart, so a second try goes through the whole quit
      // and reopen again.
      if (button_ui(ui, KitButton("Try again")).clicked) action = AgentAction{AgentAction::Kind::RestartApp, c, {}};
      return;
    case RestartShown::None: break;
  }
  // Running needs a restart, found but not running needs only opening, and with no program found
  // there is nothing to start, so the client's own next step is given in words.
  if (status.program_running) {
    body_text(ui, fmt::format("{} loads its tools when it opens, so it needs a restart. Anything it\u2019s working on "
                              "now stops: restart it later if it\u2019s busy.",
                              name));
    if (button_ui(ui, KitButton("Restart " + name).with_icon("\xee\x8f\xa4")).clicked)
      action = AgentAction{AgentAction::Kind::RestartApp, c, {}};
  } else if (status.program_found) {
    body_text(ui, fmt::format("Open {} and it loads Palvoro.", name));
    if (button_ui(ui, KitButton("Open " + name)).clicked) action = AgentAction{AgentAction::Kind::OpenApp, c, {}};
  } else {
    body_text(ui, std::string(setup::next_step_sentence(c)));
  }
}

// The checks run in order and each returns: setup running, setup failed, client connected. A new
// try therefore hides an error still held in `status`, and the waiting mark at the end is reached
// only when the entry was added and the client has yet to connect.
void connecting_view(Ui& ui, setup::Client c, const AgentStatus& status, std::optional<AgentAction>& action) {
  const std::string name(setup::display_name(c));
  steps(ui, 1);
  if (status.in_progress) {
    note(ui, fmt::format("Adding Palvoro to {}\u2026", name), false);
    return;
  }
  if (status.error) {
    note(ui, *status.error, true);
    ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
      if (button_ui(row, KitButton("Copy setup").with_tooltip("Copy what to run or paste to add Palvoro by hand")).clicked)
        action = AgentAction{AgentAction::Kind::CopySetup, c, {}};
      if (button_ui(row, KitButton("Try again")).clicked) action = AgentAction{AgentAction::Kind::SetUp, c, {}};
    }, "error-buttons");
    return;
  }
  // There is no separate flag for success: a setup that neither runs nor has an error is taken as
  // done.
  note(ui, fmt::format("Added Palvoro to {}\u2019s settings.", name), false);
  if (status.connected) {
    note(ui, fmt::format("{} reached Palvoro.", name), false);
    return;
  }
  // A command word exists only for the terminal clients, so an empty one sends the desktop clients
  // to the branches below.
  if (const std::string_view word = client_command_word(c); !word.empty()) {
    body_text(ui, "Start a new session in your terminal:");
    ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& box) {
      ui_kit::wrapped_text(box, std::string(word), ui_kit::mono_font(13, false), theme(box).text);
      if (button_ui(box, KitButton("Copy").with_size(ui_kit::ButtonSize::Small)).clicked)
        action = AgentAction{AgentAction::Kind::CopyText, {}, std::string(word)};
    }, "command");
    body_text(ui, fmt::format("A session that\u2019s already running keeps going without Palvoro until you restart it "
                              "(exit, then {}).",
                              word));
  } else if (c == setup::Client::VsCode) {
    body_text(ui, "Open Copilot Chat in Agent mode: Palvoro is among its tools.");
    // The button is the last operand, so it is neither drawn nor clickable when the program
    // already runs or was not found.
    if (!status.program_running && status.program_found && button_ui(ui, KitButton("Open " + name)).clicked)
      action = AgentAction{AgentAction::Kind::OpenApp, c, {}};
  } else {
    desktop_restart(ui, c, status, action);
  }
  (void)ui.allocate({1, 4});
  // The mark fills from left to right while the agent is awaited.
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
    constexpr float kUnit = 0.62f;
    const ui_kit::Rect m = row.allocate({38 * kUnit, 14});
    const ui_kit::Palette p = theme(row);
    agent_marks::waiting_mark(row, m.min.x, m.center().y, kUnit, p.accent, p.accent, row.host().time());
    // The mark is drawn from the host's time and moves only when a new frame comes. This asks for
    // one every 0.06 s, about 16 a second, and stops by itself once the view no longer draws the
    // mark.
    row.host().request_repaint_after(0.06);
    note(row, fmt::format("Waiting for {} to reach Palvoro\u2026", name), false);
  }, "waiting");
}

void ready_view(Ui& ui, setup::Client c, const AgentStatus& status, const SheetInput& in,
                std::optional<AgentAction>& action) {
  const std::string name(setup::display_name(c));
  steps(ui, 2);
  body_text(ui, ui_kit::words::in_desktop_words_owned(
                    fmt::format("{} edits the open video while you watch, and each change is one Ctrl+Z. It exports, "
                                "and records only what you let it. Sharing and deleting your projects stay yours.",
                                name)));
  // The toggle changes this local copy only. The new value travels in the action, and the next
  // frame reads `status` again, so the switch stays flipped only if the caller stores the change.
  bool on = status.record_windows;
  if (ui_kit::toggle_ui(ui, ui_kit::Toggle{fmt::format("Let {} record app windows", name), {}, &on, false}).changed)
    action = AgentAction{AgentAction::Kind::RecordWindows, c, {}, on};
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Start, [&](Ui& row) {
    (void)row.allocate({44, 1});
    note(row, "A whole screen or an area still asks every time.", false);
  }, "record-note");
  body_text(ui, "Things to ask it");
  const std::vector<std::string> suggestions =
      in.suggestions.empty() ? prompt_suggestions(std::nullopt) : in.suggestions;
  for (std::size_t i = 0; i < suggestions.size(); ++i) {
    // The quotation marks are for show: the copy button takes the bare suggestion.
    body_text(ui, fmt::format("\u201c{}\u201d", suggestions[i]));
    copy_button(ui, "suggestion-" + std::to_string(i), suggestions[i], action);
  }
  if (c == setup::Client::ClaudeCode)
    body_text(ui, "In Claude Code they\u2019re slash commands too: /mcp__palvoro__polish-recording, "
                  "/mcp__palvoro__demo-from-changes.");
}

// Both texts to copy are built from the path of palvoro-mcp, so without it the explanations remain
// but their buttons are gone. The JSON button is also left out when `generic_json` gives nothing.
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

// What the footer's buttons asked for, returned from its callback instead of changing the sheet
// during layout. A `step` of 255 means no change; the real steps are 0 to 3.
struct Footer {
  bool finish = false;
  std::uint8_t step = 255;
};

}  // namespace

std::string client_row_line(setup::Client client, std::uint8_t status) {
  switch (status) {
    case 0: return "\u25cf Connected \u00b7 running now";
    case 1: return "Connected";
    case 2: return "\u25cf Running";
    case 3: return client_command_word(client).empty() ? "Installed" : "Set up on this computer";
    default: return ui_kit::words::in_desktop_words_owned("Not found on this computer");
  }
}

std::string connect_sheet_title(const ConnectSheet& sheet, const AgentStatus& status) {
  switch (sheet.step) {
    case 1: return "Connect " + name_of(sheet.agent);
    // Step 2 can be reached through Skip before the client has connected, so the title claims a
    // connection only when `status` has one.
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
  bool flip = false;  // the body may be laid out more than once a frame
  auto shown = ui_kit::sheet::show(
      s, ui,
      [&](Ui& body) {
        switch (sheet.step) {
          case 0:
            pick_view(body, sheet, input, chosen, flip);
            ui_kit::separator(body);
            body.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
              row.set_spacing({10, 2});
              const ui_kit::Rect r = row.allocate({28, 28});
              row.fill_rect(r, 8, theme(row).accent_soft);
              row.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& names) {
                body_text(names, "Another agent");
                ui_kit::wrapped_text(names, "Windsurf, Zed, Cline, Goose: any MCP client",
                                     FontChoice{FontFamily::Proportional, 12}, theme(names).text_muted);
              }, "names");
              row.layout(Ui::Flow::RightToLeft, Ui::Align::Center, [&](Ui& right) {
                if (button_ui(right, KitButton("Set up")).clicked) other = true;
              }, "button");
            }, "another");
            break;
          case 1: connecting_view(body, client, status, chosen); break;
          case 2: ready_view(body, client, status, input, chosen); break;
          default: other_view(body, mcp, chosen); break;
        }
      },
      [&](Ui& row) {
        Footer f;
        const bool connected = status.connected;
        // Steps 2 and 3 have nothing left to wait for, and step 1 is over once the client has
        // connected. The button then reads "Done" and is the primary one; before that it is a
        // plain "Cancel" in step 0 or "Close" in step 1.
        const bool done = sheet.step >= 2 || (sheet.step == 1 && connected);
        KitButton finish(sheet.step == 0 ? "Cancel" : done ? "Done" : "Close");
        finish.kind = done ? ButtonKind::Primary : ButtonKind::Secondary;
        if (button_ui(row, std::move(finish)).clicked) f.finish = true;
        // Skip appears only while a finished setup waits for its client: not while the setup runs,
        // after an error or once connected.
        if (sheet.step == 1 && !status.in_progress && !connected && !status.error &&
            button_ui(row, KitButton("Skip").with_kind(ButtonKind::Ghost)).clicked)
          f.step = 2;
        // Back is held back while a setup runs, so the person stays on the step that shows its
        // outcome; step 0 has nowhere to go back to.
        if (sheet.step >= 2 || (sheet.step == 1 && !status.in_progress))
          row.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& left) {
            if (button_ui(left, KitButton("Back").with_icon("\xee\x81\x98").with_kind(ButtonKind::Ghost)).clicked)
              f.step = 0;
          }, "back");
        return f;
      });
  // The two flags are only ever raised, so a body laid out twice in the frame of a click still
  // moves or flips the sheet once. Toggling `expanded` inside the body would undo itself on the
  // second pass.
  if (other) sheet.step = 3;
  if (flip) sheet.expanded = !sheet.expanded;
  if (shown.footer && shown.footer->step != 255) sheet.step = shown.footer->step;
  // An action chosen in the same frame as the dismissal is returned in place of `Close`, so the
  // click is not lost. A default `AgentAction` is `Close`.
  if ((shown.footer && shown.footer->finish) || shown.close) return chosen ? chosen : AgentAction{};
  return chosen;
}

}  // namespace palvoro::agents
