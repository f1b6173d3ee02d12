// A scene drawn at output times: the screen, the background, an automatic
// zoom, the pointer and a caption, read back as pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <filesystem>
#include <string>
#include <vector>

#include "base/src/fsutil.h"
#include "base/testing/testing.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/gpu/frame_build.h"
#include "compositor/testing/scene_fixture.h"
#include "compositor/tests/device_fixture.h"
#include "compositor/tests/gpu/golden_png.h"
#include "compositor/tests/scene/project_scene.h"
#include "recording-format/src/cursors.h"

namespace palvoro::compositor {
namespace {

constexpr std::uint32_t kW = 320, kH = 180;
// The recorded screen: 192 × 108 grey with a red block where the click lands
// (recorded pixels 1400..1560 × 240..400 of 1920 × 1080).
constexpr std::uint32_t kSw = 192, kSh = 108;
constexpr double kClickX = 1480, kClickY = 320;

std::vector<std::uint8_t> screen_picture() {
  std::vector<std::uint8_t> bgra(std::size_t(kSw) * kSh * 4);
  for (std::uint32_t y = 0; y < kSh; ++y) {
    for (std::uint32_t x = 0; x < kSw; ++x) {
      std::uint8_t* p = &bgra[(std::size_t(y) * kSw + x) * 4];
      const bool red = x >= 140 && x < 156 && y >= 24 && y < 40;
      p[0] = red ? 0 : 150;
      p[1] = red ? 0 : 150;
      p[2] = red ? 255 : 150;
      p[3] = 255;
    }
  }
  return bgra;
}

// Red pixels of a BGRA frame.
int red_pixels(const std::vector<std::uint8_t>& bgra) {
  int n = 0;
  for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
    if (bgra[i + 2] > 200 && bgra[i + 1] < 60 && bgra[i] < 60) ++n;
  }
  return n;
}

// Pixels of two frames that differ clearly, and the top row where they do.
std::pair<int, std::uint32_t> changed_pixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int n = 0;
  std::uint32_t top = kH;
  for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a[i + c]) - int(b[i + c])));
    if (d > 40) {
      ++n;
      top = std::min(top, std::uint32_t(i / 4 / kW));
    }
  }
  return {n, top};
}

void write_png(const std::string& name, const std::vector<std::uint8_t>& bgra) {
  test::write_golden_bgra(name, kW, kH, bgra);
}

class FrameDrawTest : public test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (!ready()) return;
    auto c = Compositor::create(*device_, kW, kH);
    ASSERT_TRUE(c) << test::error_text(c);
    comp_ = std::move(*c);

    auto f = test::RecordingFixture::one_session(10);
    f.move(1100, 400, 800);
    f.move(2200, kClickX, kClickY);
    f.down(3000, kClickX, kClickY);
    f.up(3080, kClickX, kClickY);
    f.write(dir_.path());
    auto rec = LoadedRecording::load(dir_.path());
    ASSERT_TRUE(rec) << test::error_text(rec);
    rec_ = std::move(*rec);
  }

  static Style style() {
    Style s;
    s.width = kW;
    s.height = kH;
    s.fps = 30;
    s.background.choice = Background::Solid{Color::rgba(0.1f, 0.3f, 0.6f)};
    s.cursor.hide_while_typing = false;
    s.captions.size = 90;
    s.motion_blur.enabled = false;
    return s;
  }

  Scene scene(const Style& st, bool zoom) {
    Scene sc = test::project_scene(rec_, st);
    sc.zoom_track.clear();
    if (zoom) {
      ZoomSegment z;
      z.fixed = true;
      z.target = {kClickX / 1920, kClickY / 1080};
      z.start = 2.5;
      z.end = 7;
      z.level = 2.5;
      sc.zoom_track.push_back(z);
    }
    return sc;
  }

  void upload_screen() {
    const auto pic = screen_picture();
    ASSERT_TRUE(comp_.upload_screen_frame(BgraFrame{pic, kSw, kSh, kSw * 4}));
  }

  test::TempDir dir_{"frame-draw"};
  LoadedRecording rec_;
  Compositor comp_;
};

