// The camera layer on the GPU: the person matte's upload, the rule that the
// same matte is handed over once, the cut-out drawn with and without a
// matte, and the camera step run from the style, the light analysis and the
// matte only when they ask for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/testing/testing.h"
#include "compositor/src/camera/camera_analysis.h"
#include "compositor/src/camera/portrait.h"
#include "compositor/src/gpu/camera_matte.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/testing/camera_recording.h"
#include "compositor/testing/scene_fixture.h"
#include "compositor/tests/device_fixture.h"
#include "compositor/tests/gpu/golden_png.h"
#include "compositor/tests/scene/project_scene.h"

namespace palvoro::compositor {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kW = 320, kH = 180;
constexpr std::uint32_t kCw = 64, kCh = 48;

// One BGRA colour over a whole picture.
std::vector<std::uint8_t> solid_bgra(std::uint32_t w, std::uint32_t h, std::uint8_t b, std::uint8_t g,
                                     std::uint8_t r) {
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) px[i] = b, px[i + 1] = g, px[i + 2] = r, px[i + 3] = 255;
  return px;
}

// A matte whose left half is clear and right half is the person.
webcam::Matte half_matte(double time = 0) { return test::half_matte(time, kCw, kCh); }

class CameraLayerTest : public test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (!ready()) return;
    auto c = Compositor::create(*device_, kW, kH);
    ASSERT_TRUE(c) << test::error_text(c);
    comp_ = std::move(*c);
    auto f = test::RecordingFixture::one_session(10);
    f.write(dir_.path() / "rec");
    auto rec = LoadedRecording::load(dir_.path() / "rec");
    ASSERT_TRUE(rec) << test::error_text(rec);
    rec_ = std::move(*rec);
  }

  Scene scene(CameraLayout layout, const Style& st) {
    Scene sc = test::project_scene(rec_, st);
    sc.zoom_track.clear();
    sc.camera = CameraTrack{};
    sc.camera->picture_size = {kCw, kCh};
    sc.camera->layout_spans.push_back({0, 10, layout});
    return sc;
  }

  static Style style() {
    Style s;
    s.width = kW;
    s.height = kH;
    s.fps = 30;
    s.background.choice = Background::Solid{Color::rgba(0.1f, 0.3f, 0.6f)};
    s.motion_blur.enabled = false;
    s.camera.mirror = false;
    s.camera.face_tracking = false;
    s.camera.shadow = 0;
    return s;
  }

  void upload_pictures(std::uint8_t camera_green = 220) {
    const auto screen = solid_bgra(96, 54, 150, 150, 150);
    ASSERT_TRUE(comp_.upload_screen_frame(BgraFrame{screen, 96, 54, 96 * 4}));
    ASSERT_TRUE(comp_.camera_layer().upload_bgra(kCw, kCh, solid_bgra(kCw, kCh, 0, camera_green, 0)));
  }

  // The output pixel over camera picture point (x, y) in 0..1, from the
  // frame's camera fields (not mirrored); none when it lies off the frame.
  static std::optional<std::pair<int, int>> over_camera(const FrameBlocks& f, double x, double y) {
    const Uniforms& u = f.u;
    const double rx = (x - u.crop_origin.x) / u.crop_size.x, ry = (y - u.crop_origin.y) / u.crop_size.y;
    if (rx < 0 || rx > 1 || ry < 0 || ry > 1) return std::nullopt;
    const int px = int(u.cam_center.x + (rx - 0.5) * 2 * u.cam_half.x);
    const int py = int(u.cam_center.y + (ry - 0.5) * 2 * u.cam_half.y);
    if (px < 0 || py < 0 || px >= int(kW) || py >= int(kH)) return std::nullopt;
    return std::pair{px, py};
  }

  static std::array<int, 3> bgr(const std::vector<std::uint8_t>& frame, std::pair<int, int> p) {
    const std::size_t i = (std::size_t(p.second) * kW + std::size_t(p.first)) * 4;
    return {frame[i], frame[i + 1], frame[i + 2]};
  }

  test::TempDir dir_{"camera-layer"};
  LoadedRecording rec_;
  Compositor comp_;
};

