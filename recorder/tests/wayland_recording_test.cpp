// Whole recordings on the headless GNOME desktop, as the program starts
// them: the desktop is asked what may be recorded before the recording is
// prepared (however long the person takes over its dialog), our panels are
// unmapped from the recorded screen while a take records it, the person may
// stop from the desktop's own side and keep the take, and a window is asked
// for afresh every time and recorded at its own size.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "base/testing/testing.h"
#include "platform/src/input/synthetic_input.h"
#include "platform/src/screen/capture_exclusion.h"
#include "platform/testing/wayland_desktop.h"
#include "recorder/src/capture_source.h"
#include "recorder/src/recorder.h"
#include "recorder/testing/test_window.h"
#include "recording-format/src/metadata.h"

namespace palvoro::wayland_recordings {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::testing::ColourWindow;
using platform::testing::WaylandDesktop;

class WaylandRecording : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::TempDirTest::SetUp();
    desktop_ = WaylandDesktop::from_environment();
    if (!desktop_) GTEST_SKIP() << WaylandDesktop::skip_message();
    lock_ = desktop_->lock();
    env_ = desktop_->enter();
    // The desktop's answers are kept in the per-user data folder: none yet.
    data_ = std::make_unique<test::ScopedEnv>("APPDATA", (dir() / "appdata").string());
  }

  static RecorderConfig config_for(const fs::path& folder, CaptureTarget target = capture_target::Display{}) {
    RecorderConfig config;
    config.output_dir = folder;
    config.fps = 10;
    config.capture = std::move(target);
    config.capture_microphone = false;
    config.capture_system_audio = false;
    config.describe_clicks = false;
    return config;
  }

  // Waits (at most 30 s) until `done` holds, looking every 20 ms.
  template <class F>
  static bool wait_until(F done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }
  static bool wait_frames(RecorderHandle& handle, std::uint64_t n) {
    return wait_until([&] { return handle.status().captured_frames.load() >= n; });
  }

  std::optional<WaylandDesktop> desktop_;
  std::unique_ptr<WaylandDesktop::Lock> lock_;
  std::vector<std::unique_ptr<test::ScopedEnv>> env_;
  std::unique_ptr<test::ScopedEnv> data_;
};

