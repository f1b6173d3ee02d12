// What a drawn frame shows besides the recording: callout cards, the
// magnifier lens, slides in the screen's place, and the picture held from
// before a join while the next part comes in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/src/fsutil.h"
#include "base/testing/testing.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/scene/joins.h"
#include "compositor/src/text/fonts.h"
#include "compositor/testing/scene_fixture.h"
#include "compositor/tests/device_fixture.h"
#include "compositor/tests/gpu/golden_png.h"
#include "recording-format/src/cursors.h"

namespace palvoro::compositor {
namespace {

constexpr std::uint32_t kW = 320, kH = 180;

// A solid BGRA picture of w × h.
std::vector<std::uint8_t> solid(std::uint32_t w, std::uint32_t h, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) px[i] = b, px[i + 1] = g, px[i + 2] = r, px[i + 3] = 255;
  return px;
}

// A grey screen with a checker in its top left quarter (something for the
// lens to enlarge).
std::vector<std::uint8_t> screen_picture(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> px = solid(w, h, 150, 150, 150);
  for (std::uint32_t y = 0; y < h / 2; ++y) {
    for (std::uint32_t x = 0; x < w / 2; ++x) {
      const std::uint8_t v = ((x / 4 + y / 4) % 2) ? 250 : 20;
      std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
      p[0] = p[1] = p[2] = v;
    }
  }
  return px;
}

const std::uint8_t* pixel(const std::vector<std::uint8_t>& bgra, std::uint32_t x, std::uint32_t y) {
  return &bgra[(std::size_t(y) * kW + x) * 4];
}

// Pixels that differ clearly between two frames inside a box.
int changed(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::uint32_t x0 = 0,
            std::uint32_t y0 = 0, std::uint32_t x1 = kW, std::uint32_t y1 = kH) {
  int n = 0;
  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = x0; x < x1; ++x) {
      const std::uint8_t *p = pixel(a, x, y), *q = pixel(b, x, y);
      int d = 0;
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(p[c]) - int(q[c])));
      if (d > 40) ++n;
    }
  }
  return n;
}

void write_png(const std::string& name, const std::vector<std::uint8_t>& bgra) {
  test::write_golden_bgra(name, kW, kH, bgra);
}

class FrameLayersTest : public test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (!ready()) return;
    auto c = Compositor::create(*device_, kW, kH);
    ASSERT_TRUE(c) << test::error_text(c);
    comp_ = std::move(*c);
    test::RecordingFixture::one_session(10).write(dir_.path() / "rec");
    auto rec = LoadedRecording::load(dir_.path() / "rec");
    ASSERT_TRUE(rec) << test::error_text(rec);
    rec_ = std::move(*rec);
  }

  static Style style() {
    Style s;
    s.width = kW;
    s.height = kH;
    s.fps = 30;
    s.background.choice = Background::Solid{Color::rgba(0.1f, 0.3f, 0.6f)};
    s.motion_blur.enabled = false;
    s.motion = MotionStyle::off();
    return s;
  }

  Scene build(const Project& p, const Style& st) {
    ConstructionInputs in;
    in.recording = &rec_;
    in.project = &p;
    in.project_folder = dir_.path();
    return Scene::from_project(in, st);
  }

  // Two seconds of recording, then a three-second title slide (id 1)
  // with `title` as its headline.
  static Project recording_then_title(std::string title) {
    Project p;
    Slice slide;
    slide.slide = SlideRef{1, 3000, false};
    p.slices = {Slice::source(0, 2000), slide};
    SlideItem item;
    item.id = 1;
    item.template_ = SlideTemplate::Title;
    item.title = std::move(title);
    p.slides = {item};
    return p;
  }

  Scene plain(const Style& st) {
    Project p;
    p.slices = {Slice::source(0, 10000)};
    return build(p, st);
  }

  void upload_screen() {
    const auto pic = screen_picture(192, 108);
    ASSERT_TRUE(comp_.upload_screen_frame(BgraFrame{pic, 192, 108, 192 * 4}));
  }

  static bool fonts_here() {
    return std::filesystem::exists(text::builtin_font_dir() / "JetBrainsMono-Regular.ttf");
  }

  test::TempDir dir_{"frame-layers"};
  LoadedRecording rec_;
  Compositor comp_;
};

