// Slides on a built scene: the tone cards and slides are drawn in, slides
// that stand for the screen, slide cards and callout boxes at a time.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/scene/scene.h"
#include "compositor/src/scene/tone.h"
#include "compositor/tests/pictures/picture_files.h"
#include "compositor/tests/scene/scene_fixture.h"

namespace palvoro {
namespace {

using test::RecordingFixture;
namespace pf = test::pictures;

// A grey whose background lightness is `lightness`.
Background grey_of_lightness(double lightness) {
  const double lin = std::pow(lightness, 2.2);
  const double c = lin <= 0.0031308 ? 12.92 * lin : 1.055 * std::pow(lin, 1 / 2.4) - 0.055;
  const float g = static_cast<float>(c);
  return Background{Background::Solid{Color::rgba(g, g, g)}};
}

TEST(StyleTone, DarkCardsFirstRuleThatApplies) {
  struct Case {
    const char* what;
    std::optional<SlideTheme> slide_theme;
    std::optional<SlideTheme> palette;
    CardTheme theme;
    double lightness;
    bool dark;
    SlideTheme drawn_in;
  };
  const Case cases[] = {
      {"auto on a light background", {}, {}, CardTheme::Auto, 0.56, true, SlideTheme::Stage},
      {"auto just under the line", {}, {}, CardTheme::Auto, 0.549, false, SlideTheme::Paper},
      {"light theme on a light background", {}, {}, CardTheme::Light, 0.9, false, SlideTheme::Paper},
      {"dark theme on a dark background", {}, {}, CardTheme::Dark, 0.1, true, SlideTheme::Stage},
      {"card palette before the card theme", {}, SlideTheme::Midnight, CardTheme::Light, 0.9, true,
       SlideTheme::Midnight},
      {"light palette", {}, SlideTheme::Vovozez, CardTheme::Dark, 0.1, false, SlideTheme::Vovozez},
      {"slide theme before the palette", SlideTheme::Minimal, SlideTheme::Bold, CardTheme::Dark, 0.9, false,
       SlideTheme::Minimal},
      {"dark slide theme", SlideTheme::Bold, {}, CardTheme::Light, 0.9, true, SlideTheme::Bold},
  };
  for (const Case& c : cases) {
    Style s;
    s.slide_theme = c.slide_theme;
    s.cards.palette = c.palette;
    s.cards.theme = c.theme;
    s.background = grey_of_lightness(c.lightness);
    EXPECT_EQ(style_tone::dark_cards(s), c.dark) << c.what;
    EXPECT_EQ(style_tone::ink(s), c.dark ? 1 : 0) << c.what;
    EXPECT_EQ(style_tone::card_theme(s), c.drawn_in) << c.what;
  }
}

TEST(StyleTone, DefaultStyleTakesItsToneFromItsBackground) {
  const Style s = style_tone::default_with_tone();
  // The built-in wallpaper counts as a dark picture: light cards.
  ASSERT_TRUE(s.slide_theme);
  EXPECT_EQ(*s.slide_theme, SlideTheme::Paper);
  EXPECT_FALSE(style_tone::dark_cards(s));
  Style rest = s;
  rest.slide_theme.reset();
  EXPECT_EQ(rest, Style::defaults());
}

class SceneSlidesTest : public test::TempDirTest {
 protected:
  LoadedRecording load(const RecordingFixture& f) {
    f.write(path("rec"));
    auto r = LoadedRecording::load(path("rec"), {});
    EXPECT_TRUE(r) << test::error_text(r);
    return r ? std::move(*r) : LoadedRecording{};
  }

  Scene build(const LoadedRecording& rec, const Project& p, Style style = Style{}) {
    ConstructionInputs in;
    in.recording = &rec;
    in.project = &p;
    in.project_folder = dir();
    return Scene::from_project(in, style);
  }

  static Slice slide(std::uint64_t id, double len_ms) {
    Slice s;
    s.slide = SlideRef{id, len_ms, false};
    return s;
  }
  static SlideItem item(std::uint64_t id, SlideTemplate t) {
    SlideItem s;
    s.id = id;
    s.template_ = t;
    return s;
  }
};

TEST_F(SceneSlidesTest, SlidesThatStandForTheScreen) {
  const LoadedRecording rec = load(RecordingFixture::one_session(10));
  test::write_text(path("page.png"), pf::png(pf::gradient(600, 800)));
  Project p;
  // 0-2 s recording, then one slide a second: page, page with a broken
  // picture, blank, title, title with an element, step picture slide, and a
  // held frame of the recording.
  p.slices = {Slice::source(0, 2000), slide(1, 1000), slide(2, 1000), slide(3, 1000), slide(4, 1000),
              slide(5, 1000),         slide(6, 1000)};
  Slice hold;
  hold.slide = SlideRef{7, 1000, true};
  p.slices.push_back(hold);
  SlideItem page = item(1, SlideTemplate::Page);
  page.image = "page.png";  // relative to the project folder
  SlideItem broken = item(2, SlideTemplate::Page);
  broken.image = "missing.png";
  SlideItem with_element = item(5, SlideTemplate::Title);
  with_element.elements.push_back(SlideElement{});
  SlideItem step = item(6, SlideTemplate::TextImage);
  step.step = SlideStep{};
  p.slides = {page, broken, item(3, SlideTemplate::Blank), item(4, SlideTemplate::Title), with_element, step};
  Style style;
  style.width = 1280;
  style.height = 720;
  const Scene sc = build(rec, p, style);

  const Vec2 frame{1280, 720};
  struct Case {
    double t;
    std::optional<Vec2> picture;
    std::optional<Vec2> stands_for;
  };
  const Case cases[] = {
      {1.0, {}, {}},                          // the recording
      {2.5, Vec2{600, 800}, Vec2{600, 800}},  // page picture
      {3.5, {}, {}},                          // unreadable page picture
      {4.5, {}, frame},                       // blank
      {5.5, {}, {}},                          // a plain title card
      {6.5, {}, frame},                       // a title with an element
      {7.5, {}, frame},                       // a step slide
      {8.5, {}, {}},                          // a held frame is not a slide
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sc.slide_picture_at(c.t), c.picture) << c.t;
    EXPECT_EQ(sc.slide_picture_size_at(c.t), c.stands_for) << c.t;
  }
  // The page's picture is what the screen is fitted to while it shows.
  EXPECT_EQ(sc.content_size_at(2.5), (Vec2{600, 800}));
  const ScreenFit fit = sc.screen_fit_at(2.5);
  EXPECT_NEAR(fit.screen_size.x / fit.screen_size.y, 600.0 / 800.0, 1e-9);
  EXPECT_EQ(sc.content_size_at(1.0), (Vec2{1920, 1080}));
}

}  // namespace
}  // namespace palvoro
