// Slides on a built scene: the tone cards and slides are drawn in, slides
// that stand for the screen, slide cards and callout boxes at a time.

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/scene/scene.h"
#include "compositor/src/scene/tone.h"
#include "compositor/testing/scene_fixture.h"
#include "compositor/tests/pictures/picture_files.h"
#include "project/src/slides/voice.h"
#include "project/src/take_words.h"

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

// The scene's slides found by id: the first of equal ids, as a search of
// the list finds it; none for an id the list lacks; and a list put in its
// place is found anew, never through the index of the one before.
TEST(ShownSlidesById, FindsTheFirstOfEqualIdsAndFollowsAReplacedList) {
  auto slide = [](std::uint64_t id, std::string title) {
    SlideItem s;
    s.id = id;
    s.title = std::move(title);
    return s;
  };
  ShownSlides shown = {slide(9, "nine"), slide(3, "first three"), slide(5, "five"), slide(3, "second three")};
  struct Case {
    std::uint64_t id;
    const char* title;  // null: none found
  };
  for (const Case& c : {Case{3, "first three"}, Case{9, "nine"}, Case{5, "five"}, Case{4, nullptr}, Case{0, nullptr}}) {
    const SlideItem* found = shown.find(c.id);
    if (!c.title) {
      EXPECT_EQ(found, nullptr) << c.id;
      continue;
    }
    ASSERT_NE(found, nullptr) << c.id;
    EXPECT_EQ(found->title, c.title);
  }
  shown = std::vector<SlideItem>{slide(5, "new five"), slide(7, "seven")};
  ASSERT_NE(shown.find(5), nullptr);
  EXPECT_EQ(shown.find(5)->title, "new five");
  EXPECT_EQ(shown.find(9), nullptr);
  EXPECT_EQ(shown.find(7), &shown[1]);
  EXPECT_EQ(ShownSlides{}.find(1), nullptr);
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

TEST_F(SceneSlidesTest, CalloutBoxesFollowTheScreenAsDrawn) {
  const LoadedRecording rec = load(RecordingFixture::one_session(6));
  Project p;
  p.slices = {Slice::source(0, 6000)};
  Callout c;
  c.target = Rect4{0.25, 0.25, 0.5, 0.5};
  for (float inset : {0.0f, 40.0f}) {
    Style style;
    style.inset.size = inset;
    const Scene sc = build(rec, p, style);
    const ScreenPlacement at = memo::placement_at(sc, 3);
    const Box box = sc.callout_box_at(3, c);
    // The marked rectangle grows by 0.006 on each side; it sits in the middle
    // of the recorded content, which the inset band shrinks.
    const double band = 2 * inset * std::min(style.width, style.height) / 1080.0;
    EXPECT_NEAR(box.center.x, at.view_centre.x, 1e-6) << inset;
    EXPECT_NEAR(box.center.y, at.view_centre.y, 1e-6) << inset;
    EXPECT_NEAR(box.size.x, 0.512 * (at.view_size.x - band), 1e-6) << inset;
    EXPECT_NEAR(box.size.y, 0.512 * (at.view_size.y - band), 1e-6) << inset;
  }
}

TEST_F(SceneSlidesTest, FreeSpotAvoidsThePointerAndWhatIsOnScreen) {
  // The pointer rests at the bottom centre of the recording.
  auto f = RecordingFixture::one_session(6);
  for (int i = 0; i <= 50; ++i) f.move(1000 + i * 100, 960, 864);
  const LoadedRecording rec = load(f);
  Project p;
  p.slices = {Slice::source(0, 6000)};
  const Scene sc = build(rec, p);
  EXPECT_EQ(sc.free_spot_at(3, {}), (Vec2{0.5, 0.17}));
  // Something shown at the top centre as well: the bottom left is free.
  const Box top{{960, 184}, {400, 100}};
  EXPECT_EQ(sc.free_spot_at(3, std::span(&top, 1)), (Vec2{0.26, 0.8}));
  // Without a pointer nothing is in the way of the first choice.
  const LoadedRecording still = load(RecordingFixture::one_session(6));
  EXPECT_EQ(build(still, p).free_spot_at(3, {}), (Vec2{0.5, 0.8}));
}

TEST_F(SceneSlidesTest, SlideCardsAtTheScreensSizeAndTone) {
  const LoadedRecording rec = load(RecordingFixture::one_session(4));
  Project p;
  p.slices = {Slice::source(0, 2000), slide(1, 3000)};
  SlideItem title = item(1, SlideTemplate::Title);
  title.title = "Quarterly review";
  title.body = "What changed since spring";
  p.slides = {title};
  CardContext ctx;

  Style style;
  style.width = 1280;
  style.height = 720;
  style.cards.theme = CardTheme::Light;
  Scene sc = build(rec, p, style);
  EXPECT_FALSE(sc.slide_card_at(1, ctx));  // the recording shows
  const auto card = sc.slide_card_at(3.5, ctx);
  ASSERT_TRUE(card);
  const ScreenPlacement at = memo::placement_at(sc, 3.5);
  EXPECT_EQ(card->slide_id, 1u);
  EXPECT_EQ(card->width, static_cast<std::uint32_t>(std::round(at.screen.size.x)));
  EXPECT_EQ(card->height, static_cast<std::uint32_t>(std::round(at.screen.size.y)));
  EXPECT_NEAR(card->top_left.x, at.view_centre.x - at.view_size.x / 2, 1e-9);
  EXPECT_NEAR(card->top_left.y, at.view_centre.y - at.view_size.y / 2, 1e-9);
  EXPECT_NEAR(card->scale, at.view_size.x / card->width, 1e-9);
  ASSERT_TRUE(card->picture);
  ASSERT_EQ(card->picture->pixels.size(), std::size_t{card->width} * card->height * 4);
  test::write_text(path("card_light.png"), pf::png(*card->picture));
  // A corner pixel shows the card's background: light here, dark with dark cards.
  const auto corner_luma = [](const SlideCard& c) {
    const std::uint8_t* px = &c.picture->pixels[(4 * c.width + 4) * 4];
    return (px[0] + px[1] + px[2]) / 3;
  };
  EXPECT_GT(corner_luma(*card), 200);
  style.cards.theme = CardTheme::Dark;
  const auto dark = build(rec, p, style).slide_card_at(3.5, ctx);
  ASSERT_TRUE(dark);
  test::write_text(path("card_dark.png"), pf::png(*dark->picture));
  EXPECT_LT(corner_luma(*dark), 60);

  // The inset band comes off the card's pixels and its place in the frame.
  style.inset.size = 30;
  style.inset.origin = {1.0f, 0.0f};
  const Scene inset = build(rec, p, style);
  const auto banded = inset.slide_card_at(3.5, ctx);
  ASSERT_TRUE(banded);
  const ScreenPlacement at2 = memo::placement_at(inset, 3.5);
  const double m = 30 * 720 / 1080.0;
  EXPECT_EQ(banded->width, static_cast<std::uint32_t>(std::round(at2.screen.size.x - 2 * m)));
  EXPECT_EQ(banded->height, static_cast<std::uint32_t>(std::round(at2.screen.size.y - 2 * m)));
  const double m2 = m * at2.view_size.x / at2.screen.size.x;
  EXPECT_NEAR(banded->top_left.x, at2.view_centre.x + m2 - (at2.view_size.x - 2 * m2) / 2, 1e-9);
  // Its place alone, for those who only lay things out on it, is the same
  // without the picture.
  const auto placed = inset.slide_card_place_at(3.5);
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->slide_id, banded->slide_id);
  EXPECT_EQ(placed->width, banded->width);
  EXPECT_EQ(placed->height, banded->height);
  EXPECT_EQ(placed->top_left.x, banded->top_left.x);
  EXPECT_EQ(placed->top_left.y, banded->top_left.y);
  EXPECT_EQ(placed->scale, banded->scale);
  EXPECT_FALSE(placed->picture);
  EXPECT_FALSE(inset.slide_card_place_at(1));
}

