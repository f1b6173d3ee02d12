// Camera capture against the scripted test camera: mode choice, opening
// errors with their hints, frame cutting and timing, the read limit, and the
// preview picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/testing/test_camera.h"
#include "media/src/camera_capture.h"
#include "media/src/media_clock.h"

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
  // An empty std::function throws when called, and the default `edit` is empty, so it is tested
  // before use.
  if (edit) edit(s);
  return s;
}

// CameraMode starts with the rate and the index, so this helper lets the tables below read as
// width, height, rate, format, index. Width, height and index share one type, so swapping two of
// them would compile without a word.
CameraMode mode(uint32_t w, uint32_t h, double fps, uint8_t format, uint32_t index) {
  return CameraMode{fps, index, w, h, format};
}

// Most rows let two modes differ in one property, so the expected index shows which rule decided.
// The index is the mode's native_index, which the tables here keep equal to its position in the
// list.
TEST(CameraChooseMode, PicksByHeightRateFormatWidth) {
  struct Case {
    const char* what;
    std::vector<CameraMode> modes;
    uint32_t max_height;
    std::optional<uint32_t> index;
  };
  // In the 30 fps row the 640x480 mode loses although its rate is as good, because height is
  // compared first; among the three 720 modes the rate then decides. The rate rows rely on the tie
  // rule: 31.5 comes first and would win if it ranked with 23.5, so expecting index 1 puts it
  // outside the normal range. In the same way 23.4 must fall outside while 31 stays inside.
  const std::vector<Case> cases = {
      {"tallest within the cap", {mode(1920, 1080, 30, 0, 0), mode(1280, 720, 30, 0, 1)}, 720, 1},
      {"everything taller: the lowest", {mode(1920, 1080, 30, 0, 0), mode(1280, 720, 30, 0, 1)}, 480, 1},
      {"no cap needed", {mode(1280, 720, 30, 0, 0), mode(1920, 1080, 30, 0, 1)}, 1080, 1},
      {"30 fps before 60 before 15, before a lower height",
       {mode(640, 480, 30, 0, 0), mode(1280, 720, 15, 0, 1), mode(1280, 720, 60, 0, 2), mode(1280, 720, 30, 0, 3)},
       720, 3},
      {"NV12 before YUY2 before MJPG", {mode(1280, 720, 30, 2, 0), mode(1280, 720, 30, 1, 1), mode(1280, 720, 30, 0, 2)},
       720, 2},
      {"same format: the wider", {mode(960, 720, 30, 1, 0), mode(1280, 720, 30, 1, 1)}, 720, 1},
      {"all equal: the first", {mode(1280, 720, 30, 1, 0), mode(1280, 720, 30, 1, 1)}, 720, 0},
      {"23.5 and 31 are normal rates", {mode(1280, 720, 31.5, 0, 0), mode(1280, 720, 23.5, 0, 1)}, 720, 1},
      {"31 beats slow", {mode(1280, 720, 23.4, 0, 0), mode(1280, 720, 31, 0, 1)}, 720, 1},
      {"no modes", {}, 720, std::nullopt},
  };
  for (const auto& c : cases) {
    auto m = camera::choose_mode(c.modes, c.max_height);
    // Both sides must agree on having a value before `*c.index` is read below, since dereferencing
    // an empty optional is undefined. ASSERT leaves the whole test, so the rows after a mismatch
    // don't run.
    ASSERT_EQ(m.has_value(), c.index.has_value()) << c.what;
    if (m) {
      EXPECT_EQ(m->native_index, *c.index) << c.what;
    }
  }
}

class TestCameras : public ::testing::Test {
 protected:
  void SetUp() override {
    sys_ = std::make_shared<pc::TestCameraSystem>();
    // The code under test takes no camera system as an argument but finds the installed one. The
    // previous system is kept so that TearDown can put it back and later tests don't see these
    // cameras.
    previous_ = pc::install_system(sys_);
  }
  void TearDown() override { pc::install_system(previous_); }

  // Fills in only what a case left blank, on its own copy, so a table row passed in stays as it
  // was. An empty mode list can't reach the test camera through here: it becomes one 1280x720
  // mode. A case about having no video must list unusable modes instead.
  std::shared_ptr<pc::TestCamera> add(pc::TestCameraSetup setup) {
    if (setup.modes.empty()) setup.modes = {{1280, 720, 30, 1, media::guid::nv12}};
    // A short interval keeps tests that read many frames quick.
    if (!setup.frame_interval) setup.frame_interval = 2ms;
    return sys_->add(std::move(setup));
  }

