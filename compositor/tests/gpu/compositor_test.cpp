#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/src/half.h"
#include "base/testing/testing.h"
#include "compositor/tests/device_fixture.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/gpu/held_picture.h"
#include "compositor/src/pictures/picture.h"

namespace palvoro::compositor {
namespace {

TEST(DeviceFinish, SwatchesPutRedInTheLowestByte) {
  struct Case {
    DeviceFinish finish;
    std::uint32_t swatch;
  };
  for (Case c : {Case{DeviceFinish::Dark, 0x4A4542}, Case{DeviceFinish::Light, 0xD6D1CE},
                 Case{DeviceFinish::Midnight, 0x463029}, Case{DeviceFinish::Ocean, 0x9E6F45},
                 Case{DeviceFinish::Sage, 0x71816F}, Case{DeviceFinish::Sand, 0x90AABC},
                 Case{DeviceFinish::Blush, 0xA6A6CE}}) {
    EXPECT_EQ(device_finish_swatch(c.finish), c.swatch) << int(c.finish);
  }
}

TEST(WarmUpSlot, TakesTheWarmUpValueOrComputesItHere) {
  WarmUpSlot<int> slot;
  EXPECT_TRUE(slot.empty());
  std::atomic<int> computed_here = 0;
  auto here = [&] {
    ++computed_here;
    return 7;
  };
  slot.start([] { return 42; });
  EXPECT_EQ(slot.take(here), 42);
  EXPECT_EQ(slot.take(here), 42);  // it stays
  EXPECT_EQ(computed_here, 0);

  WarmUpSlot<int> failed;
  failed.start([]() -> int { throw std::runtime_error("no"); });
  EXPECT_EQ(failed.take(here), 7);
  EXPECT_EQ(computed_here, 1);

  WarmUpSlot<int> cold;
  EXPECT_EQ(cold.take(here), 7);
  EXPECT_EQ(computed_here, 2);
}

class CompositorTest : public test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (!ready()) return;
    auto c = Compositor::create(*device_, kW, kH);
    ASSERT_TRUE(c) << test::error_text(c);
    comp_ = std::move(*c);
  }

  static constexpr std::uint32_t kW = 64, kH = 36;

  // A screen frame of one grey level filling the output.
  Status upload_grey(std::uint8_t level, std::uint32_t w = kW, std::uint32_t h = kH) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4, level);
    return comp_.upload_screen_frame(BgraFrame{px, w, h, w * 4});
  }

  static FrameBlocks frame(std::uint32_t w = kW, std::uint32_t h = kH) {
    FrameBlocks f;
    Uniforms& u = f.u;
    u.output_size = {float(w), float(h)};
    u.ref_px = std::min(w, h) / 1080.f;
    u.screen_now = {w / 2.f, h / 2.f, w / 2.f, h / 2.f};
    u.screen_prev = u.screen_now;
    u.crop = {0, 0, 1, 1};
    u.screen_texels = {float(kW), float(kH)};
    u.screen_levels = 6;
    u.screen_opacity = 1;
    u.bg_size = {float(w), float(h)};
    u.bg_levels = 1;
    return f;
  }

  static int green(const std::vector<std::uint8_t>& px, std::uint32_t w, std::uint32_t x, std::uint32_t y) {
    return px[(std::size_t(y) * w + x) * 4 + 1];
  }

  Compositor comp_;
};


TEST_F(CompositorTest, SettingsAndTheMissingScreenFrame) {
  EXPECT_EQ(comp_.motion_blur_samples(), 16u);
  comp_.set_motion_blur_samples(0);
  EXPECT_EQ(comp_.motion_blur_samples(), 1u);
  comp_.set_motion_blur_samples(8);
  EXPECT_EQ(comp_.motion_blur_samples(), 8u);

  EXPECT_EQ(test::error_text(comp_.render_to_bytes(frame())), "no screen frame uploaded");
  // A failed render drops the pending conversion work with its encoder.
  comp_.pending_encoder();
  EXPECT_TRUE(comp_.has_pending_work());
  auto target = gpu::create_target_texture(*device_, "target", kW, kH, gpu::TextureFormat::Bgra8UnormSrgb);
  ASSERT_TRUE(target);
  EXPECT_EQ(test::error_text(comp_.render(frame(), target->view)), "no screen frame uploaded");
  EXPECT_FALSE(comp_.has_pending_work());
}