TEST_F(FrameLayersTest, ACalloutCardIsDrawnOverTheFrame) {
  if (!ready()) return;
  if (!fonts_here()) GTEST_SKIP() << "the built-in fonts were not fetched";
  Scene sc = plain(style());
  upload_screen();
  auto bare = comp_.render_scene_to_bytes(sc, 3.0);
  ASSERT_TRUE(bare) << test::error_text(bare);
  EXPECT_TRUE(comp_.overlay_layer().sprites().empty());

  PlacedCallout c;
  c.callout.id = 7;
  c.callout.text = "Synced";
  c.callout.look = CalloutLook::Label;
  c.callout.click_ms = 1000;
  c.callout.point = {0.7, 0.7};
  c.start = 1;
  c.end = 6;
  c.look = CalloutLook::Label;
  PlacedCallouts pc;
  pc.callouts = {c};
  sc.callouts = pc;
  auto card = comp_.render_scene_to_bytes(sc, 3.0);
  ASSERT_TRUE(card) << test::error_text(card);
  write_png("callout_card.png", *card);
  ASSERT_FALSE(comp_.overlay_layer().sprites().empty());
  // A small card (the output is a sixth of 1080 lines) near the callout's
  // point, low on the right; nothing changes elsewhere.
  EXPECT_GT(changed(*bare, *card, kW / 2, kH / 2, kW, kH), 80);
  EXPECT_EQ(changed(*bare, *card, 0, 0, kW, kH / 2), 0);
  EXPECT_EQ(changed(*bare, *card, 0, 0, kW / 2, kH), 0);
  // The same frame again costs no new card picture; after the callout's
  // span the card is gone.
  const std::size_t cached = comp_.card_cache().size();
  ASSERT_TRUE(comp_.render_scene_to_bytes(sc, 3.0));
  EXPECT_EQ(comp_.card_cache().size(), cached);
  auto after = comp_.render_scene_to_bytes(sc, 8.0);
  ASSERT_TRUE(after) << test::error_text(after);
  EXPECT_TRUE(comp_.overlay_layer().sprites().empty());
  auto bare_after = comp_.render_scene_to_bytes(plain(style()), 8.0);
  ASSERT_TRUE(bare_after);
  EXPECT_LT(changed(*after, *bare_after), 5);
}

TEST_F(FrameLayersTest, TheKeysOnScreenPlateIsDrawnOverTheFrame) {
  if (!ready()) return;
  if (!fonts_here()) GTEST_SKIP() << "the built-in fonts were not fetched";
  Style st = style();
  st.overlays.shortcuts.enabled = true;
  st.overlays.shortcuts.size = 0.12;
  Scene sc = plain(st);
  upload_screen();
  auto bare = comp_.render_scene_to_bytes(sc, 2.3);
  ASSERT_TRUE(bare) << test::error_text(bare);
  EXPECT_FALSE(comp_.shortcut_layer().sprite());
  KeyPress save;
  save.characters = "s";
  save.time_ms = 2000;
  save.key_code = 1;
  save.modifiers = {"command"};
  sc.key_presses = {PlacedKeyPress{save, 2.0}};
  auto keys = comp_.render_scene_to_bytes(sc, 2.3);
  ASSERT_TRUE(keys) << test::error_text(keys);
  write_png("keycaps.png", *keys);
  ASSERT_TRUE(comp_.shortcut_layer().sprite());
  // The plate sits at the bottom centre, over the screen.
  const auto& r = comp_.shortcut_layer().sprite()->place.rect;
  EXPECT_GT(r[1], kH / 2);
  EXPECT_NEAR(r[0] + r[2] / 2, kW / 2, 2);
  EXPECT_GT(changed(*bare, *keys, 0, kH / 2, kW, kH), 100);
  EXPECT_EQ(changed(*bare, *keys, 0, 0, kW, kH / 3), 0);
  // Long after the press the keys are gone.
  ASSERT_TRUE(comp_.render_scene_to_bytes(sc, 8.0));
  EXPECT_FALSE(comp_.shortcut_layer().sprite());
}

