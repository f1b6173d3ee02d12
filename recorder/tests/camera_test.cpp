// The camera in a recording and in the editor's camera takes, fed by the
// scripted camera system.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/testing/testing.h"
#include "platform/testing/test_camera.h"
#include "platform/testing/xvfb_server.h"
#include "recorder/src/camera.h"
#include "recorder/src/capture_devices.h"
#include "recorder/src/recorder.h"
#include "recorder/src/recover.h"

namespace palvoro {
namespace {

namespace pc = platform::camera;
using namespace std::chrono_literals;

// Puts a scripted camera system in place of the installed one for the length of a test, so the
// cameras found are the ones the test adds.
class CameraTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::TempDirTest::SetUp();
    sys_ = std::make_shared<pc::TestCameraSystem>();
    // Installing hands back the system that was there before; it is kept so that TearDown can put
    // it back and later tests do not see this one's cameras.
    previous_ = pc::install_system(sys_);
  }
  void TearDown() override { pc::install_system(previous_); }

  std::shared_ptr<pc::TestCamera> add_camera(std::uint32_t w, std::uint32_t h) {
    pc::TestCameraSetup setup;
    // The running test's name is part of the link, so cameras of different tests never share an
    // id.
    setup.link = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/cam";
    setup.name = "Test Camera";
    setup.modes = {{w, h, 30, 1}};
    // One frame every 33 ms is close to the 30 a second that the mode names.
    setup.frame_interval = 33ms;
    return sys_->add(std::move(setup));
  }

  std::shared_ptr<pc::TestCameraSystem> sys_;
  std::shared_ptr<pc::CameraSystem> previous_;
};