TEST_F(CompositorTest, RenderToBytesFollowsTheFrameSize) {
  ASSERT_TRUE(upload_grey(90));
  EXPECT_TRUE(comp_.has_pending_work());  // the screen's mips wait for the frame
  auto px = comp_.render_to_bytes(frame());
  ASSERT_TRUE(px) << test::error_text(px);
  EXPECT_FALSE(comp_.has_pending_work());
  ASSERT_EQ(px->size(), std::size_t(kW) * kH * 4);
  EXPECT_NEAR(green(*px, kW, 10, 10), 90, 2);
  // Another size replaces the output; the screen is scaled to fill it.
  auto big = comp_.render_to_bytes(frame(100, 50));
  ASSERT_TRUE(big) << test::error_text(big);
  EXPECT_EQ(big->size(), 100u * 50 * 4);
  EXPECT_EQ(comp_.output_width(), 100u);
  EXPECT_NEAR(green(*big, 100, 99, 49), 90, 2);
}

TEST_F(CompositorTest, PipelinedFramesComeBackOneLateAndUnchangedFramesAreNotDrawn) {
  std::vector<std::uint8_t> got;
  std::vector<int> seen;
  auto submit = [&](int level) {
    if (level >= 0) {
      ASSERT_TRUE(upload_grey(std::uint8_t(level)));
    }
    auto r = comp_.submit_frame(frame(), got);
    ASSERT_TRUE(r) << test::error_text(r);
    if (*r) seen.push_back(green(got, kW, 5, 5));
  };
  submit(40);   // frame 0: nothing to read yet
  submit(120);  // frame 1: reads frame 0
  submit(-1);   // frame 2 = frame 1: not drawn
  submit(200);  // frame 3
  auto last = comp_.finish_frames(got);
  ASSERT_TRUE(last && *last);
  seen.push_back(green(got, kW, 5, 5));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_NEAR(seen[0], 40, 2);
  EXPECT_NEAR(seen[1], 120, 2);
  EXPECT_NEAR(seen[2], 120, 2);
  EXPECT_NEAR(seen[3], 200, 2);
  EXPECT_EQ(comp_.counters().skipped_frames, 1u);
  auto none = comp_.finish_frames(got);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  // A changed block is drawn again.
  FrameBlocks f = frame();
  f.u.screen_now.z = 10;
  ASSERT_TRUE(comp_.submit_frame(f, got));
  ASSERT_TRUE(comp_.finish_frames(got));
  EXPECT_EQ(comp_.counters().skipped_frames, 1u);
  EXPECT_NEAR(green(got, kW, 5, 5), 0, 2);  // outside the narrowed screen: the black background
}

// Asked to repeat, an unchanged frame is neither drawn nor read back: the
// frame in flight comes out, then nothing, and the caller repeats its last
// picture.
TEST_F(CompositorTest, AnUnchangedFrameAskedToRepeatIsNotReadBack) {
  std::vector<std::uint8_t> got;
  std::vector<std::string> seen;  // in the order the pictures come out
  auto submit = [&](int level) {
    if (level >= 0) {
      ASSERT_TRUE(upload_grey(std::uint8_t(level)));
    }
    bool repeated = true;
    auto r = comp_.submit_frame(frame(), got, false, &repeated);
    ASSERT_TRUE(r) << test::error_text(r);
    if (*r) seen.push_back(std::to_string((green(got, kW, 5, 5) + 5) / 10 * 10));
    if (repeated) seen.push_back("again");
  };
  submit(40);   // in flight
  submit(-1);   // frame 0 read, this one repeats it
  submit(-1);   // repeats again, nothing in flight
  submit(120);  // in flight
  submit(-1);
  auto last = comp_.finish_frames(got);
  ASSERT_TRUE(last);
  EXPECT_FALSE(*last);
  EXPECT_EQ(seen, (std::vector<std::string>{"40", "again", "again", "120", "again"}));
  EXPECT_EQ(comp_.counters().skipped_frames, 3u);
}

