// The open project's background work as the program's own loop drives it
// (the session's poll once a step, with nothing else happening): a job
// started there wakes the idle window as it goes and when it ends, and a
// person matte network put in its folder while the project stays open wakes
// the idle window, which picks it up and makes the mattes.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/src/app/editor_session.h"
#include "base/testing/testing.h"
#include "compositor/src/camera/person_matte.h"
#include "compositor/testing/tiny_matte_network.h"
#include "editor/src/session/editor.h"
#include "compositor/testing/recorded_camera.h"

namespace palvoro::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What the window's wake-up would do: counted, and waited for.
struct Wakes {
  std::mutex mutex;
  std::condition_variable cv;
  int count = 0;
  void wake() {
    {
      std::lock_guard lock(mutex);
      ++count;
    }
    cv.notify_all();
  }
  int counted() {
    std::lock_guard lock(mutex);
    return count;
  }
  // Waits for a wake after `seen` (at most `limit`); the count then.
  int wait_after(int seen, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    cv.wait_for(lock, limit, [&] { return count > seen; });
    return count;
  }
};

TEST(BackgroundWork, ACamerasAnalysisWakesTheIdleWindowAndANetworkPutThereMakesTheMattes) {
  test::TempDir dir;
  test::ScopedEnv appdata("APPDATA", (dir / "appdata").string());
  test::ScopedEnv local("LOCALAPPDATA", (dir / "local").string());
  test::ScopedEnv hub("HF_ENDPOINT", "http://127.0.0.1:9");  // no model hub: no network at first
  fs::remove_all(webcam::own_matte_model_dir());
  webcam::forget_matte_failure();
  const fs::path rec = dir / "Demo recording";
  test::write_recording_with_camera(rec, 2.0, 10);
  auto read = EditorSession::read(rec);
  ASSERT_TRUE(read) << read.error().to_string();
  std::optional<EditorSession> session(EditorSession::made_of(rec, std::move(*read)));
  Wakes wakes;
  session->editor()->wake = [&wakes] { wakes.wake(); };
  EditorState& state = *session->editor()->project;
  auto analysis = [&] { return state.recording.cameras.at(0)->analysis; };
  ASSERT_TRUE(analysis());

  // The program's loop steps only when woken: the analysis's progress and
  // end must wake it, or an idle window never hears of them.
  auto step_until = [&](auto done, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    int seen = 0;
    session->poll_background_work();
    while (!done() && Clock::now() < until) {
      // A step also comes every few seconds with no wake at all (the
      // loop's longest wait), as here when nothing woke it.
      seen = wakes.wait_after(seen, std::chrono::milliseconds(2500));
      session->poll_background_work();
    }
    return done();
  };
  ASSERT_TRUE(step_until([&] { return analysis()->missing_blocks(true).empty() && !state.camera_work(); },
                         std::chrono::seconds(60)));
  EXPECT_GT(wakes.count, 0) << "the analysis never woke the window";
  EXPECT_FALSE(analysis()->has_mattes_at(1.0));
  ASSERT_TRUE(webcam::matte_network_problem()) << "no network, and the Camera tab says why";

  // The window now idles: its loop takes a step only when something wakes
  // it, however long it waits, so the network put in the folder must wake
  // it itself (`seen`: the wakes counted before it was put there).
  const auto step_when_woken = [&](auto done, std::chrono::seconds limit, int seen) {
    const auto until = Clock::now() + limit;
    while (!done() && Clock::now() < until) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      const int now = wakes.wait_after(seen, left);
      if (now == seen) break;  // never woken again
      seen = now;
      session->poll_background_work();
    }
    return done();
  };
  const int before = wakes.counted();
  if (!test::write_tiny_matte_network(webcam::own_matte_model_dir() / "tiny.onnx", test::TinyMatteNetwork{3, 48, 64, {}}))
    GTEST_SKIP() << "python3-onnx is not installed";
  ASSERT_TRUE(step_when_woken([&] { return analysis()->has_mattes_at(1.0) && !state.camera_work(); },
                              std::chrono::seconds(60), before))
      << "the network put in the folder was never used by the idle window (" << wakes.counted() - before
      << " wakes)";
  EXPECT_GT(wakes.counted(), before);
  EXPECT_EQ(analysis()->block_at(1.0)->matte_network, webcam::available_matte_network());
  EXPECT_FALSE(webcam::matte_network_problem()) << "the note goes once the mattes are made";
}

}  // namespace
}  // namespace palvoro::app
