// Edits over output spans and the timeline: callouts, masks and loupes,
// zooms and camera layouts placed from output times, slides and holds put on
// the timeline, holds for narration, words put back, takes on the timeline
// and frames for slide pictures.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/src/state/edits/block_edits.h"
#include "editor/src/state/edits/callout_edits.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/recording_edits.h"
#include "editor/src/state/edits/selection_edits.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/slide_timing_edits.h"
#include "editor/src/state/edits/zoom_edits.h"
#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro::edits {
namespace {

using test::EditFixture;

// Checks edits that receive output times, meaning positions on the finished timeline, and store
// recording times or times within a slide. Slices translate between the two: a slice of recording
// is stretched or shortened by its time scale, while slides and holds take up output time without
// using any recording. Most tests open a project, call an edit and then compare the stored item,
// the step count and the label of the newest step. Here hold() builds a frozen frame as an empty
// piece of recording at one moment, with its length kept in the slide reference.
Slice hold(std::uint64_t id, double at, double len) {
  Slice h = Slice::source(at, at);
  h.slide = SlideRef{id, len, true};
  return h;
}

TEST(OutputEndToSource, TakesTheEarlierSliceAtABoundary) {
  Slice fast = Slice::source(5000, 7000);
  fast.time_scale = 0.5;  // 1 s of output
  const std::vector<Slice> slices = {Slice::source(0, 2000), hold(9, 2000, 1000), fast};
  struct Case {
    double t;
    std::optional<double> source;
  } cases[] = {
      {-1, std::nullopt},  {0, 0.0},   {1000, 1000.0}, {2000, 1999.0},  // a hold follows: 1 ms inside
      {3500, 6000.0},      {4000, 7000.0}, {4001, std::nullopt},
  };
  // The output runs 0 to 2000 from the first slice, to 3000 on the hold and to 4000 on the fast
  // slice. At 3500 that is 500 ms into the fast slice, which covers 1000 ms of recording, hence
  // 5000 + 1000 = 6000. The exact end still maps, while times outside the timeline give nothing.
  for (const auto& c : cases) EXPECT_EQ(output_end_to_source_ms(slices, c.t), c.source) << c.t;
}

class SpanEditTest : public EditFixture {};

TEST_F(SpanEditTest, CalloutsAreAtLeast600MsAndMayRunPastTheirSlide) {
  open(test::project_with_slide(10000, 50, 3000));  // slide from 10 s to 13 s
  // This span is 599 ms, one short of the minimum, so the call returns 0 and records nothing.
  EXPECT_EQ(add_callout(s, 1000, 1599), 0u);
  EXPECT_EQ(steps(), 0u);
  // The times come in reverse and are put in order; 1000 to 1600 is exactly the minimum and is
  // accepted.
  const auto id = add_callout(s, 1600, 1000);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(head_label(), "Add callout");
  // The new callout becomes the target for text on the stage, so its words can be typed straight
  // away.
  EXPECT_EQ(s.stage_text_target, (SelectedItem{SelectionKind::Callout, id}));

  // The slide starts at 10000, so the callout is stored from 2700 within it. Only 300 ms of the
  // slide remain, and the minimum length wins over the slide's end.
  const auto on_slide = add_callout(s, 12700, 13300);
  ASSERT_NE(on_slide, 0u);
  const Callout& c = s.project.callouts.back();
  EXPECT_EQ(c.slide, std::optional<std::uint64_t>(50));
  EXPECT_NEAR(c.source_start_ms, 2700, 1e-9);
  EXPECT_NEAR(c.source_end_ms, 3300, 1e-9) << "start + 600, past the slide's end";

  // The timeline ends at 13000, so 20000 has no recording time. The end falls back to the start at
  // 9000, and the 600 ms minimum then makes it 9600.
  const auto place = callout_placement(s.project.slices, 9000, 20000, s.project.source_duration_ms);
  ASSERT_TRUE(place);
  EXPECT_FALSE(place->slide);
  EXPECT_NEAR(place->end_ms, 9600, 1e-9) << "an end past the timeline falls back to the start";
}

TEST_F(SpanEditTest, MovingACalloutKeepsOrChangesItsPlacement) {
  Project p = test::project_with_slide(10000, 50, 3000);
  Callout c = Callout::new_note(3, 1000, 2000, {0.5, 0.5});
  // The drafted flag is set so the test can tell the two cases apart: a change too small to count
  // keeps it, and a real move clears it.
  c.drafted = true;
  p.callouts = {c};
  open(p);
  set_callout_output_span(s, 3, 1000.3, 2000.4, false);
  EXPECT_EQ(steps(), 0u) << "under half a millisecond";
  EXPECT_TRUE(s.project.callouts[0].drafted);
  // Moving onto the slide ties the callout to it, so its times are counted from the slide's start
  // from then on.
  set_callout_output_span(s, 3, 11000, 12000, false);
  EXPECT_EQ(s.project.callouts[0].slide, std::optional<std::uint64_t>(50));
  EXPECT_FALSE(s.project.callouts[0].drafted);
  EXPECT_EQ(head_label(), "Move callout");
}

TEST_F(SpanEditTest, CalloutListCommands) {
  Project p = test::project_with(10000);
  Callout click = Callout::new_note(1, 1000, 2000, {0.5, 0.5});
  // Only callouts with a click time are numbered, which is why the second one stays without a
  // number.
  click.click_ms = 1200;
  p.callouts = {click, Callout::new_note(2, 3000, 4000, {0.5, 0.5})};
  open(p);
  number_steps(s);
  EXPECT_EQ(s.project.callouts[0].number, std::optional<bool>(true));
  EXPECT_FALSE(s.project.callouts[1].number.has_value());
  number_steps(s);
  EXPECT_EQ(steps(), 1u) << "numbering twice changes nothing the second time";

  std::vector<Callout> drafts(5, Callout::new_note(9, 0, 1000, {0.5, 0.5}));
  EXPECT_EQ(add_drafted_callouts(s, std::span(drafts).first(1)), 1u);
  EXPECT_EQ(head_label(), "Add 1 callout");
  EXPECT_EQ(add_drafted_callouts(s, drafts), 5u);
  EXPECT_EQ(head_label(), "Add 5 callouts");
  EXPECT_EQ(add_drafted_callouts(s, {}), 0u);

  // The eight are the two that were opened with the project, the one drafted callout and the five
  // added after it.
  EXPECT_EQ(remove_all_callouts(s), 8u);
  EXPECT_EQ(head_label(), "Remove all callouts");
  const std::size_t after = steps();
  EXPECT_EQ(remove_all_callouts(s), 0u);
  EXPECT_EQ(steps(), after);
}

TEST_F(SpanEditTest, MasksAndLoupesNeed500MsOfRecording) {
  Slice slow = Slice::source(0, 1000);
  slow.time_scale = 2;  // 2 s of output
  Slice fast = Slice::source(1000, 5000);
  fast.time_scale = 0.5;  // 2 s of output
  Project p = test::project_with(5000, {slow, fast});
  p.next_zoom_id = 40;
  open(p);
  // A span is measured in recording time, not in output time, so slowed footage needs a longer
  // stretch of the timeline to qualify.
  EXPECT_EQ(add_mask(s, 100, 900, MaskKind::Redact), 0u) << "800 ms at half speed is 400 ms of recording";
  EXPECT_EQ(s.project.next_zoom_id, 40u) << "a refusal takes no id";
  // The reversed times are put in order. In the fast slice 2100 to 2900 covers recording 1200 to
  // 2800, or 1600 ms, well over the minimum.
  const auto id = add_mask(s, 2900, 2100, MaskKind::Redact);
  EXPECT_EQ(id, 40u);
  EXPECT_EQ(s.project.masks[0].kind, MaskKind::Redact);

  // A width of 0 would leave nothing to see or grab, so it is raised to 0.005.
  move_mask(s, id, MaskRect{0.2, 0.2, 0.0, 0.1});
  EXPECT_NEAR(s.project.masks[0].rect.width, 0.005, 1e-9);
  EXPECT_EQ(head_label(), "Move mask");

  const auto loupe = add_loupe(s, 2000, 3000);
  ASSERT_EQ(loupe, 41u);
  // A size of 0.9 is stored as a radius of 0.45, and a magnification of 10 is limited to 6.
  set_loupe_size(s, loupe, 0.9);
  set_loupe_magnification(s, loupe, 10);
  EXPECT_EQ(s.project.magnifiers[0].radius, 0.45);
  EXPECT_EQ(s.project.magnifiers[0].magnification, 6);
}

TEST_F(SpanEditTest, ZoomPlacementAndMoves) {
  Project p = test::project_with_slide(10000, 50, 3000);
  p.zooms.clear();
  open(p);
  auto place = zoom_span_for(s, 2000, 2030);
  ASSERT_TRUE(place);
  EXPECT_NEAR(place->end_ms - place->start_ms, 100, 1e-9);
  // Adding the 100 ms minimum to 9950 would end at 10050, past the recording, so the end is held
  // at 10000.
  place = zoom_span_for(s, 9950, 9990);
  ASSERT_TRUE(place);
  EXPECT_NEAR(place->end_ms, 10000, 1e-9) << "ends with the recording";
  // Within the slide this is 2950 to 3000. The end stays on the slide's end and the start moves
  // back to 2900, unlike a callout, which may run past its slide.
  place = zoom_span_for(s, 12950, 13000);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->slide, std::optional<std::uint64_t>(50));
  EXPECT_NEAR(place->start_ms, 2900, 1e-9);
  EXPECT_NEAR(place->end_ms, 3000, 1e-9);