// The frame key folds over every layer's stamp: a change to any layer's
// picture draws the same blocks again, and only that layer's stamp moves.
TEST_F(CompositorTest, ALayerThatChangesDrawsTheSameBlocksAgain) {
  ASSERT_TRUE(upload_grey(90));
  std::vector<std::uint8_t> white(4 * 4 * 4, 255);
  struct Case {
    const char* name;
    FrameLayer layer;
    std::function<Status()> change;
  };
  Background solid;
  solid.choice = Background::Solid{Color::bytes(10, 20, 30)};
  const std::vector<Case> cases = {
      {"a new screen frame", FrameLayer::Screen, [&] { return upload_grey(91); }},
      {"masks over the screen", FrameLayer::Screen,
       [&]() -> Status {
         MaskFrameItem m;
         m.kind = MaskKind::Redact;
         m.rect = {0, 0, 0.5, 1};
         m.opacity = 1;
         comp_.set_content_masks({m}, MaskStyle{}, 1.0);
         return ok();
       }},
      {"another background", FrameLayer::Background, [&] { return comp_.update_background(solid, kW, kH); }},
      // The same background over a new picture is drawn again.
      {"a background picture", FrameLayer::Background,
       [&]() -> Status {
         PV_TRY(comp_.set_background_image(RgbaPicture{4, 4, white}));
         return comp_.update_background(solid, kW, kH);
       }},
      {"another pointer sprite", FrameLayer::Pointer,
       [&]() -> Status {
         return comp_.pointer_layer().use(CursorTheme::Soft, PointerKey{2, std::nullopt, true}).map([](auto) {});
       }},
      {"a camera frame", FrameLayer::Camera,
       [&] { return comp_.camera_layer().upload_bgra(4, 4, white); }},
      {"a person matte", FrameLayer::Camera,
       [&] { return comp_.camera_layer().upload_matte(std::span(white).first(16), 4, 4); }},
      {"the matte taken away", FrameLayer::Camera,
       [&]() -> Status {
         comp_.camera_layer().clear_matte();
         return ok();
       }},
      {"a caption", FrameLayer::Captions, [&] { return comp_.caption_layer().upload(white, 4, 4); }},
  };
  std::vector<std::uint8_t> got;
  ASSERT_TRUE(comp_.submit_frame(frame(), got));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t before[kFrameLayers];
    for (std::size_t i = 0; i < kFrameLayers; ++i) before[i] = comp_.layer_stamp(FrameLayer(i));
    const auto skipped = comp_.counters().skipped_frames;
    ASSERT_TRUE(comp_.submit_frame(frame(), got));  // unchanged: skipped
    EXPECT_EQ(comp_.counters().skipped_frames, skipped + 1);
    ASSERT_TRUE(c.change());
    for (std::size_t i = 0; i < kFrameLayers; ++i) {
      EXPECT_EQ(comp_.layer_stamp(FrameLayer(i)) != before[i], FrameLayer(i) == c.layer) << "layer " << i;
    }
    ASSERT_TRUE(comp_.submit_frame(frame(), got));
    EXPECT_EQ(comp_.counters().skipped_frames, skipped + 1);
  }
  ASSERT_TRUE(comp_.finish_frames(got));
}

