// Camera previews against the scripted test camera: the size a view asks
// for, the one-frame hand-over, a panel canvas's media view, the kit's
// picture, and a camera that goes away (on a fake clock).

#include <gtest/gtest.h>

#include "base/testing/testing.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <thread>

#include "app/src/native/camera_preview.h"
#include "app/src/native/device_monitors.h"
#include "base/src/window_jobs.h"
#include "platform/testing/test_camera.h"
#include "ui-kit/src/host/picture.h"

namespace palvoro {
namespace {

namespace pc = platform::camera;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using test::eventually;

// A panel canvas as the preview sees it: it keeps the media views and polls
// them as its timer would.
struct FakeCanvas {
  struct View {
    std::uint32_t id;
    Rect rect;
    double radius;
    bool mirrored;
    bool hidden = false;
    FrameSource source;
    std::uint64_t stamp = 0;
    std::shared_ptr<const Pixmap> picture;
  };
  double scale_ = 1;
  std::vector<View> views;
  std::uint32_t next = 1;

  double scale() const { return scale_; }
  std::uint32_t add_media(const Rect& rect, double radius, bool mirrored, FrameSource source) {
    views.push_back({next, rect, radius, mirrored, false, std::move(source), 0, nullptr});
    return next++;
  }
  void set_media_rect(std::uint32_t id, const Rect& rect, double radius) {
    for (View& v : views)
      if (v.id == id) v.rect = rect, v.radius = radius;
  }
  void set_media_hidden(std::uint32_t id, bool hidden) {
    for (View& v : views)
      if (v.id == id) v.hidden = hidden;
  }
  void remove_media(std::uint32_t id) {
    std::erase_if(views, [&](const View& v) { return v.id == id; });
  }
  // One timer tick: true when a visible view took a new picture.
  bool poll() {
    bool changed = false;
    for (View& v : views) {
      if (auto s = v.source(v.stamp); s && s->stamp != v.stamp) {
        v.stamp = s->stamp;
        v.picture = s->picture;
        changed = changed || !v.hidden;
      }
    }
    return changed;
  }
};

class CameraPreviews : public ::testing::Test {
 protected:
  void SetUp() override {
    sys_ = std::make_shared<pc::TestCameraSystem>();
    previous_ = pc::install_system(sys_);
  }
  void TearDown() override { pc::install_system(previous_); }

