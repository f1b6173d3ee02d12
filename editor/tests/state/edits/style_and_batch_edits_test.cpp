// Whole-look edits (pointer, camera look, music, presenter), edits run as one
// step around a caller's work, the small edits by id, sound track presets,
// "Tidy up", narration lines and removing JSON items by id.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "editor/src/state/edits/batch_edits.h"
#include "editor/src/state/edits/narration_edits.h"
#include "editor/src/state/edits/recording_edits.h"
#include "editor/src/state/edits/style_edits.h"
#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro::edits {
namespace {

using test::EditFixture;

// Runs edit functions against an opened project and compares what they stored, how many undo steps
// they recorded and what the newest step is called. The fixture supplies the state s, and open()
// comes before the first edit in the tests built on it; wait() puts time between edits under the
// same label, which can otherwise merge. Plain tests need no state, because the functions they
// call work on their arguments alone. Edits that change nothing are checked by a step count that
// stays where it was.
class LookEditTest : public EditFixture {};

TEST_F(LookEditTest, PointerLookBringsItsClickStyleAndAClickGivenBesideItWins) {
  open(test::project_with(10000));
  s.style.cursor.click_effect = true;
  // Starts at the opposite of what the Print look stores, so that Always below can only have come
  // from the look.
  s.style.cursor.vector_cursors = VectorCursors::Never;
  set_pointer(s, "Pointer", PointerPatch{CursorTheme::Print, std::nullopt, std::nullopt, std::nullopt});
  EXPECT_EQ(s.style.cursor.click_style, ClickStyle::Burst);
  EXPECT_TRUE(s.style.cursor.click_effect) << "a look alone leaves the effect as it was";
  EXPECT_EQ(s.style.cursor.vector_cursors, VectorCursors::Always);
  EXPECT_EQ(head_label(), "Pointer");
  EXPECT_EQ(steps(), 1u);

  wait(5000);
  // A click choice that is present but names no style means "no click effect". That differs from
  // nullopt above, which leaves the effect alone.
  set_pointer(s, "Pointer", PointerPatch{CursorTheme::Dot, ClickChoice{}, std::nullopt, std::nullopt});
  EXPECT_EQ(s.style.cursor.click_style, ClickStyle::Ring) << "the look's style stays stored";
  EXPECT_FALSE(s.style.cursor.click_effect);
  // A choice that names a style is stored in place of the look's own and switches the effect back
  // on.
  set_pointer(s, "Pointer", PointerPatch{CursorTheme::Classic, ClickChoice{ClickStyle::Label}, std::nullopt, std::nullopt});
  EXPECT_EQ(s.style.cursor.click_style, ClickStyle::Label);
  EXPECT_TRUE(s.style.cursor.click_effect);

  struct Case {
    double given, stored;
  } sizes[] = {{200, 160}, {4, 16}, {64, 64}};
  // Sizes are held between 16 and 160: 200 comes down to 160, 4 comes up to 16, and 64 passes
  // through.
  for (const auto& c : sizes) {
    set_pointer(s, "Pointer", PointerPatch{std::nullopt, std::nullopt, c.given, std::nullopt});
    EXPECT_EQ(s.style.cursor.size, c.stored) << c.given;
  }
}

TEST(CameraLookPatch, RefinesTheCameraInOrder) {
  CameraStyle base;
  // The zeros here matter: a key light or a colour look strength of 0 counts as off, and the
  // patches below react to that.
  base.light.key = 0;
  base.background.choice = CameraBackground::Blur{0.2f};
  base.lut_intensity = 0;

  CameraLookPatch side;
  // Only the side is given, so a key light at 0 is raised to 0.45; otherwise choosing a side would
  // show nothing. An explicit 0 in the same patch wins over that default.
  side.key_side = KeySide::Right;
  EXPECT_FLOAT_EQ(camera_with_look(base, side).light.key, 0.45f) << "a side for a key light that is off";
  side.key_light = 0;
  EXPECT_FLOAT_EQ(camera_with_look(base, side).light.key, 0.0f) << "a key light given stays";

  CameraLookPatch blur;
  // The base is already blurred at 0.2, and asking for blur again keeps that strength instead of
  // resetting it.
  blur.background = "blur";
  EXPECT_EQ(camera_with_look(base, blur).background, (CameraBackground{CameraBackground::Blur{0.2f}}));
  blur.background = "sparkles";
  EXPECT_EQ(camera_with_look(base, blur).background, base.background) << "unknown words change nothing";

  CameraLookPatch dim;
  // The background word is applied together with the dim value, so the blur gives way and 30
  // percent is stored as 0.3.
  dim.background = "original";
  dim.dim = 30;
  EXPECT_EQ(camera_with_look(base, dim).background, (CameraBackground{CameraBackground::Dim{0.3f}}));

  CameraLookPatch lut;
  lut.colour_look = LutRef{LutRef::Builtin{"teal"}};
  EXPECT_FLOAT_EQ(camera_with_look(base, lut).lut_intensity, 1.0f) << "a look at strength 0 comes in at full";
  // A strength given in the patch is a percentage, 40 becoming 0.4, and it replaces the full
  // strength used when none is given.
  lut.look_strength = 40;
  EXPECT_FLOAT_EQ(camera_with_look(base, lut).lut_intensity, 0.4f);
  CameraLookPatch clear;
  // The outer optional is set while the inner one is empty, which asks for the look to be removed.
  // A patch that never touches this field leaves the look as it is.
  clear.colour_look = std::optional<LutRef>{};
  EXPECT_FALSE(camera_with_look(camera_with_look(base, lut), clear).lut.has_value());

  // Exposure is limited in its own units, 5 becoming 2. The others are percentages, divided by 100
  // and then limited: contrast -150 ends at -1, grain -20 at 0 and touch-up 250 at 1.
  CameraLookPatch ranges;
  ranges.exposure = 5;
  ranges.contrast = -150;
  ranges.grain = -20;
  ranges.touch_up = 250;
  const CameraStyle out = camera_with_look(base, ranges);
  EXPECT_FLOAT_EQ(out.adjust.exposure, 2.0f);
  EXPECT_FLOAT_EQ(out.adjust.contrast, -1.0f);
  EXPECT_FLOAT_EQ(out.adjust.grain, 0.0f);
  EXPECT_FLOAT_EQ(out.touch_up.amount, 1.0f);
}

TEST_F(LookEditTest, MusicSongsReplaceThePathAndQueue) {
  open(test::project_with(10000));
  // The first song becomes the path and the rest form the queue in order, so three songs leave two
  // queued and c.mp3 is at index 1.
  set_music(s, "Background music", MusicPatch{std::vector<std::filesystem::path>{"a.mp3", "b.mp3", "c.mp3"}, 0.5,
                                              std::nullopt, false, std::nullopt});
  EXPECT_EQ(s.style.audio.music.path, std::filesystem::path("a.mp3"));
  ASSERT_EQ(s.style.audio.music.queue.size(), 2u);
  EXPECT_EQ(s.style.audio.music.queue[1].path, "c.mp3");
  EXPECT_EQ(s.style.audio.music.volume, 0.5);
  EXPECT_FALSE(s.style.audio.music.repeat);
  wait(5000);
  // The song list is given but empty, which clears both the path and the queue. The pause above
  // keeps this call from merging with the earlier one under the same label.
  set_music(s, "Background music", MusicPatch{std::vector<std::filesystem::path>{}, {}, {}, {}, {}});
  EXPECT_FALSE(s.style.audio.music.path.has_value());
  EXPECT_TRUE(s.style.audio.music.queue.empty());
  EXPECT_EQ(steps(), 2u);
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.style.audio.music.path, std::filesystem::path("a.mp3"));
}

