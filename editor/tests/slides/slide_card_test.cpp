// The card of a selected slide: its texts as tables, and the card drawn in
// the editor window and used as a person would (the accordion, the kind
// and theme tiles, the words, the actions), each change one undo step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <fmt/format.h>

#include "compositor/src/export/stills.h"
#include "editor/src/cells/zoom_target_pad.h"
#include "editor/src/slides/slide_card.h"
#include "editor/src/state/edits/style_field_edits.h"
#include "editor/src/slides/saved_slides.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/slide_timing_edits.h"
#include "editor/tests/frame/frame_fixture.h"
#include "editor/tests/frame/scripted_chooser.h"
#include "project/src/presenter.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

// Everything but the id and kind keeps its default, so a test sets just the fields whose effect it
// checks. The id is 7 for each slide made here, which does for functions that take a slide by
// value; slides in a project get their ids from the insert instead.
SlideItem slide_of(SlideTemplate kind) {
  SlideItem s;
  s.id = 7;
  s.template_ = kind;
  return s;
}

TEST(SlideCardTexts, TitlesSubtitlesAndLengths) {
  SlideItem big = slide_of(SlideTemplate::BigNumber);
  EXPECT_EQ(cards_ui::slide_title(big, std::nullopt), "Big number slide");
  EXPECT_EQ(cards_ui::slide_subtitle(big, 4500, std::nullopt), "Slide · plays 0:04.50 (reading time)");
  big.fixed_length = true;
  EXPECT_EQ(cards_ui::slide_subtitle(big, 4500, std::nullopt), "Slide · plays 0:04.50");
  // A length below zero reads as zero, without a minus sign.
  EXPECT_EQ(cards_ui::slide_subtitle(big, -20, std::nullopt), "Slide · plays 0:00.00");

  SlideItem page = slide_of(SlideTemplate::Page);
  // The run is position, then count. The page gets no "(reading time)" although its fixed_length
  // is as false as the first slide's was; without a run the words fall back to a plain "Page".
  EXPECT_EQ(cards_ui::slide_subtitle(page, 5000, cards_ui::PageRun{2, 3}), "Page 2 of 3 · plays 0:05.00");
  EXPECT_EQ(cards_ui::slide_subtitle(page, 5000, std::nullopt), "Page · plays 0:05.00");

  SlideItem step = slide_of(SlideTemplate::TextImage);
  step.step = SlideStep{"s1"};
  // The number comes from the second argument; the step's own id, "s1", does not appear in the
  // title.
  EXPECT_EQ(cards_ui::slide_title(step, 3u), "Step 3");

  // Hundredths are cut, not rounded: 4509.9 ms would round to 4.51 but reads 0:04.50. Minutes run
  // on past an hour, so 3600000 ms is 60:00.00, and NaN gives the zero text rather than garbage.
  const std::pair<double, std::string_view> lengths[] = {
      {0, "0:00.00"}, {4509.9, "0:04.50"}, {61000, "1:01.00"}, {3600000, "60:00.00"}, {std::nan(""), "0:00.00"}};
  for (auto [ms, text] : lengths) EXPECT_EQ(cards_ui::length_text(ms), text) << ms;
}

TEST(SlideCardTexts, SectionSummaries) {
  SlideItem big = slide_of(SlideTemplate::BigNumber);
  // No theme on the slide reads "Project" followed by the project's theme, with Paper standing in
  // when the project names none. The last word is the kind's own alignment while the slide sets
  // none: Centre for a big number, Left for a title or points.
  EXPECT_EQ(cards_ui::look_summary(big, std::nullopt), "Project · Paper · Centre");
  SlideItem title = slide_of(SlideTemplate::Title);
  title.theme = SlideTheme::Midnight;
  title.set_moved(SlidePart::Title, 0.2, 0);
  // The slide's own Midnight replaces both theme words, so the project's Bold passed here does not
  // show.
  EXPECT_EQ(cards_ui::look_summary(title, SlideTheme::Bold), "Midnight · Left · moved by hand");
  EXPECT_EQ(cards_ui::look_summary(slide_of(SlideTemplate::Points), SlideTheme::Bold), "Project · Bold · Left");

  // The flag after the logo decides for imported pages: false leaves them without the project's
  // logo, true gives it to them. The title slide below shows "Project" with the flag false, so it
  // does not bind other kinds.
  const SlideBrandingView branding{Logo{"logo.png"}, false, {}};
  SlideItem page = slide_of(SlideTemplate::Page);
  EXPECT_EQ(cards_ui::logo_summary(page, branding), "Off · imported page");
  EXPECT_EQ(cards_ui::logo_summary(page, SlideBrandingView{Logo{"logo.png"}, true, {}}), "Project");
  // This size stays set through the checks that follow; the summaries for a custom file and for
  // Off leave the placement out.
  title.logo_overrides.size = 1.5;
  EXPECT_EQ(cards_ui::logo_summary(title, branding), "Project · custom placement");
  title.logo = SlideLogo::custom(Logo{"own.png"});
  EXPECT_EQ(cards_ui::logo_summary(title, branding), "Custom file");
  title.logo = SlideLogo{SlideLogoMode::Off, {}};
  EXPECT_EQ(cards_ui::logo_summary(title, branding), "Off");

  title.words_in = WordsIn::ByWord;
  EXPECT_EQ(cards_ui::motion_summary(title), "By word");
}

