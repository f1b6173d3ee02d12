// The agent panel drawn in a headless kit host, and the one-line agent
// status the tray shows.

#include <gtest/gtest.h>

#include "app/src/agents/agent_panel.h"
#include "editor/src/agent/job_entry.h"
#include "editor/src/common/agent_marks.h"
#include "ui-kit/src/host/picture.h"
#include "app/src/agents/connect.h"
#include "base/testing/testing.h"
#include "fake_host.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/host_script.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::agents {
namespace {

using agent_panel::Action;
using agent_panel::StatusKind;
using setup::Client;
using ui_kit::Role;

// The id is built from the session count, so rows with equal counts share one: Cursor and Codex,
// each with 1 session in the status test, both get "id-1". Nothing here may tell rows apart by id.
AgentRow row(std::string name, std::uint64_t sessions, std::optional<Client> client, bool restart = false,
             std::optional<std::string> label = std::nullopt) {
  return AgentRow{std::move(name), "id-" + std::to_string(sessions), std::move(label), sessions, restart, client};
}

// Drives the panel through whole frames. A test edits `in` and `s.in` between frames, and the next
// call of frame() draws with what they then hold.
struct PanelRig {
  ui_kit::testing::HostScript s;
  agent_panel::Input in;
  ui_kit::Rect anchor{{700, 10}, {760, 40}};
  std::vector<std::optional<Action>> actions;
  PanelRig() {
    ui_kit::install_with(s.host, ui_kit::Theme{}, true);
    s.in.screen = {800, 900};
    s.step = 1.0;
    in.suggestions = prompt_suggestions(std::nullopt);
  }
  // Appends one entry per frame, an empty one when the panel asks for nothing, so actions.back()
  // is the answer of the latest frame and not the latest action chosen.
  void frame() {
    s.frame([&](ui_kit::Ui& ui) { actions.push_back(agent_panel::show(ui, anchor, in)); });
  }
  // Matches part of a single text shape. A phrase drawn as two shapes would not be found, and a
  // short phrase also matches inside a longer one.
  bool shows(std::string_view t) const {
    for (const auto& sh : s.host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Text && sh.text.find(t) != std::string::npos) return true;
    return false;
  }
  // `nth` counts from zero among the buttons with this label. The decrement stands last in the
  // condition, so other nodes don't use it up: for nth 3 three matches are passed over and the
  // fourth is returned. The pointer leads into the host's own nodes, so read it before drawing
  // another frame.
  const ui_kit::AccessNode* button(std::string_view label, std::size_t nth = 0) const {
    for (const auto& n : s.host.access_nodes())
      if (n.role == Role::Button && n.label == label && nth-- == 0) return &n;
    return nullptr;
  }
  // Clicks a button; `escape` presses Escape in the frame of the release.
  std::optional<Action> click(std::string_view label, bool escape = false) {
    // Draws once first, so that the button is looked up in the state the test has just set.
    frame();
    const ui_kit::AccessNode* n = button(label);
    // A missing button yields an action with a text no test expects. The caller's comparison then
    // fails and prints the label, where using the null pointer would crash the run.
    if (!n) return agent_panel::act(Action::Kind::Close, "<no button " + std::string(label) + ">");
    // The centre is worked out before the next frame, and `n` isn't touched after it.
    s.in.pointer = n->rect.center();
    // Hover, press and release each get a frame of their own, so the panel sees the button go down
    // and come up over the same spot.
    frame();
    s.in.primary_down = true;
    frame();
    s.in.primary_down = false;
    // The key is queued before the release is drawn, so one call of show() receives both and has
    // to choose between them.
    if (escape) s.in.keys.push_back(ui_kit::KeyPress{ui_kit::Key::Escape});
    frame();
    s.in.keys.clear();
    // The action belongs to the frame of the release, which is the last one drawn.
    return actions.back();
  }
};

TEST(AgentPanel, RowsShowTheirStateAndTheirButtons) {
  PanelRig r;
  // Each row stands for one case: a running desktop client that needs a restart, a terminal
  // client, a desktop client without a session, and an agent known by its label alone.
  r.in.rows = {{row("Cursor", 1, Client::Cursor, true), true},
               {row("Claude Code", 0, Client::ClaudeCode), true},
               {row("Windsurf", 0, Client::Windsurf), true},
               {row("Zed", 2, std::nullopt, false, "zed [installation:ffff]"), false}};
  r.frame();
  r.frame();
  EXPECT_TRUE(r.shows("Needs a restart"));
  EXPECT_TRUE(r.shows("start claude"));
  EXPECT_TRUE(r.shows("2 sessions running"));
  // Restart for the one needing it, Open for a desktop client without a
  // session; never for a terminal client or an agent with no program found.
  EXPECT_TRUE(r.button("Restart"));
  EXPECT_TRUE(r.button("Open"));
  // Index 1 asks for a second Open. Windsurf's is the first, so this shows that no other row
  // offers one.
  EXPECT_FALSE(r.button("Open", 1));
  // Index 3 is the fourth Disconnect, so the four rows have one each, whatever their state.
  EXPECT_TRUE(r.button("Disconnect", 3));
  EXPECT_TRUE(r.shows("Ask it"));
  EXPECT_TRUE(r.button("Pause"));
  // PALVORO_SHOTS names a folder to write the frame to, to look at.
  if (const char* d = std::getenv("PALVORO_SHOTS"))
    ui_kit::testing::write_frame_png(r.s.host, 800, 900, std::string(d) + "/agent_panel.png");

  EXPECT_EQ(r.click("Restart"), (Action{Action::Kind::OpenOrRestart, {}, {}, Client::Cursor, {}}));
  // A connected client is disconnected by its client, an allowed label by the label.
  PanelRig d;
  // A second rig with this one row, so that the first Disconnect found is certain to be Zed's.
  d.in.rows = {{row("Zed", 0, std::nullopt, false, "zed [installation:ffff]"), false}};
  EXPECT_EQ(d.click("Disconnect"), (Action{Action::Kind::Disconnect, {}, "zed [installation:ffff]", {}, {}}));
}

// An agent whose program has an icon shows it beside its name; the others
// show their initials.
TEST(AgentPanel, RowsShowTheirProgramsIconsElseInitials) {
  PanelRig r;
  // Eight by eight pixels of four bytes each, 256 bytes in all.
  const std::vector<std::uint8_t> blue(8 * 8 * 4, 90);
  const ui_kit::Id icon = ui_kit::set_picture(r.s.host, "cursor icon", 8, 8, blue);
  // An id of 0 in a row means that it has no icon, so a failed upload would turn the first row
  // into a copy of the second and make the test pointless.
  ASSERT_NE(icon, ui_kit::Id(0));
  r.in.rows = {{row("Cursor", 1, Client::Cursor), true, icon}, {row("Windsurf", 0, Client::Windsurf), true, 0}};
  r.frame();
  r.frame();
  std::vector<ui_kit::Id> pictures;
  for (const auto& sh : r.s.host.shapes())
    if (sh.kind == ui_kit::ShapeKind::Picture) pictures.push_back(sh.picture);
  // Compares the whole list, so a stray picture for Windsurf fails as surely as a missing one for
  // Cursor.
  EXPECT_EQ(pictures, std::vector<ui_kit::Id>{icon});
  // Compares the whole text, unlike shows(): initials are so short that a search for them could
  // succeed inside some longer word.
  auto drawn = [&](const std::string& text) {
    return std::any_of(r.s.host.shapes().begin(), r.s.host.shapes().end(), [&](const ui_kit::Shape& sh) {
      return sh.kind == ui_kit::ShapeKind::Text && sh.text == text;
    });
  };
  EXPECT_FALSE(drawn(agent_marks::initials("Cursor")));
  EXPECT_TRUE(drawn(agent_marks::initials("Windsurf")));
}

TEST(AgentPanel, OffPausedAndTheSectionsThatFollowFromThem) {
  struct Case {
    const char* name;
    bool on, paused;
    // `shown` and `hidden` are looked up as parts of drawn text, the other two as exact button
    // labels. That is why "Paused:" is enough to rule out the longer sentence.
    std::vector<std::string> shown, hidden, buttons, no_buttons;
  };
  const std::vector<Case> cases = {
      {"off", false, false, {"Agents are off: they can\u2019t reach Palvoro."}, {"Ask it"}, {"Turn on"},
       {"Pause", "Resume"}},
      {"paused", true, true, {"Paused: agents are told to wait for you."}, {}, {"Resume"}, {"Pause", "Turn on"}},
      {"on", true, false, {"Ask it"}, {"Paused:"}, {"Pause"}, {"Resume", "Turn on"}},
  };
  for (const Case& c : cases) {
    PanelRig r;
    r.in.agents_on = c.on;
    r.in.paused = c.paused;
    // The same connected row is used in each case, so the differences come from the two flags
    // alone; with agents off, "Ask it" is missing although there is a row.
    r.in.rows = {{row("Codex", 1, Client::Codex), false}};
    r.frame();
    r.frame();
    for (const auto& t : c.shown) EXPECT_TRUE(r.shows(t)) << c.name << ": " << t;
    for (const auto& t : c.hidden) EXPECT_FALSE(r.shows(t)) << c.name << ": " << t;
    for (const auto& b : c.buttons) EXPECT_TRUE(r.button(b)) << c.name << ": " << b;
    for (const auto& b : c.no_buttons) EXPECT_FALSE(r.button(b)) << c.name << ": " << b;
  }
}

TEST(AgentPanel, ActivityListsTheNewestSixAndEscapeGivesWayToAButton) {
  PanelRig r;
  r.in.rows = {{row("Codex", 1, Client::Codex), false}};
  // The list runs from newest to oldest. Of calls 0 to 7 the panel takes six from the front, so
  // "call 5" is the last one drawn and "call 6" the first left out. The `i % 3` gives the entries
  // the values 0, 1 and 2 in turn.
  for (int i = 0; i < 8; ++i)
    r.in.activity.push_back({"Codex", "call " + std::to_string(i), "just now", std::uint8_t(i % 3), {}, {}});
  r.in.now = {"Codex is recording Terminal. Stop it from the menu bar."};
  r.frame();
  r.frame();
  EXPECT_TRUE(r.shows("call 5"));
  EXPECT_FALSE(r.shows("call 6"));
  EXPECT_TRUE(r.shows("Codex is recording Terminal."));
  // Escape in the frame of a click carries out the button.
  EXPECT_EQ(r.click("Pause", true), agent_panel::act(Action::Kind::Pause));
  // Escape alone closes.
  r.frame();
  // No button is pressed or released in this frame, so Escape has nothing to give way to.
  r.s.in.keys.push_back(ui_kit::KeyPress{ui_kit::Key::Escape});
  r.frame();
  r.s.in.keys.clear();
  EXPECT_EQ(r.actions.back(), agent_panel::act(Action::Kind::Close));
}

TEST(AgentStatus, TheFirstRuleThatAppliesNamesTheStatus) {
  using F = agent_panel::StatusFacts;
  // Both agents have one session, so without any other fact the status is Running, named after the
  // first row.
  const std::vector<AgentRow> rows = {row("Cursor", 1, Client::Cursor), row("Codex", 1, Client::Codex)};
  struct Case {
    const char* name;
    std::function<void(F&)> set;
    StatusKind kind;
    std::string title;
    std::optional<std::string> secondary;
    // Counts the agents with a session other than the one in the title. "Agents paused" names
    // nobody, so both count and it is 2; "Cursor" leaves only Codex, so it is 1. Windsurf, still
    // connecting, isn't among the rows and takes nothing off the 2.
    std::uint64_t others;
  };
  // Most cases set one fact against two running agents, which shows that it beats Running. Two
  // facts are set together where their order matters: having no rows comes before being off, and a
  // question before a job.
  const std::vector<Case> cases = {
      {"nothing", [](F& f) { f.rows.clear(); }, StatusKind::None, "Connect agent", {}, 0},
      {"off, no rows", [](F& f) { f.rows.clear(), f.agents_on = false; }, StatusKind::None, "Connect agent", {}, 0},
      {"off", [](F& f) { f.agents_on = false; }, StatusKind::Off, "Agents are off", {}, 2},
      {"paused", [](F& f) { f.paused = true; }, StatusKind::Paused, "Agents paused", {}, 2},
      {"a question beats a job",
       [](F& f) {
         f.question = F::Question{"Codex", true, Client::Codex};
         f.jobs = {{"Cursor", "Exporting", 0.5, true}};
       },
       StatusKind::NeedsAttention, "Codex", "wants to record", 1},
      {"recording", [](F& f) { f.recording_agent = "Cursor"; }, StatusKind::Recording, "Cursor", "recording", 1},
      {"the export-like job first",
       [](F& f) { f.jobs = {{"Codex", "Speaking", {}, false}, {"Cursor", "Exporting", 0.426, true}}; },
       StatusKind::Working, "Cursor", "Exporting 43%", 1},
      {"waiting", [](F& f) { f.waiting = Client::Windsurf; }, StatusKind::Connecting, "Windsurf", "connecting", 2},
      {"recent call",
       [](F& f) { f.newest = F::Recent{"Codex", Client::Codex, 3.9}; }, StatusKind::Working, "Codex", "working", 1},
      {"older call, needs restart",
       [](F& f) {
         // 4.0 is the first age that no longer counts as recent: at 3.9 the case above still says
         // "working". From here the rows decide.
         f.newest = F::Recent{"Codex", Client::Codex, 4.0};
         // Codex is the second row, yet it gives the title: a row that needs a restart goes before
         // a running one listed earlier.
         f.rows[1].needs_restart = true;
       },
       StatusKind::NeedsAttention, "Codex", "needs a restart", 1},
      {"running", [](F&) {}, StatusKind::Running, "Cursor", {}, 1},
      {"not running",
       [](F& f) {
         // Without sessions the first row still gives the title; only the kind changes, and no
         // others are counted.
         for (auto& r : f.rows) r.sessions = 0;
       },
       StatusKind::NotRunning, "Cursor", {}, 0},
  };
  for (const Case& c : cases) {
    F f;
    // A fresh copy for each case, because the setters clear and edit the rows.
    f.rows = rows;
    c.set(f);
    const agent_panel::Status s = agent_panel::agent_status(f);
    EXPECT_EQ(s.kind, c.kind) << c.name;
    EXPECT_EQ(s.title, c.title) << c.name;
    EXPECT_EQ(s.secondary, c.secondary) << c.name;
    EXPECT_EQ(s.other_live, c.others) << c.name;
  }
}

TEST(AgentRows, ConnectedClientsThenAllowedLabelsAndDisconnectRefusesTheLabel) {
  testing::FakeHost host;
  palvoro::test::TempDir dir;
  const std::string zed = *testing::agent('d').installation_label();
  // "nobody" is no known client and produces no row.
  host.settings_.connected_agents = {{"cursor", "cccc", true}, {"nobody", "xxxx", true}};
  // The first label carries the same "cccc" as the connected Cursor, so it is that agent again and
  // gets no row of its own. Four entries in the settings thus come to two rows.
  host.settings_.allowed_agents = {"Cursor [installation:cccc]", zed};
  Bridge bridge{host, (dir / "agent.sock").string()};
  const std::vector<AgentRow> rows = bridge.agent_rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "Cursor");
  EXPECT_FALSE(rows[0].label);
  EXPECT_EQ(rows[0].client, Client::Cursor);
  EXPECT_EQ(rows[1].label, zed);
  EXPECT_EQ(rows[1].client, Client::ClaudeCode);  // the label's base name is a known client's