TEST_F(CameraLayerTest, MatteUploadsKeepTheirTextureUntilTheSizeChanges) {
  if (!ready()) return;
  EXPECT_FALSE(comp_.camera_layer().has_matte());
  const std::uint64_t uploads = comp_.counters().camera_uploads;
  const auto m = half_matte();
  PV_ASSERT_OK(comp_.camera_layer().upload_matte(m.pixels, kCw, kCh));
  EXPECT_TRUE(comp_.camera_layer().has_matte());
  EXPECT_EQ(comp_.counters().camera_uploads, uploads + 1);
  EXPECT_EQ(comp_.camera_layer().matte().width, kCw);
  EXPECT_EQ(comp_.camera_layer().matte().height, kCh);
  EXPECT_EQ(comp_.camera_layer().matte().format, gpu::TextureFormat::R8Unorm);
  const auto* first = comp_.camera_layer().matte().texture.impl().get();

  // The same size again writes into the same texture; another size makes a
  // new one.
  PV_ASSERT_OK(comp_.camera_layer().upload_matte(m.pixels, kCw, kCh));
  EXPECT_EQ(comp_.camera_layer().matte().texture.impl().get(), first);
  const std::vector<std::uint8_t> small(5 * 3, 128);
  PV_ASSERT_OK(comp_.camera_layer().upload_matte(small, 5, 3));
  EXPECT_NE(comp_.camera_layer().matte().texture.impl().get(), first);
  EXPECT_EQ(comp_.camera_layer().matte().width, 5u);
  EXPECT_EQ(comp_.counters().matte_uploads, 3u);

  // Wrong sizes are refused with the sizes in the message, and leave the
  // matte as it was.
  const std::uint32_t side = device_->max_texture_side();
  struct Bad {
    std::uint32_t w, h;
    std::size_t bytes;
  };
  for (const Bad& b : {Bad{0, 3, 0}, Bad{5, 0, 0}, Bad{5, 3, 14}, Bad{5, 3, 16}, Bad{side + 1, 1, side + 1}}) {
    const std::vector<std::uint8_t> bytes(b.bytes, 1);
    const Status st = comp_.camera_layer().upload_matte(bytes, b.w, b.h);
    ASSERT_FALSE(st) << b.w << " × " << b.h;
    EXPECT_NE(st.error().to_string().find(std::to_string(b.w) + " × " + std::to_string(b.h)), std::string::npos)
        << st.error().to_string();
  }
  EXPECT_TRUE(comp_.camera_layer().has_matte());
  EXPECT_EQ(comp_.camera_layer().matte().width, 5u);
  EXPECT_EQ(comp_.counters().matte_uploads, 3u);

  comp_.camera_layer().clear_matte();
  EXPECT_FALSE(comp_.camera_layer().has_matte());
}

TEST_F(CameraLayerTest, TheSameMatteIsHandedOverOnce) {
  if (!ready()) return;
  MatteUploads mattes;
  auto at = [](std::size_t source, double time, std::uint64_t generation = 0) {
    return CameraMatte{CameraMatteKey{source, whole_microseconds(time), generation},
                       std::make_shared<const webcam::Matte>(half_matte(time))};
  };
  struct Step {
    std::optional<CameraMatte> matte;
    bool changed;
  };
  // The same key from another lookup (a later camera time that finds the
  // same matte) is not uploaded again; another time or another source is;
  // losing the matte clears the compositor's once; mattes made again (a
  // network that came later) at the same time are uploaded again.
  const std::vector<Step> steps = {
      {at(0, 0.5), true},  {at(0, 0.5), false}, {at(0, 1.0), true}, {at(1, 1.0), true},
      {std::nullopt, true}, {std::nullopt, false}, {at(1, 1.0), true}, {at(1, 1.0, 1), true},
      {at(1, 1.0, 1), false},
  };
  std::uint64_t expected_uploads = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    auto changed = mattes.show(comp_, steps[i].matte);
    PV_ASSERT_OK(changed);
    EXPECT_EQ(*changed, steps[i].changed) << "step " << i;
    if (steps[i].changed && steps[i].matte) ++expected_uploads;
    EXPECT_EQ(comp_.camera_layer().has_matte(), steps[i].matte.has_value()) << "step " << i;
  }
  // The uploads and one clear, each counted.
  EXPECT_EQ(comp_.counters().matte_uploads, expected_uploads + 1);

  // A new camera decoder forgets the key: the same matte goes over again.
  mattes.forget();
  auto again = mattes.show(comp_, at(1, 1.0));
  PV_ASSERT_OK(again);
  EXPECT_TRUE(*again);

  // A damaged matte is an error, and no key is kept for it.
  CameraMatte bad = at(2, 3.0);
  auto short_matte = std::make_shared<webcam::Matte>(half_matte(3.0));
  short_matte->pixels.resize(10);
  bad.matte = short_matte;
  EXPECT_FALSE(mattes.show(comp_, bad));
  EXPECT_FALSE(mattes.key());
}

