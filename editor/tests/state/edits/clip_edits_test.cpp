// Clip, join and split edits and deleting the selection: the pure rules
// (removal by index, parts per take, summaries) with tables, then the
// commands over a session.

#include <gtest/gtest.h>

#include <cmath>

#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/selection_edits.h"
#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro::edits {
namespace {

using test::EditFixture;

// Tests how clips are removed, split, merged, trimmed and sped up and how a mixed selection is
// built and deleted, first with tables over plain values and then with commands on a session. The
// commands take their input from shared session fields, the playhead, the marks, the selected item
// and the further selection, so each test sets these before it calls. This helper gives three
// parts of 1000 ms with gaps between them in the recording; on the timeline they follow on
// directly, starting at 0, 1000 and 2000.
std::vector<Slice> three_clips() { return {Slice::source(0, 1000), Slice::source(2000, 3000), Slice::source(4000, 5000)}; }

TEST(ClipEdits, RemovingByIndexLeavesOnePart) {
  struct Case {
    const char* name;
    std::vector<std::size_t> indices;
    std::size_t count;
    std::size_t left;
    double first_start;
  } cases[] = {
      {"all three: the first stays", {0, 1, 2}, 2, 1, 1000},
      {"repeats and out of range", {2, 2, 9, 1}, 2, 1, 1000},
      {"only out of range", {7, 8}, 0, 3, 0},
      {"one", {2}, 1, 2, 2000},
      {"huge index", {static_cast<std::size_t>(-1)}, 0, 3, 0},
  };
  // Repeats and indices past the end are ignored and the order does not matter. If every clip is
  // named, clip 0 stays, so the first one removed is clip 1, which starts at 1000 on the timeline.
  // When nothing is removed the start is 0.
  for (const auto& c : cases) {
    auto removed = clips_removed(three_clips(), c.indices);
    EXPECT_EQ(removed.count, c.count) << c.name;
    EXPECT_EQ(removed.slices.size(), c.left) << c.name;
    EXPECT_EQ(removed.first_start_ms, c.first_start) << c.name;
  }
}

TEST(ClipEdits, PartsPerTake) {
  const std::vector<TakeSpan> takes{{std::nullopt, 1, 0, 3000}, {std::nullopt, 2, 3000, 6000}};
  Slice card;
  card.slide = SlideRef{4, 2000, false};
  const std::vector<Slice> cut_up{Slice::source(3500, 4000), Slice::source(100, 900), card, Slice::source(1200, 2000),
                                  Slice::source(5000, 5800)};
  // Each take comes back as one whole part, in the order in which the cut timeline first shows it.
  // The part at 3500 belongs to the second take, so 3000 to 6000 comes first; the card is dropped.
  EXPECT_EQ(parts_per_take(cut_up, takes, 6000),
            (std::vector<Slice>{Slice::source(3000, 6000), Slice::source(0, 3000)}));
  // With no recorded part left, the whole recording comes back as one part.
  EXPECT_EQ(parts_per_take(std::vector<Slice>{card}, takes, 6000), std::vector<Slice>{Slice::source(0, 6000)});
  // An item is cut at the end of the recording, 9000 + 3000 = 12000 to 10000, but keeps at least
  // 100 ms: at 9950 it ends at 10050, past the end. A NaN length sets no limit, which gives 0 +
  // 3000.
  EXPECT_EQ(added_item_end(9000, 3000, 10000), 10000);
  EXPECT_EQ(added_item_end(9950, 3000, 10000), 10050);
  EXPECT_EQ(added_item_end(0, 3000, std::nan("")), 3000);
}

TEST(SelectionEdits, DeleteSummary) {
  struct Case {
    DeleteCounts counts;
    const char* summary;
  } cases[] = {
      {{}, "nothing"},
      {{2, 0, 0, 0, 0, 0}, "2 clips"},
      {{0, 1, 2, 0, 0, 0}, "1 zoom and 2 blocks"},
      {{2, 1, 3, 0, 0, 0}, "2 clips, 1 zoom and 3 blocks"},
      {{0, 0, 0, 0, 1, 0}, "1 voiceover take"},
      {{0, 1, 0, 0, 1, 0}, "1 zoom and 1 voiceover take"},
      {{0, 0, 1, 2, 0, 3}, "1 block and 2 narration lines and 3 camera takes"},
  };
  // The counts stand for clips, zooms, blocks, narration lines, voiceover takes and camera takes,
  // in that order. The first three are joined with commas and a final "and"; each later kind adds
  // its own "and".
  for (const auto& c : cases) EXPECT_EQ(delete_summary(c.counts), c.summary);
}

class ClipStateTest : public EditFixture {};

TEST_F(ClipStateTest, SplitsByTheSelectedKind) {
  Project p = test::project_with(10000);
  ZoomItem z;
  z.id = 1;
  z.source_start_ms = 1000;
  z.source_end_ms = 3000;
  p.zooms = {z};
  p.magnifiers = {{2, 0, 900, 2, 0.16, false}};
  p.next_zoom_id = 5;
  open(p);
  s.select_item(SelectionKind::Zoom, 1);
  // Only 50 ms into the zoom, too close to its start to split.
  s.playhead_ms = 1050;
  EXPECT_FALSE(split_at_playhead(s));
  s.playhead_ms = 2000;
  EXPECT_EQ(split_at_playhead(s), "zoom");
  ASSERT_EQ(s.project.zooms.size(), 2u);
  // The second half takes the next free id, 5, and moves the counter on to 6; the first half keeps
  // its own.
  EXPECT_EQ(s.project.zooms[1].id, 5u);
  EXPECT_EQ(s.project.next_zoom_id, 6u);
  EXPECT_EQ(head_label(), "Split zoom");

  s.select_item(SelectionKind::Loupe, 2);
  // The loupe lasts 900 ms, and even a cut in its middle is refused, as it would leave two pieces
  // of 450 ms.
  s.playhead_ms = 450;
  EXPECT_FALSE(split_at_playhead(s));

  // With nothing selected the split applies to the clip under the playhead.
  s.select_item(SelectionKind::None, 0);
  s.playhead_ms = 5000;
  EXPECT_EQ(split_at_playhead(s), "clip");
  EXPECT_EQ(s.project.slices.size(), 2u);
  s.playhead_ms = 5010;
  EXPECT_FALSE(split_at_playhead(s)) << "within 50 ms of a cut";

  s.slice_preview = SlicePreview{};
  EXPECT_FALSE(split_at_playhead(s));
}

TEST_F(ClipStateTest, DeleteClipsAndTheCommand) {
  open(test::project_with(5000, three_clips()));
  const std::size_t all[] = {0, 1, 2};
  s.playhead_ms = 2500;
  // The two pointers mark the begin and end of the index array; they are not two indices.
  EXPECT_EQ(delete_clips(s, {all, all + 3}), 2u);
  EXPECT_EQ(head_label(), "Delete 2 clips");
  EXPECT_EQ(s.project.slices, std::vector<Slice>{Slice::source(0, 1000)});
  // The first removed clip began at 1000, and the one clip left is 1000 ms long, so the playhead
  // comes back from 2500 to the very end.
  EXPECT_EQ(s.playhead_ms, 1000) << "where the second clip began, clamped to the new length";
  EXPECT_EQ(delete_clips(s, {7}), 0u);
  EXPECT_EQ(steps(), 1u);

  open(test::project_with(5000, three_clips()));
  s.in_mark = 100;
  // Marks this close count as no range, so the command falls back to deleting a clip; the playhead
  // at 1500 lies in the second one.
  s.out_mark = 100.5;
  s.playhead_ms = 1500;
  EXPECT_EQ(delete_clips_command(s), "Deleted 1 clip") << "marks 0.5 ms apart do not cut a range";
  s.in_mark = 100;
  s.out_mark = 600;
  EXPECT_EQ(delete_clips_command(s), "Cut the marked range");
  EXPECT_EQ(head_label(), "Cut range");
}

TEST_F(ClipStateTest, AddedAtThePlayheadNearTheEnd) {
  open(test::project_with(10000));
  s.playhead_ms = 9000;
  const auto id = add_camera_layout_at_playhead(s, CameraLayout::Bubble);
  // The layout would last 3000 ms and reach 12000; it is cut at the end of the recording.
  EXPECT_EQ(s.project.camera_layouts.back().source_end_ms, 10000);
  EXPECT_EQ(s.selected, (SelectedItem{SelectionKind::CameraLayout, id}));
  s.playhead_ms = 9950;
  add_camera_layout_at_playhead(s, CameraLayout::Bubble);
  EXPECT_EQ(s.project.camera_layouts.back().source_end_ms, 10050);
  const auto zoom_id = add_zoom_at_playhead(s);
  // Camera layouts and zooms draw their ids from one counter: the two layouts took id and id + 1.
  EXPECT_EQ(zoom_id, id + 2);
  EXPECT_EQ(head_label(), "Add zoom");
  EXPECT_EQ(target_zoom_ids(s), std::vector<std::uint64_t>{zoom_id});
}

TEST_F(ClipStateTest, JoinsMergesTrimsAndSpeed) {
  // The first two parts touch at 1000. The third starts 0.3 ms late and ends 0.3 ms early, small
  // enough for the trim check below to count it as untrimmed.
  open(test::project_with(6000, {Slice::source(0, 1000), Slice::source(1000, 2000), Slice::source(2000.3, 5999.7)}));
  set_join_transition(s, 3, 500, Move::Fade);
  EXPECT_EQ(steps(), 0u) << "an index past the parts does nothing";
  set_join_transition(s, 0, 500, Move::Fade);
  EXPECT_EQ(head_label(), "Transition");
  EXPECT_EQ(s.project.slices[0].transition, (Transition{Move::Fade, 500}));
  set_join_transition(s, 1, std::nan(""), Move::Fade);
  EXPECT_EQ(s.project.slices[1].transition, (Transition{Move::Fade, 600})) << "a NaN length takes the usual one";

  // With false a part merges with the one before it. Part 0 has none; part 1 carries on where part
  // 0 stops. The third part then moves up to index 1, the one reset_trim is asked about.
  EXPECT_FALSE(merge_clips(s, 0, false));
  EXPECT_TRUE(merge_clips(s, 1, false));
  EXPECT_EQ(head_label(), "Merge clips");
  EXPECT_EQ(s.project.slices.size(), 2u);

  EXPECT_FALSE(reset_trim(s, 1)) << "trimmed by 0.3 ms at each end";
  EXPECT_FALSE(reset_trim(s, 9));

  const std::size_t parts[] = {0, 1};
  // The result is the new state for all the parts named, 1 for hidden and 0 for shown, not a
  // count.
  EXPECT_EQ(toggle_clip_cursor_hidden(s, parts), 1);
  EXPECT_EQ(head_label(), "Hide cursor in clip");
  EXPECT_EQ(toggle_clip_cursor_hidden(s, parts), 0);
  EXPECT_EQ(head_label(), "Show cursor in clip");
  EXPECT_EQ(toggle_clip_cursor_smoothing(s, {}), 2);

  // Played at the limit, named as asked.
  set_speed_of_all_clips(s, 50);
  EXPECT_EQ(head_label(), "Speed 50\u00D7");
  // A part's time scale is the inverse of its speed, and the speed stops at 24, so 50 is stored as
  // 1 / 24 while the label keeps the number asked for.
  EXPECT_DOUBLE_EQ(s.project.slices[0].time_scale, 1.0 / 24);
  set_speed_of_all_clips(s, 1.25);
  EXPECT_EQ(head_label(), "Speed 1.25\u00D7");
  const std::size_t before = steps();
  set_speed_of_all_clips(s, std::nan(""));
  EXPECT_EQ(steps(), before);

  EXPECT_TRUE(reset_trims_and_cuts(s));
  EXPECT_EQ(s.project.slices, std::vector<Slice>{Slice::source(0, 6000)});
  // A second call finds one untouched part and reports that nothing changed.
  EXPECT_FALSE(reset_trims_and_cuts(s));
}

// Three clips with zoom 1, mask 2 and callout 3 over the first.
Project three_clips_and_items() {
  Project p = test::project_with(5000, three_clips());
  ZoomItem z;
  z.id = 1;
  z.source_start_ms = 0;
  z.source_end_ms = 500;
  p.zooms = {z};
  Mask m;
  m.id = 2;
  m.source_start_ms = 0;
  m.source_end_ms = 600;
  p.masks = {m};
  Callout c;
  c.id = 3;
  c.source_start_ms = 0;
  c.source_end_ms = 700;
  p.callouts = {c};
  return p;
}

TEST_F(ClipStateTest, TogglingAndDeletingTheSelection) {
  open(three_clips_and_items());

  toggle_selected_item(s, SelectionKind::Zoom, 1);
  EXPECT_EQ(s.selected, (SelectedItem{SelectionKind::Zoom, 1}));
  toggle_selected_item(s, SelectionKind::Mask, 2);
  toggle_selected_item(s, SelectionKind::Callout, 3);
  // Toggling the primary item takes it out of the selection, and the mask, which was added next,
  // moves into its place.
  toggle_selected_item(s, SelectionKind::Zoom, 1);
  EXPECT_EQ(s.selected, (SelectedItem{SelectionKind::Mask, 2})) << "the first further item becomes primary";
  toggle_selected_item(s, SelectionKind::Zoom, 1);
  // The primary is held apart from the further items, so two here means three selected: the mask,
  // then the callout and the zoom.
  EXPECT_EQ(s.multi_selection.size(), 2u);

  // Masks and callouts are both counted as blocks.
  EXPECT_EQ(delete_selection(s), "Deleted 1 zoom and 2 blocks");
  EXPECT_EQ(head_label(), "Delete 1 zoom and 2 blocks");
  EXPECT_EQ(steps(), 1u);
  EXPECT_TRUE(s.project.zooms.empty());
  EXPECT_TRUE(s.project.callouts.empty());
  EXPECT_EQ(s.selected.kind, SelectionKind::None);
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.project.zooms.size(), 1u);
  EXPECT_EQ(s.project.callouts.size(), 1u);

