// The timeline's hanging menus: the clip speed menu, the typing menu and the
// restart menu, in whole editor frames (opening, the edit each makes with
// its undo label and notice, closing), and their edits and texts as tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "editor/src/state/edits/marker_edits.h"
#include "editor/src/timeline/popover_menus.h"
#include "editor/src/timeline/view.h"
#include "editor/src/timeline/lanes.h"
#include "editor/tests/frame/frame_fixture.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "ui-kit/testing/raster.h"
#include "editor/src/state/edits/suggestion_edits.h"

namespace palvoro::test {
namespace {

namespace joins = timeline::joins;

// Words of 200 ms, 50 ms apart unless a phrase asks for a longer pause:
// "we can … we can see the chart now" holds one false start.
std::vector<Word> false_start_words() {
  // The words come out as "we" 1050–1250 and "can" 1300–1500, then after the 250 ms pause "we"
  // again at 1750, and "now" ends at 3200.
  std::vector<Word> out;
  double t = 1000;
  auto say = [&](std::string_view text, double pause) {
    bool first = true;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t sp = text.find(' ', pos);
      if (sp == std::string_view::npos) sp = text.size();
      Word w;
      w.text = std::string(text.substr(pos, sp - pos));
      // The pause comes before the phrase's first word and takes the place of the usual 50 ms gap;
      // it isn't added to it.
      t += first ? pause : 50;
      w.start_ms = t;
      w.end_ms = t + 200;
      t += 200;
      out.push_back(w);
      first = false;
      // After the last word sp is the text's length, so pos ends one past it and the loop stops.
      pos = sp + 1;
    }
  };
  say("we can", 50);
  say("we can see the chart now", 250);
  return out;
}

TEST(PopoverMenuTexts, LengthsTitlesAndKinds) {
  struct Case {
    double ms;
    const char* want;
  } cases[] = {{0, "0.0s"}, {12340, "12.3s"}, {59990, "60.0s"}, {65000, "1:05"}, {-5, "0.0s"}, {NAN, "0.0s"}};
  // 59990 ms stays in the seconds form although it rounds to 60.0; 65000 ms is told as minutes and
  // seconds. Negative and NaN lengths read as zero.
  for (const Case& c : cases) EXPECT_EQ(joins::typing_seconds(c.ms), c.want) << c.ms;
  EXPECT_EQ(joins::speed_title(1), "Clip speed");
  EXPECT_EQ(joins::speed_title(3), "Speed of 3 clips");
}

class PopoverEdits : public EditFixture {};

TEST_F(PopoverEdits, TypingSpeedUpsClampAndLabelTheirStep) {
  open(project_with(20000, {Slice::source(0, 20000)}));
  TypingSuggestion run{"typing-1-40", 2000, 8000, 40, 3};
  struct Case {
    double factor;
    const char* label;  // none: refused
  } cases[] = {{4, "Speed up typing 4\u00D7"}, {20, "Speed up typing 20\u00D7"}, {1, "Speed up typing 1\u00D7"}, {NAN, nullptr}};
  for (const Case& c : cases) {
    const double before = timeline::total_ms(s.project.slices);
    // Read anew for each case, so a refused factor must leave the count as it was and an accepted
    // one must add exactly one step.
    const std::size_t steps = s.journal.entries.size();
    const bool done = edits::speed_up_typing(s, run, c.factor);
    EXPECT_EQ(done, c.label != nullptr) << c.factor;
    if (!c.label) {
      EXPECT_EQ(s.journal.entries.size(), steps);
      continue;
    }
    EXPECT_EQ(s.journal.entries.size(), steps + 1);
    EXPECT_EQ(*s.journal.head_label(), c.label);
    // The factor that takes effect is held between 1.5 and 8, while the label shows the one asked
    // for. For the 6000 ms run, 4 saves 4500 ms, 20 works as 8 and saves 5250, and 1 works as 1.5
    // and saves 2000.
    const double f = std::clamp(c.factor, 1.5, 8.0);
    EXPECT_NEAR(before - timeline::total_ms(s.project.slices), 6000 * (1 - 1 / f), 1) << c.factor;
    // Each case starts from the same unsped clip; without this the factors would pile up on the
    // run.
    s.undo();
  }
  edits::dismiss_suggestion(s, run.key);
  EXPECT_EQ(*s.journal.head_label(), "Dismiss suggestion");
  EXPECT_NE(std::find(s.project.dismissed_suggestions.begin(), s.project.dismissed_suggestions.end(), run.key),
            s.project.dismissed_suggestions.end());
}

TEST_F(PopoverEdits, ANarrationBarsHoverTextSaysItsLineAndWhereItsVoiceStands) {
  open(project_with(20000, {Slice::source(0, 20000)}));
  s.narration_speech[2] = std::nullopt;                   // being spoken
  s.narration_speech[3] = std::string("the key was refused");  // failed
  struct Case {
    timeline::NarrationSpan line;
    std::string hover;
  } cases[] = {
      {{"Welcome", 1, 0, 2400, true}, "Welcome\n2.4s"},
      {{"Long one", 4, 0, 75000, true}, "Long one\n1:15"},
      {{"Next", 2, 0, 1000, false}, "Next\nSpeaking\u2026"},
      {{"Oops", 3, 0, 1000, false}, "Oops\nCouldn\u2019t speak it: the key was refused"},
      {{"Later", 5, 0, 1000, false}, "Later\nNot spoken yet (length estimated)"},
  };
  for (const Case& c : cases) EXPECT_EQ(timeline::narration_hover(s, c.line), c.hover) << c.line.text;
}

TEST_F(PopoverEdits, FixingOneRestartCutsItsWordsAndUndoBringsItBack) {
  open(project_with(10000, {Slice::source(0, 10000)}));
  Transcript t;
  t.language = "en";
  t.words = false_start_words();
  s.transcript = t;
  const auto found = edits::open_restarts(s);
  ASSERT_EQ(found.size(), 1u);
  const double before = timeline::total_ms(s.project.slices);
  // The cut must take out more than 400 ms, the length of the two dropped words without the pauses
  // around them.
  ASSERT_TRUE(edits::fix_restart(s, found[0]));
  EXPECT_EQ(*s.journal.head_label(), "Fix restart");
  EXPECT_GT(before - timeline::total_ms(s.project.slices), 400);
  EXPECT_TRUE(edits::open_restarts(s).empty());
  // found[0] was read before the fix, so this call hands in a restart whose words are already cut.
  // It must return false and not cut again.
  EXPECT_FALSE(edits::fix_restart(s, found[0])) << "nothing left to cut";
  s.undo();
  EXPECT_EQ(edits::open_restarts(s).size(), 1u);

  // A recording that is almost only the restart is refused.
  open(project_with(10000, {Slice::source(1000, 1560)}));
  // The clip now keeps only 1000–1560 ms of the recording, which holds the first "we can"
  // (1050–1500) and nothing of the second phrase.
  s.transcript = t;
  for (const Restart& r : edits::open_restarts(s)) EXPECT_FALSE(edits::fix_restart(s, r));
}

class PopoverFrames : public FrameFixture {
 protected:
  ui_kit::FrameInput at(ui_kit::Vec2 p, bool down) {
    ui_kit::FrameInput in;
    in.pointer = p;
    in.primary_down = down;
    return in;
  }
  // Hover, press, release, and one more frame so that what the click changed is drawn before the
  // test looks at it.
  void press_click(ui_kit::Vec2 p) {
    frame(at(p, false));
    frame(at(p, true));
    frame(at(p, false));
    frame(at(p, false));
  }
  // The second frame has no key in it, so the test sees the interface after Escape has been
  // handled.
  void escape() {
    ui_kit::FrameInput in;
    in.keys.push_back(ui_kit::KeyPress{ui_kit::Key::Escape});
    frame(in);
    frame();
  }
  // The whole label must match, so that "2×" and "Apply 2×" stay two different controls. The
  // pointer is into the host's list, so look the node up again after further frames.
  const ui_kit::AccessNode* node(const std::string& label) {
    for (const auto& n : host.access_nodes())
      if (n.label == label) return &n;
    return nullptr;
  }
  // Draws two frames before returning, so tests can look up controls and rows straight away.
  void open(std::vector<Slice> slices) {
    open_project_with(project_with(20000, std::move(slices)));
    ASSERT_TRUE(editor.project);
    frame();
    frame();
  }
  // The picture goes to the gallery folder if the variable is set, and otherwise to the test's own
  // folder.
  void picture(const char* name) {
    const char* g = std::getenv("PALVORO_UI_GALLERY");
    const std::filesystem::path out = g ? std::filesystem::path(g) : dir.path();
    EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (out / name).string()));
  }
  EditorState& s() { return *editor.project; }
  timeline::TimelineView& view() { return *editor.timeline; }
  std::vector<std::string> titles() { return toast_titles(); }
};

