// Slide defaults planned and applied, the logo checks, and the lists read
// from a recording (its sounds, its parts' names).

#include <gtest/gtest.h>

#include <fstream>

#include "editor/src/agent/readable_media.h"
#include "editor/src/state/edits/recording_edits.h"
#include "editor/src/state/edits/slide_defaults_edits.h"
#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro::edits {
namespace {

using test::EditFixture;

// Plans and applies project-wide slide defaults, then checks what they leave alone. A plan works
// out the new slides, style and summary without touching the state, while applying makes the
// change as one undo step. The three slides opened here differ in theme, logo and kind, so each
// entry of the summary can be traced to particular slides. The last test uses the bare fixture to
// read part names and sound settings from the recording's sessions and sources.
class SlideDefaultsTest : public EditFixture {
 protected:
  // Slides 1 (title), 2 (own theme, custom logo, placed logo) and 3 (a deck
  // page with its own logo choice), all shown.
  void open_three(const std::filesystem::path& logo) {
    Project p = test::project_with(10000);
    SlideItem title;
    title.id = 1;
    SlideItem own = title;
    own.id = 2;
    own.theme = SlideTheme::Midnight;
    own.logo = SlideLogo::custom(Logo{logo});
    own.logo_overrides.position = LogoPosition::TopLeft;
    SlideItem page = title;
    page.id = 3;
    page.template_ = SlideTemplate::Page;
    page.logo.mode = SlideLogoMode::Off;
    page.theme = SlideTheme::Bold;
    p.slides = {title, own, page};
    for (std::uint64_t id : {1, 2, 3}) {
      Slice card;
      card.slide = SlideRef{id, 3000, false};
      p.slices.push_back(card);
    }
    open(p);
  }
  // The file lies inside the project folder, so it can be named both as "logo.svg" and by its
  // absolute path; the tests rely on the two meaning the same file.
  std::filesystem::path logo_file() {
    const auto path = dir_.path() / "demo.palvoro" / "logo.svg";
    test::write_picture(path);
    return path;
  }
};

TEST_F(SlideDefaultsTest, WithoutReplacingOnlyTheStyleChanges) {
  const auto logo = logo_file();
  open_three(logo);
  s.style.slide_theme = SlideTheme::Paper;
  const auto slides_before = s.project.slides;
  SlideBranding next = s.style.slide_branding;
  // Slide 2 has its own Midnight theme and slide 3 is a page, so the new theme reaches slide 1
  // alone. The custom logo count is 2 because a page with its logo turned off has made a choice
  // too.
  const auto plan = slide_defaults_plan(s, ThemeChoice::set(SlideTheme::Stage), next, false);
  EXPECT_EQ(plan.slides, slides_before);
  EXPECT_EQ(plan.summary.theme, (std::vector<std::uint64_t>{1})) << "only the slide that follows the project";
  EXPECT_EQ(plan.summary.changed, (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(plan.summary.own_theme, 1u) << "a page's theme is not its own choice";
  EXPECT_EQ(plan.summary.custom_logo, 2u);
  EXPECT_EQ(plan.summary.local_placement, 1u);
  EXPECT_EQ(plan.summary.excluded_pages, 1u);

  // Keeping the theme and passing the current branding back gives empty lists, so a caller can
  // tell that there is nothing to apply.
  const auto nothing = slide_defaults_plan(s, ThemeChoice::kept(), next, false);
  EXPECT_TRUE(nothing.summary.changed.empty());
  EXPECT_TRUE(nothing.summary.theme.empty());
  EXPECT_TRUE(nothing.summary.logo.empty());
}

TEST_F(SlideDefaultsTest, ReplacingResetsSlidesButLeavesPagesWithoutTheLogoAlone) {
  const auto logo = logo_file();
  open_three(logo);
  SlideBranding next;
  next.logo = Logo{"logo.svg"};
  const auto applied = apply_slide_defaults(s, ThemeChoice::kept(), next, true);
  ASSERT_TRUE(applied) << applied.error().to_string();
  const SlideItem& own = s.project.slides[1];
  // Replacing clears the slide's own theme even though the project's theme is kept, so the slide
  // goes back to following the project.
  EXPECT_FALSE(own.theme.has_value());
  EXPECT_EQ(own.logo.mode, SlideLogoMode::Inherit);
  EXPECT_TRUE(own.logo_overrides.is_empty());
  const SlideItem& page = s.project.slides[2];
  EXPECT_EQ(page.theme, std::optional<SlideTheme>(SlideTheme::Bold));
  EXPECT_EQ(page.logo.mode, SlideLogoMode::Off);
  EXPECT_EQ(applied->excluded_pages, 1u);
  EXPECT_EQ(s.style.slide_branding.logo->path, logo.lexically_relative(*s.folder))
      << "a new logo inside the project is kept by its place in it";
  EXPECT_EQ(steps(), 1u);
  EXPECT_EQ(head_label(), "Slide defaults");
  // Slides and style change in the same step, so a single undo brings back the Midnight theme and
  // removes the project logo.
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.project.slides[1].theme, std::optional<SlideTheme>(SlideTheme::Midnight));
  EXPECT_FALSE(s.style.slide_branding.logo.has_value());
}

TEST_F(SlideDefaultsTest, TheSameLogoUnderAnotherPathIsNoChange) {
  const auto logo = logo_file();
  open_three(logo);
  s.style.slide_branding.logo = Logo{"logo.svg"};
  SlideBranding next = s.style.slide_branding;
  // Paths are compared by the file they lead to, not as text. The plan also keeps the stored
  // relative form, so the style does not pick up an absolute path.
  next.logo = Logo{logo};  // absolute form of the same file
  const auto plan = slide_defaults_plan(s, ThemeChoice::kept(), next, false);
  EXPECT_TRUE(plan.summary.logo.empty());
  EXPECT_EQ(plan.style.slide_branding.logo->path, "logo.svg");

  SlideElement shared;
  shared.id = 9;
  // A shared element is drawn on pages as well, so all three slides count as changed while the
  // theme and logo lists stay empty.
  next.on_every_slide = {shared};
  const auto with_shared = slide_defaults_plan(s, ThemeChoice::kept(), next, false);
  EXPECT_EQ(with_shared.summary.changed, (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_TRUE(with_shared.summary.theme.empty());
  EXPECT_TRUE(with_shared.summary.logo.empty());
}

TEST_F(SlideDefaultsTest, AnUnreadableLogoChangesNothing) {
  open_three(logo_file());
  const auto bad = dir_.path() / "demo.palvoro" / "broken.svg";
  test::write_text(bad, "not a picture");
  SlideBranding next;
  next.logo = Logo{bad};
  // The call below also asks for the Bold theme. Comparing the whole style shows that a bad logo
  // holds back the theme too, not just itself.
  const Style before = s.style;
  EXPECT_FALSE(apply_slide_defaults(s, ThemeChoice::set(SlideTheme::Bold), next, true));
  EXPECT_TRUE(s.style.eq(before));
  EXPECT_EQ(steps(), 0u);

  EXPECT_TRUE(logo_load_error(s, Logo{bad}).has_value());
  EXPECT_FALSE(logo_load_error(s, Logo{"logo.svg"}).has_value());

  // The project's media check says the same of the look's logo, and checks
  // a file again once it is replaced.
  const auto missing = [&](const Logo& logo) {
    s.style.slide_branding.logo = logo;
    return readable_media::missing_style_media(s);
  };
  EXPECT_EQ(missing(Logo{bad}), std::vector<std::string>{"project logo"});
  EXPECT_TRUE(missing(Logo{"logo.svg"}).empty()) << "relative to the project folder";
  // The new picture goes to the same path that was just reported missing, so an answer remembered
  // by path alone would be wrong here.
  test::write_picture(bad);
  EXPECT_TRUE(missing(Logo{bad}).empty()) << "a replaced file is checked again";
}

TEST_F(EditFixture, PartNamesAndSoundsComeFromTheRecording) {
  open(test::project_with(10000));
  s.placeholder_sessions = {1};
  // An entry with an empty name does not name the part, so session 2 falls back to its number;
  // session 3 uses its own name.
  s.project.takes = {TakeLabel{2, "", false}, TakeLabel{3, "Intro", false}};
  EXPECT_EQ(part_label(s, 0), "Part 1");
  EXPECT_EQ(part_label(s, 2), "Part 2") << "the placeholder session is not counted";
  EXPECT_EQ(part_label(s, 3), "Intro");
  // Among the recording's takes the number counts those that still exist:
  // session 2 is gone and session 1 holds no footage.
  s.recording.session_ranges = {{0, 0, 4000}, {1, 4000, 4000}, {3, 4000, 10000}};
  s.project.takes.clear();
  EXPECT_EQ(part_label(s, 3), "Part 2");
  // Recorded, paused, resumed and restarted: the take after the pause was
  // recorded again, so its retake is the second part, not the third.
  s.placeholder_sessions.clear();
  // The fourth value, 1, names the session that session 2 replaces, so it takes over that
  // session's place in the count.
  s.recording.session_ranges = {{0, 0, 4000}, {1, 4000, 6000}, {2, 6000, 10000, 1}};
  EXPECT_EQ(part_label(s, 0), "Part 1");
  EXPECT_EQ(part_label(s, 2), "Part 2");

  EXPECT_TRUE(audio_track_states(s).empty());
  s.audio_sources = {AudioKind::Microphone, AudioKind::System};
  // The settings are matched to a source by the name "system". The microphone has no entry and
  // gets the defaults: full volume, the flag off and no preset. The result follows the order of
  // the recording's sources.
  s.project.audio_tracks = {AudioTrackSettings{"system", 0.5, true, TrackPreset::Podcast}};
  const auto states = audio_track_states(s);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0], (AudioTrackState{AudioKind::Microphone, 1.0, false, TrackPreset::None}));
  EXPECT_EQ(states[1], (AudioTrackState{AudioKind::System, 0.5, true, TrackPreset::Podcast}));
}

}  // namespace
}  // namespace palvoro::edits