TEST_F(FrameDrawTest, AZoomEnlargesTheClickedAreaAndTheCaptionIsDrawnOverIt) {
  if (!ready()) return;
  Scene sc = scene(style(), true);
  sc.captions.push_back(CaptionCue{{{"Click", 3500, 4000}, {"here", 4000, 6000}}, std::nullopt, false, false});
  upload_screen();

  auto before = comp_.render_scene_to_bytes(sc, 1.0);
  ASSERT_TRUE(before) << test::error_text(before);
  auto zoomed = comp_.render_scene_to_bytes(sc, 5.0);
  ASSERT_TRUE(zoomed) << test::error_text(zoomed);
  Scene quiet = sc;
  quiet.captions.clear();
  auto no_caption = comp_.render_scene_to_bytes(quiet, 5.0);
  ASSERT_TRUE(no_caption) << test::error_text(no_caption);
  write_png("frame_plain.png", *before);
  write_png("frame_zoomed_caption.png", *zoomed);

  // The block covers 16 of the 192 recorded columns: about 25 × 25 output
  // pixels on a padded screen about 295 pixels wide, and 2.5 times that
  // each way once zoomed.
  const int plain = red_pixels(*before), big = red_pixels(*zoomed);
  EXPECT_GT(plain, 400);
  EXPECT_LT(plain, 800);
  EXPECT_GT(big, plain * 4);

  // The caption: a block of changed pixels in the lower part of the frame,
  // drawn over the zoomed screen (it does not zoom with it).
  const auto [changed, top] = changed_pixels(*zoomed, *no_caption);
  EXPECT_GT(changed, 150);
  EXPECT_GT(top, kH / 2);
}

TEST_F(FrameDrawTest, TheZoomKeepsTheClickUnderTheSameRecordedPoint) {
  if (!ready()) return;
  Scene sc = scene(style(), true);
  upload_screen();
  memo::FrameScope frame;
  // Once the zoom has settled, the recorded click point maps inside the view
  // and the view is 2.5 times the screen.
  const ScreenPlacement p = memo::placement_at(sc, 5.0);
  EXPECT_NEAR(p.view_size.x / p.screen.size.x, 2.5, 0.01);
  const ::palvoro::Vec2 click = sc.output_point_of_pixel(5.0, {kClickX, kClickY});
  EXPECT_GT(click.x, 0);
  EXPECT_LT(click.x, kW);
  EXPECT_GT(click.y, 0);
  EXPECT_LT(click.y, kH);
  // The pointer's hotspot sits on the click, fully shown.
  auto blocks = comp_.prepare_frame(sc, 5.0);
  ASSERT_TRUE(blocks) << test::error_text(blocks);
  EXPECT_NEAR(blocks->u.cursor_pos.x, click.x, 0.5);
  EXPECT_NEAR(blocks->u.cursor_pos.y, click.y, 0.5);
  EXPECT_GT(blocks->u.cursor_opacity, 0.99f);
  EXPECT_GT(blocks->u.cursor_size.x, 4);
  // Unzoomed, the view is the screen.
  const ScreenPlacement q = memo::placement_at(sc, 1.0);
  EXPECT_EQ(q.view_size.x, q.screen.size.x);
  EXPECT_EQ(q.view_centre.x, q.screen.centre.x);
}

// The default style over the recording folder as it stands: the automatic
// zoom at the click, with motion blur while it moves in.
TEST_F(FrameDrawTest, TheDefaultStyleZoomsInOnTheClickOfABareRecording) {
  if (!ready()) return;
  Style st;
  st.width = kW;
  st.height = kH;
  auto sc = Scene::for_recording(dir_.path(), st);
  ASSERT_TRUE(sc) << test::error_text(sc);
  ASSERT_FALSE(sc->zoom_track.empty());
  const ZoomSegment& z = sc->zoom_track.front();
  upload_screen();
  comp_.set_motion_blur_samples(st.motion_blur.export_samples);
  auto still = comp_.render_scene_to_bytes(*sc, 0.2);
  ASSERT_TRUE(still) << test::error_text(still);
  // Moving in: motion blur samples are taken.
  double moving_t = z.start + 0.1;
  auto moving = comp_.prepare_frame(*sc, moving_t);
  ASSERT_TRUE(moving) << test::error_text(moving);
  EXPECT_GT(moving->u.screen_samples, 1u);
  auto blurred = comp_.render_scene_to_bytes(*sc, moving_t);
  ASSERT_TRUE(blurred) << test::error_text(blurred);
  auto held = comp_.render_scene_to_bytes(*sc, std::min(z.start + 1.5, z.end - 0.1));
  ASSERT_TRUE(held) << test::error_text(held);
  write_png("default_still.png", *still);
  write_png("default_zooming.png", *blurred);
  write_png("default_zoomed.png", *held);
  EXPECT_GT(red_pixels(*held), red_pixels(*still) * 2);
}