// A cut-out camera over the screen: where the matte is clear the screen and
// background show through; without a matte the whole picture shows.
TEST_F(CameraLayerTest, ACutOutShowsThePersonOnlyWhereTheMatteIs) {
  if (!ready()) return;
  const Style st = style();
  const Scene sc = scene(CameraLayout::Cutout, st);
  upload_pictures();

  auto blocks = comp_.prepare_frame(sc, 5.0);
  ASSERT_TRUE(blocks) << test::error_text(blocks);
  EXPECT_GT(blocks->u.cam_cutout, 0.99f);
  EXPECT_EQ(blocks->u.cam_has_matte, 0.0f);
  const double cy = std::clamp(blocks->u.crop_origin.y + 0.3 * blocks->u.crop_size.y, 0.0, 1.0);
  const auto left = over_camera(*blocks, blocks->u.crop_origin.x + 0.15 * blocks->u.crop_size.x, cy);
  const auto right = over_camera(*blocks, blocks->u.crop_origin.x + 0.85 * blocks->u.crop_size.x, cy);
  ASSERT_TRUE(left && right);
  ASSERT_GT(right->first - left->first, 8);

  auto is_camera = [](std::array<int, 3> c) { return c[1] > 180 && c[0] < 40 && c[2] < 40; };
  auto without = comp_.render_scene_to_bytes(sc, 5.0);
  ASSERT_TRUE(without) << test::error_text(without);
  EXPECT_TRUE(is_camera(bgr(*without, *left)));
  EXPECT_TRUE(is_camera(bgr(*without, *right)));

  // An empty matte: nothing of the camera shows; what is behind it.
  const std::vector<std::uint8_t> clear(std::size_t(kCw) * kCh, 0);
  PV_ASSERT_OK(comp_.camera_layer().upload_matte(clear, kCw, kCh));
  auto behind = comp_.render_scene_to_bytes(sc, 5.0);
  ASSERT_TRUE(behind) << test::error_text(behind);
  EXPECT_FALSE(is_camera(bgr(*behind, *left)));
  EXPECT_FALSE(is_camera(bgr(*behind, *right)));

  // The half matte: the person on the right, what is behind on the left.
  const auto m = half_matte();
  PV_ASSERT_OK(comp_.camera_layer().upload_matte(m.pixels, kCw, kCh));
  auto with = comp_.prepare_frame(sc, 5.0);
  ASSERT_TRUE(with);
  EXPECT_EQ(with->u.cam_has_matte, 1.0f);
  auto cut = comp_.render_scene_to_bytes(sc, 5.0);
  ASSERT_TRUE(cut) << test::error_text(cut);
  test::write_golden_bgra("camera_cutout.png", kW, kH, *cut);
  EXPECT_TRUE(is_camera(bgr(*cut, *right)));
  const auto l = bgr(*cut, *left), b = bgr(*behind, *left);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(l[std::size_t(c)], b[std::size_t(c)], 2) << c;

  // Cleared again: the whole picture shows once more.
  comp_.camera_layer().clear_matte();
  auto plain = comp_.render_scene_to_bytes(sc, 5.0);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(is_camera(bgr(*plain, *left)));
}