TEST_F(PopoverFrames, TheSpeedButtonOpensTheMenuAndAPresetSetsTheClip) {
  open({Slice::source(0, 8000), Slice::source(8000, 20000)});
  const ui_kit::AccessNode* button = node("Change clip speed");
  ASSERT_TRUE(button);
  press_click(button->rect.center());
  ASSERT_TRUE(view().speed_menu.open);
  EXPECT_EQ(view().speed_menu.slices, (std::vector<std::size_t>{0}));  // the clip under the playhead
  frame();
  picture("timeline-speed-menu.png");
  // The clip's own speed is told as the one pressed.
  const ui_kit::AccessNode* one = node("1\u00D7");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->role, ui_kit::Role::Toggle);
  EXPECT_TRUE(one->checked);
  const ui_kit::AccessNode* two = node("2\u00D7");
  ASSERT_TRUE(two);
  EXPECT_FALSE(two->checked);
  press_click(two->rect.center());
  EXPECT_FALSE(view().speed_menu.open);
  // time_scale is the inverse of the speed: 2× is stored as 0.5. The second clip must keep 1.0, as
  // the menu was opened for clip 0 alone.
  EXPECT_NEAR(s().project.slices[0].time_scale, 0.5, 1e-9);
  EXPECT_DOUBLE_EQ(s().project.slices[1].time_scale, 1.0);
  EXPECT_EQ(*s().journal.head_label(), "Speed 2\u00D7");
  const auto t = titles();
  EXPECT_NE(std::find(t.begin(), t.end(), "Speed 2\u00D7"), t.end());

  // Escape closes it; so does any edit made while it is open.
  joins::open_speed_menu(view(), {1}, {}, s().edit_revision);
  frame();
  EXPECT_TRUE(node("Apply"));
  escape();
  EXPECT_FALSE(view().speed_menu.open);
  // The menu is given the edit revision it was opened at. The undo below moves the revision on,
  // and the next frame closes the menu because of it.
  joins::open_speed_menu(view(), {1}, {}, s().edit_revision);
  frame();
  const auto stamp = s().edit_revision;
  ASSERT_TRUE(s().undo());
  EXPECT_NE(stamp, s().edit_revision);
  frame();
  EXPECT_FALSE(view().speed_menu.open);
  // Ids that no longer exist are dropped; with none left it never shows.
  joins::open_speed_menu(view(), {7}, {}, s().edit_revision);
  // The project has two clips, so 7 names none. The frame is what drops it and closes the menu,
  // not the call that opens it.
  frame();
  EXPECT_FALSE(view().speed_menu.open);
}

