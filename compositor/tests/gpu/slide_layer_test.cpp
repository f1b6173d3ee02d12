// The slide layer: how far each piece of a slide has come in, where it is
// drawn, when the slide is drawn again on the processor and when only
// composed, the recording behind a slide and the big number's count-up.

#include <gtest/gtest.h>
#include <algorithm>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "base/testing/testing.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/gpu/slide_layer.h"
#include "compositor/src/scene/slide_prep.h"
#include "base/src/fsutil.h"
#include "recording-format/src/cursors.h"
#include "compositor/src/text/fonts.h"
#include "compositor/tests/device_fixture.h"
#include "compositor/tests/gpu/golden_png.h"
#include "compositor/testing/scene_fixture.h"

namespace palvoro::compositor {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

SlidePiece piece(std::uint8_t kind, std::uint8_t motion = 0, std::uint16_t order = 0, std::uint16_t group = 0,
                 std::uint64_t step = 0) {
  SlidePiece p;
  p.kind = kind;
  p.motion = motion;
  p.order = order;
  p.group = group;
  p.step = step;
  p.x = 100, p.y = 50, p.width = 200, p.height = 40;
  return p;
}

double calm(double x) { return 1 - std::pow(1 - x, 5); }
double crisp(double x) { return 1 - std::pow(1 - x, 3); }

TEST(SlidePieceVisibility, ByKindFeelAndStagger) {
  scene::SlideState revealing;
  revealing.animated = true;
  revealing.feel = Feel::Calm;
  revealing.half_span = 5;
  scene::SlideState still = revealing;
  still.animated = false;
  still.intro_time.reset();

  struct Case {
    const char* what;
    SlidePiece p;
    scene::SlideState st;
    double cue;
    double want;
  };
  auto with = [](scene::SlideState st, auto change) {
    change(st);
    return st;
  };
  const std::vector<Case> cases = {
      // Point rows follow the steps: shown, coming in, not yet.
      {"a shown step", piece(6, 0, 0, 0, 0),
       with(revealing, [](auto& s) { s.points_shown = 1, s.point_animating = true, s.point_index = 1, s.point_progress = 0.4; }),
       0, 1},
      {"the step coming in", piece(6, 0, 0, 0, 1),
       with(revealing, [](auto& s) { s.points_shown = 1, s.point_animating = true, s.point_index = 1, s.point_progress = 0.4; }),
       0, 0.4},
      {"a later step", piece(6, 0, 0, 0, 2),
       with(revealing, [](auto& s) { s.points_shown = 1, s.point_animating = true, s.point_index = 1, s.point_progress = 0.4; }),
       0, 0},
      // The logo eases in over 0.3 s (fade) or 0.4 s (other motions).
      {"a fading logo half way", piece(1, 1), with(revealing, [](auto& s) { s.since_reveal = 0.15; }), 0, 0.875},
      {"a rising logo half way", piece(1, 2), with(revealing, [](auto& s) { s.since_reveal = 0.2; }), 0, 0.875},
      {"a still logo", piece(1, 0), with(revealing, [](auto& s) { s.since_reveal = 0; }), 0, 1},
      {"a logo of a slide shown still", piece(1, 1), still, 0, 1},
      // Elements: eased from their cue over the feel's length.
      {"a rising element, calm", piece(0, 2), with(revealing, [](auto& s) { s.elapsed = 0.5 + 0.275; }), 0.5,
       calm(0.5)},
      {"a rising element, crisp", piece(0, 2),
       with(revealing, [](auto& s) { s.elapsed = 0.5 + 0.165, s.feel = Feel::Crisp; }), 0.5, crisp(0.5)},
      {"an element before its cue", piece(0, 1), with(revealing, [](auto& s) { s.elapsed = 0.4; }), 0.5, 0},
      {"a still element at its cue", piece(0, 0), with(revealing, [](auto& s) { s.elapsed = 0.5; }), 0.5, 1},
      {"an element waiting for a press", piece(0, 1), with(revealing, [](auto& s) { s.elapsed = 100; }), kInf, 0},
      {"an element of a slide shown still", piece(0, 1), still, kInf, 1},
      // Parts of one element come in one after another, staggered by the feel.
      {"strip 16 of 32 just before its turn", piece(0, 4, 16, 32),
       with(revealing, [](auto& s) { s.elapsed = 0.5 + 0.449; }), 0.5, 0},
      {"strip 16 of 32 at its turn", piece(0, 4, 16, 32),
       with(revealing, [](auto& s) { s.elapsed = 0.5 + 0.451; }), 0.5, 1},
      {"strip 16 of 32 at its turn, crisp", piece(0, 4, 16, 32),
       with(revealing, [](auto& s) { s.elapsed = 0.5 + 0.271, s.feel = Feel::Crisp; }), 0.5, 1},
      {"strip 16 of 32 before its turn, crisp", piece(0, 4, 16, 32),
       with(revealing, [](auto& s) { s.elapsed = 0.5 + 0.269, s.feel = Feel::Crisp; }), 0.5, 0},
      // Texts, the bar and pictures follow the intro.
      {"a headline in the intro", piece(3), with(revealing, [](auto& s) { s.intro_time = 0.08 + 0.275; }), 0.08,
       calm(0.5)},
      {"a headline before its time", piece(3), with(revealing, [](auto& s) { s.intro_time = 0.05; }), 0.08, 0},
      {"a picture after the intro", piece(5), still, 0.05, 1},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(slides::piece_visibility(c.p, c.st, c.cue), c.want, 1e-6) << c.what;
  }
}

TEST(SlidePieceDraw, PlaceSizeAndOpacityByKind) {
  const float H = 400;
  struct Case {
    const char* what;
    SlidePiece p;
    double v;
    slides::PieceDraw want;
  };
  SlidePiece wipe_right = piece(2);
  wipe_right.anchor = 1;
  SlidePiece wipe_centre = piece(2);
  wipe_centre.anchor = 0.5f;
  const std::vector<Case> cases = {
      {"a wipe half way, anchored right, ends at its right edge", wipe_right, 0.5, {200, 50, 100, 40, 1}},
      {"a wipe half way from the middle", wipe_centre, 0.5, {150, 50, 100, 40, 1}},
      {"a scaling element half way", piece(0, 3), 0.5, {103, 50.6f, 194, 38.8f, 0.5f}},
      {"a drawn element half way", piece(0, 4), 0.5, {100, 50, 100, 40, 0.5f}},
      {"a rising element not yet in", piece(0, 2), 0, {100, 60, 200, 40, 0}},
      {"a still logo barely in shows whole", piece(1, 0), 0.01, {100, 50, 200, 40, 1}},
      {"a rising logo not yet in", piece(1, 2), 0, {100, 54, 200, 40, 0}},
      {"pictures settle from 4 % larger", piece(5), 0, {96, 49.2f, 208, 41.6f, 0}},
      {"a point row rises", piece(6), 0.5, {100, 50 + 0.022f * 0.5f * H, 200, 40, 0.5f}},
      {"a text rises", piece(3), 0.5, {100, 50 + 0.03f * 0.5f * H, 200, 40, 0.5f}},
      {"an overshoot goes past its place and stays opaque", piece(3), 1.1, {100, 50 - 0.03f * 0.1f * H, 200, 40, 1}},
  };
  for (const Case& c : cases) {
    const slides::PieceDraw d = slides::piece_draw(c.p, c.v, H);
    EXPECT_NEAR(d.x, c.want.x, 1e-3) << c.what;
    EXPECT_NEAR(d.y, c.want.y, 1e-3) << c.what;
    EXPECT_NEAR(d.width, c.want.width, 1e-3) << c.what;
    EXPECT_NEAR(d.height, c.want.height, 1e-3) << c.what;
    EXPECT_NEAR(d.opacity, c.want.opacity, 1e-6) << c.what;
  }
  // The big number while it counts up is drawn from its own picture.
  const slides::PieceDraw n = slides::piece_draw(piece(4), 1, H, slides::PieceDraw{10, 20, 30, 40, 1});
  EXPECT_EQ(n.x, 10);
  EXPECT_EQ(n.y, 20);
  EXPECT_EQ(n.width, 30);
  // Visibilities kept in 1/4096.
  EXPECT_EQ(slides::quantised(0.5), 2048u);
  EXPECT_EQ(slides::quantised(-1), 0u);
  EXPECT_EQ(slides::quantised(std::nan("")), 0u);
  // The number counts up over 1.1 s, easing out.
  EXPECT_EQ(slides::count_up_progress(0), 0);
  EXPECT_NEAR(slides::count_up_progress(0.55), 0.875, 1e-12);
  EXPECT_EQ(slides::count_up_progress(1.1), 1);
}

constexpr std::uint32_t kW = 320, kH = 180;

class SlideLayerTest : public test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (!ready()) return;
    if (!std::filesystem::exists(text::builtin_font_dir() / "Figtree-ExtraBold.ttf")) {
      GTEST_SKIP() << "the built-in fonts were not fetched";
    }
    make(kW, kH);
    test::RecordingFixture::one_session(10).write(dir_.path() / "rec");
    auto rec = LoadedRecording::load(dir_.path() / "rec");
    ASSERT_TRUE(rec) << test::error_text(rec);
    rec_ = std::move(*rec);
  }
  void make(std::uint32_t w, std::uint32_t h) {
    auto c = Compositor::create(*device_, w, h);
    ASSERT_TRUE(c) << test::error_text(c);
    comp_ = std::move(*c);
  }

  static Style style(std::uint32_t w = kW, std::uint32_t h = kH) {
    Style s;
    s.width = w;
    s.height = h;
    s.fps = 30;
    s.background.choice = Background::Solid{Color::rgba(0.1f, 0.3f, 0.6f)};
    s.motion_blur.enabled = false;
    s.motion = MotionStyle::off();
    s.motion.feel = Feel::Calm;
    s.slide_theme = SlideTheme::Paper;
    return s;
  }

  // The recording for 2 s, then the slide for 3 s.
  Scene build(const SlideItem& slide, const Style& st, double slide_ms = 3000) {
    Project p;
    Slice s;
    s.slide = SlideRef{slide.id, slide_ms, false};
    p.slices = {Slice::source(0, 2000), s};
    p.slides = {slide};
    ConstructionInputs in;
    in.recording = &rec_;
    in.project = &p;
    in.project_folder = dir_.path();
    return Scene::from_project(in, st);
  }

  static SlideItem points() {
    SlideItem s;
    s.id = 1;
    s.template_ = SlideTemplate::Points;
    s.title = "Three things";
    s.points = {"Record the screen", "Cut the pauses", "Share the demo"};
    return s;
  }

  // A solid screen frame of w × h.
  void upload_screen(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint32_t w = 192, std::uint32_t h = 108) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = b, px[i + 1] = g, px[i + 2] = r, px[i + 3] = 255;
    ASSERT_TRUE(comp_.upload_screen_frame(BgraFrame{px, w, h, w * 4}));
  }

  std::vector<std::uint8_t> frame(const Scene& sc, double t) {
    auto f = comp_.render_scene_to_bytes(sc, t);
    EXPECT_TRUE(f) << test::error_text(f);
    return f ? std::move(*f) : std::vector<std::uint8_t>{};
  }

  test::TempDir dir_{"slide-layer"};
  LoadedRecording rec_;
  Compositor comp_;
};