TEST(SlideCardWidgets, ZoomPickerSizeKeepsItsRatioWithinBounds) {
  // Each row is available width, picture ratio, expected width and height. Width is capped at 200
  // and the ratio held between 0.5 and 2.4: with 200 available, 0.1 counts as 0.5 and gives 200 /
  // 0.5 = 400, while 9 counts as 2.4. No ratio means 1.6, so 300 available gives 200 by 125.
  const std::tuple<float, std::optional<float>, float, float> cases[] = {
      {300, std::nullopt, 200, 125}, {160, 2.0f, 160, 80}, {200, 0.1f, 200, 400}, {200, 9.0f, 200, 200 / 2.4f}};
  for (auto [avail, ratio, w, h] : cases) {
    const auto [gw, gh] = cards_ui::zoom_picker_size(avail, ratio);
    EXPECT_FLOAT_EQ(gw, w);
    EXPECT_FLOAT_EQ(gh, h);
  }
}

// Drives the real card frame by frame. Tests find items by their accessible label, click them,
// then read the result from the project and its journal; a change shows in the labels after a
// further frame has been drawn.
class SlideCardDrawn : public FrameFixture {
 protected:
  // A project of one recorded clip with a slide of `kind` before it,
  // selected; the card drawn.
  std::uint64_t open_with_slide(SlideTemplate kind) {
    open_project();
    const auto id = edits::insert_slide_at_index(*editor.project, kind, 0);
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
    // cannot be used in a function that returns one. A failed insert is recorded and the id comes
    // back as 0.
    EXPECT_TRUE(id);
    editor.project->seal();
    EXPECT_TRUE(edits::selected_slide(*editor.project));
    frame();
    frame();
    return id.value_or(0);
  }
  // The id must name a slide in the project, since the result of the search is dereferenced
  // unchecked. Call it anew for each check, so that it reads the slide as the latest edit left it.
  const SlideItem& slide(std::uint64_t id) { return *edits::find_slide(*editor.project, id); }
  // Null when nothing on screen has the label, which is how the tests check that something is
  // hidden. Where several items share a label, look through access_nodes instead, as the tests for
  // "Position" and "Fit" do.
  const ui_kit::AccessNode* node(std::string_view label) { return host.find_access(label); }
  // Scrolls the card until the item is in view above the timeline, then
  // clicks it.
  void click_node(std::string_view label) {
    // Lets the layout come to rest after the previous click, so the rect read next is where the
    // item will be when it is clicked.
    for (int settle = 0; settle < 20; ++settle) frame();
    const auto* n = node(label);
    // At most 40 turns of 60 units each, in one direction: an item lying above the visible part is
    // not brought back. The loop also ends if the item disappears while scrolling.
    for (int i = 0; i < 40 && n && n->rect.center().y > 470; ++i) {
      ui_kit::FrameInput in;
      // The pointer has to be over the card for the scroll to reach it.
      in.pointer = {1100, 300};
      in.scroll = {0, -60};
      frame(in);
      for (int settle = 0; settle < 20; ++settle) frame();
      // The rect found before the scroll is out of date, so the item is looked up again before its
      // position is judged.
      n = node(label);
    }
    // This leaves the helper but not the test that called it: the failure is recorded and the test
    // carries on without the click.
    ASSERT_TRUE(n) << label;
    click(n->rect.center());
    frame();
  }
  std::string head_label() {
    // An empty journal has no head label; the empty string lets a comparison fail with a readable
    // message instead of dereferencing null.
    const std::string* label = editor.project->journal.head_label();
    return label ? *label : std::string();
  }
};

