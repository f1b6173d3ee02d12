// The agents button: how its parts fit the room it is given, and that a
// click on it, on the home screen's top bar or in the editor's title bar,
// asks the application for the agent panel under the button.

#include "editor/src/common/agent_button.h"

#include <gtest/gtest.h>

#include "editor/src/home/home_screen.h"
#include "editor/tests/frame/frame_fixture.h"
#include "ui-kit/testing/script.h"

namespace palvoro::test {
namespace {

using agent_button::AgentButton;
using agent_button::Kind;

AgentButton button(Kind kind, std::string label, std::optional<std::string> detail = std::nullopt) {
  AgentButton b;
  b.kind = kind;
  b.label = std::move(label);
  b.detail = std::move(detail);
  return b;
}

TEST(AgentButtonShape, PartsFollowTheRoom) {
  ui_kit::testing::Script script;
  const ui_kit::FontChoice strong{ui_kit::FontFamily::SemiBold, 13};
  script.frame([&](ui_kit::Ui& ui) {
    const float connect_w = ui.measure_text("Connect agent", strong).x;
    // Plain: a 16 px indicator and a 7 px gap, so 45 px of margins; below
    // 28 px of label budget the button is its indicator alone.
    auto s = agent_button::shape(ui, button(Kind::Plain, "Connect agent"), 45 + 27);
    EXPECT_TRUE(s.compact);
    EXPECT_EQ(s.width, 28);
    EXPECT_EQ(s.margin, 6);  // (28 - 16) / 2
    EXPECT_TRUE(s.label.empty());
    s = agent_button::shape(ui, button(Kind::Plain, "Connect agent"), 400);
    EXPECT_FALSE(s.compact);
    EXPECT_EQ(s.label, "Connect agent");
    EXPECT_EQ(s.width, std::round(10 + 16 + 7 + connect_w + 12));

    // Initials turn a connected agent's indicator into a badge; without
    // them it keeps its dot.
    AgentButton with_badge = button(Kind::Connected, "Claude Code");
    with_badge.initials = "CC";
    s = agent_button::shape(ui, with_badge, 400);
    EXPECT_TRUE(s.badge);
    EXPECT_EQ(s.indicator, 18);
    EXPECT_EQ(s.gap, 8);
    EXPECT_EQ(s.margin, 6);
    s = agent_button::shape(ui, button(Kind::Connected, "Claude Code"), 400);
    EXPECT_FALSE(s.badge);
    EXPECT_EQ(s.indicator, 8);
    with_badge.kind = Kind::Paused;  // no badge outside kinds 2 to 6
    EXPECT_FALSE(agent_button::shape(ui, with_badge, 400).badge);

    // The detail needs 48 px beside the label.
    const float codex_w = ui.measure_text("Codex", strong).x;
    const float margins = 10 + 8 + 7 + 12;
    s = agent_button::shape(ui, button(Kind::Working, "Codex", "working"), margins + codex_w + 5 + 48);
    ASSERT_TRUE(s.detail);
    EXPECT_TRUE(s.detail->starts_with("\xc2\xb7 "));
    s = agent_button::shape(ui, button(Kind::Working, "Codex", "working"), margins + codex_w + 5 + 47);
    EXPECT_FALSE(s.detail);

    // A long name is cut at 140 px; further agents take their "+n".
    AgentButton many = button(Kind::Connected, std::string(60, 'W'));
    many.others = 2;
    s = agent_button::shape(ui, many, 600);
    EXPECT_TRUE(s.label.ends_with("\xe2\x80\xa6"));
    EXPECT_LE(ui.measure_text(s.label, strong).x, 140);
    EXPECT_EQ(s.others, "+2");
  });
}

class HomeAgentButton : public ::testing::Test {
 protected:
  home::HomeAction frame() {
    return script.frame([&](ui_kit::Ui& ui) { return home::draw_home(state, ui, {}, {}); });
  }
  ui_kit::testing::Script script;
  home::HomeState state;
};

TEST_F(HomeAgentButton, ShownOnlyWithAStateAndAClickAsksForThePanel) {
  script.in.screen = {1400, 800};
  frame();
  EXPECT_FALSE(script.host.find_access("Claude Code, working"));

  home::set_agent_state(state, button(Kind::Working, "Claude Code", "working"));
  frame();
  const ui_kit::AccessNode* n = script.host.find_access("Claude Code, working");
  ASSERT_TRUE(n);
  // The rightmost control of the bar, beside "Send feedback".
  const ui_kit::AccessNode* feedback = script.host.find_access("Send feedback");
  ASSERT_TRUE(feedback);
  EXPECT_GT(n->rect.min.x, feedback->rect.max.x);
  const ui_kit::Rect where = n->rect;
  const home::HomeAction a =
      script.click(where.center(), [&](ui_kit::Ui& ui) { return home::draw_home(state, ui, {}, {}); });
  EXPECT_EQ(a.kind, home::HomeAction::Kind::AgentButton);
  EXPECT_EQ(a.rect.min.x, where.min.x);
  EXPECT_EQ(a.rect.max.y, where.max.y);
}

class TitleBarAgentButton : public FrameFixture {};

TEST_F(TitleBarAgentButton, AClickQueuesTheRequestWithTheButtonsRectangle) {
  open_project();
  frame();
  EXPECT_FALSE(host.find_access("Agents paused"));
  editor.agent_button = button(Kind::Paused, "Agents paused");
  frame();
  const ui_kit::AccessNode* n = host.find_access("Agents paused");
  ASSERT_TRUE(n);
  const ui_kit::Rect where = n->rect;
  editor.requests.clear();
  ui_kit::FrameInput down;
  down.pointer = where.center();
  down.primary_down = true;
  frame(down);
  ui_kit::FrameInput up;
  up.pointer = where.center();
  frame(up);
  ASSERT_EQ(editor.requests.size(), 1u);
  EXPECT_EQ(editor.requests.front().kind, RequestKind::AgentButton);
  ASSERT_TRUE(editor.requests.front().rect);
  EXPECT_EQ(editor.requests.front().rect->min.x, where.min.x);
}

}  // namespace
}  // namespace palvoro::test
