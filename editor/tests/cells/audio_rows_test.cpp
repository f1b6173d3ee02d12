// The Sound tab's row controls and the narration pane's pieces: the voice
// clean-up's stored forms, the texts they show, and rows drawn headless
// against a real session (undo steps, the mute toggle, disabled controls).

#include "editor/src/cells/audio_rows.h"

#include <gtest/gtest.h>

#include "editor/src/cells/narration_cells.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "editor/tests/cells/drawn_area.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

using P = TrackPreset;

// Plain and noise-free presets share options: None and Denoise both show as 0, Voice and
// NoiseReduction both as 1. The option alone therefore can't say which preset to store, and
// written_cleanup also takes the preset that was there before.
TEST(VoiceCleanUp, EachStoredFormShowsItsOptionAndAChangeKeepsToItsFamily) {
  const std::pair<P, std::uint8_t> shown[] = {
      {P::None, 0}, {P::Voice, 1}, {P::NoiseReduction, 1}, {P::Podcast, 2}, {P::Denoise, 0}};
  for (auto [stored, option] : shown) EXPECT_EQ(audio_tab::shown_cleanup(stored), option) << static_cast<int>(stored);

  // Podcast is the one form without a plain or noise-free twin. Option 2 reaches it from None as
  // well as Denoise, and leaving it lands on the noise-free side: None, then option 2, then option
  // 0 ends at Denoise, not back at None.
  struct Case {
    std::uint8_t chosen;
    P before, written;
  } cases[] = {
      {0, P::None, P::None},          {0, P::Voice, P::None},           {0, P::NoiseReduction, P::Denoise},
      {0, P::Podcast, P::Denoise},    {0, P::Denoise, P::Denoise},      {1, P::None, P::Voice},
      {1, P::Voice, P::Voice},        {1, P::Podcast, P::NoiseReduction}, {1, P::Denoise, P::NoiseReduction},
      {2, P::None, P::Podcast},       {2, P::Denoise, P::Podcast},
  };
  for (const auto& c : cases)
    EXPECT_EQ(audio_tab::written_cleanup(c.chosen, c.before), c.written)
        << int(c.chosen) << " over " << static_cast<int>(c.before);
}

TEST(SoundRowTexts, LengthsCountsAndTheNarrationHeader) {
  // Below 60 seconds the text has one decimal; from 60 on it is minutes and whole seconds, cut
  // rather than rounded, so 187.9 is 3 × 60 + 7, "3:07". The form is chosen before rounding, which
  // is why 59.96 reads "60.0s" and not "1:00". Minutes run past 59 without hours (3725 is 62 × 60
  // + 5) and a negative length counts as 0.
  const std::pair<double, const char*> lengths[] = {
      {42.5, "42.5s"}, {59.96, "60.0s"}, {60, "1:00"}, {187.9, "3:07"}, {-3, "0.0s"}, {3725, "62:05"}};
  for (auto [s, text] : lengths) EXPECT_EQ(audio_tab::song_length_text(s), text) << s;
  EXPECT_EQ(audio_tab::narration_lines_text(1), "1 line");
  EXPECT_EQ(audio_tab::narration_lines_text(3), "3 lines");
  EXPECT_EQ(audio_tab::narration_lines_text(0), "0 lines");

  // Unlike the song length, the header rounds to the nearest second: 400 ms gives 0:00 and 1500 ms
  // gives 0:02. A negative duration shows as 0:00.
  const std::tuple<std::size_t, double, const char*> headers[] = {
      {1, 400, "1 LINE · 0:00"}, {1, 1500, "1 LINE · 0:02"}, {3, 65000, "3 LINES · 1:05"}, {2, -50, "2 LINES · 0:00"}};
  for (auto [n, ms, text] : headers) EXPECT_EQ(narration_ui::script_header_text(n, ms), text);
  // Spaces, tabs and line breaks alone don't make a line, while leading blanks before real text do
  // no harm.
  EXPECT_FALSE(narration_ui::can_add_line(" \n\t "));
  EXPECT_FALSE(narration_ui::can_add_line(""));
  EXPECT_TRUE(narration_ui::can_add_line("  Hi"));
}

// Draws single rows against the session that EditFixture opens, so a click on a drawn control
// changes the project and its undo steps just as the assertions then read them.
class SoundRows : public EditFixture {
 protected:
  void SetUp() override { open(project_with(10000)); }
  template <class F>
  void frame(F&& draw) {
    drawn.frame(draw);
  }
  template <class F>
  void click(F&& draw, std::string_view label) {
    drawn.click(draw, label);
  }
  // Finds the track by its kind, and gives null when the project has none. The pointer leads into
  // the project's own track list, so ask again after an edit or undo instead of keeping it.
  const AudioTrackSettings* voice() const {
    for (const auto& t : s.project.audio_tracks)
      if (t.kind == "microphone") return &t;
    return nullptr;
  }
  DrawnArea drawn{{{100, 20}, {700, 60}}, ui_kit::Ui::Flow::LeftToRight, {800, 200}, ui_kit::Ui::Align::Center};
  // Refers into the area above, so it has to stay declared after it.
  ui_kit::Host& host = drawn.host;
};