TEST_F(LookEditTest, PresenterSwitchesTheCameraOnAsABubble) {
  open(test::project_with(10000));
  // Both settings start in the state that would hide a presenter, so the checks show that choosing
  // one changes them.
  s.style.camera.enabled = false;
  s.style.camera.default_layout = CameraLayout::Hidden;
  set_presenter(s, PresenterStyle{"ava", "Ava"});
  EXPECT_TRUE(s.style.camera.enabled);
  EXPECT_EQ(s.style.camera.default_layout, CameraLayout::Bubble);
  EXPECT_EQ(head_label(), "Use AI presenter");
  set_presenter(s, std::nullopt);
  EXPECT_FALSE(s.style.camera.presenter.has_value());
  EXPECT_EQ(s.style.camera.default_layout, CameraLayout::Bubble) << "removing keeps the switches";
  EXPECT_EQ(head_label(), "Remove AI presenter");
  EXPECT_EQ(steps(), 2u);
}

class BatchEditTest : public EditFixture {};

TEST_F(BatchEditTest, AGroupOpenedInsideAnOpenGroupClosesOnlyItsOwnLevel) {
  open(test::project_with(10000));
  s.begin_edit_group();
  { EditGroup inner(s); }
  // Groups are counted by depth. If the inner scope had ended the whole group, edits the caller
  // makes afterwards would no longer belong to its step.
  EXPECT_TRUE(s.journal.group_open());
  s.end_edit_group();
  EXPECT_FALSE(s.journal.group_open());
}