// A camera bubble in the lower right corner, drawn from the uploaded camera
// frame, and the caption stepping above it.
TEST_F(FrameDrawTest, TheCameraBubbleShowsTheCameraFrame) {
  if (!ready()) return;
  Style st = style();
  st.camera.mirror = false;
  Scene sc = scene(st, false);
  sc.camera = CameraTrack{};
  sc.camera->picture_size = {64, 48};
  sc.camera->layout_spans.push_back({0, 10, CameraLayout::Bubble});
  upload_screen();
  std::vector<std::uint8_t> green(64 * 48 * 4);
  for (std::size_t i = 0; i < green.size(); i += 4) green[i + 1] = 220, green[i + 3] = 255;
  ASSERT_TRUE(comp_.camera_layer().upload_bgra(64, 48, green));
  auto blocks = comp_.prepare_frame(sc, 5.0);
  ASSERT_TRUE(blocks) << test::error_text(blocks);
  EXPECT_NEAR(blocks->u.cam_opacity, 1, 1e-3);
  const Vec2 c = blocks->u.cam_center;
  EXPECT_GT(c.x, kW / 2);
  EXPECT_GT(c.y, kH / 2);
  auto frame = comp_.render_scene_to_bytes(sc, 5.0);
  ASSERT_TRUE(frame) << test::error_text(frame);
  write_png("camera_bubble.png", *frame);
  const std::size_t i = (std::size_t(c.y) * kW + std::size_t(c.x)) * 4;
  EXPECT_LT((*frame)[i + 0], 40);
  EXPECT_GT((*frame)[i + 1], 180);
  EXPECT_LT((*frame)[i + 2], 40);
}

TEST_F(FrameDrawTest, ASupersampledFrameMatchesThePlainOne) {
  if (!ready()) return;
  Style st = style();
  Scene plain = scene(st, true);
  st.output.supersample = true;
  Scene fine = scene(st, true);
  upload_screen();
  auto a = comp_.render_scene_to_bytes(plain, 5.0);
  ASSERT_TRUE(a) << test::error_text(a);
  auto b = comp_.render_scene_to_bytes(fine, 5.0);
  ASSERT_TRUE(b) << test::error_text(b);
  ASSERT_EQ(a->size(), b->size());
  write_png("supersampled.png", *b);
  // Only edges differ: the same picture, smoother.
  const auto [changed, top] = changed_pixels(*a, *b);
  (void)top;
  EXPECT_LT(changed, int(kW * kH / 50));
  EXPECT_NEAR(red_pixels(*b), red_pixels(*a), red_pixels(*a) / 10);
}

TEST_F(FrameDrawTest, ALaptopFrameIsDrawnRoundTheScreen) {
  if (!ready()) return;
  Style st = style();
  st.device.frame = DeviceFrame::Laptop;
  st.device.finish = DeviceFinish::Dark;
  Scene sc = scene(st, false);
  upload_screen();
  auto blocks = comp_.prepare_frame(sc, 1.0);
  ASSERT_TRUE(blocks) << test::error_text(blocks);
  ASSERT_EQ(blocks->u.device_kind, 3u);
  auto frame = comp_.render_scene_to_bytes(sc, 1.0);
  ASSERT_TRUE(frame) << test::error_text(frame);
  write_png("laptop.png", *frame);
  // Just below the screen, in the laptop's chin: the dark body, not the
  // blue background.
  const Vec4 r = blocks->u.screen_now;
  const double shorter = 2 * std::min(r.z, r.w);
  const std::size_t x = std::size_t(r.x), y = std::size_t(r.y + r.w + 0.05 * shorter);
  ASSERT_LT(y, kH);
  const std::uint8_t* px = &(*frame)[(y * kW + x) * 4];
  EXPECT_LT(px[0], 90) << int(px[0]) << " " << int(px[1]) << " " << int(px[2]);
}

TEST_F(FrameDrawTest, AnUnchangedHeldPictureIsNotDrawnAgain) {
  if (!ready()) return;
  Scene sc = scene(style(), false);
  upload_screen();
  auto target = gpu::create_texture(*device_, "held", kW, kH, gpu::TextureFormat::Bgra8UnormSrgb,
                                    gpu::texture_usage::kTextureBinding | gpu::texture_usage::kRenderAttachment);
  ASSERT_TRUE(target) << test::error_text(target);
  HeldParams layer;
  layer.mode = kHeldLayerMode;
  auto draw = [&](double t) {
    auto enc = device_->create_command_encoder("held");
    auto drawn = comp_.draw_frame(sc, t, enc, target->view, layer);
    EXPECT_TRUE(drawn) << test::error_text(drawn);
    EXPECT_TRUE(device_->queue().submit(enc));
    return drawn && *drawn;
  };
  EXPECT_TRUE(draw(8.0));
  EXPECT_FALSE(draw(8.0));
  // Another screen frame is another picture.
  upload_screen();
  EXPECT_TRUE(draw(8.0));
}

