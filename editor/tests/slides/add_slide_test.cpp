// The slide preview and the add-a-slide panel over it: where the slide lands
// on a timeline that changes under the open preview, inserting and
// cancelling, the panel's labels and keys, and saved templates from a
// library folder.

#include <gtest/gtest.h>

#include <fstream>

#include "base/testing/testing.h"
#include "editor/src/slides/add_slide.h"
#include "editor/src/slides/saved_slides.h"
#include "editor/src/state/slide_preview.h"
#include "editor/src/common/made_once.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "project/src/slides/templates.h"

namespace palvoro {
namespace {

using edits::cancel_slide_preview;
using edits::insert_slide_preview;
using edits::open_slide_preview;
using edits::preview_insertion_ms;
using edits::preview_template;

// Three recorded clips, 0-4 s, 4-6 s and 6-10 s of the recording.
Project three_clips() {
  // The clips follow on from each other, so timeline time equals recording time here, with joins
  // at 4000 and 6000 ms, until a test edits the slices.
  return test::project_with(10000, {Slice::source(0, 4000), Slice::source(4000, 6000), Slice::source(6000, 10000)});
}

class SlidePreviewTest : public test::EditFixture {
 protected:
  // A success becomes "(ok)", so a test that expected a refusal fails on readable text and never
  // asks a successful result for its error.
  std::string error_of(const Result<double>& r) { return r ? std::string("(ok)") : r.error().message(); }
  void trim_first_clip_start(double to) {
    // The slices are changed in a copy and handed over whole. Moving the first clip's start to
    // 1000 leaves it 3000 ms long, so what follows it lands 1000 ms earlier.
    auto slices = s.project.slices;
    slices[0].source_start_ms = to;
    s.set_slices(std::move(slices), false, 0);
  }
};

TEST_F(SlidePreviewTest, WhereTheSlideLandsByLocation) {
  open(three_clips());
  // The first take spans two clips. That is why "after this part" from 2200 gives 6000, the end of
  // the take, and not 4000, the end of the clip under the playhead.
  s.recording.session_ranges = {{0, 0, 6000}, {1, 6000, 10000}};  // two takes
  struct Case {
    double playhead;
    InsertionLocation location;
    double at;
    bool splits;
  } cases[] = {
      {4100, InsertionLocation::AtPlayhead, 4000, false},     // within 150 ms of a join: at the join
      {2200, InsertionLocation::AtPlayhead, 2200, true},      // inside a recorded clip: it is cut in two
      {2200, InsertionLocation::AfterThisPart, 6000, false},  // after the first take's two clips
      {7000, InsertionLocation::AfterThisPart, 10000, false},
      {2200, InsertionLocation::AtStart, 0, false},
      {2200, InsertionLocation::AtEnd, 10000, false},
      {-50, InsertionLocation::AtPlayhead, 0, false},
      {99999, InsertionLocation::AtPlayhead, 10000, false},
  };
  // Only one preview can be open at a time, so each case opens its own and cancels it before the
  // next.
  for (const auto& c : cases) {
    ASSERT_TRUE(open_slide_preview(s, c.playhead, false));
    s.slide_preview->location = c.location;
    auto t = preview_template(s);
    ASSERT_TRUE(t) << t.error().to_string();
    EXPECT_DOUBLE_EQ(t->start_ms, c.at) << c.playhead;
    EXPECT_EQ(t->splits_clip, c.splits) << c.playhead;
    // The template holds a whole candidate timeline with the slide already at its index, while the
    // project keeps its three slices. For 2200 the first clip is divided around the slide.
    EXPECT_TRUE(t->slices[t->index].is_slide());
    EXPECT_EQ(s.project.slices.size(), 3u) << "the preview changes nothing";
    cancel_slide_preview(s);
  }
}

TEST_F(SlidePreviewTest, AnEmptyTimelineTakesTheSlideAtZero) {
  open(test::project_with(10000, {}));
  s.set_slices({}, false, 0);
  ASSERT_TRUE(open_slide_preview(s, 500, false));
  // A failed result reads as -1, which no case expects as a time, so an error cannot pass for the
  // start of the timeline.
  EXPECT_EQ(preview_insertion_ms(s).value_or(-1), 0);
  auto t = preview_template(s);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->slices.size(), 1u);
}

TEST_F(SlidePreviewTest, TheAnchorFollowsEditsOrSaysWhyItCannot) {
  open(three_clips());
  // The anchor remembers the recording time under the playhead, not the timeline time. Here that
  // is 2000 ms into the recording, inside the first clip.
  ASSERT_TRUE(open_slide_preview(s, 2000, false));
  trim_first_clip_start(1000);  // the anchored source time is still inside
  // The clip now starts at 1000 in the recording, so the anchored 2000 sits at 2000 - 1000 = 1000
  // on the timeline.
  EXPECT_DOUBLE_EQ(preview_insertion_ms(s).value_or(-1), 1000);

  // With the clip starting at 2500 the anchored 2000 has been cut away. The clip is still there,
  // which gives a different message from the removed clip below.
  trim_first_clip_start(2500);
  EXPECT_EQ(error_of(preview_insertion_ms(s)),
            "That recording was trimmed or split. Close this preview and choose the insertion point again, or use "
            "Start or End.");
  // Start and End don't depend on the anchor, so they keep working after it is lost. Switching
  // back to the playhead brings the error back.
  s.slide_preview->location = InsertionLocation::AtEnd;
  EXPECT_TRUE(preview_insertion_ms(s));
  s.slide_preview->location = InsertionLocation::AtPlayhead;

  auto slices = s.project.slices;
  slices.erase(slices.begin());
  s.set_slices(std::move(slices), false, 0);
  EXPECT_EQ(error_of(preview_insertion_ms(s)), "That part was removed. Choose a new insertion location.");
  s.slide_preview->location = InsertionLocation::AtStart;
  EXPECT_EQ(preview_insertion_ms(s).value_or(-1), 0);
}

TEST_F(SlidePreviewTest, AnOffsetOnAShortenedSlideEndsAtItsEnd) {
  open(test::project_with_slide(4000, 50, 3000));  // slide from 4 s to 7 s
  ASSERT_TRUE(open_slide_preview(s, 6500, false));
  // The playhead was 2500 ms into the slide. Once the slide is 1500 ms long, that offset is held
  // to its end: 4000 + 1500 = 5500.
  auto slices = s.project.slices;
  slices[1].slide->len_ms = 1500;
  s.set_slices(std::move(slices), false, 0);
  EXPECT_DOUBLE_EQ(preview_insertion_ms(s).value_or(-1), 5500);
  // This location has no such fallback: with a slide as the anchor it fails, although the playhead
  // location has just succeeded.
  s.slide_preview->location = InsertionLocation::AfterThisPart;
  EXPECT_EQ(error_of(preview_insertion_ms(s)), "That part is no longer available");
}

TEST_F(SlidePreviewTest, InsertIsOneStepAndRefusedAfterTheTimelineChanged) {
  open(three_clips());
  ASSERT_TRUE(open_slide_preview(s, 4000, false));
  edits::reset_slide_preview(s, SlideTemplate::BigNumber);
  auto slices = s.project.slices;
  // This edit shortens the last clip and leaves the insertion point at 4000 alone. The insert is
  // refused all the same, because it compares clip revisions and not places.
  slices[2].source_end_ms = 9000;
  s.set_slices(std::move(slices), false, 0);
  // Counted after the timeline edit, so that edit cannot be mistaken for a step made by the
  // refused or the accepted insert.
  const std::size_t before = steps();
  auto refused = insert_slide_preview(s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "The timeline changed. Review the insertion location and try again.");
  EXPECT_TRUE(s.slide_preview) << "the preview stays open";
  EXPECT_EQ(steps(), before);

  s.slide_preview->clip_revision = s.clip_revision;  // the panel showed the new placement
  auto id = insert_slide_preview(s);
  ASSERT_TRUE(id) << id.error().to_string();
  EXPECT_FALSE(s.slide_preview);
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(head_label(), "Add big number slide");
  ASSERT_EQ(s.project.slices.size(), 4u);
  ASSERT_TRUE(s.project.slices[1].is_slide());
  EXPECT_EQ(s.project.slices[1].slide->id, *id);
  const double len = s.project.slices[1].output_len_ms();
  // After inserting, the playhead stands at the middle of the new slide. A 3000 ms slide, for
  // example, would put it at 5500.
  EXPECT_DOUBLE_EQ(s.playhead_ms, 4000 + len / 2);
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.project.slices.size(), 3u);
}

