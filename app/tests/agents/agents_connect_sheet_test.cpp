// The connect-agent sheet's steps and footer, drawn in a headless kit host.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include <utility>

#include "app/src/agents/connect_sheet.h"
#include "editor/src/common/agent_marks.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/host_script.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::agents {
namespace {

using ui_kit::Role;

// Draws the sheet frame by frame in a scripted host. A test sets sheet, status and input, calls
// frame() or click(), then reads the shapes and access nodes that the latest frame left in the
// host. The same sheet object goes into each frame, so a step or an expanded list reached in one
// frame carries over to the next.
struct SheetRig {
  ui_kit::testing::HostScript s;
  ConnectSheet sheet;
  AgentStatus status;
  SheetInput input;
  std::optional<std::filesystem::path> mcp = std::filesystem::path("/opt/palvoro/palvoro-mcp");
  // One entry per frame, empty when that frame asked for nothing. An action may come out of any
  // frame of a click, so tests search the whole list instead of reading the last entry.
  std::vector<std::optional<AgentAction>> actions;
  SheetRig() {
    ui_kit::install_with(s.host, ui_kit::Theme{}, true);
    s.in.screen = {900, 900};
    s.step = 1.0;
    // One entry per client, the same length as the rows and icons that other tests fill in.
    input.states.assign(7, setup::SetupStatus::Absent);
  }
  void frame() {
    s.frame([&](ui_kit::Ui& ui) { actions.push_back(connect_sheet(ui, sheet, status, input, mcp)); });
  }
  bool button(std::string_view label) const {
    for (const auto& n : s.host.access_nodes())
      if (n.role == Role::Button && n.label == label) return true;
    return false;
  }
  // Clicks the `nth` button called `label` (the sheet settles its place first).
  void click(std::string_view label, std::size_t nth = 0) {
    // Press and release need frames of their own: this one settles the layout, the next puts the
    // pointer over the node, then one sees the button down and the last sees it up.
    frame();
    // Matches on the label alone, whatever the role. nth counts down over the matches: with nth =
    // 3 the first three take it to 0 and the fourth is kept. Once n is set, the !n test stops nth
    // from being touched again.
    const ui_kit::AccessNode* n = nullptr;
    for (const auto& node : s.host.access_nodes())
      if (node.label == label && !n && nth-- == 0) n = &node;
    // A failed ASSERT returns from click() only, so the calling test goes on with the sheet
    // unclicked.
    ASSERT_NE(n, nullptr) << label;
    // The rect is read before the next frame, which may rebuild the access nodes that n points
    // into.
    s.in.pointer = n->rect.center();
    frame();
    s.in.primary_down = true;
    frame();
    s.in.primary_down = false;
    frame();
  }
  // Compares the whole text of a shape. A test that knows only part of a line has to search the
  // shapes itself.
  bool shows(std::string_view t) const {
    for (const auto& sh : s.host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Text && sh.text == t) return true;
    return false;
  }
};

TEST(ConnectSheet, TheFooterFollowsTheStepAndTheAttempt) {
  struct Case {
    std::uint8_t step;
    bool connected, in_progress, error;
    std::string finish;
    bool skip, back;
    std::string title;
  };
  // On step 1 the attempt decides the footer: in progress gives neither Skip nor Back, an error
  // gives Back alone, and an idle page gives both. Being connected turns Close into Done and drops
  // Skip. On step 2 the footer stays the same and only the title tells connected from set up.
  const Case cases[] = {
      {0, false, false, false, "Cancel", false, false, "Connect an agent"},
      {1, false, true, false, "Close", false, false, "Connect Codex"},
      {1, false, false, true, "Close", false, true, "Connect Codex"},
      {1, false, false, false, "Close", true, true, "Connect Codex"},
      {1, true, false, false, "Done", false, true, "Connect Codex"},
      {2, true, false, false, "Done", false, true, "Codex is connected"},
      {2, false, false, false, "Done", false, true, "Codex is set up"},
      {3, false, false, false, "Done", false, true, "Another agent"},
  };
  for (const Case& c : cases) {
    SheetRig r;
    r.sheet = {c.step, std::uint8_t(setup::Client::Codex)};
    r.status = {c.connected, c.in_progress, c.error ? std::optional<std::string>("Couldn't add Palvoro to Codex: no.") : std::nullopt};
    r.frame();  // lays the new sheet out unseen
    r.frame();
    const std::string what = c.title + " " + c.finish;
    EXPECT_TRUE(r.shows(c.title)) << what;
    EXPECT_TRUE(r.button(c.finish)) << what;
    EXPECT_EQ(r.button("Skip"), c.skip) << what;
    EXPECT_EQ(r.button("Back"), c.back) << what;
  }
}

TEST(ConnectSheet, MovingBetweenStepsAndClosing) {
  SheetRig r;
  r.sheet = {2, std::uint8_t(setup::Client::ClaudeCode)};
  r.frame();
  r.click("Back");
  // Back from the ready page goes past the connecting page, from step 2 straight to 0.
  EXPECT_EQ(r.sheet.step, 0);
  r.frame();
  EXPECT_TRUE(r.shows("Connect an agent"));

  // A client's Connect is handed to the bridge, which starts its setup.
  r.actions.clear();
  r.click("Connect", 3);  // Cursor's row
  bool asked = false;
  for (const auto& a : r.actions) asked |= a == AgentAction{AgentAction::Kind::SetUp, setup::Client::Cursor, {}};
  EXPECT_TRUE(asked);

  // Skip moves on with the same client.
  SheetRig skip;
  skip.sheet = {1, std::uint8_t(setup::Client::Windsurf)};
  skip.frame();
  skip.click("Skip");
  EXPECT_EQ(skip.sheet.step, 2);
  EXPECT_EQ(skip.sheet.agent, std::uint8_t(setup::Client::Windsurf));

  // Escape closes the sheet at any step.
  SheetRig esc;
  esc.sheet = {3, 0};
  esc.frame();
  esc.s.key(ui_kit::Key::Escape);
  esc.frame();
  bool closed = false;
  // A default AgentAction is the request to close. An empty optional does not equal it, so frames
  // that asked for nothing don't count.
  for (const auto& a : esc.actions) closed |= a == AgentAction{};
  EXPECT_TRUE(closed);

  // Without palvoro-mcp no client can be connected, and the page says why.
  SheetRig none;
  // The sheet gets the path and the input's flag separately, so both are set to describe the same
  // state.
  none.mcp.reset();
  none.input.mcp_missing = true;
  none.frame();
  EXPECT_TRUE(none.shows("This copy of Palvoro has no palvoro-mcp next to it. Reinstall Palvoro to connect agents."));
  // The Connect buttons are still in the list, as click() fails the test when it finds no such
  // label; pressing one must just not ask for a setup.
  none.click("Connect", 1);
  for (const auto& a : none.actions) EXPECT_FALSE(a && a->kind == AgentAction::Kind::SetUp);
}

TEST(ConnectSheet, ThePickListPutsThePreselectedFirstAndFoldsTheClientsNotFound) {
  SheetRig r;
  r.input.rows = {4, 3, 4, 0, 4, 2, 4};  // Codex set up, Cursor connected and running, Windsurf running
  r.sheet.preselected = std::uint8_t(setup::Client::GeminiCli);
  r.frame();
  r.frame();
  EXPECT_TRUE(r.shows("\u25cf Connected \u00b7 running now"));
  EXPECT_TRUE(r.shows("Set up on this computer"));
  EXPECT_TRUE(r.shows("Gemini CLI"));  // preselected though not found
  EXPECT_FALSE(r.shows("VS Code"));
  EXPECT_TRUE(r.button("More agents (4)"));
  EXPECT_TRUE(r.button("Open"));  // the connected client
  // PALVORO_SHOTS names a folder to write the frame to, to look at.
  if (const char* d = std::getenv("PALVORO_SHOTS"))
    ui_kit::testing::write_frame_png(r.s.host, 900, 900, std::string(d) + "/connect_sheet_pick.png");
  // The rows run by status after the preselected one.
  std::vector<std::string> names;
  // Shapes are read in the order they were drawn, which gives the order of the rows. Only texts
  // equal to a client's display name are kept, so headings and buttons drop out.
  for (const auto& sh : r.s.host.shapes())
    if (sh.kind == ui_kit::ShapeKind::Text)
      for (setup::Client c : setup::kClients)
        if (sh.text == setup::display_name(c)) names.push_back(sh.text);
  // Gemini CLI leads as the preselected client. The others go by rising row value: Cursor 0,
  // Windsurf 2, Codex 3.
  EXPECT_EQ(names, (std::vector<std::string>{"Gemini CLI", "Cursor", "Windsurf", "Codex"}));
  r.click("More agents (4)");
  EXPECT_TRUE(r.sheet.expanded);
  // The click changes sheet.expanded, and this frame draws the list from the new value.
  r.frame();
  EXPECT_TRUE(r.shows("VS Code"));
  EXPECT_TRUE(r.button("Fewer agents"));
}

// A client whose program has an icon shows it in its row; one without shows
// its initials, and an id the host does not hold falls back to them too.
TEST(ConnectSheet, ClientRowsShowTheirProgramsIconsElseInitials) {
  SheetRig r;
  r.input.rows = {3, 3, 3, 3, 3, 3, 3};
  const std::vector<std::uint8_t> red(8 * 8 * 4, 200);
  const ui_kit::Id cursor = ui_kit::set_picture(r.s.host, "cursor icon", 8, 8, red);
  ASSERT_NE(cursor, ui_kit::Id(0));
  // Id 0 means a client has no icon.
  r.input.icons.assign(7, 0);
  r.input.icons[std::size_t(setup::Client::Cursor)] = cursor;
  // An id made from a name that set_picture was never given, so the host has no picture under it.
  r.input.icons[std::size_t(setup::Client::Codex)] = ui_kit::picture_id("never set");
  r.frame();
  r.frame();
  std::vector<ui_kit::Id> pictures;
  for (const auto& sh : r.s.host.shapes())
    if (sh.kind == ui_kit::ShapeKind::Picture) pictures.push_back(sh.picture);
  // Equality with a one-element list also proves that no other row drew a picture, neither Codex's
  // nor those with id 0.
  EXPECT_EQ(pictures, std::vector<ui_kit::Id>{cursor});
  EXPECT_FALSE(r.shows(agent_marks::initials(setup::display_name(setup::Client::Cursor))));
  EXPECT_TRUE(r.shows(agent_marks::initials(setup::display_name(setup::Client::Codex))));
}

TEST(ConnectSheet, TheConnectingPageOfADesktopClientFollowsItsRestart) {
  struct Case {
    const char* name;
    AgentStatus status;
    std::string line;
    std::string button;
    AgentAction::Kind kind;
  };
  // Leaves connected at its default, so the page is still waiting for the client.
  auto with = [](bool found, bool running, RestartShown restart) {
    AgentStatus st;
    st.program_found = found;
    st.program_running = running;
    st.restart = restart;
    return st;
  };
  // For a program that was found, running or not decides between Restart and Open. StillOpen
  // changes the line and the label, but the button asks for the same RestartApp again.
  const std::vector<Case> cases = {
      {"running", with(true, true, RestartShown::None), "needs a restart", "Restart Cursor",
       AgentAction::Kind::RestartApp},
      {"not running", with(true, false, RestartShown::None), "Open Cursor and it loads Palvoro.", "Open Cursor",
       AgentAction::Kind::OpenApp},
      {"still open", with(true, true, RestartShown::StillOpen), "is still open", "Try again",
       AgentAction::Kind::RestartApp},
  };
  for (const Case& c : cases) {
    SheetRig r;
    r.sheet = {1, std::uint8_t(setup::Client::Cursor)};
    r.status = c.status;
    r.frame();
    EXPECT_TRUE(r.shows("Waiting for Cursor to reach Palvoro\u2026")) << c.name;
    bool line = false;
    // Searches for a part of the text, since c.line holds only a piece of the sentence drawn.
    for (const auto& sh : r.s.host.shapes())
      line |= sh.kind == ui_kit::ShapeKind::Text && sh.text.find(c.line) != std::string::npos;
    EXPECT_TRUE(line) << c.name;
    r.click(c.button);
    bool asked = false;
    for (const auto& a : r.actions) asked |= a && a->kind == c.kind && a->client == setup::Client::Cursor;
    EXPECT_TRUE(asked) << c.name;
  }
  SheetRig quitting;
  quitting.sheet = {1, std::uint8_t(setup::Client::Cursor)};
  // The program still counts as running here, yet the restart button has to be gone while the quit
  // is pending.
  quitting.status = with(true, true, RestartShown::AskedToQuit);
  quitting.frame();
  EXPECT_TRUE(quitting.shows("Quitting Cursor\u2026"));
  EXPECT_FALSE(quitting.button("Restart Cursor"));
}

// While the agent is awaited the mark beside the line fills step by step,
// and the sheet keeps asking for frames; once it arrives neither shows.
TEST(ConnectSheet, TheWaitingMarkRunsUntilTheAgentArrives) {
  SheetRig r;
  r.sheet = {1, std::uint8_t(setup::Client::Codex)};
  // Replaces the rig's step of 1.0, so that four frames catch the mark at different points of its
  // cycle.
  r.s.step = 0.45;
  // Shapes carry no name, so the mark's parts are known by their size: circles 9 * 0.62 = 5.58
  // wide, and four-point shapes 10 * 0.62 = 6.2 wide, each within 0.1.
  auto mark_parts = [&] {
    int dots = 0, arrows = 0;
    for (const auto& sh : r.s.host.shapes()) {
      dots += sh.kind == ui_kit::ShapeKind::Circle && std::abs(sh.rect.width() - 9 * 0.62f) < 0.1f;
      arrows += sh.points.size() == 4 && std::abs(sh.rect.width() - 10 * 0.62f) < 0.1f;
    }
    return std::pair{dots, arrows};
  };
  // Within a frame the two dots match while both are faded or both lit,
  // and differ on the step where only the first is lit.
  int same = 0, apart = 0;
  for (int i = 0; i < 4; ++i) {
    r.frame();
    ASSERT_TRUE(r.shows("Waiting for Codex to reach Palvoro\u2026"));
    EXPECT_EQ(mark_parts(), (std::pair{2, 1})) << i;
    // Checked before the value is read, because an empty optional means that no further frame was
    // asked for and the mark would stand still.
    ASSERT_TRUE(r.s.host.repaint_after());
    EXPECT_LE(*r.s.host.repaint_after(), 0.06);
    std::vector<ui_kit::Color> dots;
    for (const auto& sh : r.s.host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Circle && std::abs(sh.rect.width() - 9 * 0.62f) < 0.1f) dots.push_back(sh.fill);
    // Both dots are indexed below, so any other count has to end the test here.
    ASSERT_EQ(dots.size(), 2u);
    (dots[0] == dots[1] ? same : apart) += 1;
  }
  // Both counts must rise within the four frames; a mark that never moved would leave one of them
  // at 0.
  EXPECT_GT(same, 0);
  EXPECT_GT(apart, 0);
  r.status.connected = true;
  r.frame();
  EXPECT_FALSE(r.shows("Waiting for Codex to reach Palvoro\u2026"));
  // The mark goes in the very frame that first sees connected, without a fade in between.
  EXPECT_EQ(mark_parts(), (std::pair{0, 0}));
}

TEST(ConnectSheet, TheReadyPageLetsTheClientRecordWindows) {
  SheetRig r;
  r.sheet = {2, std::uint8_t(setup::Client::ClaudeCode)};
  r.frame();
  r.frame();
  EXPECT_TRUE(r.shows("A whole screen or an area still asks every time."));
  bool slash = false;
  // The command may sit inside a longer text, so a partial match is enough.
  for (const auto& sh : r.s.host.shapes()) slash |= sh.text.find("/mcp__palvoro__polish-recording") != std::string::npos;
  EXPECT_TRUE(slash);
  r.click("Let Claude Code record app windows");
  bool asked = false;
  for (const auto& a : r.actions)
    asked |= a == AgentAction{AgentAction::Kind::RecordWindows, setup::Client::ClaudeCode, {}, false};
  EXPECT_TRUE(asked);
}

}  // namespace
}  // namespace palvoro::agents