  const auto id = add_zoom_at(s, 3000, 1000);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(std::holds_alternative<ZoomAuto>(s.project.zooms[0].mode));
  // Kept to compare exactly: an edge that has not moved must keep its stored value, or repeated
  // resizing could shift it a little each time.
  const double stored_start = s.project.zooms[0].source_start_ms;
  wait(5000);
  set_zoom_span(s, id, 1000, 4000, true);
  EXPECT_EQ(s.project.zooms[0].source_start_ms, stored_start) << "the other edge stays exactly";
  EXPECT_NEAR(s.project.zooms[0].source_end_ms, 4000, 1e-9);
  EXPECT_EQ(head_label(), "Resize zoom");
  // The last argument chooses between the resize and the move label. Had this call recorded a
  // step, the label would now be "Move zoom".
  set_zoom_span(s, id, 1000.2, 4000.2, false);
  EXPECT_EQ(head_label(), "Resize zoom") << "under half a millisecond records nothing";

  // Crossing onto the slide also changes the mode, from automatic to manual at the centre. Going
  // back to the recording restores the automatic mode.
  set_zoom_span(s, id, 10500, 11500, false);
  EXPECT_EQ(s.project.zooms[0].slide, std::optional<std::uint64_t>(50));
  EXPECT_EQ(s.project.zooms[0].mode, ZoomMode(ZoomManual{{0.5, 0.5}}));
  set_zoom_span(s, id, 1000, 2000, false);
  EXPECT_FALSE(s.project.zooms[0].slide);
  EXPECT_TRUE(std::holds_alternative<ZoomAuto>(s.project.zooms[0].mode));
  EXPECT_EQ(head_label(), "Move zoom");