// An 8 × 8 grey PNG.
bool write_picture(const std::filesystem::path& path, std::uint8_t grey = 200) {
  CursorImage img;
  img.width = img.height = 8;
  img.rgba.assign(8 * 8 * 4, grey);
  for (std::size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
  auto png = cursors::encode_png(img);
  return png && fsutil::write_atomic(path, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
}

const std::uint8_t* pixel(const std::vector<std::uint8_t>& bgra, std::uint32_t w, std::uint32_t x, std::uint32_t y) {
  return &bgra[(std::size_t(y) * w + x) * 4];
}

TEST_F(SlideLayerTest, PointsComeInOneByOneAndAStillSlideIsOnlyComposedOnce) {
  if (!ready()) return;
  const Scene sc = build(points(), style());
  // Before the points: the layer is composed again as the title comes in,
  // the slide itself is drawn once.
  frame(sc, 2.3);
  const std::uint64_t first = comp_.slide_layer().compose_key().value_or(0);
  EXPECT_EQ(comp_.counters().slide_uploads, 1u);
  frame(sc, 3.3);
  EXPECT_NE(comp_.slide_layer().compose_key().value_or(0), first);
  // Mid-reveal: the first point is in, the second coming in, the third not.
  const scene::SlideState st = *scene::slide_state_at(sc, 3.3);
  std::vector<double> rows;
  for (const SlidePiece& p : comp_.slide_layer().pieces()) {
    if (p.kind == 6) rows.push_back(slides::piece_visibility(p, st, p.cue));
  }
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], 1);
  EXPECT_GT(rows[1], 0);
  EXPECT_LT(rows[1], 1);
  EXPECT_EQ(rows[2], 0);
  EXPECT_EQ(comp_.counters().slide_uploads, 1u);

  // Once everything is in, a frame costs no composition.
  frame(sc, 4.2);
  const std::uint64_t composes = comp_.counters().slide_composes;
  frame(sc, 4.4);
  frame(sc, 4.6);
  EXPECT_EQ(comp_.counters().slide_composes, composes);
  EXPECT_EQ(comp_.counters().slide_uploads, 1u);
}

