// The speed row, the panel of several items and the narration line panel:
// their texts, and their controls used in the editor window.
#include <gtest/gtest.h>

#include "editor/src/sidebar/selection.h"
#include "editor/tests/sidebar/panel_fixture.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

// A slice stores how much its time is stretched, the inverse of its speed: 2× is kept as 0.5. The
// tests below turn it back with `1 / time_scale`. The speed must not be 0.
Slice clip(double a, double b, double speed) {
  Slice s = Slice::source(a, b);
  s.time_scale = 1 / speed;
  return s;
}

TEST(SpeedRow, CommonSpeedAndPresets) {
  const std::vector<Slice> slices = {clip(0, 1000, 1), clip(1000, 2000, 2), clip(2000, 3000, 2)};
  // Positions in `slices`. The first pair has speeds 1 and 2, so there is none in common. In the
  // second list both real clips run at 2×, and position 9, past the end, is skipped rather than
  // spoiling the result.
  const std::size_t mixed[] = {0, 1}, same[] = {1, 2, 9};
  EXPECT_EQ(selection::common_speed(slices, mixed), std::nullopt);
  EXPECT_EQ(selection::common_speed(slices, same), 2.0);
  EXPECT_EQ(selection::speed_preset(std::nullopt), std::nullopt);
  // The answer is the preset's place in the row, not its speed. A small tolerance is needed
  // because speeds come back from an inverse and may be off by a rounding error: 1.5000001 still
  // finds 1.5, while 2.5 finds nothing.
  EXPECT_EQ(selection::speed_preset(1.5 + 1e-7), 2u);
  EXPECT_EQ(selection::speed_preset(2.5), std::nullopt);
}

// The counts stand in the order clips, zooms, layouts, narration lines. A count of zero is left
// out of the title, and a count of one takes the singular.
TEST(SeveralItems, TitlesAndSubtitles) {
  struct Case {
    selection::MultiCounts n;
    std::string_view title;
  };
  for (const Case& c : {Case{{3, 1, 0, 0}, "3 clips · 1 zoom"}, Case{{1, 1, 0, 2}, "1 clip · 1 zoom · 2 narration lines"},
                        Case{{0, 2, 1, 0}, "2 zooms · 1 layout"}})
    EXPECT_EQ(selection::multi_title(c.n), c.title);
  // A 2× clip of 5 s plays 2.5 s; indices past the list are skipped.
  const std::vector<Slice> slices = {clip(0, 5000, 2), clip(5000, 15000, 1)};
  const std::size_t both[] = {0, 1, 7};
  // 5 s at 2× play in 2.5 s and the 10 s clip at 1× in 10 s, together 12.5 s.
  EXPECT_EQ(selection::multi_subtitle(slices, both), "0:12.50 of video");
  EXPECT_EQ(selection::multi_subtitle(slices, {}), "Edit them together");
}

TEST(NarrationLinePanel, StatusAndPlace) {
  NarrationClip line;
  line.id = 1;
  line.text = "Here is the dashboard";
  line.voice_id = "v";
  NarrationAudio audio;
  // The key is made from the line as it stands, so the words and the voice must be set first.
  // Audio counts as spoken while its key still equals the line's.
  audio.key = line.audio_key();
  audio.duration_ms = 4200;
  using Job = std::optional<std::optional<std::string>>;
  // `Job` has three states: empty means no job, an empty string inside means a running job, and a
  // text inside means a failed one.
  EXPECT_EQ(selection::narration_status(line, Job{}), "not spoken yet");
  EXPECT_EQ(selection::narration_subtitle(std::nullopt, "not spoken yet"), "cut from the video · not spoken yet");
  line.audio = audio;
  EXPECT_EQ(selection::narration_subtitle(12500, selection::narration_status(line, Job{})), "0:12.50 · spoken · 4.2s");
  line.audio->duration_ms = 65000;
  EXPECT_EQ(selection::narration_status(line, Job{}), "spoken · 1:05");
  // The line has matching audio at this point, yet a running or failed job takes precedence over
  // it. The text of the failure is not part of the status.
  EXPECT_EQ(selection::narration_status(line, Job{std::optional<std::string>{}}), "speaking…");
  EXPECT_EQ(selection::narration_status(line, Job{std::string("no key")}), "couldn’t be spoken");
  // Changed words make the audio stale.
  NarrationClip changed = line;
  changed.text = "Something else";
  EXPECT_EQ(selection::narration_status(changed, Job{}), "not spoken yet");

  line.audio->duration_ms = 3000;
  // A start of 8000 plus 3000 of audio ends at 11000, past the 10000 of the video. The next line
  // ends at 10000.5 and is let through, so half a millisecond over is tolerated. A line without a
  // place in the video cannot run past its end.
  EXPECT_TRUE(selection::runs_past_end(8000, line, 10000));
  EXPECT_FALSE(selection::runs_past_end(7000.5, line, 10000));
  EXPECT_FALSE(selection::runs_past_end(std::nullopt, line, 10000));
  // `changed` still holds the copied 65 s of audio, which would end far past the video. It is
  // stale, so its length does not count.
  EXPECT_FALSE(selection::runs_past_end(8000, changed, 10000));
}