  // Without a client the label alone picks what to disconnect. It leaves the allowed list and is
  // remembered among the declined.
  bridge.disconnect(zed, std::nullopt);
  EXPECT_EQ(host.settings_.allowed_agents, std::vector<std::string>{"Cursor [installation:cccc]"});
  EXPECT_EQ(host.settings_.connected_agents.size(), 2u);  // a label leaves the records alone
  EXPECT_EQ(bridge.declined(), std::vector<std::string>{zed});
  EXPECT_EQ(bridge.agent_rows().size(), 1u);
}

// The application with a real job registry behind its panel.
class JobsHost : public testing::FakeHost {
 public:
  Jobs jobs;
  std::vector<std::string> warnings;
  std::vector<JobRow> job_rows() override { return jobs.rows(); }
  Reply cancel_job(const std::string& id) override { return cancel_job_for_person(nullptr, jobs, id); }
  void warn(std::string text) override { warnings.push_back(std::move(text)); }
};

TEST(AgentPanelJobs, RowsShowTheRegistrysProgressAndCancelStopsAnotherAgentsExport) {
  JobsHost host;
  palvoro::test::TempDir dir;
  const AgentInfo exporter = testing::agent('a'), speaker = testing::agent('b');
  host.settings_.agents_enabled = true;
  host.settings_.allowed_agents = {*exporter.installation_label(), *speaker.installation_label()};
  // The flag kept here and the one given to the job report the same state, so the test can see the
  // cancellation without reaching into the registry.
  CancelFlag cancel;
  const std::string exporting =
      host.jobs.add(JobKind::Export, exporter, std::nullopt, job_state::Running{"Encoding", 0.426, cancel});
  const std::string speaking = host.jobs.add(JobKind::Speech, speaker, 7, job_state::Speaking{{1, 2, 3, 4}, 3, false});
  Bridge bridge{host, (dir / "agent.sock").string()};

  const agent_panel::Input in = bridge.panel_input(std::nullopt);
  ASSERT_EQ(in.jobs.size(), 2u);
  // The expected name is derived from the same settings and label the panel uses, so the test
  // doesn't depend on how an agent is worded.
  const std::string name = agent_identity(host.settings_, *exporter.installation_label()).first;
  EXPECT_EQ(in.jobs[0].id, exporting);
  EXPECT_EQ(in.jobs[0].text, "Exporting \u00b7 " + name);
  EXPECT_EQ(in.jobs[0].progress, 0.426);
  EXPECT_TRUE(in.jobs[0].cancellable);
  EXPECT_EQ(in.jobs[1].id, speaking);
  EXPECT_EQ(in.jobs[1].progress, 0.25);  // one line of four spoken
  EXPECT_FALSE(in.jobs[1].cancellable);  // speech already sent cannot be called back
  // The tray's line reads the export's own fraction.
  EXPECT_EQ(bridge.agent_status().secondary, "Exporting 43%");

  ui_kit::testing::HostScript s;
  ui_kit::install_with(s.host, ui_kit::Theme{}, true);
  s.in.screen = {800, 900};
  s.step = 1.0;
  bridge.open_agents_ui(ui_kit::Rect{{700, 10}, {760, 40}}, std::nullopt);
  // The returned value is dropped: the bridge carries out the click itself, and the test looks at
  // its effect on the job.
  const auto frame = [&] { s.frame([&](ui_kit::Ui& ui) { (void)bridge.draw_agents_ui(ui, std::nullopt); }); };
  frame();
  // The rectangles are copied, since the nodes are only good for the frame that was just drawn.
  std::vector<ui_kit::Rect> cancels;
  for (const auto& n : s.host.access_nodes())
    if (n.role == Role::Button && n.label == "Cancel") cancels.push_back(n.rect);
  ASSERT_EQ(cancels.size(), 1u);  // none for the speech
  s.in.pointer = cancels[0].center();
  frame();
  s.in.primary_down = true;
  frame();
  s.in.primary_down = false;
  frame();

  // The export's thread is told to stop, as cancel_job tells it, though
  // another agent started it.
  EXPECT_TRUE(cancel.is_cancelled());
  // Cancelling is a request: the job is still registered and reports a new stage, as its thread
  // hasn't ended it.
  const Reply st = job_status(host.jobs, json::Value::object({{"job_id", exporting}}), nullptr);
  EXPECT_EQ(st.data["stage"], "Cancelling\u2026");
  EXPECT_TRUE(host.warnings.empty());
  // An id the registry doesn't hold is answered with a failed reply.
  EXPECT_FALSE(cancel_job_for_person(nullptr, host.jobs, "job-9").ok);
}

}  // namespace
}  // namespace palvoro::agents