// The camera step runs only for settings that change the picture, once per
// camera picture and settings, and its result is what the frame shows.
TEST_F(CameraLayerTest, TheCameraStepRunsOnlyWhenTheStyleAsksForIt) {
  if (!ready()) return;
  Style st = style();
  upload_pictures(120);
  const Scene plain = scene(CameraLayout::Bubble, st);
  auto first = comp_.render_scene_to_bytes(plain, 5.0);
  ASSERT_TRUE(first) << test::error_text(first);
  EXPECT_EQ(comp_.camera_layer().look().runs(), 0u);
  auto blocks = comp_.prepare_frame(plain, 5.0);
  ASSERT_TRUE(blocks);
  const std::pair<int, int> centre{int(blocks->u.cam_center.x), int(blocks->u.cam_center.y)};
  const int green = bgr(*first, centre)[1];
  EXPECT_NEAR(green, 120, 3);

  // One stop brighter: the step runs once, and the bubble is brighter.
  st.camera.adjust.exposure = 1;
  const Scene brighter = scene(CameraLayout::Bubble, st);
  auto lit = comp_.render_scene_to_bytes(brighter, 5.0);
  ASSERT_TRUE(lit) << test::error_text(lit);
  EXPECT_EQ(comp_.camera_layer().look().runs(), 1u);
  EXPECT_GT(bgr(*lit, centre)[1], green + 30);
  test::write_golden_bgra("camera_bubble_exposure.png", kW, kH, *lit);
  auto again = comp_.render_scene_to_bytes(brighter, 5.5);
  ASSERT_TRUE(again);
  EXPECT_EQ(comp_.camera_layer().look().runs(), 1u);

  // A new camera picture or a new matte runs it again.
  ASSERT_TRUE(comp_.camera_layer().upload_bgra(kCw, kCh, solid_bgra(kCw, kCh, 0, 120, 0)));
  ASSERT_TRUE(comp_.render_scene_to_bytes(brighter, 5.5));
  EXPECT_EQ(comp_.camera_layer().look().runs(), 2u);
  const auto m = half_matte();
  PV_ASSERT_OK(comp_.camera_layer().upload_matte(m.pixels, kCw, kCh));
  ASSERT_TRUE(comp_.render_scene_to_bytes(brighter, 5.5));
  EXPECT_EQ(comp_.camera_layer().look().runs(), 3u);

  // Back to neutral: the plain picture shows and nothing runs.
  auto back = comp_.render_scene_to_bytes(plain, 5.5);
  ASSERT_TRUE(back);
  EXPECT_EQ(comp_.camera_layer().look().runs(), 3u);
  EXPECT_NEAR(bgr(*back, centre)[1], green, 3);
}

// Fix my lighting reads the light analysis of the camera source on show: a
// dark room is lifted; without a light reading nothing is done.
TEST_F(CameraLayerTest, FixMyLightingLiftsADarkRoomFromTheLightAnalysis) {
  if (!ready()) return;
  Style st = style();
  st.camera.light.fix = true;
  upload_pictures(120);
  Scene sc = scene(CameraLayout::Bubble, st);
  const fs::path cam = dir_.path() / "camera";
  fs::create_directories(webcam::light_file_path(cam, 0).parent_path());
  CameraSource source;
  source.length = 10;
  source.analysis = webcam::CameraAnalysis::open(cam, 10);
  sc.camera->sources = {source};

  auto unlit = comp_.render_scene_to_bytes(sc, 5.0);
  ASSERT_TRUE(unlit) << test::error_text(unlit);
  EXPECT_EQ(comp_.camera_layer().look().runs(), 0u);

  analysis::LightFile light;
  light.version = analysis::LightFile::kVersion;
  for (int i = 0; i < 100; ++i) {
    analysis::LightSample s;
    s.time = i * 0.1;
    s.room = {0.02f, 0.02f, 0.02f};
    s.room_log = 0.02f;
    s.mean = 0.02f;
    s.bright = 0.05f;
    light.light.push_back(s);
  }
  PV_ASSERT_OK(webcam::write_light_file(webcam::light_file_path(cam, 0), light));
  sc.camera->sources[0].analysis = webcam::CameraAnalysis::open(cam, 10);
  auto lit = comp_.render_scene_to_bytes(sc, 5.0);
  ASSERT_TRUE(lit) << test::error_text(lit);
  EXPECT_EQ(comp_.camera_layer().look().runs(), 1u);
  auto blocks = comp_.prepare_frame(sc, 5.0);
  ASSERT_TRUE(blocks);
  const std::pair<int, int> centre{int(blocks->u.cam_center.x), int(blocks->u.cam_center.y)};
  EXPECT_GT(bgr(*lit, centre)[1], bgr(*unlit, centre)[1] + 30);
}

