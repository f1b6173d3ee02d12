// Camera takes moved and trimmed, transcript cuts and the selected words,
// slide lookups, recording targets, markers, restarts and track volumes.

#include <gtest/gtest.h>

#include <cmath>

#include "editor/src/state/edits/marker_edits.h"
#include "editor/src/state/edits/take_edits.h"
#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro::edits {
namespace {

using test::EditFixture;

// Checks camera take, slide, marker and volume edits twice over: first as functions that take
// slices and takes and return a proposed result, then through the fixture's state, where steps and
// labels count too. take_over builds a take with a single piece that starts at the given recording
// time, begins at 0 in its own 60 s file and runs at normal speed. Where one slice covers the
// recording from 0, recording time and timeline time are the same number, which keeps the expected
// values easy to follow.
CameraTake take_over(std::uint64_t id, double start, double len) {
  CameraTake t;
  t.id = id;
  t.folder = "take-1";
  t.file_ms = 60000;
  t.pieces = {CameraPiece{start, 0, len, 1.0, std::nullopt}};
  return t;
}

TEST(TakeEdits, MoveStaysOnTheTimeline) {
  const std::vector<Slice> slices{Slice::source(0, 10000)};
  const CameraTake take = take_over(1, 2000, 3000);
  const std::vector<CameraTake> takes{take};
  struct Case {
    double asked, applied;
  } cases[] = {{-3000, -2000}, {7000, 5000}, {1000, 1000}};
  // The take covers 2000 to 5000 of a 10000 ms timeline, so it can move at most 2000 to the left
  // and 5000 to the right. Requests beyond that are shortened, not refused.
  for (const auto& c : cases) {
    auto moved = camera_take_moved(takes, take, slices, c.asked);
    ASSERT_TRUE(moved) << c.asked;
    EXPECT_EQ(moved->delta, c.applied) << c.asked;
    ASSERT_TRUE(moved->takes);
    EXPECT_EQ((*moved->takes)[0].pieces[0].source_ms, 2000 + c.applied);
  }
  // Three outcomes are kept apart: a move carries new takes, a zero move is a result without
  // takes, and a NaN or infinite distance gives no result at all.
  auto still = camera_take_moved(takes, take, slices, 0);
  ASSERT_TRUE(still);
  EXPECT_FALSE(still->takes) << "landing where it is commits nothing";
  EXPECT_FALSE(camera_take_moved(takes, take, slices, std::nan("")));
  EXPECT_FALSE(camera_take_moved(takes, take, slices, INFINITY));
}

TEST(TakeEdits, TrimKeepsTheShortestTake) {
  const std::vector<Slice> slices{Slice::source(0, 10000)};
  const CameraTake tiny = take_over(1, 2000, 30);
  // The flag true picks the end edge. A 40 ms minimum would put that edge at 2040, but this take
  // already ends at 2030, so it stays there.
  auto trim = camera_take_trimmed(std::vector<CameraTake>{tiny}, tiny, slices, true, 2000);
  EXPECT_EQ(trim.edge, 2030) << "a 30 ms take cannot get shorter";
  const CameraTake take = take_over(2, 2000, 5000);
  // Ending at 2010 would leave 10 ms, so the edge stops at 2000 + 40.
  EXPECT_EQ(camera_take_trimmed(std::vector<CameraTake>{take}, take, slices, true, 2010).edge, 2040);
  // The flag false picks the start edge, and a position that is not a number leaves it where it
  // is.
  EXPECT_EQ(camera_take_trimmed(std::vector<CameraTake>{take}, take, slices, false, std::nan("")).edge, 2000);
  // A take never trimmed can only get shorter.
  EXPECT_EQ(camera_take_trimmed(std::vector<CameraTake>{take}, take, slices, false, 500).edge, 2000);
}

TEST(TakeEdits, SelectedWordRange) {
  struct Case {
    const char* name;
    std::optional<WordRange> selection;
    std::optional<TextCaret> caret;
    std::optional<std::pair<std::size_t, std::size_t>> expected;
  } cases[] = {
      {"reversed", WordRange{8, 3}, std::nullopt, std::pair<std::size_t, std::size_t>{3, 8}},
      {"past the end", WordRange{3, 10}, std::nullopt, std::nullopt},
      {"collapsed caret", std::nullopt, TextCaret{5, 2, 5, 2}, std::pair<std::size_t, std::size_t>{5, 5}},
      {"caret over two words", std::nullopt, TextCaret{5, 0, 6, 0}, std::nullopt},
      {"caret past the end", std::nullopt, TextCaret{12, 0, 12, 0}, std::nullopt},
      {"nothing", std::nullopt, std::nullopt, std::nullopt},
  };
  // There are 10 words, so indexes run from 0 to 9 and both ends of a range are included. A
  // reversed range is put in order, but an index of 10 is refused instead of shortened. A caret
  // counts only when both its ends lie in the same word.
  for (const auto& c : cases) EXPECT_EQ(word_range_of(10, c.selection, c.caret), c.expected) << c.name;
}

TEST(TakeEdits, SlideLookups) {
  Slice card, hold, gone;
  card.slide = SlideRef{1, 2000, false};
  hold = Slice::source(1000, 1000);
  hold.slide = SlideRef{50, 1000, true};
  gone.slide = SlideRef{9, 1000, false};
  // On the timeline the recording runs to 1000, the card to 3000, the hold to 4000 and the last
  // card to 5000. That last card's id 9 has no entry in the slide list, so it finds no slide.
  const std::vector<Slice> slices{Slice::source(0, 1000), card, hold, gone};
  SlideItem slide;
  slide.id = 1;
  const std::vector<SlideItem> slides{slide};
  EXPECT_EQ(slide_span_in(slices, slides, 1500), (SlideSpan{1, 1000, 3000}));
  EXPECT_FALSE(slide_span_in(slices, slides, 3500)) << "a hold";
  EXPECT_FALSE(slide_span_in(slices, slides, 4500)) << "a deleted slide";
  EXPECT_FALSE(slide_span_in(slices, slides, 500));
}

TEST(MarkerEdits, LabelsTracksAndRestarts) {
  std::vector<Marker> markers(3);
  markers[2].origin = MarkerOrigin::Removed;
  // Removed markers are not counted: two remain, so the next one is number 3.
  EXPECT_EQ(next_marker_label(markers), "Marker 3");
  // Changing the volume of a track without settings adds an entry for it.
  auto tracks = tracks_with_volume({}, track_key(2), 0.5, false);
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0].kind, "externalDevice");
  EXPECT_EQ(track_name(1), "System audio");

  const std::vector<Slice> slices{Slice::source(0, 2000), Slice::source(4000, 10000)};
  std::vector<Restart> restarts(3);
  restarts[0].cut_start_ms = 1000;
  restarts[1].cut_start_ms = 3000;  // cut out of the edit
  restarts[2].cut_start_ms = 5000;
  EXPECT_EQ(next_restart_index(restarts, slices, 0), 0u);
  // Restart 1 falls in the gap between 2000 and 4000 that no slice shows, so the search passes
  // over it to index 2.
  EXPECT_EQ(next_restart_index(restarts, slices, 1500), 2u);
  EXPECT_EQ(next_restart_index(restarts, slices, 9000), 0u) << "wraps to the first";
}

