// The captions lane: phrases from the transcript and from voiced narration
// laid out in output time, drawn as blocks that move the playhead and open
// the words behind them, and the "Transcribe for captions" button when
// there is nothing to caption.
#include <gtest/gtest.h>

#include "editor/src/state/edits/look_edits.h"
#include "editor/src/state/edits/narration_edits.h"
#include "editor/src/timeline/model.h"
#include "editor/src/timeline/view.h"
#include "editor/tests/frame/frame_fixture.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

Word word(const char* text, double a, double b) {
  Word w;
  w.text = text;
  w.start_ms = a;
  w.end_ms = b;
  return w;
}

// Two clips, 0–4 s and 6–10 s of the recording; the transcript speaks in
// both and in the part cut out; narration line 9 sits at 2 s of the
// recording with heard words, line 10 has audio made for another text.
Project captioned_project() {
  Project p = project_with(10000, {Slice::source(0, 4000), Slice::source(6000, 10000)});
  NarrationClip voiced;
  voiced.id = 9;
  voiced.text = "Now look.";
  voiced.anchor_source_ms = 2000;
  voiced.audio = NarrationAudio{voiced.audio_key(), 900, {{"Now", 0, 400}, {"look.", 400, 900}}};
  NarrationClip stale = voiced;
  stale.id = 10;
  stale.anchor_source_ms = 3000;
  stale.text = "Changed since.";
  p.narration = {voiced, stale};
  return p;
}

Transcript spoken() {
  Transcript t;
  t.words = {word("Hello", 1000, 1300), word("there.", 1300, 1600), word("Cut", 4500, 4800), word("away.", 4800, 5000),
             word("After", 7000, 7400), word("the", 7400, 7500), word("cut.", 7500, 7800)};
  return t;
}

TEST(CaptionPhrases, FollowTheEditAndTheNarrationSetting) {
  struct Case {
    bool transcript;
    bool narration;
    std::vector<timeline::CaptionPhrase> want;
  };
  const timeline::CaptionPhrase hello{std::nullopt, "Hello there.", 1000, 1600};
  const timeline::CaptionPhrase after{std::nullopt, "After the cut.", 5000, 5800};
  const timeline::CaptionPhrase line{9, "Now look.", 2000, 2900};
  const std::vector<Case> cases = {
      {true, true, {hello, line, after}},
      {true, false, {hello, after}},
      {false, true, {line}},
      {false, false, {}},
  };
  const Project p = captioned_project();
  for (const Case& c : cases) {
    EditorState s = EditorState::make(Project(p), LoadedRecording{}, Style::defaults(), std::nullopt);
    if (c.transcript) s.transcript = spoken();
    s.style.captions.narration = c.narration;
    const auto got = timeline::caption_phrases(s, s.project.slices);
    ASSERT_EQ(got.size(), c.want.size()) << c.transcript << c.narration;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.want[i].text);
      EXPECT_EQ(got[i].narration_id, c.want[i].narration_id) << got[i].text;
      EXPECT_NEAR(got[i].start_ms, c.want[i].start_ms, 0.5) << got[i].text;
      EXPECT_NEAR(got[i].end_ms, c.want[i].end_ms, 0.5) << got[i].text;
    }
    EXPECT_EQ(timeline::has_captions_to_show(s), !c.want.empty());
  }
}

class CaptionsLaneFrames : public FrameFixture {
 protected:
  void open(bool with_transcript) {
    open_project_with(captioned_project());
    ASSERT_TRUE(editor.project);
    if (with_transcript) {
      s().transcript = spoken();
      s().note_transcript_changed();
    }
    frame();
    frame();
  }
  EditorState& s() { return *editor.project; }
  timeline::TimelineView& view() { return *editor.timeline; }
  std::optional<ui_kit::Rect> lane() {
    for (const auto& r : view().rows)
      if (r.id == "captions") return r.body;
    return std::nullopt;
  }
  ui_kit::FrameInput at(ui_kit::Vec2 p, bool down) {
    ui_kit::FrameInput in;
    in.pointer = p;
    in.primary_down = down;
    return in;
  }
  void click(ui_kit::Vec2 p, bool twice = false, bool shift = false) {
    ui_kit::FrameInput in = at(p, false);
    in.shift_held = shift;
    frame(in);
    // The window reports a double-click with the second press.
    in.primary_down = true;
    in.double_click = twice;
    frame(in);
    in.primary_down = false;
    in.double_click = false;
    frame(in);
    frame();
  }
  bool has_button() {
    for (const auto& n : host.access_nodes())
      if (n.label == "Transcribe for captions") return true;
    return false;
  }
  float x(double ms) { return view().vp.x_of(ms); }
};

