// The voiceover row and the small voiceover edits: the summary, muting
// every take at once, the record button's words and command, trimming,
// the master volume's bounds and an unchanged list recording nothing.

#include <gtest/gtest.h>

#include <algorithm>

#include "base/testing/testing.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/edits/take_edits.h"
#include "editor/src/state/edits/voiceover_edits.h"
#include "editor/tests/takes/clicks.h"
#include "project/src/document.h"
#include "ui-kit/src/widgets/install.h"
#include "editor/src/sidebar/voiceover_row.h"

namespace palvoro::takes_ui {
namespace {

// Draws the voiceover row in a host without a window, presses its buttons by their access labels
// and calls the edits behind it directly. A press goes through frame(), which lays the row out
// over the shared editor, and its outcome is read from the editor's effect queue or from the open
// project and its journal. Labels come from the last frame drawn, so a change made straight to the
// project shows only after another frame. The summary cases need no host and work on plain lists
// of takes.
VoiceoverTake take(std::uint64_t id, double ms, bool muted = false) {
  VoiceoverTake t;
  t.id = id;
  t.file = "vo-" + std::to_string(id) + ".wav";
  t.file_ms = ms;
  t.duration_ms = ms;
  t.anchor_source_ms = 0;
  t.volume = 1;
  t.muted = muted;
  return t;
}

TEST(VoiceoverSummary, CountsTakesAndTheirLength) {
  struct Case {
    std::vector<VoiceoverTake> takes;
    const char* summary;
    bool all_muted;
  };
  // Three takes of 30 s make 90 s, shown as 1:30, while the shorter sums show seconds with one
  // decimal. A negative length counts as zero but its take is still counted, so 2000 and -500 give
  // 2.0s. An empty list is not "all muted".
  const Case cases[] = {
      {{take(1, 1500)}, "1 take · 1.5s", false},
      {{take(1, 30000, true), take(2, 30000, true), take(3, 30000, true)}, "3 takes · 1:30", true},
      {{take(1, 2000, true), take(2, -500)}, "2 takes · 2.0s", false},
      {{}, "0 takes · 0.0s", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(takes::voiceover_summary(c.takes), c.summary);
    EXPECT_EQ(takes::all_voiceovers_muted(c.takes), c.all_muted);
  }
}

class VoiceoverRow : public ::testing::Test {
 protected:
  void SetUp() override {
    Project p = Project::create("/nonexistent/recording", 6000, {});
    // One uncut slice, so times in the video equal times in the recording.
    p.slices = {Slice::source(0, 6000)};
    LoadedRecording r;
    r.duration_s = 6;
    editor.project.emplace(EditorState::make(std::move(p), std::move(r), Style::defaults(), dir / "demo.palvoro"));
    ui_kit::install(host);
  }
  void frame(ui_kit::FrameInput in = {}) {
    // Time and screen are overwritten here, so callers fill in only the pointer input.
    in.time = time;
    in.screen = {400, 200};
    ui_kit::Ui root = host.begin_frame(in);
    // Taking 10 off each side of the 400 wide screen leaves the 380 passed to the row as its
    // width.
    ui_kit::Ui cell = root.child(root.max_rect().shrink(10));
    takes_ui::voiceover_row(cell, editor, 380, ui_kit::Color::rgb(0x888888));
    host.end_frame();
    // The clock moves on after each frame, so the frames of one click get rising times.
    time += 1.0 / 60;
  }
  // The pointer leads into the host's list for the last frame, so use it before drawing again. It
  // is null when no node has the label.
  const ui_kit::AccessNode* node(const std::string& label) const {
    for (const auto& n : host.access_nodes())
      if (n.label == label) return &n;
    return nullptr;
  }
  void click(const std::string& label) {
    // Draws first, so that the label is looked up in the row as the project is now.
    frame();
    const auto* n = node(label);
    // A failed assertion leaves only this helper; the calling test carries on.
    ASSERT_TRUE(n) << label;
    // The centre is worked out before click_at draws its frames, so the node is not needed once
    // they replace the list.
    test::click_at([this](ui_kit::FrameInput in) { frame(std::move(in)); }, n->rect.center());
  }
  EditorState& s() { return *editor.project; }

  // Declared before the editor and so destroyed after it: the folder outlasts the session that
  // points into it.
  test::TempDir dir{"voiceover-row"};
  ui_kit::Host host;
  Editor editor{EditorOptions{}};
  double time = 1;
};

TEST_F(VoiceoverRow, WithoutTakesOnlyTheRecordButtonQueuesTheCommand) {
  frame();
  EXPECT_FALSE(node("Mute every voiceover take"));
  click("Record a voiceover");
  // The click only queues the command; nothing here runs it, so the queue itself is the result.
  ASSERT_EQ(editor.effects.size(), 1u);
  EXPECT_EQ(editor.effects[0].kind, EffectKind::RunCommand);
  EXPECT_TRUE(editor.effects[0].command.is(CommandTag::RecordVoiceover));
}

TEST_F(VoiceoverRow, TheToggleMutesEveryTakeUnlessAllAreMuted) {
  // One muted take out of two still counts as not all muted, so the row offers to mute. Once both
  // are muted, the same toggle carries the unmute label.
  s().project.voiceovers = {take(1, 1000, true), take(2, 1000)};
  click("Mute every voiceover take");
  EXPECT_TRUE(takes::all_voiceovers_muted(s().project.voiceovers));
  EXPECT_EQ(*s().journal.head_label(), "Mute voiceover");
  click("Unmute every voiceover take");
  EXPECT_TRUE(std::none_of(s().project.voiceovers.begin(), s().project.voiceovers.end(),
                           [](const VoiceoverTake& t) { return t.muted; }));
  // With takes in the list, the button's label is the short "Record" and not "Record a voiceover".
  EXPECT_TRUE(node("Record"));
}

TEST_F(VoiceoverRow, AnUnchangedListRecordsNothing) {
  s().project.voiceovers = {take(1, 3000)};
  const std::size_t steps = s().journal.entries.size();
  // Hands the project its own list back, so there is no difference to record despite the label.
  takes::set_labelled_edit(s(), "Delete voiceover take", s().project.voiceovers);
  EXPECT_EQ(s().journal.entries.size(), steps);
}

// A voice-only take names its undo step for what the person did: presenting
// a deck's pages by voice, or recording a voiceover; one undo takes it back.
TEST_F(VoiceoverRow, AVoiceTakeIsUndoneUnderWhatThePersonDid) {
  struct Case {
    bool pages;
    const char* label;
  };
  for (const Case c : {Case{true, "Present with your voice"}, Case{false, "Record voiceover"}}) {
    SCOPED_TRACE(c.label);
    edits::VoiceoverTakeCommit commit;
    commit.file = "take-1.wav";
    commit.length = 2000;
    commit.output_start = 1000;
    commit.clip_from = 1000;
    // The only field that differs between the two cases, so it alone picks the label.
    commit.pages = c.pages;
    ASSERT_TRUE(edits::commit_voiceover_take(s(), commit).added);
    // Checked before the label is dereferenced, since a journal without steps has none.
    ASSERT_TRUE(s().journal.head_label());
    EXPECT_EQ(*s().journal.head_label(), c.label);
    // Also clears the list for the next case; finding it empty shows that the take was a single
    // step.
    ASSERT_TRUE(s().undo());
    EXPECT_TRUE(s().project.voiceovers.empty());
  }
}

// The overall volume is set within 0..2 as one step named for it.
TEST_F(VoiceoverRow, TheMasterVolumeIsKeptWithinItsBounds) {
  // 3.5 is lowered to 2, -1 is raised to 0 and 0.8 passes unchanged.
  for (const auto& [given, kept] : {std::pair{3.5, 2.0}, std::pair{-1.0, 0.0}, std::pair{0.8, 0.8}}) {
    takes::set_master_volume(s(), given);
    EXPECT_DOUBLE_EQ(s().style.audio.master_volume, kept) << given;
    EXPECT_EQ(*s().journal.head_label(), "Master volume");
  }
}

}  // namespace
}  // namespace palvoro::takes_ui
