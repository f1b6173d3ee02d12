// A slide's pictures and logo through its own operations: what each stores,
// its refusals, one undo step per change and what is saved with the project.

#include <gtest/gtest.h>

#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/slide_picture_edits.h"
#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro::edits {
namespace {

// Runs the picture and logo operations against a project with three kinds of slide and one picture
// file from outside the project. Each test opens the slides first, since that also writes the
// picture the other helpers use. An operation is judged by what the slide stores, by the newest
// step's label and by the step count, so a refusal has to leave slide and steps as they were. Logo
// placement is stored as differences from a source, which is either the branding in the style or
// the slide's own logo.
class SlidePictureEditsTest : public test::EditFixture {
 protected:
  // Slide 1 an Image slide following its reading time, slide 2 a Before /
  // After slide, slide 3 an imported page; each on a clip of its own.
  void open_slides() {
    Project p = test::project_with_slide(10000, 1, 4000);
    p.slides[0].template_ = SlideTemplate::Image;
    p.slides[0].title = "Where the menu is";
    SlideItem compare;
    compare.id = 2;
    compare.template_ = SlideTemplate::BeforeAfter;
    SlideItem page;
    page.id = 3;
    page.template_ = SlideTemplate::Page;
    p.slides.push_back(compare);
    p.slides.push_back(page);
    // With these the timeline has four clips: the recording and one for each slide.
    for (std::uint64_t id : {2, 3}) {
      Slice card;
      card.slide = SlideRef{id, 3000, false};
      p.slices.push_back(card);
    }
    open(p);
    // Set here and not in a constructor, so `outside` is an empty path until this method has run.
    outside = dir_.path() / "outside" / "shot.svg";
    test::write_picture(outside);
  }
  const SlideItem& slide(std::uint64_t id) const { return *find_slide(s, id); }
  // Covers every clip on the timeline, so an unwanted refit of a neighbouring slide would show up
  // too.
  std::vector<double> lengths() const {
    std::vector<double> out;
    for (const Slice& x : s.project.slices) out.push_back(x.output_len_ms());
    return out;
  }
  void set_branding_logo(LogoPosition position = LogoPosition::TopRight) {
    Logo brand;
    // Needs `open_slides` to have run, as `outside` is empty before that.
    brand.path = outside;
    brand.position = position;
    // Written straight into the style and not through an edit operation.
    s.style.slide_branding.logo = brand;
  }