TEST_F(SlidePreviewTest, CancelPutsSelectionAndPlayheadBack) {
  open(three_clips());
  EXPECT_FALSE(cancel_slide_preview(s)) << "nothing open";
  // Selection and playhead are set before opening because opening is what remembers them for
  // cancel. Both are then changed below, so that putting them back shows.
  s.select_item(SelectionKind::Clip, *s.clips.id_at(1));
  s.playhead_ms = 4500;
  ASSERT_TRUE(open_slide_preview(s, 4500, true));
  EXPECT_FALSE(open_slide_preview(s, 0, false)) << "one at a time";
  s.select_item(SelectionKind::None, 0);
  s.playhead_ms = 100;
  EXPECT_TRUE(cancel_slide_preview(s));
  EXPECT_FALSE(s.slide_preview);
  EXPECT_EQ(s.selected, (SelectedItem{SelectionKind::Clip, *s.clips.id_at(1)}));
  EXPECT_DOUBLE_EQ(s.playhead_ms, 4500);
  EXPECT_EQ(steps(), 0u) << "the preview recorded nothing";
}

TEST(AddSlidePanel, ClockTexts) {
  // Times are cut to hundredths, not rounded: 83456.7 gives .45, and 59999 stays at 0:59.99
  // instead of turning into a full minute. Negative times read as zero.
  const std::pair<double, const char*> cases[] = {
      {83456.7, "1:23.45"}, {-20, "0:00.00"}, {0, "0:00.00"}, {59999, "0:59.99"}, {600000, "10:00.00"}};
  for (const auto& [ms, text] : cases) EXPECT_EQ(add_slide::clock_text(ms), text) << ms;
}