TEST_F(SlideCardDrawn, ASelectedSlideShowsItsOwnCardAndTheAccordionOpensOneSectionAtATime) {
  const auto id = open_with_slide(SlideTemplate::Title);
  const auto* header = node("Title slide");
  ASSERT_TRUE(header) << "the slide's own card, not the plain clip card";
  EXPECT_NE(header->value.find("Slide · plays "), std::string::npos);
  EXPECT_TRUE(node("Headline"));
  EXPECT_TRUE(node("Line under it"));
  // The picture goes to the gallery for people to look at. The check is that it could be written;
  // its pixels are not compared with anything.
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "slide-card-content.png").string()));

  click_node("Look");
  EXPECT_FALSE(node("Headline")) << "an open section hides the words";
  EXPECT_TRUE(node("Big number")) << "the kind tiles";
  EXPECT_FALSE(node("Page")) << "pages are never offered";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "slide-card-look.png").string()));

  click_node("Motion");
  EXPECT_FALSE(node("Big number")) << "opening Motion closes Look";
  EXPECT_TRUE(node("Words come in"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "slide-card-motion.png").string()));

  // Motion is still open here, so this one click has to close the section, bring the words back
  // and move the cursor.
  click_node("Edit content");
  frame();
  EXPECT_TRUE(node("Headline"));
  EXPECT_TRUE(host.text_field_active()) << "Edit content puts the cursor in the headline";
  // The request for the cursor is used up once the field has it, so later frames are not told to
  // take it again.
  EXPECT_FALSE(editor.project->focus_slide_text);
  EXPECT_EQ(slide(id).template_, SlideTemplate::Title);
}

TEST_F(SlideCardDrawn, KindThemeAndAlignAreOneUndoStepEachAndRepeatsRecordNothing) {
  const auto id = open_with_slide(SlideTemplate::Title);
  click_node("Look");
  // Inserting the slide has already recorded a step, so the counts below are relative to this
  // point.
  const std::size_t start = editor.project->journal.entries.size();

  click_node("Big number");
  EXPECT_EQ(slide(id).template_, SlideTemplate::BigNumber);
  EXPECT_EQ(head_label(), "Slide kind");
  EXPECT_EQ(editor.project->journal.entries.size(), start + 1);

  click_node("Big number");
  EXPECT_EQ(editor.project->journal.entries.size(), start + 1) << "the kind in use records nothing";
  const auto* look = node("Look");
  ASSERT_TRUE(look);

  click_node("Project");  // the theme's first tile, already current
  EXPECT_EQ(editor.project->journal.entries.size(), start + 1);
  click_node("Midnight");
  EXPECT_EQ(slide(id).theme, SlideTheme::Midnight);
  EXPECT_EQ(head_label(), "Slide theme");
  click_node("Project");
  // Choosing "Project" clears the slide's theme instead of storing a copy of the project's, so the
  // slide follows the project again.
  EXPECT_FALSE(slide(id).theme);
  // The three steps are the new kind, Midnight and the return to the project's theme; the two
  // clicks on tiles already in use added none.
  EXPECT_EQ(editor.project->journal.entries.size(), start + 3);

  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "slide-card-look-number.png").string()));
  click_node("Left");
  EXPECT_EQ(slide(id).align, SlideAlign::Left);
  EXPECT_EQ(head_label(), "Align slide");

  editor.project->undo();
  // Empty is the state before the click: alignment is stored on the slide once someone picks one,
  // and otherwise follows the kind.
  EXPECT_FALSE(slide(id).align) << "back to the kind's own alignment";
}

TEST_F(SlideCardDrawn, PointsAreAddedAndRemovedAsOneStepEachUpToFive) {
  const auto id = open_with_slide(SlideTemplate::Points);
  // The number of clicks depends on how many points a new slide starts with: three would need two
  // clicks. The loop counts clicks, not points, so a button that adds nothing fails the next check
  // rather than looping for ever.
  for (std::size_t n = slide(id).points.size(); n < 5; ++n) click_node("Add a point");
  EXPECT_EQ(slide(id).points.size(), 5u);
  EXPECT_EQ(head_label(), "Slide points");
  EXPECT_FALSE(node("Add a point")) << "five points is the most a slide holds";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "slide-card-points.png").string()));
  const std::size_t before = editor.project->journal.entries.size();
  // The check is on the count alone, not on which of the points went.
  click_node("Remove this point");
  EXPECT_EQ(slide(id).points.size(), 4u);
  EXPECT_EQ(editor.project->journal.entries.size(), before + 1);
  EXPECT_TRUE(node("Add a point"));
}