  std::filesystem::path outside;
};

TEST_F(SlidePictureEditsTest, PicturesAreKeptWithTheProjectAndLeaveClipLengths) {
  open_slides();
  const auto before = lengths();
  const std::size_t steps_before = steps();

  // The flag chooses the field: false sets `image`, true sets `after_image`.
  ASSERT_TRUE(set_slide_picture(s, 1, false, outside));
  // The stored path is relative to the project folder, and the file is copied there.
  EXPECT_EQ(slide(1).image, std::filesystem::path("assets/slides/shot.svg"));
  EXPECT_TRUE(std::filesystem::exists(*s.folder / "assets/slides/shot.svg"));
  EXPECT_EQ(head_label(), "Slide picture");
  ASSERT_TRUE(set_slide_picture(s, 2, true, outside));
  // Adding the same file a second time gives the same stored path, not a second name.
  EXPECT_EQ(slide(2).after_image, std::filesystem::path("assets/slides/shot.svg"));
  EXPECT_EQ(lengths(), before) << "a picture does not refit the clips";
  EXPECT_EQ(steps(), steps_before + 2) << "one step a change";

  // A picture already inside the project is referred to where it is.
  ASSERT_TRUE(set_slide_picture(s, 2, false, *s.folder / "assets/slides/shot.svg"));
  EXPECT_EQ(slide(2).image, std::filesystem::path("assets/slides/shot.svg"));

  // Saved with the project and read back.
  ASSERT_TRUE(Project::save(s.project, *s.folder));
  auto reopened = Project::open(*s.folder);
  ASSERT_TRUE(reopened) << reopened.error().to_string();
  EXPECT_EQ(reopened->project.slides[1].after_image, std::filesystem::path("assets/slides/shot.svg"));

  // No picture clears the field and again leaves the clip lengths alone.
  ASSERT_TRUE(set_slide_picture(s, 1, false, std::nullopt));
  EXPECT_FALSE(slide(1).image);
  EXPECT_EQ(lengths(), before);
  s.undo();
  EXPECT_EQ(slide(1).image, std::filesystem::path("assets/slides/shot.svg")) << "undo brings the picture back";
}

TEST_F(SlidePictureEditsTest, PictureRefusalsChangeNothing) {
  open_slides();
  // A full copy, so the comparison at the end also catches a change to a slide the failed call did
  // not name.
  const Project before = s.project;
  const std::size_t steps_before = steps();
  struct Case {
    std::uint64_t slide;
    bool after;
    std::filesystem::path picture;
    const char* error;  // "*": any
  } cases[] = {
      {9, false, outside, "The slide no longer exists"},
      {1, true, outside, "The After picture is available on Before / After slides"},
      {1, false, dir_.path() / "none.png", "*"},
  };
  for (const Case& c : cases) {
    const Status r = set_slide_picture(s, c.slide, c.after, c.picture);
    ASSERT_FALSE(r) << c.slide;
    if (std::string(c.error) != "*") {
      EXPECT_EQ(r.error().to_string(), c.error);
    }
  }
  EXPECT_EQ(s.project.slides, before.slides);
  EXPECT_EQ(steps(), steps_before);
}

TEST_F(SlidePictureEditsTest, ChoosingALogoPutsItsPlacementBack) {
  open_slides();
  set_branding_logo();
  const SlideLogo modes[] = {SlideLogo{SlideLogoMode::Off, {}}, SlideLogo{SlideLogoMode::Inherit, {}},
                             SlideLogo{SlideLogoMode::Project, {}}};
  // The setup is repeated for each mode because choosing a logo clears it. The moved title is
  // there to show that just the logo's offset is dropped.
  for (const SlideLogo& mode : modes) {
    commit_slide_change(s, 1, "setup", [](SlideItem& x) {
      x.logo_overrides.size = 1.5;
      x.moved.offsets[SlidePart::Logo] = {0.1, 0.1};
      x.moved.offsets[SlidePart::Title] = {0.0, 0.2};
    });
    ASSERT_TRUE(set_slide_logo(s, 1, mode));
    EXPECT_EQ(slide(1).logo, mode);
    EXPECT_TRUE(slide(1).logo_overrides.is_empty());
    EXPECT_FALSE(slide(1).moved.offsets.contains(SlidePart::Logo));
    EXPECT_TRUE(slide(1).moved.offsets.contains(SlidePart::Title)) << "other moved pieces stay";
    EXPECT_EQ(head_label(), "Slide logo");
  }

  // A custom logo is kept with the project; one that cannot be read leaves
  // the slide's logo as it was and says why.
  Logo own;
  own.path = outside;
  // Above the upper bound of 2, so the stored size must differ from the one passed in.
  own.size = 7;
  ASSERT_TRUE(set_slide_logo(s, 1, SlideLogo::custom(own)));
  EXPECT_EQ(slide(1).logo.logo.path, std::filesystem::path("assets/slides/shot.svg"));
  EXPECT_EQ(slide(1).logo.logo.size, 2) << "the size is brought within 0.5..2";
  const auto broken = dir_.path() / "broken.svg";
  // The extension fits but the content cannot be read as a picture, so the failure comes from
  // reading the file.
  test::write_text(broken, "\xff\xfe<svg");
  own.path = broken;
  const std::size_t steps_before = steps();
  const Status r = set_slide_logo(s, 1, SlideLogo::custom(own));
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().to_string().empty());
  // Still the logo from the successful call before: the new one must be read before the slide is
  // changed.
  EXPECT_EQ(slide(1).logo.logo.path, std::filesystem::path("assets/slides/shot.svg"));
  EXPECT_EQ(steps(), steps_before);
  EXPECT_EQ(test::error_text(set_slide_logo(s, 9, SlideLogo{})), "The slide no longer exists");
}