// A panel of ours (a window that bypasses the window manager, as the
// control bar does, marked as left out of takes) is unmapped while a take
// records the screen it lies on, and mapped again when the take ends: the
// desktop draws such a window whatever its opacity. One that lies outside
// an area being recorded stays where the person can reach it.
TEST_F(WaylandRecording, OurPanelsAreUnmappedFromWhatATakeRecords) {
  auto window = ColourWindow::start(*desktop_, true, "#20a040");
  ASSERT_TRUE(window) << window.error().to_string();
  test::TestWindow bar(test::WindowOptions::at(760, 960, 400, 60, 0xf020d0).ours());
  PV_ASSERT_OK(platform::screen::mark_excluded_from_capture(bar.id()));
  ASSERT_TRUE(platform::screen::window_mapped(bar.id()));
  struct Case {
    const char* name;
    CaptureTarget target;
    bool bar_mapped_while_recording;
  };
  const Case cases[] = {
      {"display", capture_target::Display{}, false},
      {"area over the bar", capture_target::Area{Rect{600, 800, 800, 240}}, false},
      {"area away from the bar", capture_target::Area{Rect{100, 100, 640, 360}}, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto handle = recorder::start(config_for(dir() / fmt::format("rec-{}", n++), c.target), true, false);
    ASSERT_TRUE(handle) << handle.error().to_string();
    ASSERT_TRUE(wait_frames(*handle, 3)) << "the take recorded no frame";
    EXPECT_EQ(platform::screen::window_mapped(bar.id()), c.bar_mapped_while_recording);
    // A panel shown meanwhile over the recorded place stays off it too.
    EXPECT_EQ(platform::screen::over_recorded_region({800, 970, 100, 20}), !c.bar_mapped_while_recording);
    auto recorded = std::move(*handle).finish();
    ASSERT_TRUE(recorded) << recorded.error().to_string();
    EXPECT_TRUE(platform::screen::window_mapped(bar.id())) << "the panel did not come back after the take";
    EXPECT_FALSE(platform::screen::recorded_region());
  }
}

// The desktop asks before the recording is prepared, and the person may
// take longer over its dialog than any wait of ours: the recording is ready
// only once they answered (the countdown goes after that), and it records.
TEST_F(WaylandRecording, ASlowAnswerOnTheDesktopsDialogStillRecords) {
  PV_ASSERT_OK(desktop_->play_next_answer(false, 12s));
  const auto asked_at = std::chrono::steady_clock::now();
  auto handle = recorder::start(config_for(dir() / "rec"), false, false);
  ASSERT_TRUE(handle) << handle.error().to_string();
  EXPECT_GE(std::chrono::steady_clock::now() - asked_at, 12s) << "the recording was ready before the desktop answered";
  EXPECT_EQ(handle->status().captured_frames.load(), 0u);
  handle->resume();
  ASSERT_TRUE(wait_frames(*handle, 3)) << "the take recorded no frame";
  auto recorded = std::move(*handle).finish();
  ASSERT_TRUE(recorded) << recorded.error().to_string();
  ASSERT_EQ(recorded->metadata.sessions.size(), 1u);
  EXPECT_GT(recorded->metadata.sessions[0].frame_count, 0u);
}

// Cancel on the dialog refuses the recording with words that say so, and
// leaves the portal as it was: the next recording is asked for and records.
// A recording given up on while the dialog waits ends the same way.
TEST_F(WaylandRecording, ACancelledOrAbandonedDialogLeavesThePortalUsable) {
  PV_ASSERT_OK(desktop_->play_next_answer(true, 300ms));
  auto refused = recorder::start(config_for(dir() / "cancelled"), false, false);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().to_string().find("cancelled"), std::string::npos) << refused.error().to_string();

  PV_ASSERT_OK(desktop_->play_next_answer(false, 20s));
  std::optional<Result<RecorderHandle>> abandoned;
  std::atomic<bool> answered{false};
  std::thread asking([&] {
    abandoned.emplace(recorder::start(config_for(dir() / "abandoned"), false, false));
    answered.store(true);
  });
  // Given up on until the question is withdrawn: the first time may come
  // before the question was put.
  EXPECT_TRUE(wait_until([&] {
    platform::screen::give_up_asking();
    return answered.load();
  }));
  asking.join();
  ASSERT_TRUE(abandoned);
  EXPECT_FALSE(*abandoned) << "the recording started though the person gave up";

  const int asked_before = desktop_->portal_asked();
  auto handle = recorder::start(config_for(dir() / "next"), true, false);
  ASSERT_TRUE(handle) << handle.error().to_string();
  ASSERT_TRUE(wait_frames(*handle, 3)) << "the next take recorded no frame";
  EXPECT_EQ(desktop_->portal_asked(), asked_before + 1);
  auto recorded = std::move(*handle).finish();
  ASSERT_TRUE(recorded) << recorded.error().to_string();
  EXPECT_EQ(recorded->metadata.sessions.size(), 1u);
}

// The person stops sharing from the desktop's own screen-sharing indicator:
// the recording ends there and is kept whole, as Stop keeps it.
TEST_F(WaylandRecording, StoppingOnTheDesktopsSideEndsAndKeepsTheTake) {
  auto window = ColourWindow::start(*desktop_, true, "#20a040");
  ASSERT_TRUE(window) << window.error().to_string();
  auto handle = recorder::start(config_for(dir() / "rec"), true, false);
  ASSERT_TRUE(handle) << handle.error().to_string();
  ASSERT_TRUE(wait_frames(*handle, 3)) << "the take recorded no frame";
  PV_ASSERT_OK(desktop_->stop_sharing());
  ASSERT_TRUE(wait_until([&] { return handle->is_finished(); })) << "the recording went on after the desktop stopped";
  EXPECT_TRUE(handle->status().stopped_by_desktop.load());
  auto recorded = std::move(*handle).finish();
  ASSERT_TRUE(recorded) << recorded.error().to_string();
  ASSERT_EQ(recorded->metadata.sessions.size(), 1u);
  EXPECT_TRUE(recorded->metadata.sessions[0].finalized);
  EXPECT_GT(recorded->metadata.sessions[0].frame_count, 0u);
}