  // Reading the span back turns the stored recording times into output times again, so the result
  // matches the span that was set.
  const auto shown = zoom_output_span(s, id);
  ASSERT_TRUE(shown);
  EXPECT_NEAR(shown->first, 1000, 1e-9);
  EXPECT_NEAR(shown->second, 2000, 1e-9);
}

TEST_F(SpanEditTest, RestoringAutoZoomsDropsEveryZoomOnTheRecording) {
  Project p = test::project_with_slide(10000, 50, 3000);
  ZoomItem manual;
  manual.id = 1;
  manual.source_start_ms = 1000;
  manual.source_end_ms = 2000;
  manual.mode = ZoomManual{{0.2, 0.2}};
  ZoomItem on_slide = manual;
  on_slide.id = 2;
  on_slide.slide = 50;
  p.zooms = {manual, on_slide};
  open(p);
  // The return value counts the automatic zooms that were put in, not the ones removed. Manual
  // zooms on the recording go too, while the zoom on the slide stays.
  EXPECT_EQ(restore_auto_zooms(s), 0u) << "a recording without clicks has no automatic zooms";
  ASSERT_EQ(s.project.zooms.size(), 1u);
  EXPECT_EQ(s.project.zooms[0].id, 2u);
  EXPECT_EQ(head_label(), "Restore auto zooms");
  // Unlike restoring, removing all zooms includes those on slides.
  EXPECT_EQ(remove_all_zooms(s), 1u);
  EXPECT_TRUE(s.project.zooms.empty());
  EXPECT_EQ(remove_all_zooms(s), 0u);
}