TEST_F(SlideCardDrawn, TypedWordsAreOneStepAndTheLastClipCannotBeDeleted) {
  const auto id = open_with_slide(SlideTemplate::Title);
  const std::size_t before = editor.project->journal.entries.size();
  click_node("Headline");
  // Each piece arrives in a frame of its own, so the single step expected below shows that typing
  // merges across frames and not just within one.
  for (const char* piece : {"Hel", "lo"}) {
    ui_kit::FrameInput in;
    in.text = piece;
    frame(in);
  }
  click_node("Title slide");  // elsewhere: the field is left
  EXPECT_EQ(slide(id).title, "Hello");
  EXPECT_EQ(editor.project->journal.entries.size(), before + 1) << "typing merges into one step";
  EXPECT_EQ(head_label(), "Slide words");

  click_node("Duplicate");
  EXPECT_EQ(head_label(), "Duplicate slide");
  EXPECT_EQ(editor.project->project.slides.size(), 2u);

  // A project holding only this slide keeps it.
  auto slices = editor.project->project.slices;
  // Keeps the first slice, the slide at the front. The list must not be empty here, or begin() + 1
  // would be past its end; it holds at least the slide, its duplicate and the recorded clip.
  slices.erase(slices.begin() + 1, slices.end());
  editor.project->set_slices(std::move(slices), false, 0);
  editor.project->seal();
  // The slices were replaced from outside the card, so the remaining clip is selected explicitly,
  // by the id now at index 0, before Delete is pressed.
  editor.project->select_item(SelectionKind::Clip, *editor.project->clips.id_at(0));
  frame();
  frame();
  // The button is still there for the last clip. The refusal comes after the click, as a toast,
  // and the slice stays.
  click_node("Delete");
  EXPECT_EQ(editor.project->project.slices.size(), 1u);
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "A video needs at least one clip"), titles.end());
}

TEST_F(SlideCardDrawn, FixedTimingShowsTheDurationAndTheTooLongNote) {
  const auto id = open_with_slide(SlideTemplate::Points);
  EXPECT_TRUE(node("Plays for"));
  click_node("Fixed");
  EXPECT_TRUE(slide(id).fixed_length);
  EXPECT_EQ(head_label(), "Slide length");
  EXPECT_TRUE(node("Duration"));

  // A copy that is not put into the project: timing_notes takes the slide and its length as
  // arguments, so long texts can be tried without an edit.
  SlideItem crowded = slide(id);
  crowded.points = {std::string(200, 'a'), std::string(200, 'b'), std::string(200, 'c')};
  const double natural = SlideItem::reading_ms(crowded);
  crowded.fixed_length = true;
  // Falling 300 ms short of the reading time is tolerated and gives no note. At 2000 ms the note
  // appears, naming both the length set and the length Auto would use, to one decimal.
  EXPECT_TRUE(cards_ui::timing_notes(*editor.project, crowded, natural - 300).over_long.empty());
  EXPECT_EQ(cards_ui::timing_notes(*editor.project, crowded, 2000).over_long,
            fmt::format("Too much to read in 2.0 s. Auto plays it for {:.1f} s.", natural / 1000));
  EXPECT_TRUE(cards_ui::timing_notes(*editor.project, crowded, 2000).timing.empty());
  crowded.fixed_length = false;
  // The line shows the length passed in, 4500 ms as 4.5 s, and not a reading time worked out again
  // from the words.
  EXPECT_EQ(cards_ui::timing_notes(*editor.project, crowded, 4500).timing, "4.5 s · reading time");
}

// A points slide whose narration says its points tells so on its card,
// fixed or not; a fixed slide keeps no sentence about what sets its length.
TEST_F(SlideCardDrawn, TheCardSaysWhenPointsComeInAsTheyAreSaid) {
  const auto id = open_with_slide(SlideTemplate::Points);
  const std::string said = "Each point comes in as it\u2019s said.";
  // Checked before any narration exists, so the sentence found later must come from the line added
  // below.
  EXPECT_FALSE(edits::spoken_point_cues(*editor.project, id));
  EXPECT_FALSE(node(said));
  {
    std::vector<SlideItem> slides = editor.project->project.slides;
    for (SlideItem& sl : slides)
      if (sl.id == id) sl.points = {"Open settings", "Export video"};
    editor.project->project.slides = slides;
    NarrationClip line;
    line.id = 31;
    // Holds both points, the second with a word in between: "export the video" must still count as
    // "Export video" for two cues to be found.
    line.text = "First open settings, then export the video";
    line.slide = id;
    line.voice_id = "v";
    std::vector<SpokenWord> words;
    // Words start 400 ms apart and last 300 ms: "first" runs from 100 to 400, "open" from 500 to
    // 800, and "video", the seventh, from 2500 to 2800, inside the 3000 ms of audio.
    double at = 100;
    for (const char* w : {"first", "open", "settings", "then", "export", "the", "video"}) {
      words.push_back({w, at, at + 300});
      at += 400;
    }
    // The key is read from the line itself, so it is taken after the text, slide and voice are
    // filled in. Change one of them later and the key has to be taken again.
    line.audio = NarrationAudio{line.audio_key(), 3000, std::move(words)};
    editor.project->project.narration.push_back(line);
    // The slide and the line were written straight into the project, not through an edit function,
    // so the revision is raised by hand to tell whatever goes by it that the project has changed.
    ++editor.project->edit_revision;
  }
  const auto cues = edits::spoken_point_cues(*editor.project, id);
  ASSERT_TRUE(cues);
  EXPECT_EQ(cues->size(), 2u);
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_TRUE(node(said));
  SlideItem fixed = slide(id);
  // Fixed on a copy, so the slide in the project stays on automatic timing. The final true passed
  // below stands for the points being spoken.
  fixed.fixed_length = true;
  EXPECT_EQ(cards_ui::timing_notes(*editor.project, fixed, 4000, true).explanation, said);
}

