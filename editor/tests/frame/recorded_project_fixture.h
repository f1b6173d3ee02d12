#pragma once
// A frame fixture over a saved project whose recording is real (one
// two-second session with its video), and frames that wait for the editor's
// wake-ups in between, as the program's loop does while threads work.

#include <chrono>
#include <functional>

#include "compositor/testing/scene_fixture.h"
#include "editor/tests/frame/frame_fixture.h"
#include "project/src/document.h"

namespace palvoro::test {

class RecordedProjectFixture : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    editor.wake = wakes_.waker();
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
    wakes_.steps_while(busy, [&] {
      frame();
      if (each) each();
    }, limit);
    frame();
  }

  // Waits up to `most` for the editor's next wake-up.
  void wait_for_wake(std::chrono::milliseconds most) { wakes_.wait(most); }

 private:
  WakeCounter wakes_;
};

}  // namespace palvoro::test