class AddSlidePanelTest : public test::EditFixture {
 protected:
  // One frame's key presses as the panel reads them.
  add_slide::Action keys(std::vector<ui_kit::Key> pressed) {
    ui_kit::FrameInput input;
    for (auto k : pressed) input.keys.push_back({k});
    (void)host.begin_frame(input);
    // Keys belong to one frame, so they have to be read between its begin and end. The action is
    // only returned; carrying it out is left to perform.
    const auto action = add_slide::read_keys(host, s);
    host.end_frame();
    return action;
  }
  ui_kit::Host host;
};

TEST_F(AddSlidePanelTest, InsertLabelsFollowTheChoice) {
  open(three_clips());
  ASSERT_TRUE(open_slide_preview(s, 2000, false));
  // A reference to the open preview, so each choice below shows through it. It must not be used
  // once the preview is inserted or canceled.
  const SlidePreview& p = *s.slide_preview;
  EXPECT_EQ(add_slide::insert_label(p), "Insert Title");
  EXPECT_TRUE(add_slide::tile_selected(p, SlideTemplate::Title));

  // A starting point fills in a template: Recap is a Points slide with three points. The label
  // takes the starting point's name, and the Points tile stays unselected although the template
  // matches.
  edits::choose_starting_point(s, 2);
  EXPECT_EQ(add_slide::insert_label(p), "Insert Recap");
  EXPECT_EQ(p.slide.template_, SlideTemplate::Points);
  EXPECT_EQ(p.slide.points.size(), 3u);
  EXPECT_FALSE(add_slide::tile_selected(p, SlideTemplate::Points));

  // Choosing the tile drops both the starting point and its points, so the same template now
  // counts as the plain kind.
  edits::reset_slide_preview(s, SlideTemplate::Points);  // the Points tile
  EXPECT_FALSE(p.starting_kind);
  EXPECT_TRUE(p.slide.points.empty());
  EXPECT_EQ(add_slide::insert_label(p), "Insert Points");
  EXPECT_TRUE(add_slide::tile_selected(p, SlideTemplate::Points));

  edits::choose_step_slide(s);
  EXPECT_EQ(add_slide::insert_label(p), "Insert Step");
  EXPECT_FALSE(add_slide::tile_selected(p, SlideTemplate::TextImage)) << "a step selects no tile";

  edits::reset_slide_preview(s, SlideTemplate::BeforeAfter);
  EXPECT_EQ(add_slide::insert_label(p), "Insert Before / After");
}