class SeveralItemsDrawn : public PanelFixture {
 protected:
  void open(Project p) {
    open_project_with(p);
    for (int i = 0; i < 3; ++i) frame();
  }
  // Sets the selection directly: the first item is the main one and the rest go into the
  // multi-selection, so the list must not be empty.
  void select(std::vector<SelectedItem> items) {
    EditorState& s = *editor.project;
    s.selected = items.front();
    s.multi_selection.assign(items.begin() + 1, items.end());
    for (int i = 0; i < 3; ++i) frame();
  }
};

TEST_F(SeveralItemsDrawn, APresetSetsEveryClipInOneStep) {
  Project p = Project::create("/nonexistent/recording", 10000, {});
  p.slices = {clip(0, 4000, 1), clip(4000, 10000, 2)};
  open(p);
  EditorState& s = *editor.project;
  select({{SelectionKind::Clip, *s.clips.id_at(0)}, {SelectionKind::Clip, *s.clips.id_at(1)}});
  EXPECT_TRUE(node("2 clips"));
  // The second clip runs at exactly 2×, which is not faster than 2×, so the note is absent. It
  // appears once 3× is chosen below.
  EXPECT_FALSE(node("Faster than 2×, its sound plays at 20%."));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "several-clips.png").string()));
  const std::size_t before = s.journal.entries.size();
  click_control("1.5×");
  EXPECT_EQ(s.journal.entries.size(), before + 1);
  EXPECT_EQ(head(), "Speed 1.5×");
  for (const Slice& sl : s.project.slices) EXPECT_DOUBLE_EQ(1 / sl.time_scale, 1.5);
  click_control("3×");
  frame();
  EXPECT_TRUE(node("Faster than 2×, its sound plays at 20%."));
}

// The two zooms start at different levels, 2 and 3, and must end at the same one: the slider sets
// a level for all of them rather than moving each by the same amount.
TEST_F(SeveralItemsDrawn, ZoomLevelMovesEverySelectedZoom) {
  Project p = Project::create("/nonexistent/recording", 10000, {});
  for (std::uint64_t id : {1, 2}) {
    ZoomItem z;
    z.id = id;
    z.source_start_ms = double(id) * 3000;
    z.source_end_ms = z.source_start_ms + 2000;
    z.level = id == 1 ? 2.0 : 3.0;
    p.zooms.push_back(z);
  }
  open(p);
  select({{SelectionKind::Zoom, 1}, {SelectionKind::Zoom, 2}});
  ASSERT_TRUE(node("2 zooms"));
  EXPECT_EQ(node("2 zooms")->value, "Edit them together");
  const auto* slider = node_with_role("Zoom level", ui_kit::Role::Slider);
  ASSERT_TRUE(slider);
  // From the first zoom's level (2, a third along the rail) to the right.
  const ui_kit::Rect r = slider->rect;
  const float rail = r.width() - 68;
  const std::size_t before = editor.project->journal.entries.size();
  drag({r.min.x + rail / 3, r.center().y}, {r.min.x + rail * 0.8f, r.center().y}, 12);
  // The drag spans 13 frames with the button held, all of which may change the level, yet it must
  // leave one step.
  EXPECT_EQ(editor.project->journal.entries.size(), before + 1);
  EXPECT_EQ(head(), "Zoom level");
  const auto& zooms = editor.project->project.zooms;
  EXPECT_GT(zooms[0].level, 3.0);
  EXPECT_DOUBLE_EQ(zooms[0].level, zooms[1].level);
}