TEST_F(SpanEditTest, CameraLayoutsNeedRecordingAtTheirStart) {
  Project p = test::project_with_slide(10000, 50, 3000);
  p.next_zoom_id = 12;
  open(p);
  // The start lies on the slide, which has no recording under it. The refusal takes no id, so the
  // next layout still gets 12.
  EXPECT_FALSE(add_camera_layout(s, 11000, 12000, CameraLayout::Fullscreen));
  // The reversed times are put in order, which makes 4000 the start.
  const auto id = add_camera_layout(s, 5000, 4000, CameraLayout::Fullscreen);
  ASSERT_EQ(id, std::optional<std::uint64_t>(12));
  EXPECT_EQ(s.project.next_zoom_id, 13u);
  EXPECT_EQ(s.selected, (SelectedItem{SelectionKind::CameraLayout, 12}));
  EXPECT_EQ(head_label(), "Add camera layout");
}

class TimelineSlideTest : public EditFixture {};

TEST_F(TimelineSlideTest, SlidesInsertedAtAnIndexOrATime) {
  Project p = test::project_with(10000, {Slice::source(0, 2000), Slice::source(2000, 4000), Slice::source(4000, 6000),
                                         Slice::source(6000, 10000)});
  open(p);
  const auto id = insert_slide_at_index(s, SlideTemplate::Blank, 99);
  ASSERT_TRUE(id);
  ASSERT_EQ(s.project.slices.size(), 5u);
  EXPECT_EQ(s.project.slices.back().slide->id, *id) << "a far index appends";
  EXPECT_EQ(head_label(), "Add blank slide");
  EXPECT_EQ(steps(), 1u);
  // The slide and its place on the timeline were added in one step, so a single undo takes both
  // away.
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.project.slices.size(), 4u);
  EXPECT_TRUE(s.project.slides.empty());

  // Five slices show that nothing was split: a slide put at exactly 2100 would have cut the second
  // slice in two and made six.
  ASSERT_TRUE(insert_slide_at_time(s, SlideTemplate::Title, 2100));
  EXPECT_EQ(s.project.slices.size(), 5u);
  EXPECT_TRUE(s.project.slices[1].is_slide()) << "snapped to the boundary at 2 s";

  // While a slice preview is showing, edits that would insert something into the timeline are
  // refused.
  s.slice_preview = SlicePreview{};
  EXPECT_FALSE(insert_slide_at_index(s, SlideTemplate::Title, 0));
  EXPECT_FALSE(add_hold(s, 1000, 1000));
}

TEST_F(TimelineSlideTest, FittingASlideLength) {
  Project p = test::project_with_slide(10000, 50, 9000);
  p.slides[0].fixed_length = true;
  p.slides[0].title = "Hello";
  open(p);
  // Two values change together, the flag for a length set by hand and the length itself, so one
  // undo has to bring back both.
  fit_slide_length(s, 50);
  EXPECT_FALSE(s.project.slides[0].fixed_length);
  EXPECT_NE(s.project.slices.back().slide->len_ms, 9000) << "takes its reading time";
  EXPECT_EQ(steps(), 1u);
  EXPECT_EQ(head_label(), "Slide length");
  fit_slide_length(s, 50);
  EXPECT_EQ(steps(), 1u) << "nothing left to change";
  ASSERT_TRUE(s.undo());
  EXPECT_TRUE(s.project.slides[0].fixed_length);
  EXPECT_EQ(s.project.slices.back().slide->len_ms, 9000);
}

TEST_F(TimelineSlideTest, AHoldIsItsOwnStepWithThePlayheadInside) {
  open(test::project_with(10000));
  const auto index = add_hold(s, 5000, 10);
  ASSERT_EQ(index, std::optional<std::size_t>(1));
  EXPECT_EQ(s.project.slices[1].slide->len_ms, 250) << "a hold lasts at least 250 ms";
  // The playhead lands 1 ms inside the hold, because 5000 itself is the boundary with the slice
  // before it.
  EXPECT_EQ(s.playhead_ms, 5001);
  EXPECT_EQ(s.selected.kind, SelectionKind::Clip);
  EXPECT_EQ(head_label(), "Hold frame");
  EXPECT_TRUE(s.journal.sealed);
}