TEST_F(AddSlidePanelTest, KeysAndTheSavedChoices) {
  open(three_clips());
  ASSERT_TRUE(open_slide_preview(s, 2200, false));
  auto where = add_slide::placement(s);
  // The text joins the clock time of the insertion point, 2200 ms, with what happens there: the
  // clip is cut and its rest plays on after the slide.
  EXPECT_EQ(where.text, "0:02.20 \u00b7 Recording continues after the slide");
  EXPECT_TRUE(add_slide::insert_enabled(*s.slide_preview, where));

  s.slide_preview->saved_mode = true;  // the Saved tab, nothing chosen
  where = add_slide::placement(s);
  EXPECT_EQ(where.text, "Choose a saved template to preview it");
  EXPECT_FALSE(add_slide::insert_enabled(*s.slide_preview, where));
  EXPECT_EQ(keys({ui_kit::Key::Enter}), add_slide::Action::None);

  // A digit changes the preview while the keys are read, so there is no action left to report. The
  // third digit picks Number.
  EXPECT_EQ(keys({ui_kit::Key::Num3}), add_slide::Action::None);
  EXPECT_FALSE(s.slide_preview->saved_mode) << "a digit goes back to the templates";
  EXPECT_EQ(add_slide::insert_label(*s.slide_preview), "Insert Number");
  EXPECT_EQ(keys({ui_kit::Key::Enter}), add_slide::Action::Insert);
  // Reading Escape closes nothing by itself: the same preview is still open for the insert below.
  EXPECT_EQ(keys({ui_kit::Key::Escape}), add_slide::Action::Cancel);

  std::vector<EditorEffect> effects;
  // The returned flag tells whether playback should resume. It is false here because the preview
  // was opened with playback stopped, not because the insert failed.
  EXPECT_FALSE(add_slide::perform(s, add_slide::Action::Insert, effects));
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].kind, EffectKind::EditNotice);
  EXPECT_EQ(effects[0].title, "Slide inserted");
  effects.clear();
  // The first insert closed the preview, so this one fails. The failure arrives as an error
  // effect, and the returned flag is false in both cases.
  EXPECT_FALSE(add_slide::perform(s, add_slide::Action::Insert, effects));
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].level, ToastLevel::Error);
  EXPECT_EQ(effects[0].title, "No slide preview is open");
}

TEST_F(AddSlidePanelTest, CancelAsksPlaybackBackWhenItRan) {
  open(three_clips());
  // The last argument says playback was running when the preview opened, and canceling hands that
  // back as true.
  ASSERT_TRUE(open_slide_preview(s, 1000, true));
  std::vector<EditorEffect> effects;
  EXPECT_TRUE(add_slide::perform(s, add_slide::Action::Cancel, effects));
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].title, "Slide preview canceled");
  EXPECT_DOUBLE_EQ(effects[0].duration, 2.0);
}