TEST_F(SlideCardDrawn, WordsThatRunOffTheSlideAreFlaggedOnceTheDrawingContextIsReady) {
  const auto id = open_with_slide(SlideTemplate::BeforeAfter);
  SlideItem crowded = slide(id);
  // One unbroken run of 270 wide letters, used for title and body alike, so there are no spaces at
  // which to wrap it.
  crowded.title = std::string(270, 'W');
  crowded.body = crowded.title;
  // Whether words fit is measured with the drawing context, which gets ready in the background.
  // The wait is an ASSERT because the checks below mean nothing without it.
  ASSERT_TRUE(saved_slides::wait_for_card_context(std::chrono::seconds(60)));
  EXPECT_FALSE(cards_ui::slide_words_fit(host, *editor.project, crowded));
  // The untouched slide is the control: same kind and project, so the difference lies in the
  // words.
  EXPECT_TRUE(cards_ui::slide_words_fit(host, *editor.project, slide(id)));
  edits::edit_slide(*editor.project, id, "Slide words", [&](SlideItem& x) { x.title = crowded.title, x.body = crowded.body; });
  frame();
  frame();
  EXPECT_TRUE(node("Too many words to fit: some run off the slide"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "slide-card-too-many-words.png").string()));
}

TEST_F(SlideCardDrawn, TheLogoSectionSwitchesBetweenProjectCustomAndOff) {
  const auto id = open_with_slide(SlideTemplate::Title);
  // 32 by 16 pixels at four bytes each, 2048 bytes in all, encoded as a real PNG so that the logo
  // can be decoded for the preview.
  std::vector<std::uint8_t> rgba(32 * 16 * 4, 200);
  auto png = exporting::encode_png(rgba, 32, 16);
  ASSERT_TRUE(png);
  const auto logo_file = dir / "logo.png";
  // The size is passed explicitly because PNG data contains zero bytes, which would cut short a
  // string measured by its terminator.
  write_text(logo_file, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
  // The result is true on failure, here an error, so ASSERT_FALSE means the logo was accepted.
  ASSERT_FALSE(edits::set_project_logo(*editor.project, Logo{logo_file}));
  editor.project->seal();
  ASSERT_TRUE(saved_slides::wait_for_card_context(std::chrono::seconds(60)));
  frame();

  click_node("Logo");
  EXPECT_TRUE(node("Replace logo…"));
  const auto* preview = node("Logo preview");
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->value, "logo.png");
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "slide-card-logo.png").string()));

  click_node("Off");
  EXPECT_EQ(slide(id).logo.mode, SlideLogoMode::Off);
  EXPECT_EQ(head_label(), "Slide logo");
  EXPECT_TRUE(node("Choose logo…")) << "no logo shows now";

  // The theme tiles also have a "Project", but with one section open at a time the label here can
  // only mean the logo's.
  click_node("Project");
  EXPECT_EQ(slide(id).logo.mode, SlideLogoMode::Inherit);
  click_node("Custom");
  ASSERT_EQ(slide(id).logo.mode, SlideLogoMode::Custom) << "the logo it shows becomes its own";
  // Copied into the project, so the slide keeps it whatever becomes of the original.
  EXPECT_EQ(slide(id).logo.logo.path, std::filesystem::path("assets/slides") / logo_file.filename());
  const auto* logo = node("Logo");
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->value, "Custom file");

  // Where the logo sits on this slide: a new position is kept as this
  // slide's override of its own logo, and Reset placement puts it back.
  auto position_menu = [&]() -> const ui_kit::AccessNode* {
    // Matches on role as well as label, which click_node cannot do. It is called anew each time
    // because every frame can move the menu.
    for (const auto& n : host.access_nodes())
      if (n.role == ui_kit::Role::ComboBox && n.label == "Position") return &n;
    return nullptr;
  };
  for (int i = 0; i < 40 && position_menu() && position_menu()->rect.center().y > 470; ++i) {
    ui_kit::FrameInput in;
    in.pointer = {1100, 300};
    in.scroll = {0, -60};
    frame(in);
    for (int settle = 0; settle < 20; ++settle) frame();
  }
  ASSERT_TRUE(position_menu());
  click(position_menu()->rect.center());
  frame();
  click_node("Bottom left");
  EXPECT_EQ(slide(id).logo_overrides.position, LogoPosition::BottomLeft);
  EXPECT_EQ(slide(id).logo.logo.position, LogoPosition::Auto) << "the slide's own logo keeps its placement";
  EXPECT_EQ(head_label(), "Slide logo placement");
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "slide-card-logo-placement.png").string()));
  click_node("Reset placement");
  EXPECT_TRUE(slide(id).logo_overrides.is_empty());
  EXPECT_EQ(head_label(), "Reset logo placement");

  // Removes the copy inside the project while the original in the test's own folder is still
  // there, so the message shows that the card goes by the copy.
  std::filesystem::remove(folder / "assets/slides" / logo_file.filename());
  frame();
  frame();
  EXPECT_TRUE(node("Missing logo — replace it"));
}