TEST_F(CompositorTest, SupersampledFrameIsTheMeanOfTheDoubleSizedOne) {
  // Vertical stripes one output pixel wide on the doubled frame.
  const std::uint32_t w = 2 * kW, h = 2 * kH;
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = (i / 4 % w) % 2 ? 255 : 0;
  ASSERT_TRUE(comp_.upload_screen_frame(BgraFrame{px, w, h, w * 4}));
  FrameBlocks f = frame(w, h);
  f.u.screen_texels = {float(w), float(h)};
  auto half = comp_.render_to_bytes(f, true);
  ASSERT_TRUE(half) << test::error_text(half);
  ASSERT_EQ(half->size(), std::size_t(kW) * kH * 4);
  EXPECT_EQ(comp_.output_width(), kW);
  // Black and white mixed in linear light: sRGB 188.
  EXPECT_NEAR(green(*half, kW, 20, 20), 188, 3);
  EXPECT_NEAR(green(*half, kW, 21, 20), 188, 3);
}

TEST_F(CompositorTest, CaptionBitmapIsCheckedAndShown) {
  std::vector<std::uint8_t> caption(8 * 4 * 4, 255);
  EXPECT_EQ(test::error_text(comp_.caption_layer().upload({caption.data(), 100}, 8, 4)),
            "a caption bitmap of 8 × 4 holds 100 bytes, 128 needed");
  ASSERT_TRUE(comp_.caption_layer().upload(caption, 8, 4));
  ASSERT_TRUE(upload_grey(0));
  FrameBlocks f = frame();
  f.u.caption_rect = {10, 10, 8, 4};
  f.u.caption_opacity = 1;
  auto px = comp_.render_to_bytes(f);
  ASSERT_TRUE(px) << test::error_text(px);
  EXPECT_NEAR(green(*px, kW, 12, 11), 255, 2);
  EXPECT_NEAR(green(*px, kW, 30, 11), 0, 2);
}

// The caption's picture is drawn again when a word of the cue on show is
// corrected, though the cue, its current word and the moment stay the same
// (a paused stage after a transcript correction); the same frame again
// draws nothing.
TEST_F(CompositorTest, ACorrectedWordDrawsTheCaptionAgainAtTheSameMoment) {
  Scene scene;
  scene.style.width = 640;
  scene.style.height = 360;
  scene.captions = {CaptionCue{{{"the", 0, 300}, {"terminal.", 300, 900}}, 0.0, false, false}};
  FrameDescription d;
  d.t = 0.5;
  d.width = 640;
  d.height = 360;
  CaptionFrame shown;
  shown.block = 0;
  shown.current = 1;
  shown.reveal = {{1, 0}, {1, 0}};
  d.caption = shown;
  FrameInputs in;
  CaptionLayer& layer = comp_.caption_layer();
  ASSERT_TRUE(layer.update(scene, d, in));
  const std::uint64_t first = layer.stamp();
  ASSERT_TRUE(layer.update(scene, d, in));
  EXPECT_EQ(layer.stamp(), first) << "drawn again with nothing changed";
  scene.captions[0].words[1].text = "shell.";
  ASSERT_TRUE(layer.update(scene, d, in));
  EXPECT_NE(layer.stamp(), first) << "the corrected word is not drawn";
  // A frame naming a cue the scene no longer has shows no caption.
  d.caption->block = 3;
  EXPECT_TRUE(layer.update(scene, d, in));
}