TEST_F(FrameLayersTest, TheLensEnlargesWhatIsUnderIt) {
  if (!ready()) return;
  Scene sc = plain(style());
  upload_screen();
  auto bare = comp_.render_scene_to_bytes(sc, 3.0);
  ASSERT_TRUE(bare) << test::error_text(bare);
  sc.magnifiers.push_back(PlacedMagnifier{1, 6, 2.5, 0.3});
  auto lens = comp_.render_scene_to_bytes(sc, 3.0);
  ASSERT_TRUE(lens) << test::error_text(lens);
  write_png("lens.png", *lens);
  ASSERT_TRUE(comp_.overlay_layer().lens());
  const float cx = comp_.overlay_layer().lens()->center[0], cy = comp_.overlay_layer().lens()->center[1];
  const float r = comp_.overlay_layer().lens()->radius;
  ASSERT_GT(r, 8);
  // Inside the lens the picture differs; far outside it is untouched.
  const auto x0 = std::uint32_t(std::max(cx - r / 2, 0.0f)), x1 = std::uint32_t(std::min(cx + r / 2, float(kW)));
  const auto y0 = std::uint32_t(std::max(cy - r / 2, 0.0f)), y1 = std::uint32_t(std::min(cy + r / 2, float(kH)));
  EXPECT_GT(changed(*bare, *lens, x0, y0, x1, y1), int((x1 - x0) * (y1 - y0) / 10));
  int outside = 0;
  for (std::uint32_t y = 0; y < kH; ++y) {
    for (std::uint32_t x = 0; x < kW; ++x) {
      const float dx = float(x) - cx, dy = float(y) - cy;
      if (dx * dx + dy * dy < 2.2f * r * 2.2f * r) continue;
      const std::uint8_t *p = pixel(*bare, x, y), *q = pixel(*lens, x, y);
      for (int c = 0; c < 3; ++c) outside = std::max(outside, std::abs(int(p[c]) - int(q[c])));
    }
  }
  EXPECT_LE(outside, 3);
  // Outside the magnifier's span there is no lens.
  ASSERT_TRUE(comp_.render_scene_to_bytes(sc, 8.0));
  EXPECT_FALSE(comp_.overlay_layer().lens());
}

TEST_F(FrameLayersTest, ASlideIsDrawnInTheScreensPlaceWithoutAScreenFrame) {
  if (!ready()) return;
  if (!fonts_here()) GTEST_SKIP() << "the built-in fonts were not fetched";
  Project p = recording_then_title("Hello");
  Style st = style();
  st.slide_theme = SlideTheme::Paper;
  Scene sc = build(p, st);

  // No screen frame: the slide still draws, the recording does not.
  auto frame = comp_.render_scene_to_bytes(sc, 3.0);
  ASSERT_TRUE(frame) << test::error_text(frame);
  write_png("slide.png", *frame);
  EXPECT_EQ(comp_.counters().slide_uploads, 1u);
  // The middle of the frame shows the light paper card, not the blue
  // background.
  const std::uint8_t* mid = pixel(*frame, kW / 2, kH / 4);
  EXPECT_GT(mid[1], 200) << int(mid[0]) << " " << int(mid[1]) << " " << int(mid[2]);
  EXPECT_GT(mid[2], 200);
  // A still slide is drawn once.
  ASSERT_TRUE(comp_.render_scene_to_bytes(sc, 3.5));
  EXPECT_EQ(comp_.counters().slide_uploads, 1u);
  // Another text is another picture.
  p.slides[0].title = "Hello again";
  Scene edited = build(p, st);
  ASSERT_TRUE(comp_.render_scene_to_bytes(edited, 3.5));
  EXPECT_EQ(comp_.counters().slide_uploads, 2u);
  auto rec = comp_.render_scene_to_bytes(sc, 1.0);
  ASSERT_FALSE(rec);
  EXPECT_NE(rec.error().to_string().find("no screen frame uploaded"), std::string::npos);
}

TEST_F(FrameLayersTest, AnEmptySlideShowsItsPlaceholdersOnlyWhereTheSceneAsksForThem) {
  if (!ready()) return;
  if (!fonts_here()) GTEST_SKIP() << "the built-in fonts were not fetched";
  const Project p = recording_then_title("");  // no title, no body
  Style st = style();
  st.slide_theme = SlideTheme::Paper;
  Scene exported = build(p, st);
  Scene previewed = build(p, st);
  previewed.placeholders = true;
  auto bare = comp_.render_scene_to_bytes(exported, 3.0);
  ASSERT_TRUE(bare) << test::error_text(bare);
  auto hinted = comp_.render_scene_to_bytes(previewed, 3.0);
  ASSERT_TRUE(hinted) << test::error_text(hinted);
  write_png("slide-placeholders.png", *hinted);
  // The preview's picture differs by the dimmed default words; the export
  // keeps the card bare (its accent bar only).
  EXPECT_EQ(comp_.counters().slide_uploads, 2u);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < bare->size(); i += 4)
    if (std::abs(int((*bare)[i]) - int((*hinted)[i])) > 24) ++differing;
  EXPECT_GT(differing, 500u);
}