TEST(SlidePictureRows, ButtonWordsBySideAndKind) {
  struct Case {
    SlideTemplate kind;
    std::uint32_t side;
    bool has;
    std::string_view word, label;
  };
  const Case cases[] = {
      {SlideTemplate::Image, 0, false, "Picture", "Choose picture…"},
      {SlideTemplate::TextImage, 0, true, "Picture", "Change picture…"},
      {SlideTemplate::BeforeAfter, 0, false, "Before", "Choose Before…"},
      {SlideTemplate::BeforeAfter, 1, true, "After", "Change After…"},
  };
  for (const Case& k : cases) {
    SlideItem s = slide_of(k.kind);
    // The conditional picks which field receives the path: side 1 fills after_image, any other
    // side fills image. The label turns from "Choose" to "Change" by the field of its own side.
    if (k.has) (k.side == 1 ? s.after_image : s.image) = "x.png";
    EXPECT_EQ(cards_ui::picture_side_word(s, k.side), k.word);
    EXPECT_EQ(cards_ui::choose_picture_label(s, k.side), k.label);
  }
  EXPECT_FALSE(cards_ui::has_picture_section(SlideTemplate::Title));
  EXPECT_TRUE(cards_ui::has_picture_section(SlideTemplate::Page));
}

TEST_F(SlideCardDrawn, BeforeAndAfterPicturesSayWhenMissingOrUnreadableAndAreRemovedOrFittedInOneStep) {
  const auto id = open_with_slide(SlideTemplate::BeforeAfter);
  std::vector<std::uint8_t> rgba(16 * 16 * 4, 180);
  auto png = exporting::encode_png(rgba, 16, 16);
  ASSERT_TRUE(png);
  const auto before_file = dir / "before.png", after_file = dir / "after.png";
  write_text(before_file, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
  // The name ends in .png but the bytes are text: the file exists and cannot be decoded, which the
  // card must tell apart from a file that is gone.
  write_text(after_file, "not a picture");
  edits::commit_slide_change(*editor.project, id, "Slide picture", [&](SlideItem& x) {
    x.image = before_file;
    x.after_image = after_file;
  });
  ASSERT_TRUE(saved_slides::wait_for_card_context(std::chrono::seconds(60)));
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_TRUE(node("Change Before…"));
  EXPECT_TRUE(node("Change After…"));
  EXPECT_TRUE(node("Remove After picture"));
  // Collects each complaint in the order it is listed. Comparing the whole list also proves that
  // the Before row has none.
  const auto statuses = [&] {
    std::vector<std::string> out;
    for (const auto& n : host.access_nodes())
      if (n.label == "Missing" || n.label == "Can’t open") out.push_back(n.label);
    return out;
  };
  EXPECT_EQ(statuses(), std::vector<std::string>{"Can’t open"}) << "the Before picture reads, the After one does not";
  // The slide still holds the path; just the file goes. One frame is enough for the row to change
  // from "Can’t open" to "Missing".
  std::filesystem::remove(after_file);
  frame();
  EXPECT_EQ(statuses(), std::vector<std::string>{"Missing"});
  EXPECT_TRUE(node("Before fit"));
  EXPECT_TRUE(node("After fit"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "slide-card-pictures.png").string()));

  // The second "Fit" option belongs to the After row (scrolled into view).
  click_node("After fit");
  // The loop has no break, so the last match wins, and the After row comes after the Before row.
  const ui_kit::AccessNode* after_fit = nullptr;
  for (const auto& n : host.access_nodes())
    if (n.label == "Fit") after_fit = &n;
  ASSERT_TRUE(after_fit);
  const std::size_t steps = editor.project->journal.entries.size();
  click(after_fit->rect.center());
  frame();
  EXPECT_EQ(editor.project->journal.entries.size(), steps + 1);
  EXPECT_EQ(head_label(), "Picture fit");
  EXPECT_EQ(slide(id).after_fit, PictureFit::Fit);
  // The Before picture keeps its own fit, so the two sides are set independently.
  EXPECT_EQ(slide(id).fit, PictureFit::Fill);

  click_node("Remove After picture");
  EXPECT_EQ(head_label(), "Slide picture");
  EXPECT_FALSE(slide(id).after_image);
  EXPECT_TRUE(slide(id).image);
  EXPECT_TRUE(node("Choose After…"));
  ASSERT_TRUE(editor.project->undo());
  EXPECT_TRUE(slide(id).after_image) << "one step puts it back";
}

