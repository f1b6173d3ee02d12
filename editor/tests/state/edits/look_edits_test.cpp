// Whole-look commits and their output size, the crop tool, showing hidden
// shortcuts, slide refits, narration moves and pasted clipboard pictures.

#include <gtest/gtest.h>

#include <filesystem>

#include "compositor/src/export/stills.h"
#include "editor/src/state/edits/look_edits.h"
#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro::edits {
namespace {

namespace fs = std::filesystem;

// Style commits, crops, narration moves, take swaps and pasted pictures are run on a session whose
// recording is 1920 by 1080. That size is set after open because the fixture's recording has only
// a duration, and the crop cases work in its pixels. Some tests write to s.style directly to
// prepare a state; only changes made through set_style or an edit function are expected to add a
// step.
class LookEditsTest : public test::EditFixture {
 protected:
  void open_1080p(Project p = test::project_with(10000)) {
    open(p);
    s.recording.video_width = 1920;
    s.recording.video_height = 1080;
  }
};

TEST_F(LookEditsTest, WholeLookCommitsRefitTheOutputOnlyWhenItsShapeChanges) {
  open_1080p();
  const std::size_t before = steps();
  s.set_style(s.style, "Same");
  EXPECT_EQ(steps(), before);
  EXPECT_FALSE(s.dirty) << "an equal look records nothing";

  // A colour alone keeps the output size.
  Style colour = s.style;
  colour.background_blur = 3;
  // A width of 1000 is planted so that a refit would overwrite it. If it survives the commit, the
  // output size was left alone.
  colour.width = 1000;
  s.set_style(colour, "Blur");
  EXPECT_EQ(s.style.width, 1000u);
  EXPECT_TRUE(s.dirty);

  // The padding refits the size to the recording.
  Style padded = s.style;
  padded.padding = 0.12f;
  s.set_style(padded, "Padding");
  EXPECT_NE(s.style.width, 1000u);
  EXPECT_EQ(head_label(), "Padding");
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.style.padding, colour.padding);
}

TEST_F(LookEditsTest, CropTool) {
  open_1080p();
  // Opening and closing without a move records nothing.
  begin_crop(s);
  ASSERT_TRUE(s.crop_draft);
  // The draft holds corners in recording pixels, while the style holds the crop as fractions; the
  // full crop opens as 0, 0 to 1920, 1080.
  EXPECT_EQ(s.crop_draft->x1, 1920);
  EXPECT_EQ(s.crop_draft->y1, 1080);
  const std::size_t before = steps();
  EXPECT_FALSE(commit_crop(s));
  EXPECT_FALSE(s.crop_draft);
  EXPECT_FALSE(commit_crop(s)) << "a closed tool commits nothing";
  EXPECT_EQ(steps(), before);

  // Corners are rounded to whole pixels and kept inside the picture before they become fractions.
  // An edge at 2400 stops at 1920, giving width 0.5. A right edge left of the left one gives width
  // 0, not a negative one. The last case rounds to 480, 271, 1440 and 810, so its height is 539 /
  // 1080.
  struct Case {
    const char* name;
    double x0, y0, x1, y1;
    Rect01 expected;
  } cases[] = {
      {"left half", 0, 0, 960, 1080, {0, 0, 0.5, 1}},
      {"past the right edge", 960, 0, 2400, 1080, {0.5, 0, 0.5, 1}},
      {"right edge left of the left", 960, 0, 100, 540, {0.5, 0, 0, 0.5}},
      {"fractions rounded", 480.4, 270.6, 1440.2, 810, {0.25, 271.0 / 1080, 0.5, 539.0 / 1080}},
  };
  for (const auto& c : cases) {
    // Each case starts from the full crop; otherwise the draft would open on the result of the
    // case before.
    s.style.output.crop = Rect01{};
    begin_crop(s);
    s.crop_draft->x0 = c.x0;
    s.crop_draft->y0 = c.y0;
    s.crop_draft->x1 = c.x1;
    s.crop_draft->y1 = c.y1;
    EXPECT_TRUE(commit_crop(s)) << c.name;
    const Rect01 got = s.style.output.crop;
    EXPECT_NEAR(got.x, c.expected.x, 1e-12) << c.name;
    EXPECT_NEAR(got.y, c.expected.y, 1e-12) << c.name;
    EXPECT_NEAR(got.width, c.expected.width, 1e-12) << c.name;
    EXPECT_NEAR(got.height, c.expected.height, 1e-12) << c.name;
    EXPECT_EQ(head_label(), "Crop") << c.name;
    s.seal();
  }
}

TEST_F(LookEditsTest, ShowAllShortcuts) {
  open_1080p();
  EXPECT_EQ(show_all_shortcuts(s), 0u);
  EXPECT_EQ(steps(), 0u);
  // Written straight into the style, so the single step counted below belongs to the command.
  s.style.overlays.shortcuts.hidden = {"⌘Z", "⌘C", "⌘V"};
  EXPECT_EQ(show_all_shortcuts(s), 3u);
  EXPECT_TRUE(s.style.overlays.shortcuts.hidden.empty());
  EXPECT_EQ(steps(), 1u);
  EXPECT_EQ(head_label(), "Show all shortcuts");
}