  std::shared_ptr<pc::TestCameraSystem> sys_;
  std::shared_ptr<pc::CameraSystem> previous_;
};

TEST_F(TestCameras, ListsDevicesInOrder) {
  add(setup("cam-a", "Front Cam"));
  add(setup("cam-b", std::nullopt));
  auto list = camera::list_devices();
  ASSERT_TRUE(list) << list.error().to_string();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].symbolic_link, "cam-a");
  EXPECT_EQ((*list)[0].friendly_name, "Front Cam");
  EXPECT_EQ((*list)[1].symbolic_link, "cam-b");
  // A device without a name is still listed, with an empty string in place of the name.
  EXPECT_EQ((*list)[1].friendly_name, "");

  // The two cameras are still present, so this checks that a failed listing comes back as an error
  // and not as an empty or partial list.
  sys_->fail_listing(0x80004005);
  auto failed = camera::list_devices();
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().to_string().find("(0x80004005)"), std::string::npos);
}

TEST_F(TestCameras, OpenFailuresSayWhatToDo) {
  // Both hints begin with a space because they are appended directly to the error code.
  const std::string busy = " (another app may be using the camera: close it, then try again)";
  const std::string privacy = " (check that this account may use the camera: it is usually in the \u201cvideo\u201d group)";
  struct Case {
    pc::TestCameraSetup setup;
    std::string id;
    std::string message;
  };
  // Each row breaks one stage of opening: finding the device, activating it, making the reader,
  // finding a usable mode, setting the mode, setting the output. The code decides the hint: one
  // activation error points to permissions, two to a busy camera, and 0x80004005 gets the system's
  // text. A message ending in a space marks a row whose remaining text isn't spelled out here.
  const std::vector<Case> cases = {
      {setup("c1", "Front Cam"), "nope", "the chosen camera isn't connected"},
      {setup("c2", "Front Cam", [&](pc::TestCameraSetup& s) { s.activate_error = 0x80070005; }), "c2",
       "opening Front Cam failed: 0x80070005" + privacy},
      {setup("c3", "Front Cam", [&](pc::TestCameraSetup& s) { s.activate_error = 0xC00D3EA3; }), "c3",
       "opening Front Cam failed: 0xC00D3EA3" + busy},
      {setup("c4", "Front Cam", [&](pc::TestCameraSetup& s) { s.activate_error = 0xC00D3704; }), "c4",
       "opening Front Cam failed: 0xC00D3704" + busy},
      {setup("c5", "Front Cam", [&](pc::TestCameraSetup& s) { s.activate_error = 0x80004005; }), "c5",
       "opening Front Cam failed: The operation failed. (0x80004005)"},
      {setup("c6", "Front Cam", [&](pc::TestCameraSetup& s) { s.reader_error = 0x80004005; }), "c6",
       "reading the camera failed: The operation failed. (0x80004005) (0x80004005)"},
      {setup("c7", "Front Cam", [&](pc::TestCameraSetup& s) { s.modes = {{1, 1, 30, 1}, {640, 480, 30, 0}}; }), "c7",
       "the camera offers no video"},
      {setup("c8", "Front Cam", [&](pc::TestCameraSetup& s) { s.set_mode_error = 0xC00D36B4; }), "c8",
       "choosing the camera's mode failed: "},
      {setup("c9", "Front Cam", [&](pc::TestCameraSetup& s) { s.set_output_error = 0xC00D36B4; }), "c9",
       "converting the camera's picture failed: "},
  };
  for (const auto& c : cases) {
    // Cameras pile up in the one test system as the loop runs, so every row needs a link of its
    // own for the lookup to be unambiguous.
    add(c.setup);
    auto cam = Camera::open(c.id, 720);
    ASSERT_FALSE(cam) << c.id;
    const std::string text = cam.error().to_string();
    // Only the beginning is compared, and substr copes with a text shorter than the expected
    // message.
    EXPECT_EQ(text.substr(0, c.message.size()), c.message) << c.id << ": " << text;
    // For the open-ended rows the code must still appear somewhere in the text. The search is
    // case-sensitive: the code is in lower case here, while the hinted messages above print theirs
    // in upper case.
    if (c.message.back() == ' ') {
      EXPECT_NE(text.find("(0xc00d36b4)"), std::string::npos) << text;
    }
  }
}