TEST_F(SlideCardDrawn, APageOfADeckSaysWhereItSitsAndOffersPresentingWithoutALook) {
  Project p = Project::create("/nonexistent/recording", 10000, {});
  std::vector<Slice> slices;
  for (std::uint64_t id : {11, 12, 13, 14}) {
    // Ids 11 to 14 become page files 1 to 4. The first three belong to deck 1 and the last to deck
    // 2.
    SlideItem page = SlideItem::new_page(id, dir / fmt::format("deck page {}.png", id - 10));
    page.deck = DeckPage{id == 14 ? 2u : 1u, "deck", id - 10};
    p.slides.push_back(page);
    Slice s;
    s.slide = SlideRef{id, 5000, false};
    slices.push_back(s);
  }
  // The first page appears a second time at the end, so index 4 shows the same slide as index 0
  // but stands apart from its deck.
  slices.push_back(p.slices.front());
  p.slices = slices;
  open_project_with(p);
  // A run counts neighbouring pages of one deck: indexes 0 to 2 are 1, 2 and 3 of 3. Index 3 is
  // alone in its deck, and index 4 is cut off from deck 1 by it, so neither has a run.
  const std::pair<std::size_t, std::optional<cards_ui::PageRun>> runs[] = {
      {0, cards_ui::PageRun{1, 3}}, {1, cards_ui::PageRun{2, 3}}, {2, cards_ui::PageRun{3, 3}}, {3, std::nullopt},
      {4, std::nullopt}};
  for (auto [index, run] : runs) {
    const auto got = cards_ui::page_run(*editor.project, index);
    ASSERT_EQ(got.has_value(), run.has_value()) << index;
    if (run) {
      EXPECT_EQ(std::pair(got->position, got->count), std::pair(run->position, run->count)) << index;
    }
  }

  editor.project->select_item(SelectionKind::Clip, *editor.project->clips.id_at(1));
  frame();
  frame();
  const auto* header = node("Page 2");
  ASSERT_TRUE(header);
  EXPECT_EQ(header->value, "Page 2 of 3 · plays 0:05.00");
  EXPECT_TRUE(node("Present from here"));
  EXPECT_FALSE(node("Headline")) << "a page has no words to edit";
  EXPECT_TRUE(node("5.0 s · page timing"));
  // A page keeps its deck's look: no Look section to open (it would hold
  // nothing but hide the page's picture), and no kind or background.
  EXPECT_FALSE(node("Look")) << "a page offers no Look";
  EXPECT_FALSE(node("Background"));
  EXPECT_FALSE(node("Title"));
  EXPECT_TRUE(node("Motion"));
}