// The largest difference of one channel between two frames.
int worst(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int d = 0;
  for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
  return d;
}

// A still slide is drawn once: nothing of it changes with the time, so the
// frames after the first have its frame key and are not drawn at all. While
// a point comes in, each frame's new composition draws it again; over the
// moving recording every frame does. Each frame matches one drawn from
// nothing kept.
TEST_F(SlideLayerTest, AStillSlideKeepsTheScreenPictureUntilItsCompositionChanges) {
  if (!ready()) return;
  const Scene sc = build(points(), style());
  auto reference = [&](const Scene& scene, double t, bool blue_screen = false) {
    Compositor fresh = std::move(comp_);
    make(kW, kH);
    if (blue_screen) upload_screen(255, 0, 0);
    std::vector<std::uint8_t> out = frame(scene, t);
    EXPECT_FALSE(comp_.composite_pass().used_screen_picture());
    comp_ = std::move(fresh);
    return out;
  };
  CompositePass& pass = comp_.composite_pass();
  // The frame's screen was drawn now: into the kept picture, or straight
  // into the frame (a picture that changes every frame is not kept).
  auto drawn_fresh = [&](std::uint64_t draws_before) {
    return pass.screen_picture_draws() == draws_before + 1 || !pass.used_screen_picture();
  };

  // Still: every point is in.
  frame(sc, 4.2);
  const std::uint64_t draws = pass.screen_picture_draws();
  const std::uint64_t skipped = comp_.counters().skipped_frames;
  frame(sc, 4.4);
  frame(sc, 4.6);
  const auto still = frame(sc, 4.8);
  EXPECT_EQ(comp_.counters().skipped_frames, skipped + 3);
  EXPECT_EQ(pass.screen_picture_draws(), draws);
  EXPECT_LE(worst(still, reference(sc, 4.8)), 1);

  // The second point coming in: a new composition, and a new screen
  // picture, every frame.
  for (double t : {3.3, 3.3 + 1.0 / 30, 3.3 + 2.0 / 30}) {
    SCOPED_TRACE(t);
    const std::uint64_t composes = comp_.counters().slide_composes, before = pass.screen_picture_draws();
    const auto f = frame(sc, t);
    EXPECT_EQ(comp_.counters().slide_composes, composes + 1);
    EXPECT_TRUE(drawn_fresh(before));
    EXPECT_LE(worst(f, reference(sc, t)), 1);
  }

  // Over the recording: a new screen frame shows at once, never the kept
  // picture of the one before.
  SlideItem s = points();
  s.backdrop = SlideBackdrop::Video;
  const Scene behind = build(s, style());
  upload_screen(0, 0, 255);
  frame(behind, 4.2);
  frame(behind, 4.4);
  frame(behind, 4.6);
  upload_screen(255, 0, 0);
  const std::uint64_t before_blue = pass.screen_picture_draws();
  const auto blue = frame(behind, 4.8);
  EXPECT_TRUE(drawn_fresh(before_blue));
  EXPECT_LE(worst(blue, reference(behind, 4.8, true)), 1);
}