TEST_F(CompositorTest, MasksReplaceTheScreenTheFrameSamples) {
  ASSERT_TRUE(upload_grey(200));
  MaskStyle style;
  style.redact_color = Color::bytes(255, 0, 0);
  style.corner_radius = 0;
  MaskFrameItem redact;
  redact.kind = MaskKind::Redact;
  redact.rect = {0, 0, 0.5, 1};
  redact.opacity = 1;
  std::vector<std::uint8_t> got;
  ASSERT_TRUE(comp_.submit_frame(frame(), got));  // drawn once without masks
  comp_.set_content_masks({redact}, style, 1.0);
  auto r = comp_.submit_frame(frame(), got);
  ASSERT_TRUE(r && *r) << test::error_text(r);
  ASSERT_TRUE(comp_.finish_frames(got));
  // The same blocks, but the masks changed: drawn again, not skipped.
  EXPECT_EQ(comp_.counters().skipped_frames, 0u);
  EXPECT_FALSE(comp_.content_passes().empty());
  auto at = [&](std::uint32_t x, std::uint32_t y, int c) { return int(got[(std::size_t(y) * kW + x) * 4 + c]); };
  // BGRA rows: red is byte 2.
  EXPECT_NEAR(at(10, 18, 2), 255, 2);
  EXPECT_NEAR(at(10, 18, 1), 0, 2);
  EXPECT_NEAR(at(50, 18, 1), 200, 2);
  // Without masks the frame samples the screen itself again.
  comp_.set_content_masks({}, style, 1.0);
  auto plain = comp_.render_to_bytes(frame());
  ASSERT_TRUE(plain) << test::error_text(plain);
  EXPECT_TRUE(comp_.content_passes().empty());
  EXPECT_NEAR(green(*plain, kW, 10, 18), 200, 2);
}

// Frames that differ only in what lies over the screen copy its interior
// from the kept screen picture; a new screen frame or other masks show at
// once.
TEST_F(CompositorTest, NewScreenFramesAndMasksShowThroughTheKeptScreenPicture) {
  ASSERT_TRUE(upload_grey(200));
  FrameBlocks f = frame();
  f.u.screen_now = f.u.screen_prev = {32, 18, 26, 15};
  bool kept = false;
  auto shown = [&](float t, std::uint32_t x, int c) {
    f.u.time = t;  // another frame, the same screen
    auto px = comp_.render_to_bytes(f);
    EXPECT_TRUE(px) << test::error_text(px);
    kept = kept || comp_.composite_pass().used_screen_picture();
    return px ? int((*px)[(std::size_t(18) * kW + x) * 4 + c]) : -1;
  };
  for (float t : {0.f, 1.f, 2.f}) EXPECT_NEAR(shown(t, 20, 1), 200, 2);
  EXPECT_TRUE(kept);
  ASSERT_TRUE(upload_grey(90));
  for (float t : {3.f, 4.f, 5.f}) EXPECT_NEAR(shown(t, 20, 1), 90, 2);
  MaskStyle style;
  style.redact_color = Color::bytes(255, 0, 0);
  style.corner_radius = 0;
  MaskFrameItem redact;
  redact.kind = MaskKind::Redact;
  redact.rect = {0, 0, 0.5, 1};
  redact.opacity = 1;
  comp_.set_content_masks({redact}, style, 1.0);
  for (float t : {6.f, 7.f, 8.f}) EXPECT_NEAR(shown(t, 20, 2), 255, 2);
  comp_.set_content_masks({}, style, 1.0);
  for (float t : {9.f, 10.f}) EXPECT_NEAR(shown(t, 20, 1), 90, 2);
}

TEST_F(CompositorTest, PointerSpriteFromTheCachesKeepsTheFrameKeyWhenUnchanged) {
  ASSERT_TRUE(upload_grey(90));
  const PointerKey hand{1, std::nullopt, true};
  auto s = comp_.pointer_layer().use(CursorTheme::Soft, hand);
  ASSERT_TRUE(s) << test::error_text(s);
  EXPECT_TRUE((*s)->mask);
  std::vector<std::uint8_t> got;
  ASSERT_TRUE(comp_.submit_frame(frame(), got));
  ASSERT_TRUE(comp_.pointer_layer().use(CursorTheme::Soft, hand));
  ASSERT_TRUE(comp_.submit_frame(frame(), got));
  EXPECT_EQ(comp_.counters().skipped_frames, 1u);
  // Another shape is a new input: drawn again.
  ASSERT_TRUE(comp_.pointer_layer().use(CursorTheme::Soft, PointerKey{2, std::nullopt, true}));
  ASSERT_TRUE(comp_.submit_frame(frame(), got));
  EXPECT_EQ(comp_.counters().skipped_frames, 1u);
  EXPECT_EQ(test::error_text(comp_.pointer_layer().use(CursorTheme::Soft, PointerKey{std::nullopt, "gone", false})),
            "no pointer picture \"gone\"");
  ASSERT_TRUE(comp_.finish_frames(got));
}