  // A selection of items that are gone already deletes nothing.
  s.selected = SelectedItem{SelectionKind::Zoom, 99};
  s.multi_selection.clear();
  EXPECT_FALSE(delete_selection(s));

  // Every clip selected: all but one go.
  s.selected = SelectedItem{SelectionKind::Clip, *s.clips.id_at(0)};
  s.multi_selection = {{SelectionKind::Clip, *s.clips.id_at(1)}, {SelectionKind::Clip, *s.clips.id_at(2)}};
  EXPECT_EQ(selected_indices(s), (std::vector<std::size_t>{0, 1, 2}));
  // Three clips were selected, but the message gives the number really removed, as one part has to
  // stay.
  EXPECT_EQ(delete_selection(s), "Deleted 2 clips");
  EXPECT_EQ(s.project.slices.size(), 1u);
}

TEST_F(ClipStateTest, ReplacingTheSelectionKeepsOnePrimaryAndNoRepeatsOfIt) {
  open(three_clips_and_items());
  const SelectedItem none{}, zoom{SelectionKind::Zoom, 1}, mask{SelectionKind::Mask, 2};

  s.selected_elements = {7};
  s.word_selection = WordRange{0, 1};
  // The first real item, the zoom, becomes primary. Empty items and later zooms are dropped, while
  // the repeated mask stays twice.
  select_items(s, {none, zoom, zoom, mask, zoom, none, mask});
  EXPECT_EQ(s.selected, zoom);
  EXPECT_EQ(s.multi_selection, (std::vector<SelectedItem>{mask, mask})) << "only repeats of the primary go";
  EXPECT_TRUE(s.selected_elements.empty());
  EXPECT_FALSE(s.word_selection) << "a primary item clears the word selection";

  // Nothing to select: the selection empties, the words stay selected.
  s.word_selection = WordRange{0, 1};
  // An empty list and a list of empty items have to act alike.
  for (const auto& items : {std::vector<SelectedItem>{}, std::vector<SelectedItem>{none, none}}) {
    select_items(s, items);
    EXPECT_EQ(s.selected.kind, SelectionKind::None);
    EXPECT_TRUE(s.multi_selection.empty());
    EXPECT_TRUE(s.word_selection);
  }

  // Ending a take preview gives back a saved item only while it exists,
  // and keeps the playhead within the project.
  const SelectedItem callout{SelectionKind::Callout, 3};
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted);
    // The preview holds the callout to select again and a saved playhead of 9e9, far past the end,
    // which has to come back as the project's length.
    s.slice_preview = SlicePreview{{Slice::source(0, 1000)}, callout, std::nullopt, 9e9, 0, std::nullopt, std::nullopt};
    s.selected = {};
    if (deleted) {
      // Cleared directly in the project, without an edit, so the journal is still empty when the
      // rename below is tried.
      s.project.callouts.clear();
    }
    s.end_take_preview();
    EXPECT_FALSE(s.slice_preview);
    EXPECT_EQ(s.selected, deleted ? SelectedItem{} : callout);
    EXPECT_DOUBLE_EQ(s.playhead_ms, s.length_ms());
  }

  // The newest step takes another name; an empty journal has none to give.
  rename_newest_undo_step(s, "Ignored");
  EXPECT_EQ(steps(), 0u);
  // Records the one step that the rename then works on.
  delete_clips(s, std::vector<std::size_t>{1});
  ASSERT_EQ(steps(), 1u);
  rename_newest_undo_step(s, "Agent edit");
  EXPECT_EQ(head_label(), "Agent edit");
}

}  // namespace
}  // namespace palvoro::edits