class SavedSlidesTest : public test::EditFixture {
 protected:
  std::string save_template(const std::string& name, SlideTemplate kind) {
    SlideItem slide;
    slide.template_ = kind;
    slide.title = name;
    auto saved = slide_templates::save(lib(), name, slide, false, 0, std::nullopt, {true, false, false});
    // A fatal assertion cannot be used in a function that returns a value, so a failed save is
    // recorded here and gives an empty id.
    EXPECT_TRUE(saved) << saved.error().to_string();
    return saved ? saved->id : std::string();
  }
  std::filesystem::path lib() const { return dir_.path() / "library"; }
};

TEST_F(SavedSlidesTest, ASavedTemplateIsPreviewedAndRefusedOnceItChanged) {
  open(three_clips());
  const std::string id = save_template("Launch", SlideTemplate::EndCard);
  const auto closed = edits::open_saved_template(s, lib(), id);
  ASSERT_FALSE(closed) << "no preview open";
  EXPECT_EQ(closed.error().to_string(), "Open Add a slide first");
  ASSERT_TRUE(open_slide_preview(s, 4000, false));
  ASSERT_TRUE(edits::open_saved_template(s, lib(), id));
  EXPECT_EQ(add_slide::insert_label(*s.slide_preview), "Insert saved slide");
  EXPECT_EQ(s.slide_preview->slide.title, "Launch");
  EXPECT_TRUE(add_slide::placement(s).ok);

  // Only the template's name changes, not the slide in it, yet that is enough to make the copy
  // held by the preview out of date.
  ASSERT_TRUE(slide_templates::rename(lib(), id, "Launch day"));
  auto refused = insert_slide_preview(s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "This saved template changed. Select it again to review the latest version.");

  // The refusal left the preview open, so selecting the template again is enough to load the
  // latest version, and only the accepted insert adds a step.
  ASSERT_TRUE(edits::open_saved_template(s, lib(), id));
  auto inserted = insert_slide_preview(s);
  ASSERT_TRUE(inserted) << inserted.error().to_string();
  EXPECT_FALSE(s.slide_preview);
  EXPECT_EQ(steps(), 1u);
  ASSERT_EQ(s.project.slices.size(), 4u);
  EXPECT_TRUE(s.project.slices[1].is_slide());
}

TEST_F(SavedSlidesTest, KindLines) {
  // The first flag turns an image slide into a Step; the second chooses between the project's logo
  // and a custom one.
  EXPECT_EQ(saved_slides::kind_line(SlideTemplate::TextImage, true, false), "Step \u00b7 Project logo");
  EXPECT_EQ(saved_slides::kind_line(SlideTemplate::BigNumber, false, true), "Number \u00b7 Custom logo");
  EXPECT_EQ(saved_slides::kind_line(SlideTemplate::BeforeAfter, false, false), "Before / After \u00b7 Project logo");
}

TEST(MadeOnce, AThreadThatCouldNotStartIsTriedAgain) {
  stage::MadeOnce<int> once;
  int tries = 0;
  // Takes the place of the thread starter: it counts the calls and fails without running the work,
  // so the test needs no real shortage of threads.
  const auto refuse = [&](const char*, std::function<void()>) -> Result<Thread> {
    ++tries;
    return fail("no threads left");
  };
  once.start_with("made-once-test", [] { return 7; }, refuse);
  once.start_with("made-once-test", [] { return 7; }, refuse);
  EXPECT_EQ(tries, 2) << "a failed start leaves it unstarted";
  EXPECT_FALSE(once.ready());
  once.start("made-once-test", [] { return 7; });
  // The work runs on another thread, so the value is read only after this wait, which is limited
  // so that a stuck thread fails the test.
  ASSERT_TRUE(once.wait_for(std::chrono::seconds(10)));
  EXPECT_EQ(*once.get()->second, 7);
  // Work that would give 8 is ignored, and the starter isn't even called, so the count stays at 2.
  once.start_with("made-once-test", [] { return 8; }, refuse);
  EXPECT_EQ(tries, 2) << "started once, never again";
}

}  // namespace
}  // namespace palvoro