TEST_F(LookEditsTest, SlideRefitAndNarrationMoves) {
  Project p = test::project_with_slide(10000, 1, 60000);
  NarrationClip spoken;  // on the slide: its length follows the words
  spoken.id = 4;
  spoken.text = "A few words to hear";
  spoken.slide = 1;
  NarrationClip line;  // on the recording
  line.id = 5;
  line.text = "Then the recording";
  line.anchor_source_ms = 1000;
  p.narration = {spoken, line};
  open_1080p(p);

  EXPECT_TRUE(refit_slide_lengths(s, "Fit slides"));
  EXPECT_EQ(head_label(), "Fit slides");
  // The slide was 60000 ms long for a line of five words, so fitting it to the words must shorten
  // it.
  EXPECT_LT(s.project.slices.back().output_len_ms(), 60000);
  const std::size_t after_refit = steps();
  EXPECT_FALSE(refit_slide_lengths(s, "Fit slides"));
  EXPECT_EQ(steps(), after_refit) << "a refit that changes nothing records nothing";

  s.seal();
  const std::pair<std::uint64_t, double> same[] = {{5, 1000}};
  move_narration_clips(s, same);
  EXPECT_EQ(steps(), after_refit) << "a line moved to its own time records nothing";
  const std::pair<std::uint64_t, double> moves[] = {{5, 3000}, {99, 10}, {5, std::nan("")}};
  move_narration_clips(s, moves);
  EXPECT_EQ(head_label(), "Move narration");
  // The recording's clip comes first and is uncut, so output time equals source time here.
  EXPECT_NEAR(*s.project.narration[1].output_start_ms(s.project.slices), 3000, 1e-6);

  EXPECT_FALSE(narration_captions_ready(s)) << "no line has audio";
}

TEST_F(LookEditsTest, SwappingATakeShowsTheOtherAndSelectsIt) {
  open_1080p(test::project_with(8000, {Slice::source(0, 4000)}));
  // Take 1 is the half that is shown; take 2 exists in the recording but in no slice.
  s.recording.session_ranges = {{1, 0, 4000}, {2, 4000, 8000}};
  // Either side may be the unknown one: first the replacement, then the take to be replaced.
  swap_take(s, 1, 99);
  swap_take(s, 7, 2);
  EXPECT_EQ(steps(), 0u) << "unknown takes change nothing";
  swap_take(s, 1, 2);
  ASSERT_EQ(s.project.slices.size(), 1u);
  // The slice now covers take 2's whole range instead of take 1's.
  EXPECT_EQ(s.project.slices[0], Slice::source(4000, 8000));
  EXPECT_EQ(head_label(), "Swap take");
  EXPECT_EQ(s.selected.kind, SelectionKind::Clip);
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.project.slices[0], Slice::source(0, 4000));
}

TEST_F(LookEditsTest, PastedClipboardPictures) {
  Project p = test::project_with(10000);
  SlideItem slide;
  slide.id = 1;
  p.slides = {slide};
  open_1080p(p);

  // A side may be at most 8192, and a zero side gets the same error as one too long. The 8193 case
  // has the right byte count, so only its width is refused. After that the bytes must equal width
  // * height * 4: a 2 by 2 picture needs 16, so 15 fails.
  struct Refused {
    std::uint32_t w, h;
    std::size_t bytes;
    const char* error;
  } refused[] = {
      {0, 100, 0, "Clipboard picture is too large"},
      {8193, 1, 8193 * 4, "Clipboard picture is too large"},
      {8192, 8192, 16, "Clipboard picture has invalid dimensions"},
      {2, 2, 15, "Clipboard picture has invalid dimensions"},
  };
  std::vector<std::uint8_t> none(16);
  for (const auto& r : refused) {
    std::vector<std::uint8_t> pixels(r.bytes);
    EXPECT_EQ(test::error_text(paste_clipboard_picture(s, 1, r.w, r.h, pixels)), r.error) << r.w << "x" << r.h;
  }
  EXPECT_EQ(steps(), 0u);

  // Two pastes: two elements whose files decode to the pasted pixels, copied
  // into the project; the first files are gone once copied.
  std::vector<std::uint8_t> pixels;
  // Six RGBA pixels for a 3 by 2 picture. The first channel runs from 0 to 200 so that swapped
  // pixels would show.
  for (int i = 0; i < 6; ++i) pixels.insert(pixels.end(), {std::uint8_t(40 * i), 200, 10, 255});
  auto first = paste_clipboard_picture(s, 1, 3, 2, pixels);
  ASSERT_TRUE(first) << first.error().to_string();
  s.seal();
  auto second = paste_clipboard_picture(s, 1, 3, 2, pixels);
  ASSERT_TRUE(second) << second.error().to_string();
  ASSERT_EQ(s.project.slides[0].elements.size(), 2u);
  EXPECT_EQ(head_label(), "Add slide element");
  for (const auto& e : s.project.slides[0].elements) {
    const fs::path path = std::get<ElementPicture>(e.kind).path;
    // A relative path shows that the element points into the project folder and not at the
    // temporary file.
    ASSERT_TRUE(path.is_relative()) << path;
    const std::string bytes = test::read_text(*s.folder / path);
    // Encoding the same pixels again gives the expected file, so the comparison covers every byte.
    auto want = exporting::encode_png(pixels, 3, 2);
    ASSERT_TRUE(want);
    EXPECT_EQ(bytes, std::string(want->begin(), want->end())) << path;
  }
  std::error_code ec;
  EXPECT_TRUE(fs::is_empty(private_folder_path("pasted-pictures"), ec));
  // The mask drops the set-id and sticky bits, leaving the plain permissions: full access for the
  // owner, none for others.
  EXPECT_EQ(fs::status(private_folder_path("pasted-pictures")).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
}  // namespace palvoro::edits