// The times the scene heard a slide's words at: an element that comes in as
// it is said waits for its words, and a point for its own.
TEST_F(SlideLayerTest, TheScenesSpokenCuesTimeElementsAndPoints) {
  if (!ready()) return;
  SlideItem slide = points();
  SlideElement said;
  said.id = 5;
  said.kind = ElementText{"Heard"};
  said.rect = {0.05, 0.8, 0.3, 0.12};
  said.comes_in.when = ElementWhen::WhenISayIt;
  slide.elements = {said};
  // The slide runs from 2 s to 8 s.
  const Scene plain = build(slide, style(), 6000);
  Scene cued = plain;
  ASSERT_TRUE(cued.callouts);
  cued.callouts->element_cues[{1, 5}] = 1.5;
  cued.callouts->point_times[1] = {0, 3000, 3500};

  auto element = [&]() -> const SlidePiece* {
    for (const SlidePiece& p : comp_.slide_layer().pieces()) {
      if (p.kind == 0 && p.step == 5) return &p;
    }
    return nullptr;
  };
  // Unheard, it comes in with the slide.
  frame(plain, 2.3);
  ASSERT_TRUE(element());
  EXPECT_EQ(element()->cue, 0);
  // Heard 1.5 s in: hidden until then, the slide drawn again for the new time.
  frame(cued, 3.0);
  ASSERT_TRUE(element());
  EXPECT_EQ(element()->cue, 1.5);
  EXPECT_EQ(comp_.counters().slide_uploads, 2u);
  EXPECT_EQ(slides::piece_visibility(*element(), *scene::slide_state_at(cued, 3.0), element()->cue), 0);
  EXPECT_EQ(slides::piece_visibility(*element(), *scene::slide_state_at(cued, 3.6), element()->cue), 1);

  // The second point waits for its words, 3 s in; spaced evenly it would be
  // in by 4 s.
  const scene::SlideState even = *scene::slide_state_at(plain, 4.0);
  EXPECT_TRUE(even.points_shown >= 2 || (even.point_animating && even.point_index == 1));
  const scene::SlideState held = *scene::slide_state_at(cued, 4.0);
  EXPECT_EQ(held.points_shown, 1u);
  EXPECT_FALSE(held.point_animating);
  const scene::SlideState later = *scene::slide_state_at(cued, 5.2);
  EXPECT_TRUE(later.points_shown >= 2 || (later.point_animating && later.point_index == 1));
}

