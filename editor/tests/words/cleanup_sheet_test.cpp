// The speech clean-up: its button's words, the transcript's clean-up
// commands with their answers, and the sheet drawn headless — listening
// first, counts once it has answered, one undo step when applied.

#include "editor/src/words/cleanup_sheet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "base/testing/testing.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/editor_state.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "editor/tests/takes/clicks.h"
#include "project/src/document.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::cleanup_ui {
namespace {

using test::spoken_word;

// The time appears from 100 ms on and needs at least one cut. Under a minute it is written in
// tenths of a second, above that as minutes and seconds: 65400 ms becomes 1:05.
TEST(CleanupButton, SaysHowMuchShorterOnlyWhenItIsWorthSaying) {
  EXPECT_EQ(main_button_label(0, 5000), "Clean up") << "nothing chosen";
  EXPECT_EQ(main_button_label(2, 99), "Clean up");
  EXPECT_EQ(main_button_label(2, 100), "Clean up \u00b7 0.1s shorter");
  EXPECT_EQ(main_button_label(2, 65400), "Clean up \u00b7 1:05 shorter");
}

// Holds an editor with a 12 second project and a UI host without a window. Tests send a command,
// run frame() to draw the sheet, then read the drawn texts or click on them.
class Cleanup : public ::testing::Test {
 protected:
  void SetUp() override {
    Project p = Project::create((dir.path() / "no-recording").string(), 12000, {});
    LoadedRecording r;
    r.duration_s = 12;
    r.folder = dir.path() / "no-recording";
    // The project and recording are moved into the state here, so later changes have to go through
    // editor.project.
    editor.project.emplace(EditorState::make(std::move(p), std::move(r), Style::defaults(), dir.path() / "demo.palvoro"));
    Transcript t;
    t.language = "en";
    // A filler, and a pause of 3 s before the last words.
    t.words = {spoken_word("So", 500, 800),   spoken_word("um", 900, 1200),   spoken_word("this", 1300, 1600),
               spoken_word("works.", 1700, 2100), spoken_word("Then", 5200, 5500), spoken_word("more.", 5600, 6000)};
    editor.project->transcript = std::move(t);
    ui_kit::install(host);
  }
  // Runs one full UI pass. The time and screen size are always set here, so callers fill in just
  // the pointer or keys.
  void frame(ui_kit::FrameInput in = {}) {
    in.time = time;
    in.screen = {900, 700};
    ui_kit::Ui root = host.begin_frame(in);
    show(editor, root);
    host.end_frame();
    // The clock moves on by a sixtieth of a second a frame, so the UI sees steady time whatever
    // the speed of the machine.
    time += 1.0 / 60;
  }
  // Reads the shapes of the last finished frame, so a state change shows up here after another
  // frame() and not before.
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const ui_kit::Shape& shape : host.shapes())
      if (shape.kind == ui_kit::ShapeKind::Text) out.push_back(shape.text);
    return out;
  }
  bool drawn(const std::string& text) {
    const auto all = texts();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  // Gives the centre of the first text that matches exactly. When there is none the test is marked
  // as failed but goes on, with a default point.
  ui_kit::Vec2 at(const std::string& text) {
    for (const ui_kit::Shape& shape : host.shapes())
      if (shape.kind == ui_kit::ShapeKind::Text && shape.text == text) return shape.rect.center();
    ADD_FAILURE() << text << " is not drawn";
    return {};
  }
  std::string last_title() const { return editor.effects.empty() ? std::string() : editor.effects.back().title; }
  EditorState& s() { return *editor.project; }

  // Members are destroyed in reverse order, so the folder declared first outlives the editor that
  // refers to it.
  test::TempDir dir{"cleanup-sheet"};
  ui_kit::Host host;
  Editor editor{EditorOptions{}};
  double time = 1;
};