TEST_F(TestCameras, UnusableModesAreNeverChosen) {
  // The cap of 4000 admits every height, so height can't be what rules out the 2160 mode. It is
  // dropped for the 0 in its fourth place, and the third mode for its width of 1.
  add(setup("c", "Cam", [&](pc::TestCameraSetup& s) { s.modes = {{3840, 2160, 30, 0}, {1920, 1080, 30, 1}, {1, 1080, 30, 1}, {1280, 720, 30, 1}}; }));
  auto cam = Camera::open("c", 4000);
  ASSERT_TRUE(cam) << cam.error().to_string();
  EXPECT_EQ(cam->modes().size(), 2u);
  // The index counts in the device's full list. 1920x1080 is first among the two usable modes but
  // second on the device, and it is the device's number that selects it.
  EXPECT_EQ(cam->mode().native_index, 1u);
  EXPECT_EQ(cam->width(), 1920u);
}

// Every luma byte of a frame is `luma`; every chroma byte 128.
void expect_frame(const CameraFrame& f, uint32_t w, uint32_t h) {
  // The size checks come first because the iterator ranges below would run past the end of a
  // shorter buffer. A failed ASSERT in a helper returns from the helper only, not from the calling
  // test.
  ASSERT_EQ(f.width, w);
  ASSERT_EQ(f.height, h);
  // One luma byte per pixel plus half as many chroma bytes: 1280x720 gives 921600 + 460800 =
  // 1382400. Widening `w` first makes the product a size_t.
  ASSERT_EQ(f.bytes.size(), size_t{w} * h * 3 / 2);
  const uint8_t luma = f.bytes[0];
  // The test camera paints each frame in a single luma value, so a byte taken from row padding or
  // from the cut-off odd edge would differ from the first.
  EXPECT_TRUE(std::all_of(f.bytes.begin(), f.bytes.begin() + size_t{w} * h, [&](uint8_t b) { return b == luma; }))
      << "an odd edge or the pitch leaked into the picture";
  EXPECT_TRUE(std::all_of(f.bytes.begin() + size_t{w} * h, f.bytes.end(), [](uint8_t b) { return b == 128; }));
}

TEST_F(TestCameras, FramesArePackedEvenAndInOrder) {
  struct Case {
    const char* what;
    pc::TestCameraSetup setup;
    uint32_t w, h;
  };
  // Chroma is shared by blocks of 2x2 pixels, so an odd edge has to go: 1281x721 becomes 1280x720.
  // The two buffer kinds are both tried with that size.
  const std::vector<Case> cases = {
      {"odd size, 2-D buffer with padding", setup("a", "Cam", [&](pc::TestCameraSetup& s) { s.modes = {{1281, 721, 30, 1}}; s.pitch_padding = 64; }),
       1280, 720},
      {"odd size, plain buffer", setup("b", "Cam", [&](pc::TestCameraSetup& s) { s.modes = {{1281, 721, 30, 1}}; s.plain_buffers = true; }), 1280,
       720},
      {"even size", setup("c", "Cam", [&](pc::TestCameraSetup& s) { s.modes = {{640, 480, 30, 1}}; }), 640, 480},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    add(c.setup);
    auto cam = Camera::open(c.setup.link, 1080);
    ASSERT_TRUE(cam) << cam.error().to_string();
    for (int i = 0; i < 3; ++i) {
      auto r = cam->read_frame(1s);
      ASSERT_TRUE(r) << r.error().to_string();
      ASSERT_EQ(r->outcome, CameraRead::Outcome::Frame);
      expect_frame(r->frame, c.w, c.h);
      // The test camera's luma starts at 16 and rises by one per frame. Expecting 16, 17, 18 shows
      // that opening used up no frame and that none was lost or repeated.
      EXPECT_EQ(r->frame.bytes[0], 16 + i);
    }
  }
}