// A before-and-after slide's after-picture named relative to the project
// folder is found there, on the slide layer and on the slide card alike.
TEST_F(SlideLayerTest, ARelativeAfterPictureIsFoundInTheProjectFolder) {
  if (!ready()) return;
  ASSERT_TRUE(write_picture(dir_.path() / "after.png", 30));
  SlideItem s;
  s.id = 1;
  s.template_ = SlideTemplate::BeforeAfter;
  s.title = "Before and after";
  auto with_after = [&](std::filesystem::path after) {
    SlideItem out = s;
    out.after_image = std::move(after);
    return build(out, style());
  };
  const Scene relative = with_after("after.png"), absolute = with_after(dir_.path() / "after.png"),
              missing = with_after("missing.png");
  const auto want = frame(absolute, 4.5);
  EXPECT_LE(worst(frame(relative, 4.5), want), 1);
  EXPECT_GT(worst(frame(missing, 4.5), want), 40);

  CardContext ctx;
  auto card = [&](const Scene& sc) {
    const std::optional<SlideCardFrame> f = sc.slide_card_frame(4.5, ctx);
    EXPECT_TRUE(f && f->picture);
    return f && f->picture ? f->picture->pixels : std::vector<std::uint8_t>{};
  };
  // The warm-up loads the same file the slide then asks for.
  bool warmed = false;
  for (const scene::PictureRef& p : scene::card_pictures(relative)) warmed |= p.path == dir_.path() / "after.png";
  EXPECT_TRUE(warmed);

  const auto want_card = card(absolute);
  EXPECT_EQ(card(relative), want_card);
  EXPECT_NE(card(missing), want_card);
}

