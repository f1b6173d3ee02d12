#pragma once
// An editor with a saved project open, a kit host driven frame by frame
// with scripted input, and a savers' clock the test moves by hand.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "base/src/retire.h"
#include "base/src/workers.h"
#include "base/testing/testing.h"
#include "editor/src/session/editor.h"
#include "editor/src/frame/frame.h"
#include "project/src/document.h"

namespace palvoro::test {

// Counts the editor's wake-ups, so that a test waits for the next one
// rather than for a pause.
class WakeCounter {
 public:
  std::function<void()> waker() {
    return [this] {
      std::lock_guard lock(m_);
      ++wakes_;
      cv_.notify_all();
    };
  }
  // Runs `step` while `busy` holds (at most `limit` times), waiting up to
  // 250 ms for a wake-up between two steps.
  void steps_while(const std::function<bool()>& busy, const std::function<void()>& step, int limit = 2000) {
    for (int i = 0; i < limit && busy(); ++i) {
      std::uint64_t seen;
      {
        std::lock_guard lock(m_);
        seen = wakes_;
      }
      step();
      if (!busy()) break;
      std::unique_lock lock(m_);
      cv_.wait_for(lock, std::chrono::milliseconds(250), [&] { return wakes_ != seen; });
    }
  }
  // Waits up to `most` for the next wake-up.
  void wait(std::chrono::milliseconds most) {
    std::unique_lock lock(m_);
    cv_.wait_for(lock, most);
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::uint64_t wakes_ = 0;
};

class FrameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    editor.now = [this] { return clock; };
    editor.prefs = editor::EditorPrefsHandle::load_from(prefs_file);
  }
  // What the project started behind the window has ended before the test's
  // own members go: a job ending late wakes the editor through them. A take
  // a test leaves running is ended here too, as its reader wakes the same
  // way.
  void TearDown() override {
    editor.take_recorder.reset();
    editor.project.reset();
    retire::process().drain();
    (void)workers::finish_by(std::chrono::steady_clock::now() + std::chrono::seconds(30));
  }

  // Opens a saved project of `duration_ms` with one clip over the recording.
  void open_project(double duration_ms = 10000) {
    open_project_with(Project::create("/nonexistent/recording", duration_ms, {}));
  }
  // Saves the project, opens it again and starts a session on it.
  void open_project_with(const Project& p) {
    const double duration_ms = p.source_duration_ms;
    folder = dir / "demo.palvoro";
    ASSERT_TRUE(Project::save(p, folder));
    auto opened = Project::open(folder);
    ASSERT_TRUE(opened) << opened.error().to_string();
    LoadedRecording recording;
    recording.duration_s = duration_ms / 1000.0;
    editor.project.emplace(
        EditorState::make(std::move(opened->project), std::move(recording), Style::defaults(), folder));
    editor.project->clock_source = [this] { return session_ms; };
  }

  // One frame of the editor with this input, at `screen`'s size.
  void frame(ui_kit::FrameInput in = {}) {
    in.time = input_time;
    in.screen = screen;
    ui_kit::Ui ui = host.begin_frame(in);
    ui::draw_editor(editor, ui, window);
    host.end_frame();
    input_time += 1.0 / 60;
  }

  ui_kit::Vec2 screen{1280, 800};

  // A press and a release at one point, a frame each.
  void click(ui_kit::Vec2 at) {
    ui_kit::FrameInput down;
    down.pointer = at;
    down.primary_down = true;
    frame(down);
    ui_kit::FrameInput up;
    up.pointer = at;
    frame(up);
  }
  // Where drawn pictures go: PALVORO_UI_GALLERY when set, else the test's
  // folder.
  std::filesystem::path gallery() const {
    const char* folder = std::getenv("PALVORO_UI_GALLERY");
    return folder ? std::filesystem::path(folder) : dir.path();
  }

  void advance(std::chrono::milliseconds ms) {
    clock += ms;
    session_ms += static_cast<double>(ms.count());
  }

  // The toasts the kit holds, titles only, oldest first.
  std::vector<std::string> toast_titles();

  TempDir dir{"edframe"};
  // The editor's wake-ups for a test that waits for its jobs. A job wakes
  // the editor once more after its answer is in, maybe after the test's own
  // body has ended: this outlives the wait for the jobs in TearDown.
  WakeCounter job_wakes;
  std::filesystem::path prefs_file = dir / "editor-prefs.json";
  std::filesystem::path folder;
  ui_kit::Host host;
  Editor editor{EditorOptions{}};
  ui::WindowFrame window;
  Instant clock = Instant{} + std::chrono::hours(1);
  double session_ms = 0;
  double input_time = 1.0;
};

}  // namespace palvoro::test
