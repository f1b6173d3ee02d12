#pragma once
// A frame fixture over a saved project whose recording is real (one
// two-second session with its video), and frames that wait for the editor's
// wake-ups in between, as the program's loop does while threads work.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "compositor/tests/scene/scene_fixture.h"
#include "editor/tests/frame/frame_fixture.h"
#include "project/src/document.h"

namespace palvoro::test {

class RecordedProjectFixture : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    editor.wake = [this] {
      std::lock_guard lock(m_);
      ++wakes_;
      cv_.notify_all();
    };
    const std::filesystem::path recording = dir / "Demo";
    RecordingFixture rec = RecordingFixture::one_session(2);
    std::filesystem::create_directories(recording);
    rec.write(recording);
    std::vector<double> frames;
    for (double t = 0; t < 2000; t += 100) frames.push_back(t);
    write_session_video(recording / rec.meta.sessions.front().dir, frames, 10);
    folder = dir / "Demo.palvoro";
    ASSERT_TRUE(Project::save(Project::create(recording, 2000, {}), folder));
    auto opened = EditorState::open(folder);
    ASSERT_TRUE(opened) << opened.error().to_string();
    editor.project.emplace(std::move(*opened));
  }

  // Frames while `busy` holds (at most `limit`), waiting up to 250 ms for a
  // wake-up between two; `each` runs after every frame. One more frame lets
  // the last step's effects reach the kit.
  void frames_while(const std::function<bool()>& busy, const std::function<void()>& each = {}, int limit = 2000) {
    for (int i = 0; i < limit && busy(); ++i) {
      std::uint64_t seen;
      {
        std::lock_guard lock(m_);
        seen = wakes_;
      }
      frame();
      if (each) each();
      if (!busy()) break;
      std::unique_lock lock(m_);
      cv_.wait_for(lock, std::chrono::milliseconds(250), [&] { return wakes_ != seen; });
    }
    frame();
  }

  // Waits up to `most` for the editor's next wake-up.
  void wait_for_wake(std::chrono::milliseconds most) {
    std::unique_lock lock(m_);
    cv_.wait_for(lock, most);
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::uint64_t wakes_ = 0;
};

}  // namespace palvoro::test