// The held picture of a join is drawn from the held frame in layer mode,
// once per description; frames under a join show it.
TEST_F(CompositorTest, HeldPictureIsDrawnOnceAndShownUnderTheFrame) {
  ASSERT_TRUE(upload_grey(200));
  std::vector<std::uint8_t> red(std::size_t(kW) * kH * 4);
  for (std::size_t i = 0; i < red.size(); i += 4) red[i + 2] = 255, red[i + 3] = 255;  // BGRA
  ASSERT_TRUE(comp_.upload_frame(FrameSlot::Held, VideoFrame{red, kW, kH, 0.2126f, 0.0722f, PixelFormat::Bgra}));
  FrameBlocks held = frame();
  held.u.screen_now = held.u.screen_prev = {16, 18, 12, 8};  // the window on the left
  auto drew = comp_.prepare_held_picture(held);
  ASSERT_TRUE(drew) << test::error_text(drew);
  EXPECT_TRUE(*drew);
  EXPECT_FALSE(comp_.has_pending_work());  // submitted at once, with the conversions
  auto again = comp_.prepare_held_picture(held);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  EXPECT_EQ(comp_.held_layer().texture().width, kW);

  FrameBlocks f = frame();
  f.u.screen_now = f.u.screen_prev = {48, 18, 12, 8};  // the incoming window on the right
  auto red_at = [](const std::vector<std::uint8_t>& px, std::uint32_t x, std::uint32_t y) {
    return px[(std::size_t(y) * kW + x) * 4 + 2];
  };
  auto plain = comp_.render_to_bytes(f);
  ASSERT_TRUE(plain) << test::error_text(plain);
  EXPECT_LT(red_at(*plain, 16, 18), 10);
  apply_held(f.u, HeldParams{{32, 18}, {0, 0}, {0, 0}, 1, 1, 1, 1, 0});
  auto under = comp_.render_to_bytes(f);
  ASSERT_TRUE(under) << test::error_text(under);
  EXPECT_NEAR(red_at(*under, 16, 18), 255, 2);
  EXPECT_NEAR(green(*under, kW, 16, 18), 0, 2);
  EXPECT_NEAR(green(*under, kW, 48, 18), 200, 2);

  // A new held frame is drawn again.
  ASSERT_TRUE(comp_.upload_frame(FrameSlot::Held, VideoFrame{red, kW, kH, 0.2126f, 0.0722f, PixelFormat::Bgra}));
  auto redrawn = comp_.prepare_held_picture(held);
  ASSERT_TRUE(redrawn);
  EXPECT_TRUE(*redrawn);
}

TEST_F(CompositorTest, HeldPictureWithoutAHeldFrameKeepsThePendingWork) {
  ASSERT_TRUE(upload_grey(90));
  ASSERT_TRUE(comp_.has_pending_work());
  EXPECT_EQ(test::error_text(comp_.prepare_held_picture(frame())), "no screen frame uploaded");
  // The screen's mips still reach the next frame.
  EXPECT_TRUE(comp_.has_pending_work());
  auto px = comp_.render_to_bytes(frame());
  ASSERT_TRUE(px) << test::error_text(px);
  EXPECT_NEAR(green(*px, kW, 10, 10), 90, 2);
}