TEST_F(SlideCardDrawn, PictureRowsChooseThroughTheEditorsChooserAndSayWhenAFileIsGone) {
  WakeCounter wakes;
  // Lets work that finishes outside the frame loop wake the test, which steps_while below relies
  // on.
  editor.wake = wakes.waker();
  const auto id = open_with_slide(SlideTemplate::Image);
  ASSERT_TRUE(node("Choose picture\u2026")) << "an image slide without a picture offers only the chooser";
  // The label is built as "Remove", the side's word and "picture", and the word for a single
  // picture is itself "Picture".
  EXPECT_FALSE(node("Remove Picture picture"));

  // The chosen file becomes the slide's picture, one step.
  const std::filesystem::path shot = dir / "shot.png";
  const std::vector<std::uint8_t> rgba(8 * 8 * 4, 200);
  auto png = exporting::encode_png(rgba, 8, 8);
  ASSERT_TRUE(png);
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete before it is chosen.
  std::ofstream(shot, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  {
    ScriptedChooser chooser(ChosenPaths(std::vector<std::filesystem::path>{shot}));
    click_node("Choose picture\u2026");
    // The answer arrives some frames after the click. Frames go on while the choice is pending or
    // the slide has no picture, up to 400 steps, so a lost answer fails the test instead of
    // hanging it.
    wakes.steps_while([&] { return editor.file_choice.has_value() || !slide(id).image; }, [&] { frame(); }, 400);
    EXPECT_EQ(chooser.asked().size(), 1u);
  }
  ASSERT_TRUE(slide(id).image);
  EXPECT_EQ(head_label(), "Slide picture");
  frame();
  EXPECT_TRUE(node("Change picture\u2026"));

  // A Before / After slide: each side its own row; a file gone says
  // "Missing", a file that is no picture "Can\u2019t open"; removing is a step.
  const std::filesystem::path words = dir / "notes.png";
  std::ofstream(words) << "plain words";
  // Three fields change in one commit. The file gone.png was not created, so the After side is
  // missing from the start.
  edits::commit_slide_change(*editor.project, id, "Before and after", [&](SlideItem& x) {
    x.template_ = SlideTemplate::BeforeAfter;
    x.image = words;
    x.after_image = dir / "gone.png";
  });
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_TRUE(node("Change Before\u2026"));
  EXPECT_TRUE(node("Change After\u2026"));
  // Looks at the text shapes really drawn, not at the accessible labels, so the words must be
  // visible on the card.
  auto painted = [&](std::string_view text) {
    for (const ui_kit::Shape& sh : host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Text && sh.text == text) return true;
    return false;
  };
  EXPECT_TRUE(painted("Missing"));
  EXPECT_TRUE(painted("Can\u2019t open"));
  click_node("Remove After picture");
  EXPECT_FALSE(slide(id).after_image);
  EXPECT_EQ(head_label(), "Slide picture");
  EXPECT_TRUE(node("Choose After\u2026"));
  // The waker comes from a counter local to this test, while the editor belongs to the fixture and
  // outlives it. Replacing it here keeps the editor from calling into a counter that is gone.
  editor.wake = [] {};
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

// A narration line on the slide spoken by the AI presenter: the card offers
// the camera layout while the presenter is on the slide.
TEST_F(SlideCardDrawn, ThePresenterOnASlideGetsItsLayoutRow) {
  const std::uint64_t id = open_with_slide(SlideTemplate::Points);
  EXPECT_FALSE(node("You on this slide")) << "no presenter yet";
  EditorState& s = *editor.project;
  // The row needs several things together: a presenter in the style, a narration line with audio
  // on this slide, and the presenter's clip on disk. All are set up by hand below.
  s.style.camera.presenter = PresenterStyle{"desk", "Desk"};
  s.style.camera.default_layout = CameraLayout::Bubble;
  NarrationClip line;
  line.id = 1;
  line.text = "Here is the plan";
  line.slide = id;
  line.anchor_source_ms = 200;
  line.audio = NarrationAudio{line.audio_key(), 1000, {}};
  s.project.narration = {line};
  // The folder is found by presenter and audio key, so the key must be the one stored with the
  // audio above; changing the line's text first would point somewhere else.
  const auto video = narration::presenter_dir(folder, "desk", line.audio_key());
  std::filesystem::create_directories(video);
  ASSERT_TRUE(narration::write_presenter_json(video, ClipMeta{"desk", 1000, 320, 180, true, std::nullopt}));
  ++s.edit_revision;
  // Taken after the direct writes above, so the counts below cover the two clicks alone.
  const std::size_t before = s.journal.entries.size();
  click_node("Side by side");
  EXPECT_EQ(slide(id).camera, std::optional<CameraLayout>(CameraLayout::SideBySide));
  EXPECT_EQ(head_label(), "You on this slide");
  EXPECT_EQ(s.journal.entries.size(), before + 1);
  click_node("Use the usual layout");
  // Going back empties the slide's own choice instead of storing Bubble, so the slide follows the
  // project's default layout again.
  EXPECT_FALSE(slide(id).camera);
  EXPECT_EQ(s.journal.entries.size(), before + 2);
  for (int i = 0; i < 3; ++i) frame();
  // With no choice of its own left, the slide has nothing to go back from and the button
  // disappears.
  EXPECT_FALSE(node("Use the usual layout"));
}

}  // namespace
}  // namespace palvoro::test