TEST_F(TestCameras, DeviceTimeIsUsedOnlyNearTheClock) {
  struct Case {
    std::optional<int64_t> offset;
    int64_t expected;
  };
  // An offset of 5,000,000 either way is close enough for the device's time to be kept. At
  // 20,000,000, or with no timestamp, the frame is expected to carry the clock's own time, hence
  // an expected shift of 0.
  const Case cases[] = {{5'000'000, 5'000'000}, {-5'000'000, -5'000'000}, {20'000'000, 0}, {std::nullopt, 0}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string link = "t" + std::to_string(n++);
    add(setup(link, "Cam", [&](pc::TestCameraSetup& s) { s.timestamp_offset = c.offset; }));
    auto cam = Camera::open(link, 720);
    ASSERT_TRUE(cam);
    // The clock is read on both sides of the call, so the frame's time must lie between the two
    // readings once both are shifted by the expected offset. This avoids guessing how long the
    // read takes.
    const int64_t before = media_clock_now();
    auto r = cam->read_frame(1s);
    const int64_t after = media_clock_now();
    ASSERT_TRUE(r && r->outcome == CameraRead::Outcome::Frame);
    EXPECT_GE(r->frame.time, before + c.expected);
    EXPECT_LE(r->frame.time, after + c.expected);
  }
}

TEST_F(TestCameras, SizeChangesAndEndings) {
  auto tc = add(setup("c", "Front Cam", [&](pc::TestCameraSetup& s) { s.modes = {{1280, 720, 30, 1}}; }));
  auto cam = Camera::open("c", 720);
  ASSERT_TRUE(cam);

  // The new size is odd as well, so the rounding must be applied again in mid-stream: 641x481
  // becomes 640x480. The long read limit keeps a slow machine from turning this into a timeout.
  tc->push({pc::TestEvent::Kind::SizeChange, 0, 641, 481});
  auto r = cam->read_frame(10s);
  ASSERT_TRUE(r && r->outcome == CameraRead::Outcome::Frame);
  expect_frame(r->frame, 640, 480);

  // A 0 × 0 size keeps the old one (the source still delivers 641 × 481).
  tc->push({pc::TestEvent::Kind::SizeChange, 0, 0, 0});
  (void)cam->read_frame(10s);
  EXPECT_EQ(cam->width(), 640u);

  // Both endings are ordinary outcomes, not errors, and the same Camera is read again after each
  // of them.
  for (auto kind : {pc::TestEvent::Kind::EndOfStream, pc::TestEvent::Kind::ErrorFlag}) {
    tc->push({kind});
    r = cam->read_frame(10s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outcome, CameraRead::Outcome::Ended);
  }

  // A failing read is an error, and its code picks the wording: this one names the camera and adds
  // a hint, while 0x80004005 below gets the general message with the system's text.
  tc->push({pc::TestEvent::Kind::ReadFailure, 0xC00D3EA2});
  r = cam->read_frame(10s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(),
            "reading Front Cam failed: 0xC00D3EA2 (another app may be using the camera: close it, then try again)");
  tc->push({pc::TestEvent::Kind::ReadFailure, 0x80004005});
  r = cam->read_frame(10s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "reading the camera failed: The operation failed. (0x80004005) (0x80004005)");
}

TEST_F(TestCameras, UnusableSamplesAreSkippedUpToThirty) {
  // Short samples in 2-D buffers (whose rows are checked against the length
  // too) and in plain ones.
  for (bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain buffers" : "2-D buffers");
    const std::string link = plain ? "plain" : "2d";
    auto tc = add(setup(link, "Cam", [&](pc::TestCameraSetup& s) { s.plain_buffers = plain; }));
    auto cam = Camera::open(link, 720);
    ASSERT_TRUE(cam);
    // Thirty bad samples are skipped within one call and the next good one is returned. The second
    // round needs 31 to fail, which also shows that the skips before a good frame don't count
    // against the next call.
    for (int i = 0; i < 30; ++i) tc->push({pc::TestEvent::Kind::ShortSample});
    auto r = cam->read_frame(10s);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->outcome, CameraRead::Outcome::Frame);

    for (int i = 0; i < 31; ++i) tc->push({pc::TestEvent::Kind::ShortSample});
    r = cam->read_frame(10s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "camera frame is smaller than expected");
  }

  auto tc = add(setup("c", "Cam"));
  auto cam = Camera::open("c", 720);
  ASSERT_TRUE(cam);
  // A buffer that fails to unlock counts towards the same limit as a short one, and the error
  // reported is the sample's own.
  for (int i = 0; i < 31; ++i) tc->push({pc::TestEvent::Kind::UnlockFailure, 0x80004005});
  auto r = cam->read_frame(10s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "The operation failed. (0x80004005)");
}

