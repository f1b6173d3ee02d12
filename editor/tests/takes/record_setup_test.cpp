// The record-yourself setup's camera preview over the scripted camera
// system: the saved camera, a saved camera that is gone (the default one
// opens, no error), no camera at all (the inline error), starting twice and
// stopping with none running; and the summary row with its "Change" menu.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "editor/src/takes/record_setup.h"
#include "editor/tests/takes/clicks.h"
#include "platform/testing/test_camera.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro {
namespace {

namespace pc = platform::camera;
using namespace std::chrono_literals;

class RecordSetupCamera : public ::testing::Test {
 protected:
  // install_system hands back the system that was in place, which is kept so that TearDown can
  // restore it for other tests.
  void SetUp() override {
    sys_ = std::make_shared<pc::TestCameraSystem>();
    previous_ = pc::install_system(sys_);
  }
  // The preview stops first, while the scripted system it was opened from is still installed; only
  // then does the earlier system return.
  void TearDown() override {
    setup.stop_camera();
    pc::install_system(previous_);
  }
  // The 33 ms frame interval goes with the 30 frames per second of the single 320 × 240 mode.
  std::shared_ptr<pc::TestCamera> add_camera(const std::string& link) {
    pc::TestCameraSetup s;
    s.link = link;
    s.name = "Test Camera";
    s.modes = {{320, 240, 30, 1}};
    s.frame_interval = 33ms;
    return sys_->add(std::move(s));
  }
  // The preview's first picture, or none after 10 s.
  std::shared_ptr<const CameraPreviewFrame> first_picture() {
    // Pictures arrive some time after the camera starts, so this polls every 5 ms. It also gives
    // up at once when no preview is running.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (setup.camera_preview && std::chrono::steady_clock::now() < deadline) {
      if (auto p = setup.camera_preview->latest_preview()) return p;
      std::this_thread::sleep_for(5ms);
    }
    return nullptr;
  }

  RecordSetup setup;
  std::shared_ptr<pc::TestCameraSystem> sys_;
  std::shared_ptr<pc::CameraSystem> previous_;
};

TEST_F(RecordSetupCamera, TheSavedCameraOrElseTheDefaultOneRunsThePreviewOnce) {
  add_camera("default/cam");
  add_camera("chosen/cam");
  // Seeded so that the check after the start proves a success clears an old error.
  setup.inline_error = "an earlier failure";
  setup.start_camera(std::string("chosen/cam"));
  ASSERT_TRUE(setup.camera_preview);
  EXPECT_FALSE(setup.inline_error) << "a running preview clears the error";
  ASSERT_TRUE(first_picture());
  // The address is kept only to compare it after the second start; `setup` goes on holding the
  // preview.
  LiveCamera* running = setup.camera_preview.get();
  setup.start_camera(std::string("chosen/cam"));
  EXPECT_EQ(setup.camera_preview.get(), running) << "starting twice opens no second camera";
  setup.stop_camera();
  EXPECT_FALSE(setup.camera_preview);
  setup.stop_camera();  // nothing runs: nothing happens

  // No camera was added under this link, so the start has to fall back to another one.
  setup.start_camera(std::string("unplugged/cam"));
  ASSERT_TRUE(setup.camera_preview) << "the default camera stands in for a camera that is gone";
  EXPECT_FALSE(setup.inline_error);
  EXPECT_TRUE(first_picture());
}

TEST_F(RecordSetupCamera, NoCameraAtAllLeavesTheReasonInTheSheet) {
  // Nothing was added to the system, so both the saved camera and the fallback fail.
  setup.start_camera(std::string("unplugged/cam"));
  EXPECT_FALSE(setup.camera_preview);
  ASSERT_TRUE(setup.inline_error);
  // rfind with position 0 matches only at the start of the string, so this checks the prefix; the
  // size check below then makes sure a reason follows it.
  EXPECT_EQ(setup.inline_error->rfind("Couldn\u2019t start the camera: ", 0), 0u) << *setup.inline_error;
  EXPECT_GT(setup.inline_error->size(), std::string("Couldn\u2019t start the camera: ").size())
      << "the default camera's failure follows";
}

class SummaryRow : public ::testing::Test {
 protected:
  void SetUp() override { ui_kit::install(host); }
  // Draws one whole frame and moves the clock on by a sixtieth of a second, so repeated calls look
  // like a running interface.
  void frame(ui_kit::FrameInput in = {}) {
    in.time = time;
    in.screen = {500, 400};
    ui_kit::Ui root = host.begin_frame(in);
    ui_kit::Ui inner = root.child(root.max_rect().shrink(10));
    record_setup::summary_text(inner, "The whole video", "Camera and voice", "1:05", ui_kit::Color::rgb(0xFFFFFF),
                               ui_kit::Color::rgb(0x999999));
    // The closure runs only in frames where the menu is open, which is what `menu_frames` counts.
    // It returns whether its entry was clicked.
    record_setup::change_button(inner, [&](ui_kit::Ui& m) {
      ++menu_frames;
      const ui_kit::Galley g = m.layout_text(
          ui_kit::TextLayout::single("From the playhead", {ui_kit::FontFamily::Proportional, 13}, {}));
      return m.interact(m.allocate(g.size), m.id("from-playhead"), ui_kit::Sense::Click).clicked;
    });
    host.end_frame();
    time += 1.0 / 60;
  }
  ui_kit::Host host;
  double time = 1;
  int menu_frames = 0;
};

TEST_F(SummaryRow, TheLabelsAndTheChangeMenu) {
  frame();
  bool title = false, detail = false;
  // The texts may come anywhere among the drawn shapes, so each flag gathers matches over the
  // whole list.
  for (const auto& s : host.shapes()) {
    title |= s.text == "The whole video";
    detail |= s.text == "Camera and voice \u00B7 1:05";
  }
  EXPECT_TRUE(title);
  EXPECT_TRUE(detail);
  EXPECT_EQ(menu_frames, 0) << "the menu stays shut until Change is pressed";
  ui_kit::Vec2 change;
  // The button's place is read from the last drawn frame, so frame() must have run before this.
  for (const auto& n : host.access_nodes())
    if (n.label == "Change") change = n.rect.center();
  // The click is fed through frame(), so the same drawing code that shows the button also receives
  // the press.
  test::click_at([&](ui_kit::FrameInput in) { frame(std::move(in)); }, change);
  EXPECT_GT(menu_frames, 0) << "Change opens the caller's menu";
}

}  // namespace
}  // namespace palvoro
