// The slide defaults preview: what it opens on, what applying would change,
// applying as one undo step, going stale when the project changes under it
// and reviewing it, cancelling; and the sheet drawn and used in the editor.

#include <gtest/gtest.h>

#include "editor/src/slides/slide_defaults.h"
#include "editor/src/state/slide_preview.h"
#include "editor/src/stage/preview.h"
#include "editor/tests/frame/frame_fixture.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "project/src/timeline.h"
#include "ui-kit/testing/raster.h"

namespace palvoro {
namespace {

using namespace edits;

// Sets just id, kind and title; the rest stays at SlideItem's defaults, and the scope counts and
// label tests below build on that.
SlideItem defaults_slide(std::uint64_t id, SlideTemplate kind, std::string title = {}) {
  SlideItem x;
  x.id = id;
  x.template_ = kind;
  x.title = std::move(title);
  return x;
}

// The 3000 ms default is baked into the expected positions below: half a clip is 1500 ms, so
// changing it shifts those sums.
Slice defaults_clip(std::uint64_t id, double ms = 3000) {
  Slice c;
  c.slide = SlideRef{id, ms, false};
  return c;
}

// A recorded clip of 10 s, then a page slide (1), a title slide (2) and a
// points slide with a custom logo (3), each 3 s.
Project defaults_project(const std::filesystem::path& logo) {
  // project_with puts the recorded clip at slices[0], so the slide clips pushed after it sit at
  // indices 1 to 3, in the order of their slide ids.
  Project p = test::project_with(10000);
  SlideItem custom = defaults_slide(3, SlideTemplate::Points, "Steps");
  custom.logo.mode = SlideLogoMode::Custom;
  custom.logo.logo.path = logo;
  p.slides = {defaults_slide(1, SlideTemplate::Page), defaults_slide(2, SlideTemplate::Title, "Welcome"), custom};
  p.slices.push_back(defaults_clip(1));
  p.slices.push_back(defaults_clip(2));
  p.slices.push_back(defaults_clip(3));
  return p;
}

class SlideDefaultsPreviewTest : public test::EditFixture {
 protected:
  // Writes the picture on the first call and returns the same path afterwards, so a test can name
  // the logo both in the project and in an applied Logo.
  std::filesystem::path logo() {
    const auto path = dir_.path() / "logo.svg";
    if (!std::filesystem::exists(path)) test::write_picture(path);
    return path;
  }
  // Goes from a slide id to the id of its clip, matching positions in project.slices with
  // positions in s.clips. Gives nullopt when no clip shows the slide; callers dereference the
  // result directly, so ask only for slides that are on the timeline.
  std::optional<std::uint64_t> clip_of_slide(std::uint64_t id) {
    for (std::size_t i = 0; i < s.project.slices.size(); ++i) {
      if (s.project.slices[i].slide && s.project.slices[i].slide->id == id) return s.clips.id_at(i);
    }
    return std::nullopt;
  }
};

TEST_F(SlideDefaultsPreviewTest, OpensOnTheSelectedOrFirstSlideAndOnlyOnce) {
  open(defaults_project(logo()));
  // Nothing selected: the first slide that is not a page.
  ASSERT_TRUE(open_slide_defaults(s, std::nullopt, false));
  EXPECT_EQ(s.defaults_preview->preview_slide, 2u);
  // The title slide's clip runs from 13000 to 16000 ms, after the recording and the page clip, so
  // its middle is 14500.
  EXPECT_DOUBLE_EQ(*slide_defaults_preview_ms(s), 10000 + 3000 + 1500) << "the middle of the title slide's clip";
  EXPECT_FALSE(open_slide_defaults(s, std::nullopt, false)) << "already open";
  EXPECT_FALSE(slide_defaults_stale(s));
  // The return value says whether playback should resume. It is false here because the preview was
  // opened with false as its last argument.
  ASSERT_FALSE(cancel_slide_defaults_preview(s));
  EXPECT_FALSE(s.defaults_preview);

  // The first selected slide clip wins, even a page.
  s.select_item(SelectionKind::Clip, *clip_of_slide(1));
  // Slide 1 is a page and would be passed over by the default choice, so getting it here proves
  // that the selection is looked at first.
  ASSERT_TRUE(open_slide_defaults(s, std::nullopt, false));
  EXPECT_EQ(s.defaults_preview->preview_slide, 1u);
  cancel_slide_defaults_preview(s);

  // A slide preview excludes it.
  ASSERT_TRUE(open_slide_preview(s, 0, false));
  EXPECT_FALSE(open_slide_defaults(s, std::nullopt, false));
  cancel_slide_preview(s);

  // Only pages: the example slide, shown after the end of the video.
  Project pages = test::project_with(4000);
  pages.slides = {defaults_slide(5, SlideTemplate::Page)};
  pages.slices.push_back(defaults_clip(5));
  open(pages);
  ASSERT_TRUE(open_slide_defaults(s, std::nullopt, false));
  // An empty preview_slide means that no slide of the project is previewed and the example slide
  // stands in.
  EXPECT_FALSE(s.defaults_preview->preview_slide);
  // The video ends at 7000 ms (4000 recorded plus a 3000 page clip). The example follows it, and
  // its middle is at 8500.
  EXPECT_DOUBLE_EQ(*slide_defaults_preview_ms(s), 4000 + 3000 + 1500);
  // The video shows an example slide there; the project itself gains none.
  const auto shown = project_with_example_slide(s);
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->slides.size(), 2u);
  // The example's id is 6, one above the project's only slide, so it cannot be mistaken for slide
  // 5 and the span lookup below finds the example's own clip.
  EXPECT_EQ(shown->slides[1].id, 6u);
  EXPECT_EQ(shown->slides[1].template_, SlideTemplate::Title);
  EXPECT_EQ(shown->slides[1].title, "Your next chapter");
  EXPECT_EQ(shown->slides[1].body, "A consistent look, from the first slide to the last.");
  const auto span = timeline::slide_span(shown->slices, 6);
  ASSERT_TRUE(span);
  EXPECT_LT(span->start, *slide_defaults_preview_ms(s));
  EXPECT_GT(span->end, *slide_defaults_preview_ms(s));
  // The example lives only in the returned copy. If it were added to s.project, it would be saved
  // and undone like a real slide.
  EXPECT_EQ(s.project.slides.size(), 1u);
  EXPECT_DOUBLE_EQ(preview::shown_time_ms(s), *slide_defaults_preview_ms(s)) << "whatever the playhead";
  cancel_slide_defaults_preview(s);
  EXPECT_FALSE(project_with_example_slide(s));
}

TEST_F(SlideDefaultsPreviewTest, ApplyingIsOneStepThatUndoRestoresWhole) {
  open(defaults_project(logo()));
  // This playhead and the selection on the next line are the view that applying has to bring back
  // at the end of the test.
  s.set_playhead_clamped(2500);
  s.select_item(SelectionKind::Clip, *clip_of_slide(3));
  // Passing a Logo opens the preview with that logo already among the edited values; nothing
  // reaches s.style until it is applied.
  ASSERT_TRUE(open_slide_defaults(s, Logo{logo()}, true));
  EXPECT_NE(s.playhead_ms, 2500) << "the preview shows its slide";
  EXPECT_TRUE(s.defaults_preview->edited.logo);
  // The logo reaches the title slide; the page keeps its artwork and the
  // custom slide its logo.
  EXPECT_EQ(slide_defaults::scope_line(*slide_defaults_scope(s)), "Updates 1 slide · 0 themes · 1 logo");
  // Slide 3 has a Custom logo and was left out of the first count. Replacing overrides brings it
  // in, so slides and logos both go from 1 to 2, while the page still counts for neither.
  s.defaults_preview->replace_overrides = true;
  EXPECT_EQ(slide_defaults::scope_line(*slide_defaults_scope(s)), "Updates 2 slides · 0 themes · 2 logos");

  const Project before = s.project;
  const auto steps_before = steps();
  auto applied = apply_slide_defaults(s);
  ASSERT_TRUE(applied) << applied.error().to_string();
  // The answer is the number of slides updated, the same 2 that the scope line announced.
  EXPECT_EQ(*applied, 2u);
  EXPECT_FALSE(s.defaults_preview);
  // The style's new logo and the slide whose override was dropped share one step. Two steps would
  // let a single undo leave the project half changed.
  EXPECT_EQ(steps(), steps_before + 1);
  EXPECT_EQ(head_label(), "Slide defaults");
  EXPECT_TRUE(s.style.slide_branding.logo);
  EXPECT_EQ(s.project.slides[2].logo.mode, SlideLogoMode::Inherit) << "the override was replaced";
  EXPECT_DOUBLE_EQ(s.playhead_ms, 2500) << "the view is put back";
  EXPECT_EQ(s.selected.kind, SelectionKind::Clip);

  s.undo();
  // Undo has to restore the slides and the style together, so both are checked.
  EXPECT_EQ(s.project.slides, before.slides);
  EXPECT_FALSE(s.style.slide_branding.logo);
  // Applying closed the preview and undo does not reopen it, so a second apply is an error and
  // changes nothing.
  EXPECT_EQ(apply_slide_defaults(s).error().to_string(), "No slide defaults preview is open");
}

TEST_F(SlideDefaultsPreviewTest, AnOutsideChangeMakesItStaleAndReviewKeepsTheEditedFields) {
  open(defaults_project(logo()));
  ASSERT_TRUE(open_slide_defaults(s, std::nullopt, false));
  // The sheet's edit: a theme (its write-back moves the stamp along).
  s.defaults_preview->theme = SlideTheme(3);
  // An edit made through the sheet raises the project's revision, then copies it into the stamp.
  // In the other order the stamp would stay one behind and the preview would call itself stale
  // because of its own edit.
  ++s.edit_revision;
  s.defaults_preview->stamp = s.edit_revision;
  EXPECT_FALSE(slide_defaults_stale(s));

  // Elsewhere: the project's pages get the logo and a shared element.
  Style next = s.style;
  next.slide_branding.include_pages = true;
  // set_style moves the project on without touching the preview's stamp, and that mismatch is what
  // makes the preview stale.
  s.set_style(next, "Include pages");
  EXPECT_TRUE(slide_defaults_stale(s));
  auto refused = apply_slide_defaults(s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "The project changed. Review the latest scope before applying.");
  EXPECT_TRUE(s.defaults_preview) << "still open";

  // Review merges by field: the theme was edited in the preview and stays at 3, while
  // include_pages was not, so it takes the project's new value. It also renews the stamp, which
  // lets the apply below succeed.
  review_slide_defaults(s);
  EXPECT_FALSE(slide_defaults_stale(s));
  EXPECT_EQ(s.defaults_preview->theme, SlideTheme(3)) << "edited: kept";
  EXPECT_TRUE(s.defaults_preview->edited.include_pages) << "untouched: follows the project";
  ASSERT_TRUE(apply_slide_defaults(s));
  EXPECT_EQ(s.style.slide_theme, SlideTheme(3));
  EXPECT_TRUE(s.style.slide_branding.include_pages);
}

TEST_F(SlideDefaultsPreviewTest, CancelPutsTheViewBackAndSaysWhetherToPlay) {
  open(defaults_project(logo()));
  s.set_playhead_clamped(1234);
  s.select_item(SelectionKind::Clip, *clip_of_slide(2));
  const auto selected = s.selected;
  ASSERT_TRUE(open_slide_defaults(s, std::nullopt, true));
  // Clears the selection while the preview is open, so the equality check after cancelling can
  // pass only if the selection was saved on opening and put back.
  s.select_item(SelectionKind::None, 0);
  s.defaults_preview->edited.include_pages = true;
  // True because the preview was opened with true. The include_pages edit made just before is
  // dropped with the preview.
  EXPECT_TRUE(cancel_slide_defaults_preview(s));
  EXPECT_DOUBLE_EQ(s.playhead_ms, 1234);
  EXPECT_EQ(s.selected, selected);
  EXPECT_FALSE(s.style.slide_branding.include_pages) << "nothing applied";
  EXPECT_FALSE(s.preview_style);
}

// The label is the title if there is one, otherwise the first point that isn't empty, otherwise
// the kind's name. With points {"", "second point"} the empty one is skipped, and a title added
// later wins over the points.
TEST(SlideDefaultsLabels, ASlideIsNamedByItsFirstWordsElseItsKind) {
  SlideItem x = defaults_slide(1, SlideTemplate::BeforeAfter);
  EXPECT_EQ(slide_defaults::slide_label(x), "Before / After");
  x.points = {"", "second point"};
  EXPECT_EQ(slide_defaults::slide_label(x), "second point");
  x.title = "Headline";
  EXPECT_EQ(slide_defaults::slide_label(x), "Headline");
}

// The sheet in the editor window, used as a person would.
class SlideDefaultsSheet : public test::FrameFixture {
 protected:
  // The logo file is written before the project that refers to it is opened, so slide 3's custom
  // logo is there when the sheet is first drawn.
  void SetUp() override {
    FrameFixture::SetUp();
    const auto picture = dir / "logo.svg";
    test::write_picture(picture);
    open_project_with(defaults_project(picture));
  }
  // Looks a control up by its accessible name and gives null when there is none, so the tests
  // assert the pointer before they use its rect.
  const ui_kit::AccessNode* find(std::string_view name) { return host.find_access(std::string(name)); }
  void press(ui_kit::Key k) {
    ui_kit::FrameInput in;
    in.keys.push_back(ui_kit::KeyPress{k});
    frame(in);
  }
};

TEST_F(SlideDefaultsSheet, ApplyFromTheSheetAndCancelWithEscape) {
  slide_defaults::open(editor, std::nullopt);
  ASSERT_TRUE(editor.project->defaults_preview);
  frame();
  frame();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "slide-defaults.png").string()));
  ASSERT_TRUE(find("Apply to linked slides"));
  ASSERT_TRUE(find("Choose project logo…"));
  EXPECT_TRUE(find("Preview slide: Welcome"));

  // Choosing "Replace slide overrides…" changes the button, never staleness.
  const ui_kit::Vec2 body_at = find("Choose project logo…")->rect.center();
  // Scrolls until the control is present and its bottom edge is above 360, which leaves room to
  // click it. The limit of 20 frames turns a control that never arrives into a failed assertion
  // below instead of an endless loop. find is tested before its result is dereferenced.
  for (int i = 0; i < 20 && !(find("Replace slide overrides…") && find("Replace slide overrides…")->rect.max.y < 360); ++i) {
    ui_kit::FrameInput in;
    in.pointer = body_at;
    in.scroll = {0, -120};
    frame(in);
  }
  frame();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "slide-defaults-overrides.png").string()));
  const auto* replace = find("Replace slide overrides…");
  ASSERT_TRUE(replace);
  click(replace->rect.center());
  frame();
  EXPECT_TRUE(editor.project->defaults_preview->replace_overrides);
  EXPECT_FALSE(edits::slide_defaults_stale(*editor.project));
  const auto* apply = find("Replace overrides & apply");
  ASSERT_TRUE(apply);
  // Counted after the override switch was clicked, so the one extra step expected below belongs to
  // the apply alone.
  const auto steps = editor.project->journal.entries.size();
  click(apply->rect.center());
  EXPECT_FALSE(editor.project->defaults_preview);
  EXPECT_EQ(editor.project->journal.entries.size(), steps + 1);
  EXPECT_EQ(*editor.project->journal.head_label(), "Slide defaults");
  EXPECT_EQ(editor.project->project.slides[2].logo.mode, SlideLogoMode::Inherit);

  slide_defaults::open(editor, std::nullopt);
  frame();
  // Escape cancels: the preview closes and the journal keeps the count it had after the apply.
  press(ui_kit::Key::Escape);
  EXPECT_FALSE(editor.project->defaults_preview);
  EXPECT_EQ(editor.project->journal.entries.size(), steps + 1);
}