TEST_F(SeveralItemsDrawn, DraggingTheSpeedIsOneStep) {
  Project p = Project::create("/nonexistent/recording", 10000, {});
  p.slices = {clip(0, 4000, 1), clip(4000, 10000, 1)};
  open(p);
  EditorState& s = *editor.project;
  select({{SelectionKind::Clip, *s.clips.id_at(0)}, {SelectionKind::Clip, *s.clips.id_at(1)}});
  const auto* slider = node_with_role("Speed", ui_kit::Role::Slider);
  ASSERT_TRUE(slider);
  const ui_kit::Rect r = slider->rect;
  const float rail = r.width() - 92;
  // The slider runs evenly from 0.1 to 24, so speed 1 lies 0.9 / 23.9, just under 4%, along the
  // rail. Moving on by a tenth of the rail adds 2.39, which gives about 3.39. The test asks for
  // more than 2, leaving room for rounding.
  const float at_one = r.min.x + rail * float((1 - 0.1) / (24 - 0.1));
  const std::size_t before = s.journal.entries.size();
  drag({at_one, r.center().y}, {at_one + rail * 0.1f, r.center().y}, 20);
  EXPECT_EQ(s.journal.entries.size(), before + 1);
  // Searching backwards from position 0 can match at the start alone, so this checks that the
  // label begins with "Speed ".
  EXPECT_EQ(head().rfind("Speed ", 0), 0u) << head();
  const double speed = 1 / s.project.slices[0].time_scale;
  EXPECT_GT(speed, 2.0);
  EXPECT_DOUBLE_EQ(1 / s.project.slices[1].time_scale, speed);
}

// A narration line picked on the timeline opens the Narrator tab's list,
// so its panel is drawn here on its own, as the selection card draws it.
TEST_F(SeveralItemsDrawn, NarrationLineMovesToThePlayhead) {
  Project p = Project::create("/nonexistent/recording", 10000, {});
  NarrationClip line;
  line.id = 7;
  line.text = "Open the dashboard";
  line.anchor_source_ms = 1000;
  p.narration = {line};
  open(p);
  editor.project->select_item(SelectionKind::NarrationClip, 7);
  editor.project->playhead_ms = 6000;
  // One frame with the panel alone in a column, in place of the fixture's `frame`. It moves the
  // shared `input_time` on by a sixtieth of a second, so that time keeps advancing from call to
  // call.
  const auto card = [&](ui_kit::Vec2 pointer, bool down) {
    ui_kit::FrameInput in;
    in.time = input_time;
    in.screen = {1280, 800};
    in.pointer = pointer;
    in.primary_down = down;
    ui_kit::Ui ui = host.begin_frame(in);
    ui_kit::Ui column = ui.child({{900, 60}, {1270, 760}});
    selection::show_panel(column, editor);
    host.end_frame();
    input_time += 1.0 / 60;
  };
  card({0, 0}, false);
  card({0, 0}, false);
  ASSERT_TRUE(node("Narration line"));
  EXPECT_EQ(node("Narration line")->value, "0:01.00 · not spoken yet");
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "narration-line.png").string()));
  const auto* move = node_with_role("Move to the playhead", ui_kit::Role::Button);
  ASSERT_TRUE(move);
  // The place is copied out before more frames are drawn, as the node belongs to the frame it was
  // found in. The click is then made by hand: pointer over the button, pressed, released.
  const ui_kit::Vec2 at = move->rect.center();
  card(at, false);
  card(at, true);
  card(at, false);
  EXPECT_EQ(head(), "Move narration");
  EXPECT_DOUBLE_EQ(editor.project->project.narration.front().anchor_source_ms, 6000);

  // "Reword" asks for the line in the narration pane; with a presenter
  // chosen and no presenter video yet, the main action speaks and presents.
  EXPECT_TRUE(node_with_role("Speak", ui_kit::Role::Button));
  // Emptied so that the single effect expected below can only come from "Reword".
  editor.effects.clear();
  const ui_kit::Vec2 reword = node_with_role("Reword", ui_kit::Role::Button)->rect.center();
  card(reword, false);
  card(reword, true);
  card(reword, false);
  ASSERT_EQ(editor.effects.size(), 1u);
  EXPECT_EQ(editor.effects.front().kind, EffectKind::RewordNarration);
  EXPECT_EQ(editor.effects.front().item_id, 7u);
  editor.project->style.camera.presenter = PresenterStyle{"studio", "Studio"};
  // The presenter was written into the style after the last frame, so the panel has to be drawn
  // once more before its button can carry the new name.
  card({0, 0}, false);
  EXPECT_TRUE(node_with_role("Speak & present", ui_kit::Role::Button));
}

}  // namespace
}  // namespace palvoro::test