TEST_F(SlideLayerTest, AnEditedTextOrANewerPictureDrawsTheSlideAgain) {
  if (!ready()) return;
  SlideItem s;
  s.id = 1;
  s.template_ = SlideTemplate::Image;
  s.image = "pic.png";
  s.body = "A picture";
  ASSERT_TRUE(write_picture(dir_.path() / "pic.png"));
  const Scene sc = build(s, style());
  frame(sc, 4);
  ASSERT_EQ(comp_.counters().slide_uploads, 1u);
  const std::uint64_t key = comp_.slide_layer().slide_key().value_or(0);
  frame(sc, 4.5);
  EXPECT_EQ(comp_.counters().slide_uploads, 1u);

  // A newer picture file.
  ASSERT_TRUE(write_picture(dir_.path() / "pic.png"));
  std::filesystem::last_write_time(dir_.path() / "pic.png",
                                   std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
  frame(sc, 4.5);
  EXPECT_EQ(comp_.counters().slide_uploads, 2u);
  EXPECT_NE(comp_.slide_layer().slide_key().value_or(0), key);

  // An edited text.
  s.body = "Another picture";
  frame(build(s, style()), 4.5);
  EXPECT_EQ(comp_.counters().slide_uploads, 3u);
}

TEST_F(SlideLayerTest, TheRecordingShowsSoftenedAndTintedBehindTheSlide) {
  if (!ready()) return;
  SlideItem s;
  s.id = 1;
  s.template_ = SlideTemplate::Blank;
  const Scene plain = build(s, style());
  s.backdrop = SlideBackdrop::Video;
  const Scene behind = build(s, style());
  upload_screen(0, 0, 255);  // red

  // Without the backdrop: the paper theme's light, warm background.
  const auto paper = frame(plain, 4);
  const std::uint8_t* p = pixel(paper, kW, kW / 2, kH / 2);
  EXPECT_NEAR(p[2], 0xf7, 8);
  EXPECT_NEAR(p[1], 0xf5, 8);
  EXPECT_NEAR(p[0], 0xf2, 8);

  // With it: red mixed 74 % of the way to the paper colour, in linear light.
  const auto tinted = frame(behind, 4);
  auto expect = [](double red, double paper_srgb) {
    auto lin = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    auto enc = [](double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055; };
    return 255 * enc(red * 0.26 + lin(paper_srgb / 255) * 0.74);
  };
  p = pixel(tinted, kW, kW / 2, kH / 2);
  EXPECT_NEAR(p[2], expect(1, 0xf7), 3);
  EXPECT_NEAR(p[1], expect(0, 0xf5), 3);
  EXPECT_NEAR(p[0], expect(0, 0xf2), 3);

  // The recording moves: every frame composes the layer again, even when no
  // piece moves; the slide itself is not drawn again.
  const std::uint64_t uploads = comp_.counters().slide_uploads, composes = comp_.counters().slide_composes;
  upload_screen(255, 0, 0);  // blue
  const auto blue = frame(behind, 4.2);
  EXPECT_EQ(comp_.counters().slide_composes, composes + 1);
  EXPECT_EQ(comp_.counters().slide_uploads, uploads);
  EXPECT_GT(pixel(blue, kW, kW / 2, kH / 2)[0], pixel(blue, kW, kW / 2, kH / 2)[2]);
}

TEST_F(SlideLayerTest, ABigNumberCountsUpForItsFirstSecond) {
  if (!ready()) return;
  SlideItem s;
  s.id = 1;
  s.template_ = SlideTemplate::BigNumber;
  s.title = "1,250 users";
  s.body = "in the first week";
  const Scene sc = build(s, style());
  // The slide appears at 2 s.
  frame(sc, 2.3);
  EXPECT_TRUE(comp_.slide_layer().has_number());
  const std::uint64_t drawn = comp_.slide_layer().number_renders();
  EXPECT_GE(drawn, 1u);
  frame(sc, 2.6);
  EXPECT_TRUE(comp_.slide_layer().has_number());
  EXPECT_GT(comp_.slide_layer().number_renders(), drawn);
  // The same text is not drawn again.
  const std::uint64_t now = comp_.slide_layer().number_renders();
  frame(sc, 2.6);
  EXPECT_EQ(comp_.slide_layer().number_renders(), now);
  // After 1.1 s only the slide's own picture.
  frame(sc, 3.2);
  EXPECT_FALSE(comp_.slide_layer().has_number());
  EXPECT_EQ(comp_.counters().slide_uploads, 1u);
}

// A slide the paused stage holds is drawn whole from its first frame: the
// picture of its settled reveal, a big number counted up. Holding it or
// letting go composes the slide already drawn again; nothing is uploaded
// anew.
TEST_F(SlideLayerTest, AHeldSlideIsDrawnWholeFromItsFirstFrame) {
  if (!ready()) return;
  Scene sc = build(points(), style());
  const std::vector<std::uint8_t> settled = frame(sc, 4.6);
  const std::vector<std::uint8_t> entering = frame(sc, 2.0);
  EXPECT_GT(worst(entering, settled), 32) << "the slide's first frame shows its words already";
  sc.held.slides = {1};
  EXPECT_LE(worst(frame(sc, 2.0), settled), 1);
  EXPECT_LE(worst(frame(sc, 3.3), settled), 1);  // mid-reveal
  sc.held.slides.clear();
  EXPECT_EQ(worst(frame(sc, 2.0), entering), 0);
  EXPECT_EQ(comp_.counters().slide_uploads, 1u);

  SlideItem number;
  number.id = 1;
  number.template_ = SlideTemplate::BigNumber;
  number.title = "1,250 users";
  Scene big = build(number, style());
  big.held.slides = {1};
  frame(big, 2.05);
  EXPECT_FALSE(comp_.slide_layer().has_number()) << "a held big number is still counting up";
}

TEST_F(SlideLayerTest, ASlideComingInDuringAJoinLeavesTheHeldPictureAlone) {
  if (!ready()) return;
  Project p;
  Slice slide;
  slide.slide = SlideRef{1, 3000, false};
  slide.transition = Transition{Move::SlideOver, 600};
  p.slices = {Slice::source(0, 2000), slide};
  p.slides = {points()};
  Style st = style();
  st.motion = MotionStyle::defaults();
  st.motion.opening = Entrance::None;
  st.motion.ending = Entrance::None;
  st.motion.camera_pop = false;
  ConstructionInputs in;
  in.recording = &rec_;
  in.project = &p;
  in.project_folder = dir_.path();
  const Scene sc = Scene::from_project(in, st);
  std::vector<std::uint8_t> green(std::size_t(192) * 108 * 4);
  for (std::size_t i = 0; i < green.size(); i += 4) green[i] = 30, green[i + 1] = 200, green[i + 2] = 30, green[i + 3] = 255;
  VideoFrame held;
  held.format = PixelFormat::Bgra;
  held.width = 192;
  held.height = 108;
  held.data = green;
  ASSERT_TRUE(comp_.upload_frame(FrameSlot::Held, held));

  frame(sc, 2.3);
  ASSERT_EQ(comp_.counters().held_pictures, 1u);
  const std::uint64_t composes = comp_.counters().slide_composes;
  frame(sc, 2.4);
  frame(sc, 2.5);
  // The slide's title came in, the outgoing recording stayed as it was.
  EXPECT_GT(comp_.counters().slide_composes, composes);
  EXPECT_EQ(comp_.counters().held_pictures, 1u);
}

// A points slide mid-reveal and a slide over the softened recording, at
// 640 × 360 (written out to look at when PALVORO_GOLDEN_DIR is set).
TEST_F(SlideLayerTest, PicturesOfARevealAndABackdrop) {
  if (!ready()) return;
  make(640, 360);
  const Scene sc = build(points(), style(640, 360));
  const auto mid = frame(sc, 3.3);
  test::write_golden_bgra("slide_points_mid_reveal.png", 640, 360, mid);
  // The third point's row is still empty paper; once every point is in it
  // holds dark text.
  auto darkest_in_third_row = [](const std::vector<std::uint8_t>& f) {
    int darkest = 255;
    for (std::uint32_t y = 235; y < 265; ++y)
      for (std::uint32_t x = 130; x < 320; ++x) darkest = std::min<int>(darkest, pixel(f, 640, x, y)[1]);
    return darkest;
  };
  EXPECT_GT(darkest_in_third_row(mid), 200);
  EXPECT_LT(darkest_in_third_row(frame(sc, 4.5)), 120);

  std::vector<std::uint8_t> px(std::size_t(192) * 108 * 4);
  for (std::uint32_t y = 0; y < 108; ++y) {
    for (std::uint32_t x = 0; x < 192; ++x) {
      std::uint8_t* q = &px[(std::size_t(y) * 192 + x) * 4];
      q[0] = std::uint8_t(x * 255 / 192), q[1] = std::uint8_t(y * 255 / 108);
      q[2] = std::uint8_t(((x / 16 + y / 16) % 2) * 220), q[3] = 255;
    }
  }
  ASSERT_TRUE(comp_.upload_screen_frame(BgraFrame{px, 192, 108, 192 * 4}));
  SlideItem s;
  s.id = 1;
  s.template_ = SlideTemplate::Title;
  s.title = "Over the recording";
  s.body = "Softened behind the words";
  s.theme = SlideTheme::Stage;
  s.backdrop = SlideBackdrop::Video;
  test::write_golden_bgra("slide_backdrop.png", 640, 360, frame(build(s, style(640, 360)), 4));
}

}  // namespace
}  // namespace palvoro::compositor