TEST_F(SceneSlidesTest, SlideCardFrameIsTheCardWithStraightAlpha) {
  const LoadedRecording rec = load(RecordingFixture::one_session(4));
  Project p;
  p.slices = {Slice::source(0, 2000), slide(1, 3000)};
  SlideItem title = item(1, SlideTemplate::Title);
  title.title = "Release notes";
  p.slides = {title};
  Style style;
  style.width = 1280;
  style.height = 720;
  style.inset.size = 24;  // the frame keeps the card's reduced place too
  const Scene sc = build(rec, p, style);
  CardContext ctx;
  EXPECT_FALSE(sc.slide_card_frame(1, ctx));

  const auto card = sc.slide_card_at(3.5, ctx);
  const auto frame = sc.slide_card_frame(3.5, ctx);
  ASSERT_TRUE(card && frame);
  EXPECT_EQ(frame->slide_id, card->slide_id);
  EXPECT_EQ(frame->width, card->width);
  EXPECT_EQ(frame->height, card->height);
  EXPECT_EQ(frame->top_left.x, card->top_left.x);
  EXPECT_EQ(frame->top_left.y, card->top_left.y);
  EXPECT_EQ(frame->scale, card->scale);
  ASSERT_TRUE(frame->picture);
  ASSERT_EQ(frame->picture->width, card->width);
  ASSERT_EQ(frame->picture->pixels.size(), card->picture->pixels.size());
  // Each colour is the card's premultiplied one divided by its opacity (in
  // linear light), so a half-covered edge keeps its full colour.
  const auto& a = card->picture->pixels;
  const auto& b = frame->picture->pixels;
  for (std::size_t i = 0; i < a.size(); i += 4) {
    ASSERT_EQ(b[i + 3], a[i + 3]) << i;
    if (a[i + 3] == 0) continue;
    for (int k = 0; k < 3; ++k) {
      const double lin = std::pow(a[i + k] / 255.0, 2.2) / (a[i + 3] / 255.0);
      const double want = 255 * std::pow(std::min(lin, 1.0), 1 / 2.2);
      ASSERT_NEAR(b[i + k], want, 4) << i;
      ASSERT_GE(b[i + k] + 1, a[i + k]) << i;
    }
  }
  test::write_text(path("card_frame.png"), pf::png(*frame->picture));
}