TEST(NarrationHolds, OnlyOverrunsPast120MsGetAHold) {
  auto voiced = [](std::uint64_t id, double at, double len) {
    NarrationClip c;
    c.id = id;
    c.text = "line";
    c.voice_id = "v";
    c.model_id = "m";
    c.anchor_source_ms = at;
    NarrationAudio audio;
    audio.key = c.audio_key();
    audio.duration_ms = len;
    c.audio = audio;
    return c;
  };
  const std::vector<Slice> slices = {Slice::source(0, 10000)};
  NarrationClip silent = voiced(4, 500, 9000);
  silent.audio.reset();
  const std::vector<NarrationClip> lines = {voiced(1, 0, 2100), voiced(2, 2000, 2121), voiced(3, 4000, 8000), silent};
  const auto holds = narration_holds(slices, lines);
  ASSERT_EQ(holds.size(), 2u);
  EXPECT_EQ(holds[0], (PlannedHold{4000, 421}));
  EXPECT_EQ(holds[1], (PlannedHold{10000, 2300}));
  auto [out, inserted] = insert_narration_holds(slices, holds, 70);
  EXPECT_EQ(inserted, 2u);
  EXPECT_NEAR(timeline::total_ms(out), 10000 + 421 + 2300, 1e-9);
}

TEST_F(TimelineSlideTest, HoldForNarrationWithNothingToDoRecordsNothing) {
  open(test::project_with(10000));
  EXPECT_EQ(hold_for_narration(s), 0u);
  EXPECT_EQ(steps(), 0u);
}

TEST_F(TimelineSlideTest, WordsCannotBeRestoredWithoutATranscript) {
  open(test::project_with(10000));
  const std::size_t words[] = {0};
  EXPECT_FALSE(restore_words(s, words));
  // A label left behind by the refused call would name the next edit.
  EXPECT_FALSE(s.pending_label.has_value());
}

TEST_F(TimelineSlideTest, SlideChangesKeepStepsAndListHiddenElementsOnce) {
  Project p = test::project_with_slide(10000, 50, 3000);
  p.slides[0].step = SlideStep{"run-1"};
  p.slides[0].hidden_shared_elements = {4, 9, 4};
  open(p);
  // Turning numbering on for a slide that already belongs to a run must keep that run instead of
  // starting a new one.
  edit_slide(s, 50, "Step numbering", [](SlideItem& x) { set_step_numbering(x, true); });
  EXPECT_EQ(s.project.slides[0].step, (std::optional<SlideStep>(SlideStep{"run-1"})));
  // Both copies of 4 are dropped before it is added once at the end, so {4, 9, 4} becomes {9, 4}.
  // Showing an element again simply removes its id.
  edit_slide(s, 50, "Hide shared element", [](SlideItem& x) { toggle_shared_element(x, 4, true); });
  EXPECT_EQ(s.project.slides[0].hidden_shared_elements, (std::vector<std::uint64_t>{9, 4}));
  edit_slide(s, 50, "Hide shared element", [](SlideItem& x) { toggle_shared_element(x, 9, false); });
  EXPECT_EQ(s.project.slides[0].hidden_shared_elements, (std::vector<std::uint64_t>{4}));
}

TEST_F(TimelineSlideTest, CuttingARangeShortensASlideAndItsItemsInOneStep) {
  Project p = test::project_with_slide(10000, 50, 6000);  // slide from 10 s to 16 s
  Callout late = Callout::new_note(4, 4000, 5000, {0.5, 0.5});
  late.slide = 50;
  p.callouts = {late};
  open(p);
  s.in_mark = 11000;
  s.out_mark = 13000;
  EXPECT_FALSE(cut_range(s, 40, 16000)) << "40 ms would be left";
  EXPECT_EQ(steps(), 0u);
  // The reversed range is put in order and takes 2000 ms out of the slide, from 1000 to 3000
  // within it. The callout at 4000 lies after the cut and moves to 2000.
  ASSERT_TRUE(cut_range(s, 13000, 11000));
  EXPECT_EQ(s.project.slices.back().slide->len_ms, 4000);
  EXPECT_NEAR(s.project.callouts[0].source_start_ms, 2000, 1e-9) << "moves earlier with its slide";
  EXPECT_FALSE(s.in_mark);
  EXPECT_FALSE(s.out_mark);
  // The playhead goes to where the cut was made, and the marks are cleared because the range they
  // framed is gone.
  EXPECT_EQ(s.playhead_ms, 11000);
  EXPECT_EQ(steps(), 1u);
  EXPECT_EQ(head_label(), "Cut range");
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.project.slices.back().slide->len_ms, 6000);
  EXPECT_EQ(s.project.callouts[0].source_start_ms, 4000);

  // Cutting inside a group that is already open must not close it, so the caller can add more
  // edits to the same step.
  s.begin_edit_group();
  ASSERT_TRUE(cut_range(s, 1000, 2000));
  EXPECT_TRUE(s.journal.group_open()) << "joins the caller's group";
  s.end_edit_group();
}

