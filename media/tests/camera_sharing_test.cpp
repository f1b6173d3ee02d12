// Camera sharing against the scripted test camera: joining and reopening,
// queue lengths, the start limit, and every way a camera stops.

#include <gtest/gtest.h>

#include "base/testing/testing.h"

#include <algorithm>
#include <functional>
#include <thread>

#include "platform/testing/test_camera.h"
#include "media/src/camera_sharing.h"

namespace palvoro {
namespace {

namespace pc = platform::camera;
namespace media = platform::media;
using namespace std::chrono_literals;

// A test camera's description; `edit` sets what a case needs.
pc::TestCameraSetup setup(std::string link, std::optional<std::string> name,
                        const std::function<void(pc::TestCameraSetup&)>& edit = {}) {
  pc::TestCameraSetup s;
  s.link = std::move(link);
  s.name = std::move(name);
  if (edit) edit(s);
  return s;
}
using Clock = std::chrono::steady_clock;

using test::eventually;

// The next frame, polling as the callers do.
std::shared_ptr<const CameraFrame> next(CameraSubscription& s, std::chrono::milliseconds limit = 2s) {
  // The wait is cut into poll intervals until the limit has passed. An error, an ending and
  // running out of time all come back as null, so tests that must tell them apart call next_frame
  // themselves.
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    auto f = s.next_frame(camera_share::kPollInterval);
    if (!f || f->kind == NextFrame::Kind::Ended) return nullptr;
    if (f->kind == NextFrame::Kind::Frame) return f->frame;
  }
  return nullptr;
}

// Frames queued right now.
int drain(CameraSubscription& s) {
  // Takes frames out without waiting and stops at the first answer that isn't a frame, an error
  // included. The count is steady only once the camera has been quietened, since a running one
  // refills the queue meanwhile.
  int n = 0;
  for (;;) {
    auto f = s.next_frame(0ms);
    if (!f || f->kind != NextFrame::Kind::Frame) return n;
    ++n;
  }
}

class SharedCameras : public ::testing::Test {
 protected:
  void SetUp() override {
    sys_ = std::make_shared<pc::TestCameraSystem>();
    previous_ = pc::install_system(sys_);
  }
  void TearDown() override { pc::install_system(previous_); }

  // Ids are unique per test: cameras of earlier tests may still be closing.
  std::string id(const char* name) {
    // For example, "StartFailures/slow".
    return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/" + name;
  }

  std::shared_ptr<pc::TestCamera> add(pc::TestCameraSetup setup) {
    // Two modes, so that a limit of 1080 and one of 720 lead to different choices: index 0 and
    // index 1.
    if (setup.modes.empty()) setup.modes = {{1920, 1080, 30, 1}, {1280, 720, 30, 1}};
    if (!setup.frame_interval) setup.frame_interval = 5ms;
    return sys_->add(std::move(setup));
  }

  std::shared_ptr<pc::TestCameraSystem> sys_;
  std::shared_ptr<pc::CameraSystem> previous_;
};

TEST_F(SharedCameras, RecorderReopensAPreviewInItsLargerMode) {
  const auto cam_id = id("cam");
  auto tc = add(setup(cam_id, "Desk Cam"));
  auto preview = camera_share::open(cam_id, false, 720);
  ASSERT_TRUE(preview) << preview.error().to_string();
  EXPECT_EQ(preview->description(), "Desk Cam at 1280x720 30 fps");
  auto f = next(*preview);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->width, 1280u);

  auto recorder = camera_share::open(cam_id, true, 1080);
  ASSERT_TRUE(recorder) << recorder.error().to_string();
  EXPECT_EQ(recorder->description(), "Desk Cam at 1920x1080 30 fps");
  // The camera can't change mode while shared, so the larger request costs a second opening, in
  // the mode listed first.
  EXPECT_EQ(tc->opens(), 2);
  EXPECT_EQ(tc->chosen_mode(), 0u);
  // The preview keeps its subscription and now sees the larger frames.
  EXPECT_TRUE(eventually([&] {
    // Frames of 1280 from before the reopening may still be queued, so the preview is read until a
    // wide one turns up.
    auto g = next(*preview);
    return g && g->width == 1920;
  }));