TEST_F(PopoverFrames, TheTypingMenuAppliesTheChosenFactorAndStaysInsideTheWindow) {
  open({Slice::source(0, 20000)});
  // The run lasts from 2000 to 8000 ms and its last field is the suggested speed, which the menu
  // starts on.
  TypingSuggestion run{"typing-1-40", 2000, 8000, 40, 2};
  const ui_kit::Rect pill{{20, 12}, {60, 28}};  // near the top left corner
  joins::open_typing_menu(view(), run, pill);
  frame();
  frame();
  const ui_kit::AccessNode* apply = node("Apply 2\u00D7");
  ASSERT_TRUE(apply) << "opens with the run's own speed";
  // The pill is too near the corner for the menu to hang freely; its button must still keep 8 px
  // from both window edges.
  EXPECT_GE(apply->rect.min.x, 8.f);
  EXPECT_GE(apply->rect.min.y, 8.f);
  // A press on the pill keeps it open; one elsewhere closes it.
  press_click(pill.center());
  EXPECT_TRUE(view().typing_menu.open);
  press_click({1000, 700});
  EXPECT_FALSE(view().typing_menu.open);

  // The press elsewhere closed the menu, so it is opened again, this time in the middle of the
  // window.
  joins::open_typing_menu(view(), run, {{600, 500}, {640, 516}});
  frame();
  frame();
  picture("timeline-typing-menu.png");
  // Picking a factor edits nothing yet; it only changes what the Apply button says and will do.
  press_click(node("4\u00D7")->rect.center());
  ASSERT_TRUE(node("Apply 4\u00D7"));
  const std::size_t steps = s().journal.entries.size();
  press_click(node("Apply 4\u00D7")->rect.center());
  EXPECT_FALSE(view().typing_menu.open);
  EXPECT_EQ(s().journal.entries.size(), steps + 1);
  EXPECT_EQ(*s().journal.head_label(), "Speed up typing 4\u00D7");
  const auto t = titles();
  // At 4× the 6000 ms run takes 1500, so the notice says 4.5 s shorter.
  EXPECT_NE(std::find(t.begin(), t.end(), "Typing sped up 4\u00D7 \u00B7 4.5s shorter"), t.end());

  // A run at a speed not offered: nothing selected, "Apply" keeps its speed.
  run.speed = 5;
  joins::open_typing_menu(view(), run, {{600, 500}, {640, 516}});
  frame();
  frame();
  ASSERT_TRUE(node("Apply 5\u00D7"));
  // Dismissing is an edit of its own with an undo label, and it closes the menu as applying does.
  press_click(node("Dismiss")->rect.center());
  EXPECT_EQ(*s().journal.head_label(), "Dismiss suggestion");
  EXPECT_FALSE(view().typing_menu.open);
}

