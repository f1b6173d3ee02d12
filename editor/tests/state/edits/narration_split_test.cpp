// Cutting narration lines at a time: the words divided where the voiced
// timings place the cut, the new half unvoiced at the cut with the next id,
// the refusals near the ends, for one word and while a slide preview is
// open, and a line cut together with a zoom undone as one step.

#include <gtest/gtest.h>

#include <algorithm>

#include "editor/src/state/edits/timeline_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro::edits {
namespace {

class NarrationLineCut : public test::EditFixture {
 protected:
  // A voiced line of five words at 1 s on a 10 s recording, each word 400 ms.
  void SetUp() override {
    Project p = test::project_with(10000);
    NarrationClip line;
    line.id = 7;
    line.text = "Open the settings page now";
    line.anchor_source_ms = 1000;
    line.voice_id = "v1";
    line.model_id = "m1";
    NarrationAudio audio;
    // The key is made from voice, model and text, so the audio counts as current only while those
    // three stay the same.
    audio.key = narration::audio_key(line.voice_id, line.model_id, line.text);
    audio.duration_ms = 2000;
    for (int i = 0; i < 5; ++i) audio.words.push_back({"w", 400.0 * i, 400.0 * i + 350});
    line.audio = audio;
    NarrationClip single = line;
    single.id = 8;
    single.text = "Hello";
    single.anchor_source_ms = 6000;
    // The copy brought along audio made for the other text.
    single.audio.reset();
    p.narration = {line, single};
    ZoomItem z;
    z.id = 1;
    z.source_start_ms = 500;
    z.source_end_ms = 4000;
    p.zooms = {z};
    p.next_zoom_id = 20;
    open(p);
  }
};

TEST_F(NarrationLineCut, TheWordsAreDividedByTheirTimingsAndTheRestStartsAtTheCut) {
  // 1900 is 900 ms into the line. The third word began at 800 and stays in the first half; the
  // fourth begins at 1200 and goes to the rest.
  ASSERT_TRUE(split_narration_line(s, 7, 1900));
  EXPECT_EQ(head_label(), "Split narration line");
  ASSERT_EQ(s.project.narration.size(), 3u);
  auto line = [&](std::uint64_t id) {
    auto it = std::find_if(s.project.narration.begin(), s.project.narration.end(),
                           [&](const NarrationClip& c) { return c.id == id; });
    // A missing line comes back as a blank clip, which the id checks below would catch.
    return it == s.project.narration.end() ? NarrationClip{} : *it;
  };
  const NarrationClip first = line(7);
  const NarrationClip rest = line(20);
  EXPECT_EQ(first.id, 7u);
  EXPECT_EQ(first.text, "Open the settings");
  EXPECT_EQ(first.current_audio(), nullptr) << "its old audio no longer matches its words";
  EXPECT_EQ(rest.id, 20u);
  EXPECT_EQ(s.project.next_zoom_id, 21u);
  EXPECT_EQ(rest.text, "page now");
  EXPECT_FALSE(rest.audio);
  EXPECT_EQ(rest.voice_id, "v1");
  ASSERT_TRUE(rest.output_start_ms(s.project.slices));
  EXPECT_DOUBLE_EQ(*rest.output_start_ms(s.project.slices), 1900);
}

TEST_F(NarrationLineCut, RefusalsLeaveTheLinesAsTheyWere) {
  struct Case {
    const char* name;
    std::uint64_t id;
    double t;
  } cases[] = {
      {"1 ms after the start", 7, 1001},
      {"before the line", 7, 800},
      {"1 ms before the end", 7, 2999},
      {"one word", 8, 6300},
      {"no such line", 99, 1500},
  };
  // Times 1001 and 2999 lie just inside the line, too close to its ends to leave a usable half.
  // Refusals must not use up an id either.
  const std::vector<NarrationClip> before = s.project.narration;
  for (const Case& c : cases) {
    EXPECT_FALSE(split_narration_line(s, c.id, c.t)) << c.name;
    EXPECT_EQ(s.project.narration, before) << c.name;
  }
  EXPECT_EQ(steps(), 0u);
  EXPECT_EQ(s.project.next_zoom_id, 20u);

  s.slide_preview = SlidePreview{};
  const SelectedItem line{SelectionKind::NarrationClip, 7};
  // The same cut at 1900 succeeds in the first test, so only the open preview can stop it.
  EXPECT_TRUE(cut_items_at(s, std::span(&line, 1), 1900).empty()) << "nothing is cut under a slide preview";
  EXPECT_EQ(s.project.narration, before);
}

TEST_F(NarrationLineCut, ALineAndAZoomCutTogetherUndoAsOneStep) {
  // The playhead is placed well away from the cut time, so a cut that moved it would be noticed.
  s.playhead_ms = 8000;
  s.select_item(SelectionKind::Zoom, 1);
  const std::vector<SelectedItem> keys = {{SelectionKind::Zoom, 1}, {SelectionKind::NarrationClip, 7}};
  const std::vector<NarrationClip> lines = s.project.narration;
  // The result names each kind that was cut, in the order of the keys.
  EXPECT_EQ(cut_items_at(s, keys, 1900), (std::vector<std::string>{"zoom", "narration line"}));
  s.seal();
  EXPECT_EQ(s.project.zooms.size(), 2u);
  EXPECT_EQ(s.project.narration.size(), 3u);
  EXPECT_EQ(s.playhead_ms, 8000) << "the playhead stays";
  EXPECT_EQ(s.selected, (SelectedItem{SelectionKind::Zoom, 1})) << "the selection stays";
  EXPECT_EQ(steps(), 1u);
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.project.zooms.size(), 1u);
  EXPECT_EQ(s.project.narration, lines);
}

}  // namespace
}  // namespace palvoro::edits
