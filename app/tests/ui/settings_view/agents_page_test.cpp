// The Agents page: its subtitles and hints from the application's snapshot,
// the client rows and their buttons, and what the two "Remove" lists take
// away, drawn in a headless kit host.

#include <gtest/gtest.h>

#include "app/src/ui/settings_view/agents_pane.h"
#include "app/tests/ui/settings_view/screen_fixture.h"
#include "ui-kit/src/host/access_tree.h"

namespace palvoro {
namespace {

using agents_pane::AgentsPageInput;
using setup::Client;
using setup::SetupStatus;
using settings_view::RequestKind;
using settings_view::SettingsPage;
using settings_view::SettingsRequest;
using ui_kit::Role;

// Gives each client the same state, in the order of `setup::kClients`, so a test can change one by
// index: `clients[1]` is Codex and `clients[4]` is VS Code. `mcp_path` keeps its default here; a
// test that needs the "Copy setup" buttons has to set it.
AgentsPageInput seven_clients(SetupStatus state = SetupStatus::Absent) {
  AgentsPageInput in;
  for (Client c : setup::kClients) in.clients.push_back({c, state});
  in.server_running = true;
  return in;
}

// The section callback captures `this` and reads `settings` and `input` each time it draws, so
// tests change those fields after construction and then call `frame()`. For the same reason a page
// has to stay at the address where it was built.
struct AgentsPage : settings_view::testing::Screen {
  AgentsPageInput input = seven_clients();
  AgentsPage() {
    view.page = SettingsPage::Agents;
    context.agents_section = [this](ui_kit::Ui& ui, int index, settings_view::RequestList& requests) {
      agents_pane::section(ui, index, settings, input, requests);
    };
  }
  std::vector<const ui_kit::AccessNode*> buttons(std::string_view row) const {
    std::vector<const ui_kit::AccessNode*> out;
    for (const auto* n : nodes(row))
      if (n->role == Role::Button) out.push_back(n);
    return out;
  }
  // Compares the text with both value and label, since a button may carry its action in one and
  // its agent's name in the other. The first match wins, and nullptr means the row offers no such
  // button.
  const ui_kit::AccessNode* button(std::string_view row, std::string_view value) const {
    for (const auto* n : buttons(row))
      if (n->value == value || n->label == value) return n;
    return nullptr;
  }
};

// The order is: switched off, server failure, recording, still starting, then the job count. Cases
// also set states of lower rank, so a swapped order shows the wrong text: the first has a failure,
// a recording and 3 jobs, and still has to read "Off".
TEST(AgentsPage, TheFirstSubtitleThatApplies) {
  struct Case {
    bool enabled;
    std::optional<std::string> failure;
    std::optional<std::string> recording;
    bool running;
    std::size_t jobs;
    std::string shown;
  };
  // Jobs count only once the server runs: 2 jobs with `running` false still give "Starting…". When
  // it runs, 0, 1 and 3 jobs each pick a different sentence, and only the last one prints the
  // number.
  const Case cases[] = {
      {false, "Another copy of Palvoro is answering agents\u2026", "Codex is recording the screen.", true, 3,
       "Off: agents can't reach Palvoro."},
      {true, "Another copy of Palvoro is answering agents\u2026", "Codex is recording the screen.", false, 0,
       "Another copy of Palvoro is answering agents\u2026"},
      {true, std::nullopt, "Codex is recording the screen.", false, 2, "Codex is recording the screen."},
      {true, std::nullopt, std::nullopt, false, 2, "Starting\u2026"},
      {true, std::nullopt, std::nullopt, true, 0, "On. Agents you connect start right away; others ask once first."},
      {true, std::nullopt, std::nullopt, true, 1, "On. An agent's export or speech is running."},
      {true, std::nullopt, std::nullopt, true, 3, "On. 3 agent jobs are running."},
  };
  for (const Case& c : cases) {
    AgentsPage p;
    p.settings.agents_enabled = c.enabled;
    p.input.server_failure = c.failure;
    p.input.recording_line = c.recording;
    p.input.server_running = c.running;
    p.input.agent_jobs = c.jobs;
    p.frame();
    EXPECT_TRUE(p.shows(c.shown)) << c.shown;
  }
  // Flipping the switch changes the setting and asks for a save.
  AgentsPage p;
  // The row has to be drawn before it can be clicked. One click ends with agents off, so this also
  // relies on the default settings having them on.
  p.frame();
  p.click_row("Allow coding agents", Role::Toggle);
  EXPECT_FALSE(p.settings.agents_enabled);
  EXPECT_TRUE(p.asked(RequestKind::SettingsChanged));
}

// A reader hears each button by what it does, labelled by its agent's row:
// "Codex Connect push button", not "Codex" twice.
TEST(AgentsPage, AnAgentsButtonsAreNamedByWhatTheyDoAndLabelledByTheAgent) {
  namespace A = platform::accessibility;
  AgentsPage p;
  // The path is what brings out the "Copy setup" buttons; without it the count of seven below
  // fails.
  p.input.mcp_path = "/opt/palvoro/palvoro-mcp";
  p.frame();
  ui_kit::WindowPlacement place;
  place.size = {900, 1000};
  const A::Window w = ui_kit::access_window(p.s.host, "Settings", 1, place, true);
  // Matches role and name exactly. The pointers lead into `w.objects`, so they hold only as long
  // as `w` does.
  auto find = [&](A::ObjectRole role, std::string_view name) -> std::vector<const A::Object*> {
    std::vector<const A::Object*> out;
    for (const auto& o : w.objects)
      if (o.role == role && o.name == name) out.push_back(&o);
    return out;
  };
  const auto codex = find(A::ObjectRole::Label, "Codex");
  // Stops the test here if the label is missing or doubled, because `codex[0]` is read in the loop
  // below.
  ASSERT_EQ(codex.size(), 1u);
  for (const char* button : {"Connect", "Copy setup"}) {
    SCOPED_TRACE(button);
    const auto all = find(A::ObjectRole::PushButton, button);
    EXPECT_EQ(all.size(), 7u) << "one in each agent's row";
    // All seven buttons share one name, so only `labelled_by` tells them apart. The whole list is
    // compared: a button that named a second label besides Codex would not count.
    const auto codexs = std::count_if(all.begin(), all.end(), [&](const A::Object* o) {
      return o->labelled_by == std::vector<std::uint64_t>{codex[0]->id};
    });
    EXPECT_EQ(codexs, 1);
  }
  EXPECT_TRUE(find(A::ObjectRole::PushButton, "Codex").empty());
}

TEST(AgentsPage, ClientRowsTheirStatesAndButtons) {
  AgentsPage p;
  // The other five rows stay Absent. Outdated turns into "Needs updating" with an "Update" button,
  // and Current into "Added" with "Reconnect".
  p.input.clients[1].state = SetupStatus::Outdated;
  p.input.clients[4].state = SetupStatus::Current;
  p.input.mcp_path = "/opt/palvoro/palvoro-mcp";
  p.frame();
  for (std::string_view name : {"Claude Code", "Codex", "Claude Desktop", "Cursor", "VS Code", "Windsurf", "Gemini CLI"})
    EXPECT_TRUE(p.shows(name)) << name;
  EXPECT_TRUE(p.shows("Needs updating"));
  EXPECT_TRUE(p.shows("Added"));
  ASSERT_NE(p.button("Codex", "Update"), nullptr);
  ASSERT_NE(p.button("VS Code", "Reconnect"), nullptr);
  EXPECT_TRUE(p.shows("Any other MCP client: run /opt/palvoro/palvoro-mcp over stdio. In a terminal, `palvoro-mcp call "
                      "status` does the same."));

  p.click(p.button("Codex", "Update")->rect.center());
  std::vector<SettingsRequest> connects;
  for (const auto& f : p.all)
    for (const auto& r : f)
      if (r.kind == RequestKind::ConnectAgentClient) connects.push_back(r);
  // Comparing the complete list, not just looking for a request, also catches a click that asks
  // twice or asks for another client.
  EXPECT_EQ(connects, (std::vector<SettingsRequest>{SettingsRequest::connect_agent(std::uint8_t(Client::Codex))}));

  // The setup text of that client goes to the clipboard (each one carries a
  // fresh token, so it is compared without it).
  p.all.clear();
  p.click(p.button("Cursor", "Copy setup")->rect.center());
  std::vector<std::string> copied;
  for (const auto& f : p.all)
    for (const auto& r : f)
      if (r.kind == RequestKind::CopyText) copied.push_back(r.text);
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_NE(copied[0].find("\"mcpServers\""), std::string::npos) << copied[0];
  EXPECT_NE(copied[0].find("\"command\": \"/opt/palvoro/palvoro-mcp\""), std::string::npos) << copied[0];
}

// A connection under way disables "Connect" in all the rows, the connecting client's own included,
// and that button keeps its name while "Connecting…" is shown. "Copy setup" stays usable
// throughout.
TEST(AgentsPage, WhileOneClientConnectsNoRowCanStartAnother) {
  AgentsPage p;
  p.input.mcp_path = "/opt/palvoro/palvoro-mcp";
  p.input.connecting = Client::Codex;
  p.frame();
  EXPECT_TRUE(p.shows("Connecting\u2026"));
  for (Client c : setup::kClients) {
    const std::string_view name = setup::display_name(c);
    const ui_kit::AccessNode* action = p.button(name, "Connect");
    ASSERT_NE(action, nullptr) << name;
    EXPECT_TRUE(action->disabled) << name;
    ASSERT_NE(p.button(name, "Copy setup"), nullptr) << name;
    EXPECT_FALSE(p.button(name, "Copy setup")->disabled) << name;
  }
  // The disabled flag above is only what the access tree reports; this click checks that the
  // button ignores input as well.
  p.click(p.button("Cursor", "Connect")->rect.center());
  EXPECT_FALSE(p.asked(RequestKind::ConnectAgentClient));
}

// A message from the last setup comes first, then the note that palvoro-mcp is missing. The second
// case has both a message and no path, and the message wins.
TEST(AgentsPage, TheHintUnderTheClients) {
  struct Case {
    std::optional<agents_pane::SetupMessage> message;
    bool mcp;
    std::string shown;
  };
  const Case cases[] = {
      {agents_pane::SetupMessage{true, "Added to Codex. Start a new Codex session to use Palvoro."}, true,
       "Added to Codex. Start a new Codex session to use Palvoro."},
      {agents_pane::SetupMessage{false, "palvoro-mcp is missing from this copy of Palvoro."}, false,
       "palvoro-mcp is missing from this copy of Palvoro."},
      {std::nullopt, false, "This copy of Palvoro has no palvoro-mcp next to it; reinstall Palvoro to add it to agents."},
  };
  for (const Case& c : cases) {
    AgentsPage p;
    p.input.last_setup = c.message;
    if (c.mcp) p.input.mcp_path = "/opt/palvoro/palvoro-mcp";
    p.frame();
    EXPECT_TRUE(p.shows(c.shown)) << c.shown;
    // The general line is absent in all three cases for two reasons: in the first the path is set
    // but the message takes its place, and in the others there is no path to print.
    EXPECT_EQ(p.shows("Any other MCP client: run /opt/palvoro/palvoro-mcp over stdio. In a terminal, `palvoro-mcp call "
                      "status` does the same."),
              false);
    // Without palvoro-mcp no row offers its setup to copy.
    if (!c.mcp) {
      EXPECT_EQ(p.button("Codex", "Copy setup"), nullptr);
    }
  }
}

// The allowed and recording lists hold full labels, while `connected_agents` holds a client key
// and an installation id. Removing "Codex [installation:aa11]" therefore has to find the entry
// with "codex" and "aa11" by the parts of the label.
TEST(AgentsPage, RemovingAnAllowedAgentTakesItsRecordingAndConnectionToo) {
  const std::string ours = "Codex [installation:aa11]";
  const std::string other = "Cursor [installation:bb22]";
  const std::string old = "Terminal";
  settings::Settings s = settings::Settings::defaults();
  s.allowed_agents = {ours, other, old};
  s.recording_agents = {ours, other};
  s.connected_agents = {{"codex", "aa11", true}, {"cursor", "bb22", true}};

  // Each removal works on its own copy, which leaves `s` unchanged as the baseline for the
  // comparisons further down.
  settings::Settings a = s;
  ASSERT_TRUE(agents_pane::remove_allowed_agent(a, 0));
  EXPECT_EQ(a.allowed_agents, (std::vector<std::string>{other, old}));
  EXPECT_EQ(a.recording_agents, (std::vector<std::string>{other}));
  EXPECT_EQ(a.connected_agents, (std::vector<settings::ConnectedAgent>{{"cursor", "bb22", true}}));

  // Taken off the recording list only: still allowed, its windows now ask.
  settings::Settings r = s;
  ASSERT_TRUE(agents_pane::remove_recording_agent(r, 0));
  EXPECT_EQ(r.allowed_agents, s.allowed_agents);
  EXPECT_EQ(r.recording_agents, (std::vector<std::string>{other}));
  // The connection itself survives; only its third field turns from true to false, and Cursor's
  // entry is untouched.
  EXPECT_EQ(r.connected_agents,
            (std::vector<settings::ConnectedAgent>{{"codex", "aa11", false}, {"cursor", "bb22", true}}));

  // A label from before installation labels has nothing else to clean up.
  settings::Settings o = s;
  // Index 2 is "Terminal", which has no bracketed installation id and so matches no connection.
  ASSERT_TRUE(agents_pane::remove_allowed_agent(o, 2));
  EXPECT_EQ(o.connected_agents, s.connected_agents);
  // Two labels are left by now, so index 5 is past the end and the call reports false.
  EXPECT_FALSE(agents_pane::remove_allowed_agent(o, 5));

  // On the page: the old label says so, and its "Remove" saves.
  AgentsPage p;
  p.settings = s;
  p.frame();
  EXPECT_TRUE(p.shows("Set up with an older Palvoro: add it again above."));
  EXPECT_TRUE(p.shows("Can record windows and phones"));
  const ui_kit::AccessNode* remove = p.button("Terminal", "Remove");
  ASSERT_NE(remove, nullptr);
  p.click(remove->rect.center());
  // The page's button has to remove the entry of its own row, leaving the other two in their
  // order.
  EXPECT_EQ(p.settings.allowed_agents, (std::vector<std::string>{ours, other}));
  EXPECT_TRUE(p.asked(RequestKind::SettingsChanged));

  AgentsPage none;
  // Clearing the list makes this the empty case whatever the defaults hold.
  none.settings.allowed_agents.clear();
  none.frame();
  EXPECT_TRUE(none.shows("None yet: an agent asks the first time it connects."));
}

TEST(AgentsPage, RecentActivityLines) {
  struct Age {
    double seconds;
    std::string text;
  };
  // Ages are cut down, not rounded: 59.9 gives 59 s, 3599 / 60 = 59.98 gives 59 min, and 7300 /
  // 3600 = 2.03 gives 2 h. Each unit starts exactly at its limit, as 10 and 60 show.
  for (const Age& a : std::vector<Age>{{0, "just now"}, {9.9, "just now"}, {10, "10 s ago"}, {59.9, "59 s ago"},
                                       {60, "1 min ago"}, {3599, "59 min ago"}, {7300, "2 h ago"}})
    EXPECT_EQ(agents_pane::age_text(a.seconds), a.text) << a.seconds;
  // The installation id is shortened to its first eight characters, the count of 3 becomes "×3",
  // and 75 seconds become 1 min.
  EXPECT_EQ(agents_pane::activity_line("Codex [installation:aa11bb22cc33dd44]", "Looked at the screen", 3, 75),
            "Codex (aa11bb22) Looked at the screen \u00d73 \u00b7 1 min ago");
  // A count of 1 prints no multiplier, and a label without an installation id gets no parentheses.
  EXPECT_EQ(agents_pane::activity_line("Terminal", "Zoomed in", 1, 2), "Terminal Zoomed in \u00b7 just now");

  AgentsPage quiet;
  quiet.frame();
  EXPECT_FALSE(quiet.shows("Recent activity"));
  AgentsPage busy;
  // The flag sits in the page's context while the lines come in through `input`; the busy page
  // sets both, the quiet one neither.
  busy.context.agents_activity = true;
  busy.input.activity = {"Codex Zoomed in \u00b7 just now"};
  busy.frame();
  EXPECT_TRUE(busy.shows("Recent activity"));
  EXPECT_TRUE(busy.shows("Codex Zoomed in \u00b7 just now"));
}

}  // namespace
}  // namespace palvoro