// "Choose window" asks the desktop every time (an answer kept from the last
// window take would record that window unasked), and the window is
// recorded at its own size, the size of its stream's pictures, not fitted
// into the monitor's. The window's own pictures show nothing of ours, so
// our control bar stays on screen, as it is, where the person reaches it.
TEST_F(WaylandRecording, EveryWindowTakeAsksAndKeepsTheWindowsSize) {
  auto window = ColourWindow::start(*desktop_, false, "#20a040");
  ASSERT_TRUE(window) << window.error().to_string();
  test::TestWindow bar(test::WindowOptions::at(760, 960, 400, 60, 0xf020d0).ours());
  PV_ASSERT_OK(platform::screen::mark_excluded_from_capture(bar.id()));
  for (int take = 0; take < 2; ++take) {
    SCOPED_TRACE(take);
    const int asked_before = desktop_->portal_asked();
    auto handle = recorder::start(config_for(dir() / fmt::format("rec-{}", take), capture_target::Window{0}), true,
                                  false);
    ASSERT_TRUE(handle) << handle.error().to_string();
    ASSERT_TRUE(wait_frames(*handle, 3)) << "the take recorded no frame";
    EXPECT_EQ(desktop_->portal_asked(), asked_before + 1) << "the desktop was not asked for the window";
    EXPECT_TRUE(platform::screen::window_mapped(bar.id()));
    EXPECT_FALSE(bar.has_property("_NET_WM_WINDOW_OPACITY")) << "the control bar was made invisible";
    auto recorded = std::move(*handle).finish();
    ASSERT_TRUE(recorded) << recorded.error().to_string();
    ASSERT_EQ(recorded->metadata.sessions.size(), 1u);
    const Session& s = recorded->metadata.sessions[0];
    EXPECT_LT(s.video_width, 1920u);
    EXPECT_LT(s.video_height, 1080u);
    EXPECT_GT(s.video_width, 100u);
    EXPECT_GT(s.video_height, 100u);
  }
}

// With the pointer off the window the person picked, the window's take
// holds no place for the pointer: the desktop's stream gives none while the
// pointer is elsewhere, and no other place (the X server's, or a made-up
// one) stands in for it, so nothing pins the pointer to the window's corner.
TEST_F(WaylandRecording, AWindowTakeWithThePointerElsewhereHoldsNoPlaceForIt) {
  auto window = ColourWindow::start(*desktop_, false, "#20a040");
  ASSERT_TRUE(window) << window.error().to_string();
  {
    auto input = platform::input::SyntheticInput::open();
    ASSERT_TRUE(input) << input.error().to_string();
    PV_ASSERT_OK((*input)->move(1915, 1075));
    PV_ASSERT_OK((*input)->flush());
  }
  const fs::path folder = dir() / "rec";
  auto handle = recorder::start(config_for(folder, capture_target::Window{0}), true, false);
  ASSERT_TRUE(handle) << handle.error().to_string();
  ASSERT_TRUE(wait_frames(*handle, 5)) << "the take recorded no frame";
  auto recorded = std::move(*handle).finish();
  ASSERT_TRUE(recorded) << recorded.error().to_string();
  std::ifstream in(folder / "events.ndjson");
  std::vector<std::string> moves;
  for (std::string line; std::getline(in, line);)
    if (line.find("\"mouseMove\"") != std::string::npos) moves.push_back(line);
  EXPECT_TRUE(moves.empty()) << moves.size() << " places, the first " << moves.front();
}

}  // namespace
}  // namespace palvoro::wayland_recordings