TEST_F(SlideDefaultsSheet, TurningOnReplacingOverridesScrollsItsSectionIntoView) {
  slide_defaults::open(editor, std::nullopt);
  frame();
  frame();
  // Finds the section's heading only when its full height lies inside its clip, so a heading cut
  // off at an edge counts as not shown. The exact text, without the ellipsis, keeps the "Replace
  // slide overrides…" control from matching.
  auto heading = [&]() -> std::optional<ui_kit::Rect> {
    for (const ui_kit::Shape& sh : host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Text && sh.text == "Replace slide overrides" && sh.clip.height() > 0 &&
          sh.rect.max.y <= sh.clip.max.y && sh.rect.min.y >= sh.clip.min.y)
        return sh.rect;
    return std::nullopt;
  };
  const auto* offer = find("Replace slide overrides…");
  ASSERT_TRUE(offer);
  // Used only in the failure message, to tell where the control was before the sheet scrolled.
  const float below = offer->rect.min.y;
  // Turned on while its section lies below what the sheet shows.
  editor.project->defaults_preview->replace_overrides = true;
  frame();
  frame();
  const auto shown = heading();
  ASSERT_TRUE(shown) << "the section was at " << below;
  EXPECT_LT(shown->min.y, 300);
  // Once only: scrolling away afterwards stays where the person put it.
  ui_kit::FrameInput in;
  in.pointer = shown->center();
  // The opposite direction to the -120 used above, so the content moves down and the heading goes
  // away from where it was brought.
  in.scroll = {0, 400};
  frame(in);
  frame();
  EXPECT_TRUE(editor.project->defaults_preview->replace_overrides);
  const auto after = heading();
  // Either the heading has left the visible part or it sits more than 100 lower. A sheet that
  // scrolled to it on every frame would have pulled it back and failed this.
  EXPECT_TRUE(!after || after->min.y > shown->min.y + 100);
}

TEST_F(SlideDefaultsSheet, AnOutsideEditTurnsApplyIntoReview) {
  slide_defaults::open(editor, std::nullopt);
  frame();
  EditorState& s = *editor.project;
  Style next = s.style;
  next.slide_branding.include_pages = true;
  s.set_style(next, "Include pages");
  frame();
  const auto* review = find("Review latest scope");
  ASSERT_TRUE(review);
  // Enter must not get round the review: the scope changed since the person last saw it.
  press(ui_kit::Key::Enter);
  EXPECT_TRUE(s.defaults_preview) << "Enter does not apply a stale preview";
  click(review->rect.center());
  EXPECT_FALSE(edits::slide_defaults_stale(s));
  frame();
  // Once reviewed, the preview is current again and the apply button takes the review button's
  // place.
  EXPECT_TRUE(find("Apply to linked slides"));
}

}  // namespace
}  // namespace palvoro