TEST_F(BatchEditTest, CameraTakesAreDeletedByTheIdsGiven) {
  Project p = test::project_with(10000);
  CameraTake a, b;
  a.id = 7;
  b.id = 8;
  p.camera_takes = {a, b};
  open(p);

  // When no id matches, nothing is removed and no label may be left pending, because a pending
  // label would name whichever edit comes next.
  const std::uint64_t missing[] = {99, 100};
  delete_camera_takes(s, missing);
  EXPECT_EQ(s.project.camera_takes.size(), 2u);
  EXPECT_FALSE(s.pending_label.has_value());
  const std::uint64_t ids[] = {7, 99};
  delete_camera_takes(s, ids);
  ASSERT_EQ(s.project.camera_takes.size(), 1u);
  EXPECT_EQ(s.project.camera_takes[0].id, 8u);
  EXPECT_EQ(head_label(), "Delete 2 camera takes") << "counts the ids given";
  EXPECT_TRUE(s.journal.sealed);
}

// Text made only of spaces counts as no words, so two of the three callouts are wordless. Ring and
// Arrow are not made of words and give 0 whatever the text.
TEST(CountWordless, OnlyLooksMadeOfWordsCount) {
  Callout blank, spaced, worded;
  spaced.text = "   ";
  worded.text = "Save";
  const std::vector<Callout> list = {blank, spaced, worded};
  EXPECT_EQ(count_wordless(list, CalloutLook::Tag), 2u);
  EXPECT_EQ(count_wordless(list, CalloutLook::Banner), 2u);
  EXPECT_EQ(count_wordless(list, CalloutLook::Ring), 0u);
  EXPECT_EQ(count_wordless(list, CalloutLook::Arrow), 0u);
}

// The label depends on whether noise removal starts, stops or stays as it was. Denoise,
// NoiseReduction and Podcast remove noise while None and Voice do not, so Podcast to Voice reads
// as keeping the noise. When that does not change, the label names the new preset instead.
TEST_F(BatchEditTest, TrackPresetsAreLabelledByWhatHappensToTheNoise) {
  struct Case {
    TrackPreset from, to;
    const char* label;
  } cases[] = {
      {TrackPreset::None, TrackPreset::Denoise, "Remove background noise"},
      {TrackPreset::Denoise, TrackPreset::NoiseReduction, "Voice: Clearer"},
      {TrackPreset::Podcast, TrackPreset::Voice, "Keep background noise"},
      {TrackPreset::None, TrackPreset::None, "Voice: Natural"},
  };
  for (const auto& c : cases) EXPECT_EQ(track_preset_label(c.from, c.to), c.label);

  open(test::project_with(10000));
  EXPECT_EQ(track_preset(s, 1), TrackPreset::None);
  // The track has no settings yet, so an entry is created with volume 1.0 and not muted, and only
  // the preset differs from those defaults.
  set_track_preset(s, 1, TrackPreset::Podcast);
  ASSERT_EQ(s.project.audio_tracks.size(), 1u);
  EXPECT_EQ(s.project.audio_tracks[0], (AudioTrackSettings{"system", 1.0, false, TrackPreset::Podcast}));
  EXPECT_EQ(head_label(), "Remove background noise");
  EXPECT_EQ(track_preset(s, 1), TrackPreset::Podcast);
  set_track_preset(s, 1, TrackPreset::Podcast);
  EXPECT_EQ(steps(), 1u) << "the same preset records nothing";
  // None is also what a track without an entry reports, yet a step is recorded because the stored
  // list itself grows.
  set_track_preset(s, 0, TrackPreset::None);
  EXPECT_EQ(steps(), 2u) << "a track without settings gains its entry";
}

TEST_F(BatchEditTest, VoiceoverTakesAreDeletedByTheIdsGiven) {
  Project p = test::project_with(10000);
  VoiceoverTake a, b;
  a.id = 1;
  a.file = "take-1.wav";
  b.id = 2;
  b.file = "take-2.wav";
  p.voiceovers = {a, b};
  open(p);
  const std::uint64_t unknown[] = {9};
  delete_voiceover_takes(s, unknown);
  EXPECT_EQ(steps(), 0u);
  const std::uint64_t both[] = {1, 2};
  delete_voiceover_takes(s, both);
  EXPECT_TRUE(s.project.voiceovers.empty());
  EXPECT_EQ(head_label(), "Delete voiceover takes");
}