  // Links are unique per test: cameras of earlier tests may still be closing.
  std::string link() const {
    return std::string("preview/") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  std::shared_ptr<pc::TestCamera> add_camera() {
    pc::TestCameraSetup s;
    s.link = link();
    s.name = "Desk Cam";
    s.modes = {{1280, 720, 30, 1}};
    s.frame_interval = 5ms;
    return sys_->add(std::move(s));
  }

  std::shared_ptr<pc::TestCameraSystem> sys_;
  std::shared_ptr<pc::CameraSystem> previous_;
};

TEST(CameraPreviewSizes, TheLargestSideFollowsTheViewAndItsScale) {
  struct Case {
    Rect rect;
    double scale;
    std::uint32_t side;
  } cases[] = {
      {{0, 0, 176, 176}, 1.25, 220},  // the bubble on a 125 % display
      {{0, 0, 100, 60}, 1.0, 160},    // a small tile still gets 160
      {{0, 0, 160, 90}, 1.0, 160},
      {{0, 0, 161, 90}, 1.0, 161},
      {{0, 0, 300, 900}, 2.0, 1280},  // kept at 1280
      {{0, 0, NAN, 10}, 1.0, 160},
      {{0, 0, -50, -50}, 1.0, 160},
      {{0, 0, 1e300, 1}, 1.0, 1280},
  };
  for (const Case& c : cases)
    EXPECT_EQ(camera_preview::largest_side(c.rect, c.scale), c.side) << c.rect.width << " at " << c.scale;
}

TEST(CameraPreviewSizes, ThePictureCoversItsRectCentred) {
  struct Case {
    float rw, rh, tw, th;
    bool mirrored;
    camera_preview::TexRange r;
  } cases[] = {
      // A wide picture in a square: the horizontal middle.
      {100, 100, 160, 90, false, {0.5f - 0.28125f, 0.5f + 0.28125f, 0, 1}},
      // Mirrored: the same range, flipped.
      {100, 100, 160, 90, true, {0.5f + 0.28125f, 0.5f - 0.28125f, 0, 1}},
      // A tall rect shows the horizontal middle of a square picture, a wide
      // one its vertical middle.
      {50, 100, 100, 100, false, {0.25f, 0.75f, 0, 1}},
      {100, 50, 100, 100, false, {0, 1, 0.25f, 0.75f}},
      {160, 90, 160, 90, false, {0, 1, 0, 1}},
      // Nothing to cover: the whole picture.
      {0, 100, 160, 90, false, {0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    auto r = camera_preview::cover_range(c.rw, c.rh, c.tw, c.th, c.mirrored);
    EXPECT_NEAR(r.u0, c.r.u0, 1e-6);
    EXPECT_NEAR(r.u1, c.r.u1, 1e-6);
    EXPECT_NEAR(r.v0, c.r.v0, 1e-6);
    EXPECT_NEAR(r.v1, c.r.v1, 1e-6);
  }
}

TEST_F(CameraPreviews, APanelViewGetsFramesAtTheSizeItAskedFor) {
  auto cam = add_camera();
  auto canvas = std::make_shared<FakeCanvas>();
  canvas->scale_ = 1.25;
  Rect rect{10, 20, 176, 176};
  std::vector<std::uint64_t> before = device_monitors::snapshot();
  {
    CameraPreview preview = CameraPreview::start(link(), canvas, rect, 88);
    ASSERT_FALSE(preview.is_none());
    ASSERT_EQ(canvas->views.size(), 1u);
    EXPECT_TRUE(canvas->views[0].mirrored);
    EXPECT_EQ(canvas->views[0].radius, 88);
    // The worker holds a device: a recording start would wait for it.
    EXPECT_GT(device_monitors::snapshot().size(), before.size());

    ASSERT_TRUE(eventually([&] { return canvas->poll(); }));
    const Pixmap& pic = *canvas->views[0].picture;
    EXPECT_LE(std::max(pic.width, pic.height), 220u);
    EXPECT_GE(std::max(pic.width, pic.height), 200u);
    EXPECT_NEAR(double(pic.width) / pic.height, 16.0 / 9.0, 0.05);
    ASSERT_EQ(pic.pixels.size(), std::size_t(pic.width) * pic.height * 4);
    EXPECT_EQ(pic.pixels[3], 255);

    // Only newer frames are handed over: the same stamp gives nothing.
    std::uint64_t stamp = canvas->views[0].stamp;
    EXPECT_FALSE(canvas->views[0].source(stamp).has_value() &&
                 canvas->views[0].source(stamp)->stamp == stamp);
    ASSERT_TRUE(eventually([&] { return canvas->poll(); }));
    EXPECT_GT(canvas->views[0].stamp, stamp);

    // A hidden view takes pictures without asking for a present.
    preview.set_hidden(true);
    EXPECT_TRUE(canvas->views[0].hidden);
    ASSERT_TRUE(eventually([&] {
      std::uint64_t s = canvas->views[0].stamp;
      return !canvas->poll() && canvas->views[0].stamp != s;
    }));
    preview.update({30, 40, 100, 100});
    EXPECT_EQ(canvas->views[0].rect.x, 30);
  }
  // Dropping the handle removes the view and lets go of the camera.
  EXPECT_TRUE(canvas->views.empty());
  EXPECT_TRUE(device_monitors::wait_released(device_monitors::snapshot(), 5s));
  EXPECT_TRUE(eventually([&] { return cam->is_shut_down(); }));
}

TEST_F(CameraPreviews, AKitViewUploadsThePictureAndPaintsItRounded) {
  add_camera();
  CameraPreview preview = CameraPreview::start_in_kit(link(), 320, 12, {});
  ASSERT_FALSE(preview.is_none());
  ui_kit::Host host;
  ui_kit::Rect rect{{20, 30}, {220, 130}};
  auto frame = [&] {
    ui_kit::FrameInput in;
    ui_kit::Ui ui = host.begin_frame(in);
    preview.draw(ui, rect);
    host.end_frame();
  };
  ASSERT_TRUE(eventually([&] {
    frame();
    return preview.has_picture();
  }));
  const ui_kit::Picture* pic = ui_kit::find_picture(host, ui_kit::picture_id("camera-preview"));
  ASSERT_NE(pic, nullptr);
  EXPECT_LE(std::max(pic->width, pic->height), 320);

  auto pictures = [&] {
    std::vector<ui_kit::Shape> out;
    for (const auto& s : host.shapes())
      if (s.kind == ui_kit::ShapeKind::Picture) out.push_back(s);
    return out;
  };
  auto shapes = pictures();
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].text, "camera-preview");
  // The centre and four corners of 13 points each, filling the rect.
  EXPECT_EQ(shapes[0].points.size(), 1u + 4 * 13);
  EXPECT_NEAR(shapes[0].rect.min.x, 20, 1e-3);
  EXPECT_NEAR(shapes[0].rect.max.y, 130, 1e-3);

  // A newer frame replaces the picture's pixels in place.
  std::uint64_t generation = pic->generation;
  ASSERT_TRUE(eventually([&] {
    frame();
    return ui_kit::find_picture(host, pic->id)->generation != generation;
  }));

  preview.set_hidden(true);
  frame();
  EXPECT_TRUE(pictures().empty());
}

TEST_F(CameraPreviews, APreviewOutlivingItsCanvasLeavesItAlone) {
  CameraPreview none = CameraPreview::start(link(), std::shared_ptr<FakeCanvas>(), {0, 0, 100, 100}, 0);
  EXPECT_TRUE(none.is_none());
  EXPECT_TRUE(none.error().has_value());
  none.update({0, 0, 10, 10});  // does nothing
  none.set_hidden(true);

  add_camera();
  auto canvas = std::make_shared<FakeCanvas>();
  CameraPreview preview = CameraPreview::start(link(), canvas, {0, 0, 100, 100}, 0);
  ASSERT_FALSE(preview.is_none());
  canvas.reset();  // the panel closed first
  preview.update({5, 5, 50, 50});
  preview.set_hidden(false);
}

// The worker on a fake clock: every wait is recorded and returns at once;
// the test acts at chosen waits.
struct FakeWorker {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::chrono::milliseconds> waits;
  std::vector<std::string> lines;
  std::function<void(std::size_t)> at_wait;  // called with the wait's number, on the worker
};

TEST_F(CameraPreviews, AnUnpluggedCameraIsRetriedWithABackOffAndLoggedOnce) {
  auto cam = add_camera();
  CancelFlag stop;
  auto slot = std::make_shared<camera_preview::FrameSlot>();
  FakeWorker fake;
  std::shared_ptr<pc::TestCamera> again;
  fake.at_wait = [&](std::size_t n) {
    if (n == 5) {
      // The camera comes back during the fifth wait.
      pc::TestCameraSetup s = cam->setup();
      again = sys_->add(std::move(s));
    }
    if (n == 6) stop.cancel();
  };
  camera_preview::WorkerEnv env;
  env.sleep = [&](std::chrono::milliseconds d) {
    std::size_t n;
    {
      std::lock_guard lock(fake.mutex);
      fake.waits.push_back(d);
      n = fake.waits.size();
    }
    fake.at_wait(n);
  };
  env.log = [&](const std::string& line) {
    std::lock_guard lock(fake.mutex);
    fake.lines.push_back(line);
  };
  camera_preview::WorkerInput in{link(), stop, 160, slot, {}, {}};
  std::thread worker([&] { camera_preview::run_worker(in, env); });

  // Frames flow; then the camera is pulled out.
  ASSERT_TRUE(eventually([&] { return camera_preview::latest(*slot, 0).has_value(); }));
  sys_->remove(link());
  cam->push({pc::TestEvent::Kind::ReadFailure, pc::code::device_invalidated});
  // Back after the fifth wait: frames resume and the back-off starts again.
  ASSERT_TRUE(eventually([&] { return again != nullptr && again->frames() > 0; }, 10s));
  std::uint64_t resumed = camera_preview::latest(*slot, 0)->stamp;
  ASSERT_TRUE(eventually([&] {
    auto s = camera_preview::latest(*slot, 0);
    return s && s->stamp > resumed;
  }));
  again->push({pc::TestEvent::Kind::ReadFailure, pc::code::device_invalidated});
  worker.join();

  std::vector<std::chrono::milliseconds> expected{1s, 2s, 4s, 8s, 8s, 1s};
  EXPECT_EQ(fake.waits, expected);
  // The read failure is written, then the failing opens once, then the
  // read failure again (it differs from the last line written).
  ASSERT_EQ(fake.lines.size(), 3u);
  for (const auto& line : fake.lines) {
    EXPECT_EQ(line.rfind("camera preview: ", 0), 0u) << line;
    EXPECT_NE(line.find("; trying again"), std::string::npos) << line;
  }
  EXPECT_NE(fake.lines[0], fake.lines[1]);
  EXPECT_EQ(fake.lines[2], fake.lines[0]);
}

TEST_F(CameraPreviews, ADroppedPreviewEndsWhileWaitingToRetry) {
  // No camera at all: the worker fails to open and waits to retry.
  auto canvas = std::make_shared<FakeCanvas>();
  std::vector<std::uint64_t> before = device_monitors::snapshot();
  std::vector<std::uint64_t> mine;
  {
    CameraPreview preview = CameraPreview::start(link(), canvas, {0, 0, 100, 100}, 0);
    ASSERT_FALSE(preview.is_none());
    for (auto id : device_monitors::snapshot())
      if (std::find(before.begin(), before.end(), id) == before.end()) mine.push_back(id);
    ASSERT_EQ(mine.size(), 1u);
  }
  // The wait is cut short by the stop flag: the worker lets go long before
  // its one-second back-off would have ended.
  EXPECT_TRUE(device_monitors::wait_released(mine, 900ms));
}

// The program's quit stops a preview whose window still holds it, so that
// the camera is let go without anyone dropping the preview first.
TEST_F(CameraPreviews, TheQuitStopsAPreviewStillHeld) {
  auto canvas = std::make_shared<FakeCanvas>();
  std::vector<std::uint64_t> before = device_monitors::snapshot();
  CameraPreview preview = CameraPreview::start(link(), canvas, {0, 0, 100, 100}, 0);
  ASSERT_FALSE(preview.is_none());
  std::vector<std::uint64_t> mine;
  for (auto id : device_monitors::snapshot())
    if (std::find(before.begin(), before.end(), id) == before.end()) mine.push_back(id);
  ASSERT_EQ(mine.size(), 1u);
  window_jobs::begin_quit();
  EXPECT_TRUE(device_monitors::wait_released(mine, 5s));
  EXPECT_TRUE(window_jobs::end_by(std::chrono::steady_clock::now() + 3s));
}

}  // namespace
}  // namespace palvoro