// A drawn portrait in the bubble with its room dimmed: the camera step reads
// the matte, so the room darkens and the person keeps its light. Without a
// matte the room cannot be told apart and nothing is dimmed.
TEST_F(CameraLayerTest, ADimmedRoomDarkensOnlyWhatTheMatteLeavesOut) {
  if (!ready()) return;
  Style st = style();
  st.camera.background.choice = CameraBackground::Dim{1.0f};
  const Scene sc = scene(CameraLayout::Bubble, st);
  constexpr std::uint32_t pw = 128, ph = 96;
  const portrait::PlaceholderPortrait pic = portrait::render(pw, ph);
  std::vector<std::uint8_t> bgra = pic.picture;
  for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  upload_pictures();
  ASSERT_TRUE(comp_.camera_layer().upload_bgra(pw, ph, bgra));

  auto blocks = comp_.prepare_frame(sc, 5.0);
  ASSERT_TRUE(blocks) << test::error_text(blocks);
  // A point of the room (off the matte) well inside the round bubble, and
  // the face's centre.
  std::optional<std::pair<int, int>> room;
  for (double ry = 0.3; ry <= 0.5 && !room; ry += 0.05) {
    for (double rx = 0.08; rx <= 0.2 && !room; rx += 0.04) {
      const double x = blocks->u.crop_origin.x + rx * blocks->u.crop_size.x;
      const double y = blocks->u.crop_origin.y + ry * blocks->u.crop_size.y;
      if (pic.matte[std::size_t(y * ph) * pw + std::size_t(x * pw)] == 0) room = over_camera(*blocks, x, y);
    }
  }
  const auto face = over_camera(*blocks, pic.face_center.x, pic.face_center.y);
  ASSERT_TRUE(room && face);

  auto plain = comp_.render_scene_to_bytes(sc, 5.0);
  ASSERT_TRUE(plain) << test::error_text(plain);
  PV_ASSERT_OK(comp_.camera_layer().upload_matte(pic.matte, pw, ph));
  auto dimmed = comp_.render_scene_to_bytes(sc, 5.0);
  ASSERT_TRUE(dimmed) << test::error_text(dimmed);
  test::write_golden_bgra("camera_bubble_dim_room.png", kW, kH, *dimmed);

  auto luma = [](std::array<int, 3> c) { return 0.11 * c[0] + 0.59 * c[1] + 0.3 * c[2]; };
  EXPECT_LT(luma(bgr(*dimmed, *room)), 0.75 * luma(bgr(*plain, *room)));
  EXPECT_NEAR(luma(bgr(*dimmed, *face)), luma(bgr(*plain, *face)), 3);

  // The same portrait cut out over the screen: the face shows, the room
  // does not.
  Style cut_style = style();
  const Scene cut = scene(CameraLayout::Cutout, cut_style);
  auto cut_blocks = comp_.prepare_frame(cut, 5.0);
  ASSERT_TRUE(cut_blocks);
  const auto cut_face = over_camera(*cut_blocks, pic.face_center.x, pic.face_center.y);
  const auto cut_room = over_camera(*cut_blocks, cut_blocks->u.crop_origin.x + 0.05 * cut_blocks->u.crop_size.x,
                                    pic.face_center.y);
  ASSERT_TRUE(cut_face && cut_room);
  ASSERT_EQ(pic.matte[std::size_t(pic.face_center.y * ph) * pw +
                      std::size_t((cut_blocks->u.crop_origin.x + 0.05 * cut_blocks->u.crop_size.x) * pw)],
            0);
  auto cut_frame = comp_.render_scene_to_bytes(cut, 5.0);
  ASSERT_TRUE(cut_frame) << test::error_text(cut_frame);
  test::write_golden_bgra("camera_cutout_portrait.png", kW, kH, *cut_frame);
  const auto f = bgr(*cut_frame, *cut_face);
  const std::size_t fi = (std::size_t(pic.face_center.y * ph) * pw + std::size_t(pic.face_center.x * pw)) * 4;
  EXPECT_NEAR(f[2], pic.picture[fi], 12);      // red
  EXPECT_NEAR(f[1], pic.picture[fi + 1], 12);  // green
  // Off the matte: the grey screen behind, not the portrait's wall.
  const auto r = bgr(*cut_frame, *cut_room);
  EXPECT_NEAR(r[0], 150, 6);
  EXPECT_NEAR(r[1], 150, 6);
  EXPECT_NEAR(r[2], 150, 6);
}

}  // namespace
}  // namespace palvoro::compositor
