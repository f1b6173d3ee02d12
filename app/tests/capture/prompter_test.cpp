/*
 * Checks the prompter at three depths: the function that picks the status line, the panel view
 * painted and clicked through a ViewRig over a hand-filled PrompterView, and an opened Prompter
 * with its notes file in a temporary folder. The opened Prompter is driven by calling tick and
 * scroll_step, and the results are read from its window's shared state, above all the editor's
 * text, lines and scroll. Flags in the fake speech engine hold its slow stages back, and typing is
 * timed by a clock that the test moves by hand.
 */
#include "app/src/capture/prompter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "base/testing/testing.h"

#include "app/tests/capture/fake_speech.h"
#include "app/tests/capture/view_harness.h"

namespace palvoro::prompter {
namespace {

using capture::testing::PostedActions;
using capture::testing::ViewRig;

TEST(PrompterStatus, TheFirstMatchingRowGivesTheLine) {
  struct Case {
    bool auto_scroll, editing, recording, paused, follow, listening, speaking;
    std::uint8_t status;
    const char* want;
    StatusColour colour;
  };
  // Several rows meet more than one condition, to fix which one wins. Editing beats recording, a
  // pause beats following with a voice heard and status 5, and listening being false gives the
  // microphone line even though the status is 5.
  const Case cases[] = {
      {false, false, true, false, false, false, false, 0, "Scroll yourself", StatusColour::muted},
      {true, true, true, false, false, false, false, 0, "Editing \u00b7 scrolling waits", StatusColour::muted},
      {true, false, false, false, false, false, false, 0, "Scrolls when you record", StatusColour::muted},
      {true, false, false, false, true, false, false, 4, "Follows your words when you record", StatusColour::muted},
      {true, false, false, false, true, false, false, 1, "Follows your voice when you record", StatusColour::muted},
      {true, false, true, true, true, true, true, 5, "Paused", StatusColour::yellow},
      {true, false, true, false, false, false, false, 0, "Scrolling", StatusColour::green},
      {true, false, true, false, true, false, false, 5, "No microphone \u00b7 steady pace", StatusColour::yellow},
      {true, false, true, false, true, true, false, 5, "Following your words", StatusColour::green},
      {true, false, true, false, true, true, false, 4, "Listening for your words", StatusColour::secondary},
      {true, false, true, false, true, true, true, 1, "Following you", StatusColour::green},
      {true, false, true, false, true, true, false, 3, "Listening", StatusColour::secondary},
  };
  for (const Case& c : cases) {
    PrompterView v;
    v.settings.auto_scroll = c.auto_scroll;
    v.settings.follow_voice = c.follow;
    v.editing = c.editing;
    v.recording = c.recording;
    v.paused = c.paused;
    v.listening = c.listening;
    v.speaking = c.speaking;
    v.follow_status = c.status;
    const auto [text, colour] = status_line(v);
    EXPECT_EQ(text, c.want);
    EXPECT_EQ(colour, c.colour) << c.want;
  }
  // A whole number is printed without a decimal point, and a fraction keeps its digits rather than
  // being rounded.
  EXPECT_EQ(short_number(36), "36");
  EXPECT_EQ(short_number(36.5), "36.5");
  EXPECT_EQ(short_number(161.24999), "161.24999");
}

TEST(PrompterView, FloatingAndDockedChrome) {
  auto v = std::make_shared<PrompterView>();
  v->line_height = 30 * 1.2 * 1.18;
  v->editor = std::make_shared<NotesText>("Welcome, everyone.\nToday I want to show you the new export flow.");
  v->notes_empty = false;
  v->settings.font_size = 56;  // the larger-text button is disabled
  // The view shares v with the test, so each later change to v shows in the next paint without
  // building the view again.
  PrompterPanelView view(v);
  ViewRig floating(view, 440, 300);
  auto painted = floating.paint(0, 2);
  capture::testing::write_png(painted.pixmap, "prompter-floating");
  // A disabled button registers no hit zone, so a missing zone means that it cannot be clicked.
  EXPECT_FALSE(painted.zone(4));
  ASSERT_TRUE(painted.zone(2));
  EXPECT_EQ(painted.zone(8)->tooltip, "Put the notes under the camera");
  ASSERT_TRUE(painted.zone(6) && painted.zone(7));

  v->settings.under_camera = true;
  v->settings.follow_voice = true;
  v->follow_status = 5;  // words followed: no pace control
  // The second rig draws the same view at the docked size; only the size differs between the rigs,
  // not the state behind them.
  ViewRig docked(view, 576, 164);
  painted = docked.paint(0, 2);
  capture::testing::write_png(painted.pixmap, "prompter-docked");
  EXPECT_FALSE(painted.zone(2));
  EXPECT_EQ(painted.zone(8)->tooltip, "Float the notes where you like");
  EXPECT_FALSE(painted.zone(6));

  // Auto-scroll off: the follow button cannot be clicked.
  v->settings.auto_scroll = false;
  painted = docked.paint(0, 1);
  EXPECT_FALSE(painted.zone(9));

  // Has to exist before the clicks, because it installs the sink that their actions arrive in.
  PostedActions posted;
  // The floating rig still clicks the shared view, which is docked by now, so the smaller-text
  // button moves the docked size from 30 to 28 and leaves the floating 56 alone.
  floating.click(3);
  floating.click(1);
  const auto got = posted.take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(std::get<actions::PrompterSettingsChanged>(got[0]).prompter.docked_font_size, 28);
  EXPECT_TRUE(std::holds_alternative<actions::HideSpeakerNotes>(got[1]));
}

// No Prompter is present to keep notes_empty in step with the editor, so the test sets both. It
// checks that the panel can be painted in this state and leaves a picture to look at.
TEST(PrompterView, EmptyNotesShowThePlaceholder) {
  auto v = std::make_shared<PrompterView>();
  v->line_height = 34;
  v->editor = std::make_shared<NotesText>(" ");
  v->notes_empty = true;
  PrompterPanelView view(v);
  ViewRig rig(view, 440, 300);
  capture::testing::write_png(rig.paint(0, 1).pixmap, "prompter-empty");
}

}  // namespace
}  // namespace palvoro::prompter