// Each cutting command runs twice: the first run cuts and names its undo step, the second finds
// nothing left and says so.
TEST_F(Cleanup, CommandsCutInOneStepOrSayWhyNot) {
  speech_command(editor, CommandTag::RemoveFillers);
  EXPECT_EQ(last_title(), "Removed 1 filler");
  EXPECT_EQ(*s().journal.head_label(), "Remove fillers");
  speech_command(editor, CommandTag::RemoveFillers);
  EXPECT_EQ(last_title(), "No filler words left");

  speech_command(editor, CommandTag::TightenPauses);
  // rfind with position 0 tests for a prefix, as the time saved follows the dot.
  EXPECT_EQ(last_title().rfind("Tightened pauses \u00b7 ", 0), 0u) << last_title();
  speech_command(editor, CommandTag::TightenPauses);
  EXPECT_EQ(last_title(), "No long pauses left");

  speech_command(editor, CommandTag::FixRestarts);
  EXPECT_EQ(last_title(), "No restarts found");
  speech_command(editor, CommandTag::NextRestart);
  EXPECT_EQ(last_title(), "No restarts found");

  // Without a transcript these commands all give the same answer, and the clean-up command must
  // not open its sheet either.
  s().transcript.reset();
  for (CommandTag tag : {CommandTag::CleanUpSpeech, CommandTag::RemoveFillers, CommandTag::NextRestart}) {
    speech_command(editor, tag);
    EXPECT_EQ(last_title(), "Transcribe the recording first");
  }
  EXPECT_FALSE(sheet_of(editor).open);
}

TEST_F(Cleanup, TheSheetListensFirstThenCutsWhatIsChosen) {
  speech_command(editor, CommandTag::CleanUpSpeech);
  ASSERT_TRUE(sheet_of(editor).open);
  EXPECT_TRUE(editor.cleanup_sheet_open);
  frame();
  // The recording has no sound to listen to: the listener answers with
  // nothing, and the coughs row shows its count from then on.
  ASSERT_TRUE(sheet_of(editor).jobs->settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  // Once the job has settled, one frame is enough to end the listening state; the next one draws
  // the rows with the answer.
  frame();
  EXPECT_FALSE(sheet_of(editor).listening);
  frame();
  EXPECT_TRUE(drawn("Heard between your words, right on this computer") ||
              drawn("Heard between your words, right on this Mac"));
  EXPECT_FALSE(drawn("Nothing to clean up: this already sounds sure."));
  const std::vector<std::string> shown = texts();
  // The button's text ends in the time saved, so it is found by its prefix and kept whole for
  // at(), which needs the exact text.
  const auto label = std::find_if(shown.begin(), shown.end(), [](const std::string& t) {
    return t.rfind("Clean up \u00b7 ", 0) == 0;
  });
  ASSERT_NE(label, shown.end()) << "a filler and a long pause make it shorter";
  const std::string button = *label;
  frame();
  test::click_at([this](ui_kit::FrameInput in) { frame(std::move(in)); }, at(button));
  EXPECT_FALSE(sheet_of(editor).open);
  // The filler and the pause go in a single journal step, named after the sheet rather than after
  // either cut.
  EXPECT_EQ(*s().journal.head_label(), "Clean up speech");
  EXPECT_EQ(last_title().rfind("Cleaned up speech \u00b7 ", 0), 0u) << last_title();

  // Opened again: nothing is left, and the recording is not listened to again.
  speech_command(editor, CommandTag::CleanUpSpeech);
  // Checked before any frame is drawn: the answer from the first opening is still held, so no new
  // listening starts.
  EXPECT_FALSE(sheet_of(editor).listening);
  frame();
  frame();
  EXPECT_TRUE(drawn("Nothing to clean up: this already sounds sure."));
  EXPECT_TRUE(drawn("Clean up"));
}

// While the coughs are listened for, their row counts 0 and can still be
// switched; a kind the plan found nowhere (here every kind once the
// listener answered with nothing) cannot be.
TEST_F(Cleanup, WhileListeningTheCoughsCanBeChosenAndKindsFoundNowhereCannot) {
  speech_command(editor, CommandTag::CleanUpSpeech);
  CleanupSheet& sh = sheet_of(editor);
  // Stand in for a listener that has not answered yet; it answers with
  // nothing once let go (or once the test ends).
  std::promise<void> let_go;
  // The job blocks until let_go is set. If the test stops early, destroying the promise also ends
  // wait(), so the job cannot hang the teardown; get() would throw there instead.
  listen_with(sh, s().recording.folder, [held = let_go.get_future().share()](const CancelFlag&) -> Result<NoiseList> {
    held.wait();
    return NoiseList{};
  });
  // Every other kind finds nothing in a transcript without fillers or pauses.
  s().transcript->words = {spoken_word("This", 500, 800), spoken_word("works.", 900, 1300)};
  frame();
  frame();
  EXPECT_FALSE(drawn("Nothing to clean up: this already sounds sure.")) << "the coughs are not heard yet";
  EXPECT_TRUE(drawn("Listening for them on this computer\u2026") || drawn("Listening for them on this Mac\u2026"));
  // Both choices must start switched on, or the clicks below would prove nothing.
  ASSERT_TRUE(sh.choices.noises);
  ASSERT_TRUE(sh.choices.fillers);
  test::click_at([this](ui_kit::FrameInput in) { frame(std::move(in)); }, at("Coughs and throat clears"));
  EXPECT_FALSE(sh.choices.noises) << "a kind still listened for can be switched";
  test::click_at([this](ui_kit::FrameInput in) { frame(std::move(in)); }, at("Coughs and throat clears"));
  EXPECT_TRUE(sh.choices.noises);
  test::click_at([this](ui_kit::FrameInput in) { frame(std::move(in)); }, at("Filler words"));
  EXPECT_TRUE(sh.choices.fillers) << "no filler was found: the row cannot be switched";
  EXPECT_TRUE(drawn("0"));
  // The picture is written just when the variable names a folder; a normal run skips this.
  if (const char* gallery = std::getenv("PALVORO_UI_GALLERY")) {
    EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 900, 700,
                                                 (std::filesystem::path(gallery) / "cleanup-listening.png").string()));
  }

  // Has to come before settle_by, which would otherwise spend its whole minute on a job that is
  // still blocked.
  let_go.set_value();
  ASSERT_TRUE(sh.jobs->settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  frame();
  frame();
  EXPECT_TRUE(drawn("Nothing to clean up: this already sounds sure."));
  // The same click switched this row while the listener was busy; now that the answer is empty it
  // must have no effect.
  test::click_at([this](ui_kit::FrameInput in) { frame(std::move(in)); }, at("Coughs and throat clears"));
  EXPECT_TRUE(sh.choices.noises) << "heard and found nowhere, the row cannot be switched";
}