TEST_F(SlidePictureEditsTest, PlacementKeepsOnlyWhatDiffersFromTheSource) {
  open_slides();
  set_branding_logo(LogoPosition::TopRight);
  // A copy of the branding logo, to be altered below without touching the style.
  const Logo source = *s.style.slide_branding.logo;

  // The source's own values store nothing.
  ASSERT_TRUE(set_slide_logo_placement(s, 1, source));
  EXPECT_TRUE(slide(1).logo_overrides.is_empty());

  commit_slide_change(s, 1, "setup", [](SlideItem& x) { x.moved.offsets[SlidePart::Logo] = {0.1, 0.1}; });
  Logo wanted = source;
  wanted.size = 1.25;
  ASSERT_TRUE(set_slide_logo_placement(s, 1, wanted));
  // Size is the one value that differs from the source, so position and motion stay empty and go
  // on following the branding.
  EXPECT_EQ(slide(1).logo_overrides, (LogoOverrides{std::nullopt, 1.25, std::nullopt}));
  EXPECT_TRUE(slide(1).moved.offsets.contains(SlidePart::Logo)) << "the same position keeps a hand-made move";
  EXPECT_EQ(head_label(), "Slide logo placement");
  wanted.position = LogoPosition::BottomLeft;
  wanted.motion = LogoMotion::Rise;
  // The size is still 1.25 from before, so all three overrides are set now.
  ASSERT_TRUE(set_slide_logo_placement(s, 1, wanted));
  EXPECT_EQ(slide(1).logo_overrides, (LogoOverrides{LogoPosition::BottomLeft, 1.25, LogoMotion::Rise}));
  EXPECT_FALSE(slide(1).moved.offsets.contains(SlidePart::Logo)) << "a new position drops the hand-made move";

  // A slide's own logo is its source.
  Logo own = source;
  own.position = LogoPosition::BottomLeft;
  ASSERT_TRUE(set_slide_logo(s, 2, SlideLogo::custom(own)));
  ASSERT_TRUE(set_slide_logo_placement(s, 2, wanted));
  // `wanted` is at the bottom left, like this slide's own logo, so no position is stored. Measured
  // against the branding, which is at the top right, one would have been.
  EXPECT_EQ(slide(2).logo_overrides, (LogoOverrides{std::nullopt, 1.25, LogoMotion::Rise}));

  // An imported page that follows a branding without pages has no logo to
  // place; neither has a slide whose logo is off.
  ASSERT_TRUE(set_slide_logo(s, 2, SlideLogo{SlideLogoMode::Off, {}}));
  const std::size_t steps_before = steps();
  EXPECT_EQ(test::error_text(set_slide_logo_placement(s, 3, wanted)), "Choose a logo first");
  EXPECT_EQ(test::error_text(set_slide_logo_placement(s, 2, wanted)), "Choose a logo first");
  EXPECT_EQ(test::error_text(set_slide_logo_placement(s, 9, wanted)), "The slide no longer exists");
  EXPECT_EQ(steps(), steps_before);
  // The call refused above for slide 3 now succeeds, so the branding's setting for pages was what
  // stood in the way.
  s.style.slide_branding.include_pages = true;
  EXPECT_TRUE(set_slide_logo_placement(s, 3, wanted));
}

TEST_F(SlidePictureEditsTest, ResetPlacement) {
  open_slides();
  set_branding_logo();
  // Sets both things a reset has to clear: an override and a hand-made move.
  commit_slide_change(s, 1, "setup", [](SlideItem& x) {
    x.logo_overrides.motion = LogoMotion::Fade;
    x.moved.offsets[SlidePart::Logo] = {0.1, 0.1};
  });
  const std::size_t steps_before = steps();
  reset_logo_placement(s, 9);
  EXPECT_EQ(steps(), steps_before) << "a slide that is gone records no step";
  reset_logo_placement(s, 1);
  EXPECT_TRUE(slide(1).logo_overrides.is_empty());
  EXPECT_FALSE(slide(1).moved.offsets.contains(SlidePart::Logo));
  EXPECT_EQ(head_label(), "Reset logo placement");
  // Both are cleared in a single step, so one undo covers the whole reset.
  EXPECT_EQ(steps(), steps_before + 1);
}

}  // namespace
}  // namespace palvoro::edits
