// The connect-agent sheet's steps and footer, drawn in a headless kit host.

#include <gtest/gtest.h>

#include "app/src/agents/connect_sheet.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/tests/host_script.h"

namespace palvoro::agents {
namespace {

using ui_kit::Role;

struct SheetRig {
  ui_kit::testing::HostScript s;
  ConnectSheet sheet;
  AgentStatus status;
  SheetInput input;
  std::optional<std::filesystem::path> mcp = std::filesystem::path("/opt/palvoro/palvoro-mcp");
  std::vector<std::optional<AgentAction>> actions;
  SheetRig() {
    ui_kit::install_with(s.host, ui_kit::Theme{}, true);
    s.in.screen = {900, 900};
    s.step = 1.0;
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
    frame();
    const ui_kit::AccessNode* n = nullptr;
    for (const auto& node : s.host.access_nodes())
      if (node.label == label && !n && nth-- == 0) n = &node;
    ASSERT_NE(n, nullptr) << label;
    s.in.pointer = n->rect.center();
    frame();
    s.in.primary_down = true;
    frame();
    s.in.primary_down = false;
    frame();
  }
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
  for (const auto& a : esc.actions) closed |= a == AgentAction{};
  EXPECT_TRUE(closed);

  // Without palvoro-mcp no client can be connected, and the page says why.
  SheetRig none;
  none.mcp.reset();
  none.input.mcp_missing = true;
  none.frame();
  EXPECT_TRUE(none.shows("This copy of Palvoro has no palvoro-mcp next to it. Reinstall Palvoro to connect agents."));
  none.click("Connect", 1);
  for (const auto& a : none.actions) EXPECT_FALSE(a && a->kind == AgentAction::Kind::SetUp);
}

}  // namespace
}  // namespace palvoro::agents