  // The recorder leaving changes nothing.
  recorder = tl::unexpected(Error("dropped"));
  // With the recorder gone, five more frames must arrive without a gap long enough to count as an
  // end. The open count staying at 2 shows that the camera isn't taken back to the preview's
  // smaller mode.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(next(*preview));
  EXPECT_EQ(tc->opens(), 2);
  auto g = next(*preview);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 1920u);
}

TEST_F(SharedCameras, JoiningInTheRunningModeDoesNotReopen) {
  const auto cam_id = id("cam");
  auto tc = add(setup(cam_id, "Desk Cam"));
  auto preview = camera_share::open(cam_id, false, 720);
  ASSERT_TRUE(preview);
  // A recorder wanting the running mode, and previews of another height.
  auto recorder = camera_share::open(cam_id, true, 720);
  ASSERT_TRUE(recorder);
  EXPECT_EQ(recorder->description(), preview->description());
  // Both default modes are taller than 480 and the lower of them is the running 1280x720, so this
  // preview can join as things are.
  auto small = camera_share::open(cam_id, false, 480);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->description(), preview->description());
  ASSERT_TRUE(next(*recorder));
  ASSERT_TRUE(next(*small));
  EXPECT_EQ(tc->opens(), 1);
}

TEST_F(SharedCameras, SlowSubscribersKeepOnlyTheNewestFrames) {
  const auto cam_id = id("cam");
  auto tc = add(setup(cam_id, "Cam"));
  auto preview = camera_share::open(cam_id, false, 720);
  auto recorder = camera_share::open(cam_id, true, 720);
  ASSERT_TRUE(preview && recorder);
  // Let twenty frames go by unread, then quieten the camera.
  const uint64_t start = tc->frames();
  // Twenty frames are more than either queue holds, so both must have discarded old ones by now.
  ASSERT_TRUE(eventually([&] { return tc->frames() >= start + 20; }, 5s));
  tc->push({pc::TestEvent::Kind::Stall});
  const uint64_t stalled = tc->frames();
  // Once a read has taken the stall, every frame before it has been handed on.
  ASSERT_TRUE(eventually([&] { return tc->pending_events() == 0; }));
  // The camera may deliver one more frame between the push and the reading of the counter, hence
  // the allowance of one.
  EXPECT_LE(tc->frames(), stalled + 1);
  // A preview keeps just the latest picture, while a recorder gets a queue of eight to ride out
  // short delays.
  EXPECT_EQ(drain(*preview), 1);
  EXPECT_EQ(drain(*recorder), 8);
}

TEST_F(SharedCameras, FramesAreSharedNotCopied) {
  const auto cam_id = id("cam");
  auto tc = add(setup(cam_id, "Cam"));
  // Both join as recorders, so their queues have the same length and, once the camera is quiet,
  // should hold the same frames.
  auto a = camera_share::open(cam_id, true, 720);
  auto b = camera_share::open(cam_id, true, 720);
  ASSERT_TRUE(a && b);
  // Let frames reach both, then quieten the camera and compare the queues:
  // every frame b holds is one object that a holds too.
  const uint64_t start = tc->frames();
  ASSERT_TRUE(eventually([&] { return tc->frames() >= start + 10; }, 5s));
  tc->push({pc::TestEvent::Kind::Stall});
  ASSERT_TRUE(eventually([&] { return tc->pending_events() == 0; }));
  std::vector<const CameraFrame*> in_a;
  while (auto f = next(*a, 50ms)) in_a.push_back(f.get());
  int shared = 0;
  while (auto f = next(*b, 50ms)) {
    // The addresses from `a` are compared but not dereferenced. If frames are shared, the queue of
    // `b` keeps these objects alive after `a` has let go of them, so an equal address means the
    // same object.
    EXPECT_NE(std::find(in_a.begin(), in_a.end(), f.get()), in_a.end());
    ++shared;
  }
  EXPECT_GE(shared, 1);
}

