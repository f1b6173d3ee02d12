// The voiceover lane's header buttons drawn headless, and the microphone
// dropout notice's threshold and wording.

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "editor/src/session/editor.h"
#include "editor/src/recording/voiceover_buttons.h"
#include "editor/tests/takes/clicks.h"
#include "project/src/document.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro::voiceover_lane {
namespace {

class VoiceoverButtons : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recording path need not exist, since the buttons are drawn from the state alone.
    Project p = Project::create("/nonexistent/recording", 4000, {});
    state.emplace(EditorState::make(std::move(p), LoadedRecording{}, Style::defaults(), dir / "demo.palvoro"));
    ui_kit::install(host);
  }
  void frame(ui_kit::FrameInput in = {}) {
    // Time and screen size are overwritten on each call, so a caller's input adds only things such
    // as pointer events. The clock moves on 1/60 s per frame.
    in.time = time;
    in.screen = {300, 60};
    ui_kit::Ui root = host.begin_frame(in);
    header_buttons(root, *state, actions, {{0, 0}, {300, 30}});
    host.end_frame();
    time += 1.0 / 60;
  }
  // Looks up a button by its accessibility label in the last frame drawn, so frame() must run
  // first. An empty result means no such button was drawn.
  std::optional<ui_kit::Vec2> button(const std::string& label) {
    for (const auto& n : host.access_nodes())
      if (n.label == label) return n.rect.center();
    return std::nullopt;
  }
  void click(ui_kit::Vec2 at) {
    // A click spans frames, so click_at is handed the fixture's own frame function and feeds its
    // input through it.
    test::click_at([this](ui_kit::FrameInput in) { frame(std::move(in)); }, at);
  }
  std::vector<bool> muted() const {
    std::vector<bool> out;
    for (const auto& v : state->project.voiceovers) out.push_back(v.muted);
    return out;
  }

  test::TempDir dir{"vo-buttons"};
  ui_kit::Host host;
  std::optional<EditorState> state;
  std::vector<EditorEffect> actions;
  double time = 1;
};

TEST_F(VoiceoverButtons, RecordStartsTheCommandAndMuteOnlyShowsWithTakes) {
  frame();
  const auto record = button("Record a voiceover from the playhead (3-2-1, then the edit plays)");
  ASSERT_TRUE(record);
  // The project has no voiceover takes yet, so there is nothing to mute.
  EXPECT_FALSE(button("Mute voiceover"));
  click(*record);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].kind, EffectKind::RunCommand);
  EXPECT_TRUE(actions[0].command.is(CommandTag::RecordVoiceover));
}

TEST_F(VoiceoverButtons, OneButtonMutesAllTakesThenUnmutesAll) {
  VoiceoverTake a, b;
  a.id = 1;
  // One take is muted and the other is not. While any take is audible, the button offers to mute
  // and leaves the muted one as it is.
  a.muted = true;
  b.id = 2;
  state->project.voiceovers = {a, b};
  frame();
  click(*button("Mute voiceover"));
  EXPECT_EQ(muted(), (std::vector<bool>{true, true}));
  EXPECT_EQ(*state->journal.head_label(), "Mute voiceover");
  // Labels come from the last drawn frame, so the header is drawn again before its new wording is
  // looked up.
  frame();
  ASSERT_TRUE(button("Unmute voiceover"));
  click(*button("Unmute voiceover"));
  EXPECT_EQ(muted(), (std::vector<bool>{false, false}));
  EXPECT_EQ(*state->journal.head_label(), "Unmute voiceover");
  // Each click makes one journal entry, however many takes it changes.
  EXPECT_EQ(state->journal.entries.size(), 2u);
}

TEST(DropoutNotice, ShowsOnlyPastATenthOfASecondWithOneDecimal) {
  struct Case {
    double seconds;
    std::optional<std::string> title;
  };
  // Exactly 0.1 s is still below the notice. 0.15 is stored as slightly less than 0.15, so one
  // decimal gives 0.1, and 2.04 gives 2.0.
  for (const Case& c : std::vector<Case>{{0, std::nullopt},
                                         {0.1, std::nullopt},
                                         {0.15, "The microphone cut out for 0.1 s"},
                                         {2.04, "The microphone cut out for 2.0 s"}}) {
    const auto notice = take_recorder::dropout_notice(c.seconds);
    // An assert, so that the title is not read below when just one side has a value.
    ASSERT_EQ(notice.has_value(), c.title.has_value()) << c.seconds;
    if (notice) {
      EXPECT_EQ(notice->title, *c.title);
      EXPECT_EQ(notice->detail, "That part of the take is silent. The rest stays in time.");
    }
  }
}

}  // namespace
}  // namespace palvoro::voiceover_lane