TEST_F(TestCameras, AQuietCameraDoesNotHoldTheReaderForEver) {
  auto tc = add(setup("c", "Cam"));
  auto cam = Camera::open("c", 720);
  ASSERT_TRUE(cam);
  tc->push({pc::TestEvent::Kind::Stall});
  const auto t0 = std::chrono::steady_clock::now();
  auto r = cam->read_frame(150ms);
  ASSERT_TRUE(r);
  // Silence is an outcome, not an error, so the caller can decide whether to read on. The bound of
  // one second leaves slack over the 150 ms limit for a busy machine.
  EXPECT_EQ(r->outcome, CameraRead::Outcome::TimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
}

TEST_F(TestCameras, DroppingTheCameraShutsItsSourceDown) {
  auto tc = add(setup("c", "Cam"));
  {
    auto cam = Camera::open("c", 720);
    ASSERT_TRUE(cam);
    EXPECT_FALSE(tc->is_shut_down());
  }
  // The source must be shut down by the time the destructor returns, so there is no waiting here.
  // `tc` is a shared pointer and can still be asked after the Camera is gone.
  EXPECT_TRUE(tc->is_shut_down());
}

TEST(CameraPreview, SamplesPointsToTheLargestSide) {
  struct Case {
    uint32_t w, h, side, out_w, out_h;
  };
  // The step is the longer side divided by `side`, rounded up; a step of 3 drops to 2, so 1920
  // asked down to 640 comes out 960 wide, more than the side given. With 2x2 and side 1 the step
  // of 2 would leave a single pixel, and an empty picture is expected instead.
  const Case cases[] = {
      {1280, 720, 320, 320, 180},   // every 4th pixel
      {1280, 720, 1000, 640, 360},  // ceil(1280 / 1000) = 2
      {1280, 720, 2000, 1280, 720},
      {1920, 1080, 640, 960, 540},  // f = 3 rounds down to 2
      {2, 2, 1, 0, 0},              // too small
      {640, 480, 0, 0, 0},          // a side of 0 counts as 1
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> frame(size_t{c.w} * c.h * 3 / 2, 128);
    // Luma 235 with neutral chroma 128 is white in limited range, so every output byte should be
    // 255. A byte can't exceed 255, so the sum of 4 * 255 is reached only when all four are at the
    // top.
    std::fill(frame.begin(), frame.begin() + size_t{c.w} * c.h, 235);
    auto p = camera::preview_picture(frame, c.w, c.h, c.side);
    EXPECT_EQ(p.width, c.out_w) << c.w << "x" << c.h << " to " << c.side;
    EXPECT_EQ(p.height, c.out_h);
    ASSERT_EQ(p.rgba.size(), size_t{c.out_w} * c.out_h * 4);
    if (!p.rgba.empty()) {
      EXPECT_EQ(p.rgba[0] + p.rgba[1] + p.rgba[2] + p.rgba[3], 4 * 255);
    }
  }
}

TEST(CameraPreview, ColoursAreRgbWithTheMatrixOfTheHeight) {
  // Pure red in BT.601 limited range: Y 81, U 90, V 240. Under BT.601 it
  // comes back red; a tall frame reads it as BT.709 and gets another red.
  auto red_of = [](uint32_t w, uint32_t h) {
    std::vector<uint8_t> frame(size_t{w} * h * 3 / 2);
    std::fill(frame.begin(), frame.begin() + size_t{w} * h, 81);
    // Chroma follows the luma plane as interleaved pairs, U first, hence the step of 2.
    for (size_t i = size_t{w} * h; i < frame.size(); i += 2) {
      frame[i] = 90;
      frame[i + 1] = 240;
    }
    return camera::preview_picture(frame, w, h, 64);
  };
  auto small = red_of(64, 48);
  ASSERT_FALSE(small.rgba.empty());
  EXPECT_GE(small.rgba[0], 250);  // R first
  EXPECT_LE(small.rgba[2], 5);    // B third
  EXPECT_EQ(small.rgba[3], 255);
  auto tall = red_of(1280, 720);
  ASSERT_FALSE(tall.rgba.empty());
  // Green tells the two matrices apart: these values give about 0 under BT.601 and about 24 under
  // BT.709, while red ends near 255 in both.
  EXPECT_NE(tall.rgba[1], small.rgba[1]);

  // A frame shorter than its size gives nothing instead of reading past it.
  std::vector<uint8_t> short_frame(100);
  // 64x48 needs 4608 bytes and the buffer holds 100.
  EXPECT_TRUE(camera::preview_picture(short_frame, 64, 48, 32).rgba.empty());
}

}  // namespace
}  // namespace palvoro