TEST_F(SharedCameras, TheLastToLeaveClosesTheCamera) {
  const auto cam_id = id("cam");
  auto tc = add(setup(cam_id, "Cam"));
  {
    auto s = camera_share::open(cam_id, false, 720);
    ASSERT_TRUE(s);
    // Waiting for a frame makes sure the camera is really running before its only subscriber
    // leaves.
    ASSERT_TRUE(next(*s));
  }
  // Closing happens apart from the subscriber's destructor, so the test polls for it instead of
  // checking at once.
  EXPECT_TRUE(eventually([&] { return tc->is_shut_down(); }, 1s));
  // Subscribing again starts a fresh camera.
  auto again = camera_share::open(cam_id, false, 720);
  ASSERT_TRUE(again) << again.error().to_string();
  ASSERT_TRUE(next(*again));
  EXPECT_EQ(tc->opens(), 2);
}

TEST_F(SharedCameras, AQuietCameraStillNoticesItsLastSubscriberLeave) {
  const auto cam_id = id("cam");
  auto tc = add(setup(cam_id, "Cam"));
  {
    auto s = camera_share::open(cam_id, false, 720);
    ASSERT_TRUE(s);
    ASSERT_TRUE(next(*s));
    tc->push({pc::TestEvent::Kind::Stall});
    // The stall must have been taken before the subscription ends, so that the leaving falls into
    // the silence and no new frame can help the camera notice it.
    ASSERT_TRUE(eventually([&] { return tc->pending_events() == 0; }));
  }
  EXPECT_TRUE(eventually([&] { return tc->is_shut_down(); }, 1s));
}

TEST_F(SharedCameras, AQuietCameraIsStoppedWithAMessage) {
  const auto cam_id = id("cam");
  auto tc = add(setup(cam_id, "Cam"));
  auto s = camera_share::open(cam_id, true, 720);
  ASSERT_TRUE(s);
  ASSERT_TRUE(next(*s));
  tc->push({pc::TestEvent::Kind::Stall});
  (void)drain(*s);
  // Starts as a value rather than an error. If the loop runs out of time, `f` still holds a
  // timeout and the assertion after it fails.
  Result<NextFrame> f = NextFrame{};
  // The two seconds on top of the silence limit are slack for a loaded machine.
  const auto end = Clock::now() + camera_share::kSilenceLimit + 2s;
  while (Clock::now() < end) {
    f = s->next_frame(camera_share::kPollInterval);
    if (!f || f->kind == NextFrame::Kind::Ended) break;
  }
  ASSERT_FALSE(f);
  // Prolonged silence is reported as an error, unlike a stream that ends by itself, which gives
  // Ended.
  EXPECT_EQ(f.error().to_string(), "the camera stopped sending pictures");
  EXPECT_TRUE(eventually([&] { return tc->is_shut_down(); }, 1s));
}

