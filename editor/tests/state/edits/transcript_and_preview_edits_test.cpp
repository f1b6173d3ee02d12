// Cuts by the transcript (fillers, long pauses), restarts, the slide-defaults
// preview's logo and a previewed preset.

#include <gtest/gtest.h>

#include "editor/src/state/edits/marker_edits.h"
#include "editor/src/state/edits/previews.h"
#include "editor/src/state/edits/take_edits.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "project/src/presets/presets.h"

namespace palvoro::edits {
namespace {

using test::spoken_word;

// Runs the edits directly on the fixture's session s and judges each by its return value, the
// state it leaves and the undo steps it adds. The transcript cases open a project first and then
// attach words, because the cuts work on the slices and the transcript together. The preview cases
// follow edit_revision and the preview's stamp instead: while the two are equal, the preview is
// current with the project.
class TranscriptEditTest : public test::EditFixture {
 protected:
  void open_with_words(std::vector<Word> words) {
    open(test::project_with(10000));
    Transcript t;
    t.language = "en";
    t.words = std::move(words);
    // Set straight on the state and not through an edit, so steps() counts just the cut under
    // test.
    s.transcript = std::move(t);
  }
};

TEST_F(TranscriptEditTest, PausesOfASecondOrMoreBecome200Ms) {
  struct Case {
    // The pause runs from 1500 to 1500 + gap. At 1000 ms it shrinks to 200, which takes out 800
    // and leaves 9200; at 999 ms it stays whole.
    double gap;
    double length_after;
  } cases[] = {{1000, 10000 - 800}, {999, 10000}};
  for (const auto& c : cases) {
    // Opening again gives every case a fresh journal, so the step made by the first case is not
    // counted in the second.
    open_with_words({spoken_word("one", 1000, 1500), spoken_word("two", 1500 + c.gap, 2000 + c.gap)});
    const bool cut = tighten_pauses(s);
    EXPECT_EQ(cut, c.length_after < 10000) << c.gap;
    EXPECT_DOUBLE_EQ(timeline::total_ms(s.project.slices), c.length_after) << c.gap;
    EXPECT_EQ(steps(), cut ? 1u : 0u) << c.gap;
    // The label names the next recorded step. One left over from a pass that cut nothing would end
    // up on an unrelated later edit.
    EXPECT_FALSE(s.pending_label) << "no label is left behind";
    if (cut) {
      EXPECT_EQ(head_label(), "Tighten pauses");
    }
  }
}

TEST_F(TranscriptEditTest, FillersAndTheShortestResult) {
  open_with_words({spoken_word("so", 1000, 1300), spoken_word("um", 1400, 1700), spoken_word("yes", 1800, 2100)});
  EXPECT_TRUE(remove_fillers(s, false));
  EXPECT_EQ(head_label(), "Remove fillers");
  EXPECT_LT(timeline::total_ms(s.project.slices), 10000);
  // The fillers are gone from the timeline already: nothing more to cut.
  EXPECT_FALSE(remove_fillers(s, false));
  EXPECT_EQ(steps(), 1u);

  // A recording that is only fillers would be cut below 50 ms.
  open(test::project_with(1000));
  Transcript only;
  only.language = "en";
  // The two fillers cover the whole second without a gap, so cutting both would leave 0 ms. The
  // call then refuses as a whole and cuts neither.
  only.words = {spoken_word("um", 0, 500), spoken_word("uh", 500, 1000)};
  s.transcript = only;
  EXPECT_FALSE(remove_fillers(s, false));
  EXPECT_EQ(steps(), 0u);

  // With no transcript there are no pauses to measure, and the label must be clear on this early
  // way out too.
  s.transcript.reset();
  EXPECT_FALSE(tighten_pauses(s));
  EXPECT_FALSE(s.pending_label);
}

TEST_F(TranscriptEditTest, NextRestartSelectsItsWordsWithinTheTranscript) {
  open_with_words({spoken_word("a", 0, 100), spoken_word("b", 200, 300)});
  Restart beyond;
  beyond.cut_start_ms = 5000;
  // Word indices 7 to 9 lie past the two words opened above. The index search takes only restarts,
  // slices and a time, so it still finds this one at 5000 ms.
  beyond.cut_words = {7, 9};
  const std::vector<Restart> restarts{beyond};
  EXPECT_EQ(next_restart_index(restarts, s.project.slices, 0), 0u);
  // A restart found from the transcript leaves the word range inside it.
  s.word_selection = WordRange{0, 1};
  // A position no restart could give, so any move of the playhead by the failed call would show.
  s.playhead_ms = 9000;
  EXPECT_FALSE(next_restart(s)) << "two words hold no restart";
  EXPECT_EQ(s.playhead_ms, 9000);
}

class PreviewTest : public test::EditFixture {};

TEST_F(PreviewTest, DefaultsPreviewLogoStaysCurrentOnlyWhenItWas) {
  open(test::project_with(10000));
  const auto picture = dir_.path() / "logo.svg";
  test::write_text(picture,
                   R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">)"
                   R"(<rect width="40" height="20" fill="#204080"/></svg>)");
  s.edit_revision = 5;
  s.defaults_preview = DefaultsPreview{};
  s.defaults_preview->id = 3;
  // Equal to edit_revision, so the preview starts out current.
  s.defaults_preview->stamp = 5;
  ASSERT_TRUE(set_defaults_preview_logo(s, 3, picture));
  ASSERT_TRUE(s.defaults_preview->edited.logo);
  EXPECT_EQ(s.defaults_preview->edited.logo->motion, LogoMotion::GentleScale);
  // Compared with the revision and not with 5: the call may advance the revision as long as the
  // stamp follows it.
  EXPECT_EQ(s.defaults_preview->stamp, s.edit_revision);
  ASSERT_TRUE(set_defaults_preview_logo(s, 3, picture));
  EXPECT_EQ(s.defaults_preview->stamp, s.edit_revision);

  ++s.edit_revision;  // the project changed under the preview
  // The logo is still set, but the stamp must stay behind. Catching up here would pass off a
  // preview of the older project as current.
  ASSERT_TRUE(set_defaults_preview_logo(s, 3, picture));
  EXPECT_NE(s.defaults_preview->stamp, s.edit_revision);

  // The path does not exist either, yet the result is true: an id that matches no open preview
  // ends the call before the file matters.
  EXPECT_TRUE(set_defaults_preview_logo(s, 99, "/nonexistent.png")) << "a preview no longer open";
  const auto before = s.defaults_preview->edited.logo;
  EXPECT_FALSE(set_defaults_preview_logo(s, 3, dir_.path() / "missing.png"));
  EXPECT_EQ(s.defaults_preview->edited.logo, before);
}

TEST_F(PreviewTest, PresetNeverChangesTheOutput) {
  open(test::project_with(10000));
  s.style.width = 1080;
  s.style.height = 1920;
  s.style.padding = 0.02f;
  LoadedPreset preset;
  preset.folder = dir_.path() / "bright.palvoropreset";
  Style look = Style::defaults();
  look.padding = 0.2f;
  // A size unlike the project's 1080 by 1920, so a preset that leaked its output into the preview
  // would be caught below.
  look.width = 640;
  look.height = 480;
  preset.file.style = look.to_value();
  const auto revision = s.edit_revision;
  ASSERT_TRUE(preview_preset(s, preset));
  ASSERT_TRUE(s.preview_style);
  EXPECT_EQ(s.preview_style->padding, 0.2f);
  EXPECT_EQ(s.preview_style->width, 1080u);
  EXPECT_EQ(s.preview_style->height, 1920u);
  EXPECT_EQ(s.preview_style->output, s.style.output);
  // The revision moves by exactly one although the journal gets no step.
  EXPECT_EQ(s.edit_revision, revision + 1);
  EXPECT_EQ(steps(), 0u) << "a preview is never recorded";

  // The preset keeps its style as a JSON value, so it can hold something that is no style at all;
  // such a preset is refused.
  preset.file.style = json::Value("not a look");
  EXPECT_FALSE(preview_preset(s, preset));
}

}  // namespace
}  // namespace palvoro::edits
