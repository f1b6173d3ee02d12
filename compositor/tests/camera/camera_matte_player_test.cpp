// The preview player hands the camera's person matte to the compositor as
// the playhead moves: once per matte, again after a new camera decoder.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "base/testing/testing.h"
#include "compositor/src/camera/camera_analysis.h"
#include "compositor/src/export/source_frames.h"
#include "compositor/src/playback/player.h"
#include "compositor/testing/camera_recording.h"
#include "compositor/testing/scene_recording.h"
#include "compositor/tests/device_fixture.h"
#include "compositor/tests/gpu/golden_png.h"

namespace palvoro::player {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::uint32_t kW = 160, kH = 90, kFps = 30, kFrames = 75;
constexpr std::uint32_t kCw = 64, kCh = 48;

// A matte with the person on the right half.
webcam::Matte half_matte(double time) { return test::half_matte(time, kCw, kCh); }

// A recording with a green camera video beside it whose analysis holds
// mattes at 0, 1 and 2 s, shown cut out.
class CameraMattePlayback : public test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (!ready()) return;
    auto sc = test::write_scene_recording(dir_.path() / "rec", kW, kH, kFps, kFrames);
    ASSERT_TRUE(sc) << test::error_text(sc);
    const fs::path cam = dir_.path() / "camera";
    test::write_camera_recording(cam, kCw, kCh, kFps, kFrames, [](double, std::vector<std::uint8_t>& nv12) {
      std::fill(nv12.begin(), nv12.begin() + kCw * kCh, std::uint8_t(140));
      std::fill(nv12.begin() + kCw * kCh, nv12.end(), std::uint8_t(40));
    });
    fs::create_directories(webcam::analysis_block_path(cam, 0).parent_path());
    const std::vector<webcam::Matte> mattes = {half_matte(0), half_matte(1), half_matte(2)};
    ASSERT_TRUE(webcam::write_block_file(webcam::analysis_block_path(cam, 0), {}, mattes));

    source_.folder = cam;
    source_.length = kFrames / double(kFps);
    source_.width = kCw;
    source_.height = kCh;
    source_.analysis = webcam::CameraAnalysis::open(cam, source_.length);
    sc->style.camera.mirror = false;
    sc->style.camera.face_tracking = false;
    sc->camera = CameraTrack{};
    sc->camera->sources = {source_};
    sc->camera->picture_size = {kCw, kCh};
    sc->camera->layout_spans.push_back({0, 10, CameraLayout::Cutout});
    scene_ = std::move(*sc);
  }

  test::TempDir dir_{"camera-matte-player"};
  CameraSource source_;
  Scene scene_;
};

TEST_F(CameraMattePlayback, EachMatteIsHandedOverOnceAndANewDecoderForgetsIt) {
  if (!ready()) return;
  const Scene* sc = &scene_;
  const CameraSource& source = source_;
  auto c = compositor::Compositor::create(*device_, kW, kH);
  PV_ASSERT_OK(c);
  auto sources = PlayerSources::open(*sc, std::make_unique<compositor::Compositor>(std::move(*c)));
  PV_ASSERT_OK(sources);
  ASSERT_TRUE(sources->camera);
  Player p(*sc, std::move(*sources));
  compositor::Compositor& comp = p.compositor();

  struct Step {
    double t;
    std::int64_t matte_us;
    std::uint64_t uploads;
  };
  // 0.5 and 0.9 s find the same matte (0 s): one upload; 1.5 s the next.
  for (const Step& s : {Step{0.5, 0, 1}, Step{0.9, 0, 1}, Step{1.5, 1'000'000, 2}, Step{1.6, 1'000'000, 2}}) {
    PV_ASSERT_OK(p.compose_frame(s.t, false, 5s, 1));
    ASSERT_TRUE(p.matte_key()) << s.t;
    EXPECT_EQ(*p.matte_key(), (compositor::CameraMatteKey{0, s.matte_us})) << s.t;
    EXPECT_EQ(comp.counters().matte_uploads, s.uploads) << s.t;
    EXPECT_TRUE(comp.camera_layer().has_matte());
  }
  auto frame = p.render_to_bytes(1.6, 5s);
  PV_ASSERT_OK(frame);
  test::write_golden_bgra("player_camera_cutout.png", kW, kH, frame->second);

  // Another list of camera sources starts a new decoder, which forgets the
  // key: the same matte goes over again.
  Scene other = *sc;
  CameraSource later = source;
  later.from = 100;
  other.camera->sources.push_back(later);
  p.set_scene(other);
  EXPECT_FALSE(p.matte_key());
  PV_ASSERT_OK(p.compose_frame(1.6, false, 5s, 1));
  EXPECT_EQ(comp.counters().matte_uploads, 3u);
  ASSERT_TRUE(p.matte_key());
}

// The export's camera pictures come with the matte of their time, each
// matte uploaded once.
TEST_F(CameraMattePlayback, TheExportCutsTheCameraOutWithTheMatteOfItsTime) {
  if (!ready()) return;
  auto c = compositor::Compositor::create(*device_, kW, kH);
  PV_ASSERT_OK(c);
  exporting::SourceFrames frames(scene_, exporting::decode_mode(*c));
  for (const auto& [t, uploads] : {std::pair{0.5, 1u}, std::pair{0.9, 1u}, std::pair{1.5, 2u}}) {
    PV_ASSERT_OK(frames.supply(*c, scene_, t));
    EXPECT_TRUE(c->camera_layer().has_matte()) << t;
    EXPECT_EQ(c->counters().matte_uploads, uploads) << t;
  }
  auto blocks = c->prepare_frame(scene_, 1.5);
  PV_ASSERT_OK(blocks);
  EXPECT_EQ(blocks->u.cam_has_matte, 1.0f);
  EXPECT_GT(blocks->u.cam_cutout, 0.99f);

  // A camera source without an analysis: the matte is dropped, not kept
  // from the other source.
  Scene bare = scene_;
  bare.camera->sources[0].analysis.reset();
  exporting::SourceFrames bare_frames(bare, exporting::decode_mode(*c));
  PV_ASSERT_OK(bare_frames.supply(*c, bare, 1.6));
  EXPECT_FALSE(c->camera_layer().has_matte());
}

}  // namespace
}  // namespace palvoro::player