// From the keyboard: the menu opened while a control has the keyboard takes
// it on the chosen factor, and the arrows choose as they move (Apply says
// the factor they reached), stopping at the row's end.
TEST_F(PopoverFrames, TheTypingMenusArrowsChooseTheFactor) {
  open({Slice::source(0, 20000)});
  // One frame carries the key and two without it follow, so the focus and the labels have settled
  // when the test reads them.
  auto press = [&](ui_kit::Key k) {
    ui_kit::FrameInput in;
    in.keys.push_back({k});
    frame(in);
    frame();
    frame();
  };
  auto focused = [&]() -> const ui_kit::AccessNode* {
    for (const auto& n : host.access_nodes())
      if (n.focused) return &n;
    return nullptr;
  };
  // Gives some control the keyboard first, since the menu takes the focus over only from a control
  // that has it.
  press(ui_kit::Key::Tab);
  ASSERT_TRUE(focused());
  TypingSuggestion run{"typing-1-40", 2000, 8000, 40, 3};
  joins::open_typing_menu(view(), run, {{600, 500}, {640, 516}});
  frame();
  frame();
  ASSERT_TRUE(focused());
  EXPECT_EQ(focused()->label, "3\u00D7");
  EXPECT_EQ(focused()->role, ui_kit::Role::RadioButton);
  struct Step {
    ui_kit::Key key;
    const char* apply;
  };
  // From 3× the row goes on 4, 6, 8. The fourth Right finds no further factor and stays on 8, and
  // Left then goes back to 6.
  for (const Step st : {Step{ui_kit::Key::Right, "Apply 4\u00D7"}, Step{ui_kit::Key::Right, "Apply 6\u00D7"},
                        Step{ui_kit::Key::Right, "Apply 8\u00D7"}, Step{ui_kit::Key::Right, "Apply 8\u00D7"},
                        Step{ui_kit::Key::Left, "Apply 6\u00D7"}}) {
    press(st.key);
    EXPECT_TRUE(node(st.apply)) << st.apply << " after " << (st.key == ui_kit::Key::Right ? "Right" : "Left");
    ASSERT_TRUE(focused());
    // The focused choice and the Apply button must name the same factor after each key, so moving
    // the focus is choosing.
    EXPECT_EQ(std::string("Apply ") + focused()->label, st.apply);
  }
  EXPECT_TRUE(view().typing_menu.open);
}