TEST_F(FrameLayersTest, AJoinShowsTheHeldPictureGoingOut) {
  if (!ready()) return;
  Project p;
  Slice next = Slice::source(5000, 8000);
  next.transition = Transition{Move::SlideOver, 600};
  p.slices = {Slice::source(0, 3000), next};
  Style st = style();
  st.motion = MotionStyle::defaults();
  st.motion.opening = Entrance::None;
  st.motion.ending = Entrance::None;
  st.motion.camera_pop = false;
  Scene sc = build(p, st);

  // No held frame yet: nothing to hold.
  auto none = comp_.prepare_held_picture(sc, 3.3);
  ASSERT_TRUE(none) << test::error_text(none);
  EXPECT_EQ(none->mode, 2u);

  // The incoming part is grey, the frame before the join green.
  const auto grey = solid(192, 108, 150, 150, 150), green = solid(192, 108, 30, 200, 30);
  ASSERT_TRUE(comp_.upload_screen_frame(BgraFrame{grey, 192, 108, 192 * 4}));
  VideoFrame held;
  held.format = PixelFormat::Bgra;
  held.width = 192;
  held.height = 108;
  held.data = green;
  ASSERT_TRUE(comp_.upload_frame(FrameSlot::Held, held));

  auto params = comp_.prepare_held_picture(sc, 3.3);
  ASSERT_TRUE(params) << test::error_text(params);
  EXPECT_EQ(params->mode, 0u);
  EXPECT_NEAR(params->offset.x, -0.5 * kW, 1e-3);
  EXPECT_EQ(params->opacity, 1);
  // Asked again for the same time, the held picture is kept.
  const auto drawn = comp_.counters().held_pictures;
  EXPECT_GE(drawn, 1u);
  auto again = comp_.prepare_held_picture(sc, 3.3);
  ASSERT_TRUE(again);
  EXPECT_EQ(comp_.counters().held_pictures, drawn);

  auto frame = comp_.render_scene_to_bytes(sc, 3.3);
  ASSERT_TRUE(frame) << test::error_text(frame);
  write_png("join_push.png", *frame);
  // A redaction that ends at the join: the held picture has it, the frame
  // does not. Each keeps its own masks, so drawing the same time again
  // redraws neither.
  Scene masked = sc;
  PlacedMask redact;
  redact.id = 1;
  redact.end = 3.0;
  redact.kind = MaskKind::Redact;
  masked.masks = {redact};
  ASSERT_TRUE(comp_.render_scene_to_bytes(masked, 3.3));
  const auto held_once = comp_.counters().held_pictures;
  const auto skipped = comp_.counters().skipped_frames;
  ASSERT_TRUE(comp_.render_scene_to_bytes(masked, 3.3));
  EXPECT_EQ(comp_.counters().held_pictures, held_once);
  EXPECT_EQ(comp_.counters().skipped_frames, skipped + 1);
  // Half way through the push: the held (green) picture on the left, the
  // incoming grey screen on the right.
  const std::uint8_t* left = pixel(*frame, kW / 4, kH / 2);
  const std::uint8_t* right = pixel(*frame, 3 * kW / 4, kH / 2);
  EXPECT_GT(left[1], 150) << int(left[0]) << " " << int(left[1]) << " " << int(left[2]);
  EXPECT_LT(left[2], 90);
  EXPECT_NEAR(right[1], 150, 30) << int(right[0]) << " " << int(right[1]) << " " << int(right[2]);
  EXPECT_NEAR(right[2], 150, 30);
  // After the join: no held picture.
  auto later = comp_.prepare_held_picture(sc, 5.0);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->mode, 2u);
}

TEST_F(FrameLayersTest, AJoinFromASlideNeedsNoHeldFrame) {
  if (!ready()) return;
  if (!fonts_here()) GTEST_SKIP() << "the built-in fonts were not fetched";
  Project p;
  Slice slide;
  slide.slide = SlideRef{1, 3000, false};
  Slice next = Slice::source(0, 5000);
  next.transition = Transition{Move::Fade, 600};
  p.slices = {slide, next};
  SlideItem item;
  item.id = 1;
  item.template_ = SlideTemplate::Title;
  item.title = "Before";
  p.slides = {item};
  Style st = style();
  st.motion = MotionStyle::defaults();
  st.motion.opening = Entrance::None;
  st.motion.camera_pop = false;
  Scene sc = build(p, st);
  upload_screen();
  // A dissolve from the slide: mixed, drawn from the slide's own picture.
  auto held = comp_.prepare_held_picture(sc, 3.2);
  ASSERT_TRUE(held) << test::error_text(held);
  EXPECT_EQ(held->mode, 1u);
  EXPECT_GT(held->opacity, 0);
  EXPECT_LT(held->opacity, 1);
  EXPECT_EQ(comp_.counters().held_pictures, 1u);
  auto frame = comp_.render_scene_to_bytes(sc, 3.2);
  ASSERT_TRUE(frame) << test::error_text(frame);
  write_png("join_from_slide.png", *frame);
  // The slide's light paper shows through the incoming grey screen.
  const std::uint8_t* mid = pixel(*frame, 3 * kW / 4, 3 * kH / 4);
  EXPECT_GT(mid[1], 160) << int(mid[0]) << " " << int(mid[1]) << " " << int(mid[2]);
}

}  // namespace
}  // namespace palvoro::compositor