TEST_F(BatchEditTest, TidyUpIsOneStepOfItsOwn) {
  Project p = test::project_with(10000);
  p.slices = {Slice::source(0, 4000), Slice::source(4500, 10000)};
  ZoomItem brief;
  brief.id = 5;
  brief.source_start_ms = 3800;
  brief.source_end_ms = 4600;  // shown for 300 ms around the cut
  p.zooms = {brief};
  // Layout 6 is also cut short by the edit: 300 ms show before the cut and 200 ms after it.
  p.camera_layouts = {LayoutItem{6, 3700, 4700, CameraLayout::Fullscreen, false},
                      LayoutItem{7, 0, 3700, CameraLayout::Bubble, false}};
  open(p);
  const Project before = s.project;
  const TidyResult first = tidy_up(s);
  EXPECT_GT(first.zooms_removed + first.layouts_removed, 0u);
  EXPECT_EQ(steps(), 1u);
  EXPECT_EQ(head_label(), "Tidy up");
  // A second run finds nothing to remove and must not add an empty step, or undo would appear to
  // do nothing.
  const TidyResult again = tidy_up(s);
  EXPECT_EQ(again.zooms_removed + again.layouts_removed, 0u);
  EXPECT_EQ(steps(), 1u);
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.project.zooms, before.zooms);
  EXPECT_EQ(s.project.camera_layouts, before.camera_layouts);
}

class NarrationEditTest : public EditFixture {};

TEST_F(NarrationEditTest, LinesAreAnchoredWhereTheyAreAdded) {
  Project p = test::project_with_slide(10000, 50, 4000);  // recording 0..10 s, then a slide of 4 s
  // Narration lines draw their ids from next_zoom_id, the counter that other kinds of item use as
  // well.
  p.next_zoom_id = 30;
  open(p);
  // The slide starts at 10000, so 11000 is stored as 1000 ms from the slide's own start, and the
  // spaces around the words are trimmed.
  const auto on_slide = add_narration_line(s, "  Welcome  ", "v1", "m1", 11000);
  EXPECT_EQ(on_slide, 30u);
  ASSERT_EQ(s.project.narration.size(), 1u);
  EXPECT_EQ(s.project.narration[0].text, "Welcome");
  EXPECT_EQ(s.project.narration[0].slide, std::optional<std::uint64_t>(50));
  EXPECT_NEAR(s.project.narration[0].anchor_source_ms, 1000, 1e-9);
  EXPECT_EQ(s.selected, (SelectedItem{SelectionKind::NarrationClip, 30}));
  EXPECT_EQ(head_label(), "Add narration");

  const double slide_ms = s.project.slices.back().slide->len_ms;
  // The timeline ends at 14000, so 99000 is brought back to the last slide and anchored just
  // inside it.
  const auto past = add_narration_line(s, "Bye", "v1", "m1", 99000);
  const NarrationClip& last = s.project.narration.back();
  EXPECT_EQ(last.id, past);
  EXPECT_EQ(last.slide, std::optional<std::uint64_t>(50));
  EXPECT_NEAR(last.anchor_source_ms, slide_ms - 1, 1e-9) << "1 ms before the end";
  EXPECT_EQ(steps(), 2u) << "each line is its own step";
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.project.narration.size(), 1u);
}

TEST_F(NarrationEditTest, WordsAndDeletion) {
  open(test::project_with(10000));
  const auto a = add_narration_line(s, "One", "v", "m", 1000);
  const auto b = add_narration_line(s, "Two", "v", "m", 5000);
  const std::size_t before = steps();
  edit_narration_text(s, a, "   ");
  EXPECT_EQ(steps(), before) << "blank words change nothing";
  edit_narration_text(s, a, " Uno ");
  EXPECT_EQ(s.project.narration[0].text, "Uno");
  EXPECT_EQ(head_label(), "Edit narration");

  const std::vector<std::uint64_t> none;
  delete_narration_lines(s, none);
  // The single extra step is the change to "Uno"; neither the blank text nor the empty list added
  // one.
  EXPECT_EQ(steps(), before + 1) << "an empty list adds no step";
  const std::uint64_t one[] = {b};
  delete_narration_lines(s, one);
  EXPECT_EQ(head_label(), "Delete narration");
  // The label follows the number of ids passed in, so two ids give the plural.
  const std::uint64_t rest[] = {a, 77};
  delete_narration_lines(s, rest);
  EXPECT_EQ(head_label(), "Delete narration lines");
  EXPECT_TRUE(s.project.narration.empty());
}

}  // namespace
}  // namespace palvoro::edits
