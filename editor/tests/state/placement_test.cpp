// Newly recorded takes placed on the timeline as one undo step, and the
// per-frame collection of background results.

#include <gtest/gtest.h>

#include "editor/src/state/editor_state.h"

namespace palvoro {
namespace {

TEST(PlaceParts, PutsNewClipsAtTheirPlaceAsOneStep) {
  const Slice a = Slice::source(0, 1000), b = Slice::source(1000, 2000), c = Slice::source(2000, 3000);
  // Ends 1 ms before a does, so it equals none of the clips on the timeline and stands for a clip
  // changed since the placement was chosen.
  const Slice edited = Slice::source(0, 999);
  const TakeSpan take{std::nullopt, 9, 5000, 6000};
  const Slice added = Slice::source(5000, 6000);
  struct Case {
    const char* name;
    PartPlacement target;
    std::vector<Slice> expected;
  };
  // Between replaces both named clips and what lies from the first to the second: between(a, b)
  // leaves {added, c}. A target that cannot be resolved, or whose ends are in the wrong order,
  // puts the clip at the end and the part is not lost.
  const std::vector<Case> cases = {
      {"end", PartPlacement::end(), {a, b, c, added}},
      {"after", PartPlacement::after(a), {a, added, b, c}},
      {"after an edited slice appends", PartPlacement::after(edited), {a, b, c, added}},
      {"between", PartPlacement::between(a, b), {added, c}},
      {"between reversed appends", PartPlacement::between(c, a), {a, b, c, added}},
      {"replace", PartPlacement::replace(b), {a, added, c}},
      {"unknown take appends", PartPlacement::take(42), {a, b, c, added}},
  };
  for (const auto& k : cases) {
    EditorState s;
    s.style.zoom.auto_zoom = false;
    s.project.slices = {a, b, c};
    s.clips = ClipCache::make(s.project.slices);
    // The name is given with blanks around it and is expected to be stored trimmed, as "Retake".
    s.place_parts(k.target, std::vector<TakeSpan>{take}, "Add part", std::string("  Retake "));
    EXPECT_EQ(s.project.slices, k.expected) << k.name;
    ASSERT_EQ(s.project.takes.size(), 1u) << k.name;
    EXPECT_EQ(s.project.takes[0].name, "Retake");
    // The clip and the new take share one entry, so the single undo below must bring back the
    // clips and empty the takes as well.
    EXPECT_EQ(s.journal.entries.size(), 1u) << k.name;
    EXPECT_EQ(s.selected.kind, SelectionKind::Clip) << k.name;
    // The selection holds an id, not a position, so the index comes from the clip cache. For
    // "after" it is 1, the second clip, and the playhead must stand at that clip's start.
    const auto j = s.clips.index_of(s.selected.id);
    ASSERT_TRUE(j);
    EXPECT_EQ(s.project.slices[*j], added) << k.name;
    EXPECT_DOUBLE_EQ(s.playhead_ms, timeline::placed_slices(s.project.slices)[*j].start_ms) << k.name;
    EXPECT_TRUE(s.undo());
    EXPECT_EQ(s.project.slices, (std::vector<Slice>{a, b, c})) << k.name;
    EXPECT_TRUE(s.project.takes.empty()) << k.name;
  }
}

TEST(PlaceParts, ATakeScatteredOverSeveralClipsIsReplacedWhereItsFirstClipStood) {
  EditorState s;
  s.style.zoom.auto_zoom = false;
  // Take 2 covers 4000 to 8000, so the first and third clips below belong to it and 0 to 1000
  // belongs to take 1. The new clip goes to index 0, where the first of the two stood, and the
  // third clip disappears.
  s.recording.session_ranges = {{1, 0, 4000}, {2, 4000, 8000}};
  s.project.slices = {Slice::source(4000, 5000), Slice::source(0, 1000), Slice::source(6000, 7000)};
  // Without a name, no entry is added to the project's takes, unlike in the cases above.
  s.place_parts(PartPlacement::take(2), std::vector<TakeSpan>{{std::nullopt, 3, 8000, 9000}}, "Retake", std::nullopt);
  EXPECT_EQ(s.project.slices, (std::vector<Slice>{Slice::source(8000, 9000), Slice::source(0, 1000)}));
  EXPECT_TRUE(s.project.takes.empty());
}

TEST(Background, NothingToCollectChangesNothing) {
  EditorState s;
  s.recognise_take = [](std::span<const float>, const transcribe::TranscribeOptions&,
                        const transcribe::FractionCallback&, const transcribe::FractionCallback&)
      -> Result<transcribe::Transcription> { return transcribe::Transcription{}; };
  // Compared after the poll: collecting nothing must not count as an edit.
  const auto revision = s.edit_revision;
  s.wait_for_waveform();
  s.poll_background_work();
  EXPECT_FALSE(s.speech_job);
  EXPECT_FALSE(s.camera_analysis);
  EXPECT_EQ(s.edit_revision, revision);

  // Levels the waveform job's answer left are installed with the next
  // generation; a job let go of leaves the old levels.
  *s.waveform_levels = std::vector<levels::TrackLevels>{levels::TrackLevels{}};  // as the job's answer leaves them
  s.poll_background_work();
  EXPECT_EQ(s.waveform.generation, 1u);
  EXPECT_EQ(s.waveform.tracks.size(), 1u);
  // This job is let go of before its answer is collected, so the wait and the poll find nothing to
  // install. The generation stays at 1, and the job must not be left pending.
  s.start_waveform();
  s.let_workers_end();
  s.wait_for_waveform();
  s.poll_background_work();
  EXPECT_EQ(s.waveform.generation, 1u);
  EXPECT_FALSE(s.waveform_job.pending());
}

}  // namespace
}  // namespace palvoro