class RecordingEditTest : public EditFixture {
 protected:
  // Sets up two takes that meet at 10000 in the recording. Their video covers 0 to 10 s and 12 to
  // 20 s, so the stretch from 10 to 12 s has no picture. Tests call it after open().
  void with_takes() {
    s.recording.session_ranges = {SessionRange{0, 0, 10000}, SessionRange{1, 10000, 20000}};
    s.recording.sessions = {SessionSpan{"s0", 0, 10, 1}, SessionSpan{"s1", 12, 8, 1}};
  }
};

TEST_F(RecordingEditTest, SyncSplitsASliceThatSpansTwoTakesOutsideTheHistory) {
  open(test::project_with(20000));
  with_takes();
  s.recording.duration_s = 20;
  sync_recording_length(s);
  ASSERT_EQ(s.project.slices.size(), 2u);
  EXPECT_EQ(s.project.slices[0].source_end_ms, 10000);
  EXPECT_EQ(s.project.slices[1].source_start_ms, 10000);
  // Splitting at the take boundary is upkeep and not an edit by the person, so there is nothing to
  // undo, yet the new second slice still needs a clip id.
  EXPECT_EQ(steps(), 0u);
  EXPECT_EQ(s.clips.id_at(1).has_value(), true);
}

TEST_F(RecordingEditTest, TakePresence) {
  open(test::project_with(20000, {Slice::source(0, 9999.5), Slice::source(10000, 15000)}));
  with_takes();
  // The answer is 2 for a take that is wholly in the edit, 1 for one partly in it and 0 for none.
  // Take 0 misses only half a millisecond, and take 1 keeps half of its 10 s.
  EXPECT_EQ(take_presence(s, 0), 2) << "within a millisecond is whole";
  EXPECT_EQ(take_presence(s, 1), 1);
  EXPECT_EQ(take_presence(s, 7), 0);
}

TEST_F(RecordingEditTest, StillFramesSayWhyThereIsNone) {
  // The timeline is recording to 5000, the hold to 6000, recording to 7000 and the card to 9000,
  // so 9001 is outside and 8000 is on the card.
  Project p = test::project_with(20000, {Slice::source(0, 5000), hold(60, 5000, 1000), Slice::source(10500, 11500)});
  SlideItem slide;
  slide.id = 50;
  p.slides = {slide};
  Slice card;
  card.slide = SlideRef{50, 2000, false};
  p.slices.push_back(card);
  open(p);
  with_takes();
  struct Case {
    double t;
    const char* message;
  } refusals[] = {
      {-1, "Choose a position inside the video"},
      {std::numeric_limits<double>::quiet_NaN(), "Choose a position inside the video"},
      {9001, "Choose a position inside the video"},
      {8000, "Move the playhead onto recorded footage first; a slide is not a recording frame"},
      {6200, "There is no recorded video at this position"},  // 10.7 s falls between the pieces
  };
  for (const auto& c : refusals) {
    const auto r = still_at_playhead(s, c.t);
    ASSERT_FALSE(r) << c.t;
    EXPECT_EQ(r.error().to_string(), c.message) << c.t;
  }
  // A hold shows a frozen recording frame, so unlike a slide it can supply a still.
  const auto on_hold = still_at_playhead(s, 5500);
  ASSERT_TRUE(on_hold);
  EXPECT_NEAR(on_hold->recording_ms, 5000, 1.5) << "the frame from just before the hold";
  const auto first = still_at_playhead(s, 1000);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->recording_ms, 1000);

  SlideItem title;
  title.id = 51;
  SlideItem image = title;
  image.id = 52;
  image.template_ = SlideTemplate::Image;
  s.project.slides = {title, image};
  struct PictureCase {
    std::uint64_t slide;
    bool after;
    const char* message;
  } pictures[] = {
      {9, false, "The slide no longer exists"},
      {51, true, "Use current frame is available on Image, Split and Before / After slides"},
      {52, true, "The After picture is available on Before / After slides"},
  };
  // Slide 51 is asked for its After picture too but gets the message about its template, so the
  // template is checked before the After choice. Slide 52 passes that check and fails the next.
  for (const auto& c : pictures) {
    const auto r = use_frame_on_slide(s, c.slide, c.after, "frame.png");
    ASSERT_FALSE(r) << c.slide;
    EXPECT_EQ(r.error().to_string(), c.message);
  }
  EXPECT_EQ(steps(), 0u);
}

}  // namespace
}  // namespace palvoro::edits