TEST_F(SceneSlidesTest, CalloutLayerTimesPointsAndCuedElementsFromTheTakesWords) {
  Project p;
  p.slices = {Slice::source(0, 2000), slide(1, 8000)};
  SlideItem points = SlideItem::new_default(SlideStartKind::Points, 1);
  points.points = {"Open settings", "Export video"};
  SlideElement cued;
  cued.id = 5;
  cued.comes_in = ComesIn{ElementWhen::WhenISayIt, "pricing", ElementMotion::Fade, 0};
  points.elements = {cued};
  p.slides = {points};
  VoiceoverTake take;
  take.file = "take-1.wav";
  take.slide = 1;
  take.duration_ms = 6000;
  take.file_ms = 6000;
  p.voiceovers = {take};
  const std::vector<SpokenWord> said = {{"open", 500, 800},     {"settings", 900, 1300}, {"pricing", 1700, 2100},
                                        {"export", 2500, 2800}, {"video", 2900, 3300},   {"report", 3700, 4000}};
  std::filesystem::create_directories(dir() / "voiceover");
  PV_ASSERT_OK(take_words::write(dir(), TakeRef{TakeRef::Kind::Voiceover, take.file}, said));
  Style style;
  SlideElement shared;
  shared.id = 3;
  shared.comes_in = ComesIn{ElementWhen::WhenISayIt, "report", ElementMotion::Fade, 0};
  style.slide_branding.on_every_slide = {shared};
  p.callouts = {Callout::new_note(9, 500, 1500, {0.5, 0.5})};

  const PlacedCallouts layer = Scene::callout_layer(p, style, dir());
  // The placement is the usual one, with the project folder kept.
  const PlacedCallouts placed = Scene::place_callouts(p.slides, p.callouts, p.slices, style.cards.look, dir());
  ASSERT_EQ(layer.callouts.size(), placed.callouts.size());
  EXPECT_EQ(layer.callouts[0].start, placed.callouts[0].start);
  EXPECT_EQ(layer.slides, placed.slides);
  EXPECT_EQ(layer.project_folder, dir());
  // Points and cued elements come in 150 ms before they are said.
  ASSERT_EQ(layer.point_times.count(1), 1u);
  const std::vector<double> want_points = {350, 2350};
  EXPECT_EQ(layer.point_times.at(1), want_points);
  const std::map<std::pair<std::uint64_t, std::uint64_t>, double> want_cues = {
      {{1, 5}, 1.55}, {{1, 3 | slide_voice::kSharedElementBit}, 3.55}};
  ASSERT_EQ(layer.element_cues.size(), want_cues.size());
  for (const auto& [key, at] : want_cues) EXPECT_NEAR(layer.element_cues.at(key), at, 1e-9);

  // The project's scene carries those times, so the slide's second point
  // comes in as it is said, not evenly after the first.
  const LoadedRecording rec = load(RecordingFixture::one_session(10));
  const Scene sc = build(rec, p, style);
  ASSERT_TRUE(sc.callouts);
  EXPECT_EQ(sc.callouts->point_times, layer.point_times);
  EXPECT_EQ(sc.callouts->element_cues.size(), want_cues.size());
  const auto before = scene::slide_state_at(sc, 2 + 2.3);
  const auto after = scene::slide_state_at(sc, 2 + 2.8);
  ASSERT_TRUE(before && after);
  EXPECT_EQ(before->points_shown, 1u);
  EXPECT_FALSE(before->point_animating);
  EXPECT_TRUE(after->point_animating || after->points_shown == 2u);

  // Without the folder the take's words cannot be read: nothing is timed.
  const PlacedCallouts bare = Scene::callout_layer(p, style, std::nullopt);
  EXPECT_TRUE(bare.point_times.empty());
  EXPECT_TRUE(bare.element_cues.empty());
  EXPECT_EQ(bare.callouts.size(), 1u);
  // A take whose file name reaches outside the project is never read.
  p.voiceovers[0].file = "../take-1.wav";
  EXPECT_TRUE(Scene::callout_layer(p, style, dir() / "voiceover").point_times.empty());
}

}  // namespace
}  // namespace palvoro