TEST_F(SharedCameras, EndingsReachEverySubscriber) {
  struct Case {
    const char* name;
    pc::TestEvent event;
    std::optional<std::string> error;  // none: Ended
  };
  const std::vector<Case> cases = {
      {"end", {pc::TestEvent::Kind::EndOfStream}, std::nullopt},
      {"error flag", {pc::TestEvent::Kind::ErrorFlag}, std::nullopt},
      {"read failure", {pc::TestEvent::Kind::ReadFailure, 0xC00D3EA2},
       "reading Cam failed: 0xC00D3EA2 (another app may be using the camera: close it, then try again)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cam_id = id(c.name);
    auto tc = add(setup(cam_id, "Cam"));
    auto a = camera_share::open(cam_id, true, 720);
    auto b = camera_share::open(cam_id, false, 720);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(next(*a));
    tc->push(c.event);
    // One recorder and one preview share the camera, and each must be told of the end separately.
    for (auto* s : {&*a, &*b}) {
      Result<NextFrame> f = NextFrame{};
      // Queued frames come first, then the end.
      for (int i = 0; i < 20; ++i) {
        // Twenty tries are more than the eight frames a recorder can have queued, so the loop gets
        // to the end itself. A timeout also leaves the loop and then fails the checks below.
        f = s->next_frame(1s);
        if (!f || f->kind != NextFrame::Kind::Frame) break;
      }
      if (c.error) {
        ASSERT_FALSE(f);
        EXPECT_EQ(f.error().to_string(), *c.error);
      } else {
        ASSERT_TRUE(f);
        EXPECT_EQ(f->kind, NextFrame::Kind::Ended);
      }
    }
    // Both subscriptions are still held here, so the camera must close because its stream is over,
    // not because everyone left.
    EXPECT_TRUE(eventually([&] { return tc->is_shut_down(); }, 1s));
  }
}

TEST_F(SharedCameras, StartFailures) {
  // Every waiting subscriber gets the opening's failure.
  EXPECT_EQ(camera_share::open(id("nobody"), false, 720).error().to_string(), "the chosen camera isn't connected");
  const auto denied = id("denied");
  add(setup(denied, "Cam", [&](pc::TestCameraSetup& s) { s.activate_error = 0x80070005; }));
  // The text is the one Camera::open gives, hint included, handed through unchanged.
  EXPECT_EQ(camera_share::open(denied, true, 720).error().to_string(),
            "opening Cam failed: 0x80070005 (check that this account may use the camera: it is usually in the "
            "\u201cvideo\u201d group)");

  // A camera that takes longer than the limit to start.
  const auto slow = id("slow");
  // Opening takes 400 ms but the caller waits 100 ms, so the opening finishes after the caller has
  // already been given its error.
  auto tc = add(setup(slow, "Cam", [&](pc::TestCameraSetup& s) { s.activate_delay = 400ms; }));
  auto late = camera_share::acquire(slow, false, 720, 100ms);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().to_string(), "the camera didn't start");
  // The thread closes the camera it opened for nobody.
  EXPECT_TRUE(eventually([&] { return tc->opens() == 1 && tc->is_shut_down(); }, 2s));
}

TEST_F(SharedCameras, WithoutAnIdTheFirstCameraIsUsed) {
  // No camera has been added yet, so asking without an id has its own message, different from that
  // for an unknown id.
  auto none = camera_share::open(std::nullopt, false, 720);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().to_string(), "this computer has no camera");
  const auto first = id("first");
  auto tc = add(setup(first, "First"));
  add(setup(id("second"), "Second"));
  auto s = camera_share::open(std::nullopt, false, 720);
  ASSERT_TRUE(s) << s.error().to_string();
  // rfind with position 0 tests for a prefix; the mode that follows the name doesn't matter here.
  EXPECT_EQ(s->description().rfind("First at ", 0), 0u);
  EXPECT_EQ(tc->opens(), 1);
}

TEST_F(SharedCameras, PollingAThirtyFrameCameraGivesFramesOrTimeouts) {
  const auto cam_id = id("cam");
  // 33333 microseconds is about 30 frames a second.
  add(setup(cam_id, "Cam", [&](pc::TestCameraSetup& s) { s.frame_interval = std::chrono::microseconds(33333); }));
  auto s = camera_share::open(cam_id, false, 720);
  ASSERT_TRUE(s);
  int frames = 0;
  for (int i = 0; i < 10; ++i) {
    auto f = s->next_frame(camera_share::kPollInterval);
    // A poll that finds nothing new must still be a value, neither an error nor an ending.
    ASSERT_TRUE(f);
    ASSERT_NE(f->kind, NextFrame::Kind::Ended);
    frames += f->kind == NextFrame::Kind::Frame;
  }
  // How many polls time out depends on scheduling, so the test asks for no more than one frame.
  EXPECT_GE(frames, 1);
}

}  // namespace
}  // namespace palvoro