class TakeStateTest : public EditFixture {};

TEST_F(TakeStateTest, DraggingATakeIsOneStep) {
  Project p = test::project_with(10000);
  p.camera_takes = {take_over(1, 2000, 3000)};
  open(p);
  for (int i = 1; i <= 30; ++i) {
    // The take is read from the project again on each pass because the previous trim replaced it.
    // The end edge goes from 4990 down to 4700 over 1.5 s, and the whole drag stays one undo step.
    trim_camera_take(s, s.project.camera_takes[0], true, 5000 - 10 * i);
    wait(50);
  }
  EXPECT_EQ(steps(), 1u);
  EXPECT_EQ(head_label(), "Trim camera take");
  // The take starts at 2000, so only 2000 of the 5000 asked for is possible; the return value is
  // the distance applied.
  EXPECT_EQ(move_camera_take(s, s.project.camera_takes[0], -5000), -2000);
}

TEST_F(TakeStateTest, MarkersAndVolumes) {
  Project p = test::project_with(10000);
  p.next_zoom_id = 40;
  open(p);
  s.playhead_ms = 2500;
  EXPECT_EQ(add_marker(s), 40u);
  EXPECT_EQ(s.project.markers[0].source_ms, 2500);
  EXPECT_EQ(s.project.markers[0].label, "Marker 1");
  EXPECT_EQ(head_label(), "Add marker");
  s.playhead_ms = 2499;
  EXPECT_FALSE(marker_time(s, true)) << "exactly 1 ms ahead";
  // The gap must be more than 1 ms, so 1.5 ms finds the marker. A playhead resting on a marker
  // therefore does not find that same marker again.
  s.playhead_ms = 2498.5;
  EXPECT_EQ(marker_time(s, true), 2500.0);
  EXPECT_FALSE(marker_time(s, false));

  dismiss_restart(s, "restart-1-2");
  // A second dismissal of the same id neither repeats it in the list nor records a step; the two
  // steps are the marker and the first dismissal.
  dismiss_restart(s, "restart-1-2");
  EXPECT_EQ(s.project.dismissed_suggestions, std::vector<std::string>{"restart-1-2"});
  EXPECT_EQ(steps(), 2u);

  // A slider drag merges; a label set by the caller names the step.
  for (int i = 0; i < 10; ++i) {
    set_track_volume(s, 1, 0.1 * i, false);
    wait(20);
  }
  EXPECT_EQ(steps(), 3u);
  EXPECT_EQ(head_label(), "System audio volume");
  // Sealing ends the slider drag, so the mute that follows cannot merge into it.
  s.seal();
  s.pending_label = "Mute";
  // The mute goes through even though the volume is NaN, and that NaN must never reach the stored
  // settings.
  set_track_volume(s, 0, std::nan(""), true);
  EXPECT_EQ(head_label(), "Mute");
  for (const auto& t : s.project.audio_tracks) EXPECT_FALSE(std::isnan(t.volume));
}

TEST_F(TakeStateTest, RecordTargets) {
  Slice card;
  card.slide = SlideRef{3, 2000, false};
  Project p = test::project_with(10000, {Slice::source(0, 1000), card, Slice::source(2000, 3000)});
  SlideItem slide;
  slide.id = 3;
  p.slides = {slide};
  open(p);
  s.playhead_ms = 1500;  // on the card: the second run
  const PartPlacement target = record_target(s);
  EXPECT_EQ(target.kind, PartPlacement::Kind::After);
  EXPECT_EQ(target.first, card);
  // The timeline is recording to 1000, the card to 3000 and recording to 4000. This position lies
  // in the last run, so a new part goes at the end.
  s.playhead_ms = 3500;
  EXPECT_EQ(record_target(s).kind, PartPlacement::Kind::End);
  EXPECT_EQ(take_for_target(s, PartPlacement::take(7)), 7u) << "a named take answers itself";
  EXPECT_FALSE(take_for_target(s, PartPlacement::end())) << "no take spans at all";
}

}  // namespace
}  // namespace palvoro::edits