TEST_F(CameraTest, ARecordingWritesTheCameraTrackAsNv12) {
  auto server = platform::testing::XvfbServer::start(320, 240);
  if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
  auto camera = add_camera(320, 240);
  RecorderConfig config;
  config.output_dir = dir() / "rec";
  config.fps = 10;
  config.capture_microphone = false;
  config.capture_system_audio = false;
  config.capture_camera = true;
  config.camera_device_id = camera->setup().link;
  auto handle = recorder::start(config, true, false);
  PV_ASSERT_OK(handle);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // Running into the deadline only ends the loop; the checks on the finished track then report
  // what is missing.
  while (recover::count_segments(config.output_dir / "session-0" / "camera") < 1 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  auto result = std::move(*handle).finish();
  PV_ASSERT_OK(result);
  ASSERT_EQ(result->metadata.sessions.size(), 1u);
  const auto& track = result->metadata.sessions[0].camera;
  ASSERT_TRUE(track);
  EXPECT_EQ(track->dir, "session-0/camera");
  EXPECT_EQ(track->width, 320u);
  EXPECT_EQ(track->height, 240u);
  // Only lower bounds are checked, since the number of frames depends on how long the first
  // segment took to appear.
  EXPECT_GE(track->frame_count, 10u);
  EXPECT_GE(track->segment_count, 1u);
  const std::string format = test::read_text(config.output_dir / "session-0" / "camera" / "format.json");
  EXPECT_NE(format.find(R"("width":320,"height":240)"), std::string::npos) << format;
}

TEST_F(CameraTest, ACameraThatCannotOpenIsAWarning) {
  auto server = platform::testing::XvfbServer::start(320, 240);
  if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
  RecorderConfig config;
  config.output_dir = dir() / "rec";
  config.fps = 10;
  config.capture_microphone = false;
  config.capture_system_audio = false;
  config.capture_camera = true;
  config.camera_device_id = "no-such-camera";
  auto handle = recorder::start(config, false, false);
  // The missing camera does not make the start fail. It is reported as the first message, ahead of
  // the one that says the recording is prepared.
  PV_ASSERT_OK(handle);
  auto first = handle->next_message();
  ASSERT_TRUE(first);
  auto* w = std::get_if<RecorderWarning>(&*first);
  ASSERT_TRUE(w);
  // Searching backwards from position 0 can only match at the very start, so this checks the
  // prefix and leaves the reason after it open.
  EXPECT_EQ(w->message.rfind("camera will not be recorded: ", 0), 0u) << w->message;
  auto prepared = handle->next_message();
  ASSERT_TRUE(prepared);
  EXPECT_TRUE(std::holds_alternative<RecordingPrepared>(*prepared));
}

TEST(CameraPreview, TargetWidthAndReduction) {
  // The longer side comes to 640: 1920 × 1080 gives 640 × 360, and 1080 × 1920 gives 360 × 640. A
  // size of zero gets the same width as the upright picture.
  EXPECT_EQ(preview_target_width(1920, 1080), 640u);
  EXPECT_EQ(preview_target_width(1080, 1920), 360u);
  EXPECT_EQ(preview_target_width(0, 0), 360u);
  // NV12 takes one and a half bytes a pixel: a full plane of brightness and a half-sized one of
  // colour.
  std::vector<std::uint8_t> frame(1920 * 1080 * 3 / 2, 50);
  auto small = preview_frame(frame, 1920, 1080, 640);
  // 1920 / 640 is 3, but the step used is 2, so the preview is 960 × 540 and wider than the
  // target.
  EXPECT_EQ(small.width, 960u);  // step 3 rounds down to 2
  EXPECT_EQ(small.height, 540u);
  EXPECT_EQ(small.bytes.size(), 960u * 540 * 3 / 2);
  EXPECT_EQ(preview_frame(frame, 640, 360, 640).width, 640u);
  // Ten bytes cannot hold a 640 × 360 frame, which needs 345,600; the result is an empty picture.
  EXPECT_EQ(preview_frame(std::vector<std::uint8_t>(10), 640, 360, 640).width, 0u);
}

TEST_F(CameraTest, ATakePreviewsThenRecordsIntoItsFolder) {
  auto camera = add_camera(320, 240);
  auto take = CameraTakeRecorder::start(camera->setup().link, 1080);
  PV_ASSERT_OK(take);
  // Both waits in this test share this deadline, so the second has only what the first left of the
  // ten seconds.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!(*take)->latest_preview() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  auto preview = (*take)->latest_preview();
  ASSERT_TRUE(preview);
  // At 320 pixels the camera is already narrower than the preview's target, so its height is
  // unchanged.
  EXPECT_EQ(preview->height, 240u);
  PV_ASSERT_OK((*take)->begin_recording(dir() / "take" / "camera"));
  // A second begin is refused and does not redirect the take: the folder checked at the end is
  // still the first one.
  auto again = (*take)->begin_recording(dir() / "other");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().to_string(), "already recording");
  while (!(*take)->last_frame_secs() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  auto result = CameraTakeRecorder::stop(std::move(*take));
  PV_ASSERT_OK(result);
  // The outer result tells whether stopping worked, the inner optional whether anything was
  // recorded.
  ASSERT_TRUE(*result);
  EXPECT_EQ((*result)->folder, dir() / "take" / "camera");
  EXPECT_GE((*result)->frames_written, 1u);
  EXPECT_GE((*result)->frames_seen, (*result)->frames_written);
  // Even a take of a single frame lasts as long as that frame is shown, 1000 / 30 ms.
  EXPECT_GE((*result)->duration_ms, 33.3);
}

TEST_F(CameraTest, StoppingBeforeAFrameRecordsNothing) {
  auto camera = add_camera(320, 240);
  // The stall is queued before the take starts, so that no frame gets in ahead of it.
  camera->push(pc::TestEvent{pc::TestEvent::Kind::Stall});
  auto take = CameraTakeRecorder::start(camera->setup().link, 1080);
  if (!take) GTEST_SKIP() << "the stalled camera did not start: " << take.error().to_string();
  PV_ASSERT_OK((*take)->begin_recording(dir() / "take"));
  auto result = CameraTakeRecorder::stop(std::move(*take));
  PV_ASSERT_OK(result);
  // Stopping succeeds here, and the empty optional says that there is no take.
  EXPECT_FALSE(*result);
}

TEST_F(CameraTest, DevicesListMicrophonesThenCameras) {
  auto camera = add_camera(320, 240);
  auto all = list_capture_devices();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back(), (CaptureDevice{camera->setup().link, "Test Camera", "", CaptureDeviceKind::Camera}));
  // The machine running the test may have any number of microphones, even none, so the order and
  // the counts are checked relative to the whole list.
  EXPECT_TRUE(std::is_partitioned(all.begin(), all.end(),
                                  [](const CaptureDevice& d) { return d.kind == CaptureDeviceKind::Microphone; }));
  EXPECT_EQ(list_cameras(), (std::vector<std::pair<std::string, std::string>>{{camera->setup().link, "Test Camera"}}));
  // The one scripted camera accounts for the difference.
  EXPECT_EQ(list_microphones().size(), all.size() - 1);
  EXPECT_TRUE(list_external_devices().empty());
  // Cameras that cannot be listed leave the microphones.
  sys_->fail_listing(0x80070005u);
  EXPECT_TRUE(list_cameras().empty());
  // One entry fewer than before: the camera is gone and the failed listing has not taken the
  // microphones with it.
  EXPECT_EQ(list_capture_devices().size(), all.size() - 1);
}

}  // namespace
}  // namespace palvoro