TEST_F(FrameDrawTest, TheRecordingsPointerPicturesAreFiledByName) {
  if (!ready()) return;
  Scene sc = scene(style(), false);
  sc.cursor_folder = dir_.path() / "cursors";
  CursorImage img;
  img.width = img.height = 24;
  img.rgba.assign(24 * 24 * 4, 0);
  for (std::size_t i = 0; i < 12 * 24 * 4; i += 4) img.rgba[i + 3] = 255;  // the top half opaque black
  auto png = cursors::encode_png(img);
  ASSERT_TRUE(png);
  std::filesystem::create_directories(sc.cursor_folder);
  ASSERT_TRUE(fsutil::write_atomic(sc.cursor_folder / "a1.png",
                                   std::string_view(reinterpret_cast<const char*>(png->data()), png->size())));
  sc.cursor_images["a1"] = CursorInfo{"a1.png", 12, 12, 3, 2, 2, {}};
  ASSERT_TRUE(comp_.load_pointer_pictures(sc));
  auto sprite = comp_.pointer_layer().sprites().sprite(CursorTheme::Classic, PointerKey{std::nullopt, "a1", false});
  ASSERT_TRUE(sprite) << test::error_text(sprite);
  EXPECT_EQ((*sprite)->size.x, 12);
  EXPECT_EQ((*sprite)->hotspot.x, 3);
  EXPECT_EQ((*sprite)->scale, 2);

  // A name that is not a plain file name, or a file that is not there, is
  // an error naming the picture.
  for (const char* bad : {"../a1.png", "missing.png"}) {
    Scene other = sc;
    other.cursor_images = {{"b", CursorInfo{bad, 12, 12, 0, 0, 1, {}}}};
    auto r = comp_.load_pointer_pictures(other);
    ASSERT_FALSE(r) << bad;
    EXPECT_NE(r.error().to_string().find(bad), std::string::npos) << r.error().to_string();
  }
}

// A terminal's text pointer as a take over it records it (the X server's
// own 9 × 16 beam, black in a white outline): it is drawn as the built-in
// text beam, not as the up-down arrow its proportions suggest.
TEST_F(FrameDrawTest, ATerminalsTextPointerIsDrawnAsTheTextBeam) {
  if (!ready()) return;
  static constexpr const char* kBeam[] = {
      "oooo.oooo", "o###o###o", "ooo###ooo", "..oo#oo..", "...o#o...", "...o#o...", "...o#o...", "...o#o...",
      "...o#o...", "...o#o...", "...o#o...", "...o#o...", "..oo#oo..", "ooo###ooo", "o###o###o", "oooo.oooo"};
  CursorImage img;
  img.width = 9;
  img.height = 16;
  img.hotspot_x = 4;
  img.hotspot_y = 8;
  for (const char* row : kBeam)
    for (const char* c = row; *c; ++c) {
      const std::uint8_t v = *c == '#' ? 0 : 255;
      img.rgba.insert(img.rgba.end(), {v, v, v, std::uint8_t(*c == '.' ? 0 : 255)});
    }
  auto f = test::RecordingFixture::one_session(10);
  f.move(1000, kClickX - 600, kClickY + 300);
  f.cursor(1000, "beam");
  f.move(2000, kClickX - 600, kClickY + 300);
  f.write(dir_.path());
  auto rec = LoadedRecording::load(dir_.path());
  ASSERT_TRUE(rec) << test::error_text(rec);
  Style st = style();
  st.cursor.vector_cursors = VectorCursors::Always;
  Scene sc = test::project_scene(*rec, st);
  sc.zoom_track.clear();
  sc.cursor_folder = dir_.path() / "cursors";
  auto png = cursors::encode_png(img);
  ASSERT_TRUE(png);
  std::filesystem::create_directories(sc.cursor_folder);
  ASSERT_TRUE(fsutil::write_atomic(sc.cursor_folder / "beam.png",
                                   std::string_view(reinterpret_cast<const char*>(png->data()), png->size())));
  sc.cursor_images["beam"] = CursorInfo{"beam.png", 9, 16, 4, 8, 1, {}};
  ASSERT_TRUE(comp_.load_pointer_pictures(sc));
  const PointerKey key = comp_.pointer_layer().sprites().choose(VectorCursors::Always, "beam", 1, st.cursor.size);
  EXPECT_EQ(key.shape, std::optional<int>(int(cursor_shapes::Shape::IBeam)));
  upload_screen();
  auto frame = comp_.render_scene_to_bytes(sc, 2.5);
  ASSERT_TRUE(frame) << test::error_text(frame);
  write_png("frame_text_pointer.png", *frame);
}

TEST_F(FrameDrawTest, WithoutAScreenFrameTheDrawFails) {
  if (!ready()) return;
  Scene sc = scene(style(), false);
  auto r = comp_.render_scene_to_bytes(sc, 1.0);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().to_string().find("no screen frame uploaded"), std::string::npos);
}

}  // namespace
}  // namespace palvoro::compositor