TEST_F(CaptionsLaneFrames, APhraseMovesThePlayheadAndADoubleClickOpensItsWords) {
  open(true);
  ASSERT_TRUE(lane()) << "the captions lane shows with a transcript";
  const float y = lane()->center().y;
  EXPECT_FALSE(has_button());
  s().set_playhead_clamped(1200);
  frame();
  frame();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "captions-lane.png").string()));

  s().set_playhead_clamped(0);
  click({x(5400), y});
  EXPECT_DOUBLE_EQ(s().playhead_ms, 5000);

  // The transcript's words are edited in the Words tab.
  editor.tab = InspectorTab::Frame;
  click({x(1300), y}, true);
  EXPECT_EQ(editor.tab, InspectorTab::Words);

  // A narration line's words are rewritten with the line chosen.
  click({x(2400), y}, true);
  EXPECT_EQ(s().selected, (SelectedItem{SelectionKind::NarrationClip, 9}));
  EXPECT_EQ(editor.tab, InspectorTab::Narrator);
  EXPECT_DOUBLE_EQ(s().playhead_ms, 2000);
}

TEST_F(CaptionsLaneFrames, TheBackgroundMovesThePlayheadAndKeepsTheSelectionOnlyWithShift) {
  open(true);
  ASSERT_TRUE(lane());
  const float y = lane()->center().y;
  for (const bool shift : {true, false}) {
    s().select_item(SelectionKind::NarrationClip, 9);
    s().set_playhead_clamped(0);
    frame();
    click({x(7000), y}, false, shift);
    EXPECT_NEAR(s().playhead_ms, 7000, 1 / view().vp.px_per_ms) << shift;
    EXPECT_EQ(s().selected.kind, shift ? SelectionKind::NarrationClip : SelectionKind::None) << shift;
  }
}

TEST_F(CaptionsLaneFrames, WithNothingToCaptionTheLaneOffersTranscription) {
  // Voiced narration does not count while captions leave the narration out.
  open(false);
  s().style.captions.narration = false;
  frame();
  EXPECT_FALSE(lane()) << "quiet in the simple timeline";
  editor.tab = InspectorTab::Words;
  frame();
  frame();
  ASSERT_TRUE(lane()) << "the Words tab brings the lane in";
  EXPECT_TRUE(has_button());

  s().style.captions.narration = true;
  frame();
  frame();
  EXPECT_FALSE(has_button());
  EXPECT_EQ(view().model.captions.size(), 1u);
}

// The lane's phrases follow the narration as it is edited: a line moved
// takes its phrase along, a line rewritten loses its phrase until it is
// spoken again, since its audio no longer says its text.
TEST_F(CaptionsLaneFrames, ANarrationLineMovedOrRewrittenChangesItsPhrase) {
  open(true);
  ASSERT_TRUE(lane());
  auto line_phrase = [&]() -> std::optional<timeline::CaptionPhrase> {
    for (const auto& p : view().model.captions)
      if (p.narration_id == 9u) return p;
    return std::nullopt;
  };
  ASSERT_TRUE(line_phrase());
  EXPECT_NEAR(line_phrase()->start_ms, 2000, 0.5);

  const std::pair<std::uint64_t, double> moved[] = {{9, 3000}};
  edits::move_narration_clips(s(), moved);
  frame();
  ASSERT_TRUE(line_phrase()) << "moved, the line is still voiced";
  EXPECT_NEAR(line_phrase()->start_ms, 3000, 0.5);

  edits::edit_narration_text(s(), 9, "Now look here.");
  frame();
  EXPECT_FALSE(line_phrase()) << "the audio says the old words";
  ASSERT_TRUE(s().undo());
  frame();
  ASSERT_TRUE(line_phrase());
  EXPECT_EQ(line_phrase()->text, "Now look.");
}

}  // namespace
}  // namespace palvoro::test