TEST_F(PopoverFrames, ARestartMarkOpensItsMenuWhichCutsOrKeeps) {
  open({Slice::source(0, 20000)});
  Transcript t;
  t.language = "en";
  t.words = false_start_words();
  s().transcript = t;
  // Assigning the transcript is a plain write that leaves its revision alone, so the test raises
  // it by hand to mark the words as changed.
  ++s().transcript_revision;
  frame();
  frame();
  const std::vector<Restart> found = timeline::restarts(s(), view().queries);
  ASSERT_EQ(found.size(), 1u);
  const Restart r = found[0];
  // Its pill starts at the cut over the captions lane; a click opens the menu.
  const auto row = std::find_if(view().rows.begin(), view().rows.end(), [](const auto& x) { return x.id == "captions"; });
  ASSERT_NE(row, view().rows.end());
  // 8 px to the right of the cut's start lands inside the pill; the height comes from the captions
  // row as it was laid out.
  press_click({view().vp.x_of(r.cut_start_ms) + 8, row->body.center().y});
  ASSERT_TRUE(view().restart_menu.open);
  EXPECT_EQ(view().restart_menu.key, r.key);
  // Kept by value so the menu can be opened again at the same place without clicking the pill.
  const ui_kit::Rect anchor = view().restart_menu.anchor;
  picture("timeline-restart-menu.png");
  ASSERT_TRUE(node("Keep both"));
  press_click(node("Keep both")->rect.center());
  EXPECT_FALSE(view().restart_menu.open);
  EXPECT_EQ(*s().journal.head_label(), "Dismiss restart");
  EXPECT_TRUE(edits::open_restarts(s()).empty());
  // Takes the dismissal back, as the cut below needs the same restart to be open again.
  s().undo();
  ASSERT_EQ(edits::open_restarts(s()).size(), 1u) << "suggested again after undo";

  joins::open_restart_menu(view(), r, anchor);
  frame();
  frame();
  press_click(node("Cut the restart")->rect.center());
  EXPECT_EQ(*s().journal.head_label(), "Fix restart");
  const auto titles_now = titles();
  EXPECT_TRUE(std::any_of(titles_now.begin(), titles_now.end(),
                          [](const std::string& x) { return x.starts_with("Fixed 1 restart \u00B7 "); }));
  // Brings the cut words back before the last part, which removes them from the transcript instead
  // of from the clips.
  s().undo();

  // Words edited so that the restart is gone close the menu on the next frame.
  joins::open_restart_menu(view(), r, anchor);
  frame();
  ASSERT_TRUE(view().restart_menu.open);
  // Removes the first "we can", leaving a single phrase that repeats nothing. The menu still holds
  // the old restart, and the next frame must notice that it is gone.
  s().transcript->words.erase(s().transcript->words.begin(), s().transcript->words.begin() + 2);
  ++s().transcript_revision;
  frame();
  EXPECT_FALSE(view().restart_menu.open);
}

}  // namespace
}  // namespace palvoro::test