// The camera step runs when its settings change the picture, once per
// camera frame and settings, and the frames show its result.
TEST_F(CompositorTest, CameraStepRunsOnChangeAndItsPictureIsShown) {
  ASSERT_TRUE(upload_grey(30));
  std::vector<std::uint8_t> cam(8 * 8 * 4, 100);
  ASSERT_TRUE(comp_.camera_layer().upload_bgra(8, 8, cam));
  FrameBlocks f = frame();
  f.u.cam_opacity = 1;
  f.u.cam_center = {32, 18};
  f.u.cam_half = {10, 10};
  f.u.crop_size = {1, 1};
  f.u.cam_aspect = 1;
  camera_fx::Fx neutral;
  ASSERT_TRUE(comp_.prepare_camera(neutral, std::nullopt, 0));
  EXPECT_EQ(comp_.camera_layer().look().runs(), 0u);
  auto plain = comp_.render_to_bytes(f);
  ASSERT_TRUE(plain) << test::error_text(plain);
  EXPECT_NEAR(green(*plain, kW, 32, 18), 100, 2);

  camera_fx::Fx brighter;
  brighter.gain_p = {2, 2, 2, 0};
  brighter.gain_r = {2, 2, 2, 0};
  ASSERT_TRUE(comp_.prepare_camera(brighter, std::nullopt, 0));
  ASSERT_TRUE(comp_.prepare_camera(brighter, std::nullopt, 0));
  EXPECT_EQ(comp_.camera_layer().look().runs(), 1u);
  auto lit = comp_.render_to_bytes(f);  // the same blocks: not skipped
  ASSERT_TRUE(lit) << test::error_text(lit);
  EXPECT_GT(green(*lit, kW, 32, 18), 125);
  EXPECT_NEAR(green(*lit, kW, 2, 2), 30, 2);

  // A new camera frame runs the step again; until then the plain frame shows.
  ASSERT_TRUE(comp_.camera_layer().upload_bgra(8, 8, cam));
  ASSERT_TRUE(comp_.prepare_camera(brighter, std::nullopt, 0));
  EXPECT_EQ(comp_.camera_layer().look().runs(), 2u);
  // Too small a camera frame shows as it is.
  std::vector<std::uint8_t> tiny(3 * 3 * 4, 100);
  ASSERT_TRUE(comp_.camera_layer().upload_bgra(3, 3, tiny));
  ASSERT_TRUE(comp_.prepare_camera(brighter, std::nullopt, 0));
  EXPECT_EQ(comp_.camera_layer().look().runs(), 2u);
}

TEST(CameraStepNeeded, AnyAmountThatChangesThePicture) {
  camera_fx::Fx fx;
  EXPECT_FALSE(camera_step_needed(fx));
  struct Case {
    const char* name;
    void (*change)(camera_fx::Fx&);
  };
  for (Case c : {Case{"denoise", [](camera_fx::Fx& f) { f.fx[0] = 0.2f; }},
                 Case{"glow", [](camera_fx::Fx& f) { f.fx[2] = 0.1f; }},
                 Case{"dim room", [](camera_fx::Fx& f) { f.fx[3] = 0.5f; }},
                 Case{"touch up", [](camera_fx::Fx& f) { f.touch[0] = 0.5f; }},
                 Case{"sharpen", [](camera_fx::Fx& f) { f.touch[3] = 0.5f; }},
                 Case{"room gain", [](camera_fx::Fx& f) { f.gain_r[1] = 0.9f; }},
                 Case{"key light", [](camera_fx::Fx& f) { f.key[3] = 0.4f; }},
                 Case{"contrast", [](camera_fx::Fx& f) { f.tone[2] = -0.2f; }},
                 Case{"colour look", [](camera_fx::Fx& f) { f.lut_min[3] = 0.7f; }}}) {
    camera_fx::Fx f;
    c.change(f);
    EXPECT_TRUE(camera_step_needed(f)) << c.name;
  }
  fx.gain_p[3] = 0.1f;  // the eye width alone changes nothing
  fx.face = {0.5f, 0.4f, 0.2f, 0.3f};
  EXPECT_FALSE(camera_step_needed(fx));
}

}  // namespace
}  // namespace palvoro::compositor