TEST_F(Cleanup, NothingChosenCancelAndEscapeLeaveTheProjectAndUndoBringsEverythingBack) {
  // A copy, not a reference, so it still holds the original slices after the cut.
  const auto before = s().project.slices;
  const auto frames = [this](ui_kit::FrameInput in) { frame(std::move(in)); };
  speech_command(editor, CommandTag::CleanUpSpeech);
  CleanupSheet& sh = sheet_of(editor);
  // Switches all five kinds off, which leaves the button with its plain label and disabled.
  sh.choices = CleanupChoices{false, false, false, false, false};
  frame();
  frame();
  EXPECT_FALSE(drawn("Clean up \u00b7 ")) << "the label has no time with nothing chosen";
  test::click_at(frames, at("Clean up"));
  EXPECT_TRUE(sh.open) << "the disabled button does nothing";
  EXPECT_EQ(s().project.slices, before);

  test::click_at(frames, at("Cancel"));
  EXPECT_FALSE(sh.open);
  EXPECT_EQ(s().project.slices, before);

  speech_command(editor, CommandTag::CleanUpSpeech);
  frame();
  // The key press goes in for a single frame, and the plain frame after it draws the result.
  ui_kit::FrameInput escape;
  escape.keys.push_back(ui_kit::KeyPress{ui_kit::Key::Escape});
  frame(escape);
  frame();
  EXPECT_FALSE(sh.open);
  EXPECT_EQ(s().project.slices, before);

  // Applied with the filler and the pause: one undo step brings both back.
  speech_command(editor, CommandTag::CleanUpSpeech);
  // Puts an empty answer in place for this folder, as if the listener had finished, so there is no
  // job to wait for and the cuts come from the transcript alone. All choices were switched off
  // earlier, so a label with a time also shows that reopening turned some back on.
  sh.listening.reset();
  sh.noises.emplace(s().recording.folder, std::make_shared<const NoiseList>());
  frame();
  frame();
  std::string button;
  for (const std::string& t : texts())
    if (t.rfind("Clean up \u00b7 ", 0) == 0) button = t;
  ASSERT_FALSE(button.empty());
  test::click_at(frames, at(button));
  // Makes sure the click really cut something, since otherwise the comparison after the undo would
  // hold for nothing.
  ASSERT_NE(s().project.slices, before);
  EXPECT_TRUE(s().undo());
  EXPECT_EQ(s().project.slices, before);
}

}  // namespace
}  // namespace palvoro::cleanup_ui