TEST_F(SoundRows, ChoosingNaturalOverANoiseFreeClearerWritesTheNoiseFreeNaturalAsOneStep) {
  s.project.audio_tracks = {AudioTrackSettings{"microphone", 0.8, false, P::NoiseReduction}};
  const std::size_t before = steps();
  // The preset is read again on each frame. That lets the second click below meet a row that
  // already shows "Natural".
  auto draw = [&](ui_kit::Ui& row) {
    audio_tab::voice_cleanup_row(row, voice() ? voice()->preset : P::None, 0, s);
  };
  click(draw, "Natural");
  ASSERT_TRUE(voice());
  EXPECT_EQ(voice()->preset, P::Denoise);
  EXPECT_EQ(voice()->volume, 0.8) << "the level stays";
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(head_label(), "Your voice clean-up");
  // The option already shown writes nothing.
  click(draw, "Natural");
  EXPECT_EQ(steps(), before + 1);
  // A single undo brings back NoiseReduction. Had the repeated click stored a step of its own,
  // this undo would stop at Denoise.
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(voice()->preset, P::NoiseReduction);
}

TEST_F(SoundRows, AMutedSourceHasItsSliderDisabledAndUnmutingKeepsItsLevel) {
  s.project.audio_tracks = {AudioTrackSettings{"system", 0.6, true, P::None}};
  auto track = [&]() -> const AudioTrackSettings& { return s.project.audio_tracks.front(); };
  // Volume and mute are passed afresh on each frame, so the button's name follows the stored
  // state: "Unmute computer" while muted, "Mute computer" otherwise.
  auto draw = [&](ui_kit::Ui& row) { audio_tab::track_volume_row(row, 1, track().volume, track().muted, s); };
  frame(draw);
  const ui_kit::AccessNode* slider = host.find_access("Computer");
  ASSERT_TRUE(slider);
  EXPECT_TRUE(slider->disabled);
  click(draw, "Unmute computer");
  EXPECT_FALSE(track().muted);
  EXPECT_EQ(track().volume, 0.6);
  // The row receives its values before it handles a click, so the click's last frame can still
  // show the old state. One more frame draws the slider from the new one.
  frame(draw);
  ASSERT_TRUE(host.find_access("Computer"));
  EXPECT_FALSE(host.find_access("Computer")->disabled);
  EXPECT_TRUE(host.find_access("Mute computer"));
  // Muting again is a step of its own, not merged into the unmute.
  const std::size_t after_unmute = steps();
  click(draw, "Mute computer");
  EXPECT_TRUE(track().muted);
  EXPECT_EQ(steps(), after_unmute + 1);
}

TEST_F(SoundRows, OpenNarratorQueuesTheSwitchToTheNarratorTab) {
  // The row gets only this list to write to, so the switch is a request for later. The list
  // outlives the four frames of a click, and its size of 1 shows that a single frame queued the
  // command.
  std::vector<EditorEffect> effects;
  click([&](ui_kit::Ui& row) { audio_tab::narration_lines_row(row, 3, effects); }, "Open Narrator");
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].kind, EffectKind::RunCommand);
  // The 3 here belongs to the InspectorTab command; the 3 handed to the row is the line count,
  // seen as "3 lines".
  EXPECT_EQ(effects[0].command, EditorCommand::of(CommandTag::InspectorTab, 3));
  EXPECT_TRUE(host.find_access("3 lines"));
}

TEST_F(SoundRows, TheAddButtonStaysDisabledForBlankTextAndReportsAPressOtherwise) {
  for (const char* text : {" \n ", "First line"}) {
    bool pressed = false;
    // The disabled button is still found by name, so the blank text gets a real click on it and
    // not merely a missing control.
    click([&](ui_kit::Ui& row) { narration_ui::add_line_button(row, text, pressed); }, "Add");
    EXPECT_EQ(host.find_access("Add")->disabled, std::string_view(text) == " \n ");
    EXPECT_EQ(pressed, std::string_view(text) == "First line") << text;
  }
}

TEST_F(SoundRows, TheSourceRowsShowTheStoredCleanUpAsItsOption) {
  s.project.audio_tracks = {AudioTrackSettings{"microphone", 1.2, false, P::Voice}};
  auto draw = [&](ui_kit::Ui& ui) {
    ui_kit::Ui col = ui.child({{100, 20}, {460, 260}});
    col.layout(ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center,
               [&](ui_kit::Ui& row) { audio_tab::track_volume_row(row, 0, 1.2, false, s); });
    col.layout(ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center,
               [&](ui_kit::Ui& row) { audio_tab::voice_cleanup_row(row, P::Voice, 0, s); });
  };
  // The fixture's area is a strip only 40 high, too low for two rows under each other, so this
  // test draws in an area of its own that fills an 800 by 300 screen.
  DrawnArea whole{{{0, 0}, {800, 300}}, ui_kit::Ui::Flow::TopDown, {800, 300}};
  whole.frame(draw);
  whole.frame(draw);
  const ui_kit::Host& pictured = whole.host;
  EXPECT_TRUE(pictured.find_access("Clearer")) << "the stored clean-up shows as its option";
  // With the variable set, the picture goes to that folder to be looked at; otherwise it lands in
  // the fixture's folder. Either way the test fails if the file can't be written.
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  const std::filesystem::path out = gallery ? std::filesystem::path(gallery) : dir_.path();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(pictured, 800, 300, (out / "sound-rows.png").string()));
}

}  // namespace
}  // namespace palvoro::test