namespace palvoro::prompter {
namespace {

using testing::FakeSpeech;

TEST(PrompterFollowing, WordsAreGreyedAsTheyAreHeardAndStoppingNeverWaits) {
  test::TempDir dir;
  FakeSpeech speech;
  // The live API is shared by the whole process, so the fake goes in before the Prompter first
  // ticks and the system's one is put back at the end.
  set_live_api(speech.api());
  PrompterSettings s;
  s.follow_voice = true;
  const std::string notes = "Welcome everyone to the demo of our new export flow today";
  { std::ofstream(dir.path() / "speaker-notes.txt") << notes; }
  auto p = Prompter::open({0, 0, 440, 300}, s, dir.path() / "speaker-notes.txt");
  ASSERT_TRUE(p);
  auto status = std::make_shared<RecorderStatus>();
  p->set_recording(true, false);
  // The test keeps its own reference to the status, so that it can see the tap being switched on
  // and off.
  p->set_mic_tap(status);
  // The engine is prepared on a worker: the tick that starts it goes on
  // while it is still preparing.
  {
    std::lock_guard lock(speech.state->gate);
    speech.state->may_prepare = false;
  }
  p->tick();
  // One tick has started the loader and returned, although the engine cannot finish preparing yet.
  // A tick that waited for it would hang here.
  ASSERT_TRUE(p->follow().live.loader);
  EXPECT_FALSE(p->follow().live.engine);
  EXPECT_FALSE(p->follow().live.session);
  {
    std::lock_guard lock(speech.state->gate);
    speech.state->may_prepare = true;
  }
  // Notified after the flag was changed under the lock, so a waiter cannot test the old value and
  // then miss the wake-up.
  speech.state->cv.notify_all();
  // Waits for the loader only. The ten-second limit turns a stuck worker into a failed test
  // instead of a hang.
  ASSERT_TRUE(p->follow().live.settle_by(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
  p->tick();  // takes the engine, starts the session
  ASSERT_TRUE(p->follow().live.session);
  EXPECT_TRUE(status->tap.is_on());

  // These are the first 5 of the 11 words in the notes. They end at character 28 of 57, so the
  // greyed part must be more than nothing and less than the whole text.
  speech.state->heard = {"welcome", "everyone", "to", "the", "demo"};
  speech.state->changed = true;
  p->scroll_step(0.016);
  const NotesText& ed = *p->window().state->editor;
  EXPECT_GT(ed.dimmed_utf16(), 0u);
  // Comparing UTF-16 units with a byte count works because these notes are plain ASCII; an
  // accented letter would make the two differ.
  EXPECT_LT(ed.dimmed_utf16(), notes.size());
  // The greying came with the scroll step, while the status is read after a further tick. Status 5
  // is the one shown as following the words.
  p->tick();
  EXPECT_EQ(p->window().state->follow_status, 5);

  // The recogniser takes its time to end; turning following off must not wait for it.
  {
    std::lock_guard lock(speech.state->gate);
    speech.state->may_end = false;
  }
  auto off = p->window().state->settings;
  off.follow_voice = false;
  p->sync_settings(off);
  // This tick lets go of the session and switches the tap off while the recogniser is still
  // forbidden to end.
  p->tick();
  EXPECT_FALSE(p->follow().live.session);
  EXPECT_FALSE(status->tap.is_on());
  {
    std::lock_guard lock(speech.state->gate);
    // Still false after the session has gone from the Prompter, which shows that the tick did not
    // wait for the end.
    EXPECT_FALSE(speech.state->ended);
    speech.state->may_end = true;
  }
  speech.state->cv.notify_all();
  // Waits for the retired session to finish. It must come after may_end is set and the waiters are
  // woken, or it would wait for an end that cannot happen.
  drain_retired();
  EXPECT_TRUE(speech.state->ended);
  p.reset();
  set_live_api(system_live_api());
}

TEST(PrompterNotes, TypingIsSavedOnceAfterAPause) {
  test::TempDir dir;
  auto now = Clock::now();
  const auto path = dir.path() / "speaker-notes.txt";
  // No notes file exists yet, so the editor starts empty and the saved text must be exactly what
  // is typed below.
  auto p = Prompter::open({0, 0, 440, 300}, PrompterSettings{}, path);
  // The clock is captured by reference, so moving now forward is enough to let time pass for the
  // Prompter.
  p->set_clock([&] { return now; });
  auto& ed = *p->window().state->editor;
  for (char c : std::string("Hello")) {
    ed.insert(std::string(1, c));
    now += std::chrono::milliseconds(100);
    p->tick();
  }
  // The last tick came 100 ms after the final letter, too soon for a save. The next 800 ms make it
  // 900 ms without typing, and then the file is written.
  EXPECT_FALSE(std::filesystem::exists(path));
  now += std::chrono::milliseconds(800);
  p->tick();
  std::ifstream in(path);
  std::string saved((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(saved, "Hello");
  EXPECT_FALSE(p->window().state->notes_empty);
}

TEST(PrompterNotes, APanelPlacedAtAnotherSizeWrapsTheNotesAgain) {
  test::TempDir dir;
  std::string notes;
  // No line breaks are added, so the number of lines depends on wrapping alone.
  for (int i = 0; i < 12; ++i) notes += "a sentence of speaker notes that wraps ";
  { std::ofstream(dir.path() / "speaker-notes.txt") << notes; }
  auto p = Prompter::open({0, 0, 440, 300}, PrompterSettings{}, dir.path() / "speaker-notes.txt");
  ASSERT_TRUE(p);
  const NotesText& ed = *p->window().state->editor;
  const std::size_t wide = ed.lines().size();
  // No tick follows, so the new wrapping has to come from the change of frame itself.
  panel::set_frame(p->window().panel, {0, 0, 300, 300});
  EXPECT_GT(ed.lines().size(), wide);
  // A move alone leaves the lines as they are.
  const std::size_t narrow = ed.lines().size();
  panel::move_to(p->window().panel, 50, 60);
  EXPECT_EQ(ed.lines().size(), narrow);
  panel::set_frame(p->window().panel, {50, 60, 440, 300});
  EXPECT_EQ(ed.lines().size(), wide);
}

TEST(PrompterNotes, TheWheelScrollsTheNotesThreeLinesAStep) {
  test::TempDir dir;
  std::string notes;
  for (int i = 0; i < 60; ++i) notes += "Line " + std::to_string(i) + "\n";
  { std::ofstream(dir.path() / "speaker-notes.txt") << notes; }
  auto p = Prompter::open({0, 0, 440, 300}, PrompterSettings{}, dir.path() / "speaker-notes.txt");
  ASSERT_TRUE(p);
  // A tick comes first so that the editor has its line height, which the scroll distances below
  // are measured in.
  p->tick();
  const auto& state = p->window().state;
  NotesText& ed = *state->editor;
  ASSERT_GT(ed.line_height(), 0);
  const Rect area = text_area(440, 300, false);
  // A second view over the window's own state, so the wheel moves the same editor that the test
  // reads.
  PrompterPanelView view(state);
  ViewResponse r;
  const double x = area.x + 20, y = area.y + 20;
  EXPECT_TRUE(view.on_wheel(x, y, -2, r));  // toward the person: down the notes
  // Two steps of three lines each go down 6 lines; the single step back up then leaves 3.
  EXPECT_DOUBLE_EQ(ed.scroll(), 6 * ed.line_height());
  EXPECT_TRUE(view.on_wheel(x, y, 1, r));
  EXPECT_DOUBLE_EQ(ed.scroll(), 3 * ed.line_height());
  EXPECT_TRUE(view.on_wheel(x, y, 100, r));
  EXPECT_EQ(ed.scroll(), 0) << "kept within the notes";
  EXPECT_TRUE(view.on_wheel(x, y, -1000, r));
  // The far end is computed for a visible height 16 points less than the text area.
  EXPECT_EQ(ed.scroll(), ed.max_scroll(area.height - 16));
  // Outside the text area the wheel is not the notes'.
  EXPECT_FALSE(view.on_wheel(area.x - 4, y, 1, r));
}

}  // namespace
}  // namespace palvoro::prompter
