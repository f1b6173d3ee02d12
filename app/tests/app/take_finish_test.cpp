// A finished take opening in the running program while the project open
// before it still has work running: the window goes on answering. A take
// being finished as the program quits is still made into a project.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/src/settings/settings_file.h"
#include "app/tests/app/app_fixture.h"
#include "app/tests/quick_export/project_fixture.h"
#include "base/src/channel.h"
#include "base/src/fsutil.h"
#include "base/src/window_jobs.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/editor_state.h"
#include "project/src/wav.h"

namespace palvoro::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppTest;

// A recogniser that holds on to its take until it is let go: a worker deep
// in its work, as a take's words are on a busy computer.
struct HeldRecogniser {
  std::mutex mutex;
  std::condition_variable cv;
  bool entered = false;
  bool let_go = false;

  // The worker may outlive the test's frame: it holds the recogniser too.
  static transcribe::SpeechRunner runner(const std::shared_ptr<HeldRecogniser>& held) {
    return [held](std::span<const float>, const transcribe::TranscribeOptions&, const transcribe::FractionCallback&,
                  const transcribe::FractionCallback&) -> Result<transcribe::Transcription> {
      std::unique_lock lock(held->mutex);
      held->entered = true;
      held->cv.notify_all();
      held->cv.wait(lock, [&] { return held->let_go; });
      return transcribe::Transcription{{}, "en"};
    };
  }
  // Lets go after `limit` at the latest.
  void release_after(std::chrono::seconds limit) {
    std::unique_lock lock(mutex);
    cv.wait_for(lock, limit, [&] { return let_go; });
    let_go = true;
    cv.notify_all();
  }
  bool wait_entered(std::chrono::seconds limit) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, limit, [&] { return entered; });
  }
  void release() {
    std::lock_guard lock(mutex);
    let_go = true;
    cv.notify_all();
  }
  bool released() {
    std::lock_guard lock(mutex);
    return let_go;
  }
};

class TakeFinish : public AppTest {
 protected:
  // Headless: the finishing panel exists without a window.
  test::ScopedEnv no_display_{"DISPLAY", std::nullopt};
};

// The project open before the take has a voiceover on a slide whose words
// are being recognised; the take is finished meanwhile. The take opens in
// the frame that hears of it, while the recognition is still held.
TEST_F(TakeFinish, TheTakeOpensWithoutWaitingForTheWorkOfTheProjectBefore) {
  write_settings(onboarded());
  App& a = make_app();
  const fs::path before = quick_export::testing::write_project(dir() / "Videos", "Before", 0.5);
  const fs::path take = quick_export::testing::write_project(dir() / "Videos", "Take", 0.5);
  post(actions::OpenPathArg{before});
  frames_until_opened();
  EditorSession* session = AppTestAccess::editor(a);
  ASSERT_TRUE(session && session->state());
  EditorState& st = *session->state();
  ASSERT_TRUE(st.folder);

  SlideItem slide;
  slide.id = 3;
  slide.title = "Sign in";
  Slice on_slide = Slice::source(0, 0);
  on_slide.slide = SlideRef{3, 4000, false};
  st.project.slides = {slide};
  st.project.slices.insert(st.project.slices.begin(), on_slide);
  VoiceoverTake vo;
  vo.file = "vo.wav";
  vo.slide = 3;
  vo.duration_ms = 1000;
  st.project.voiceovers = {vo};
  std::vector<std::int16_t> sound(16000);
  for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<std::int16_t>(8000 * std::sin(0.05 * i));
  fs::create_directories(*st.folder / "voiceover");
  ASSERT_TRUE(narration::write_wav(*st.folder / "voiceover" / "vo.wav", 16000, sound));
  auto shared = std::make_shared<HeldRecogniser>();
  HeldRecogniser& held = *shared;
  st.recognise_take = HeldRecogniser::runner(shared);
  ++st.edit_revision;
  st.dirty = false;
  frame();
  ASSERT_TRUE(held.wait_entered(30s)) << "the take's words were never asked for";

  // Should the window wait for the worker after all, it is let go in the
  // end, and the test says so.
  std::thread let_go([shared] { shared->release_after(20s); });
  struct Join {
    std::thread& t;
    HeldRecogniser& h;
    ~Join() {
      h.release();
      t.join();
    }
  } join{let_go, held};

  AppTestAccess::begin_finishing(a);
  AppTestAccess::finishing_answered(a, ProjectMade{take, std::nullopt});
  frames_until_opened();
  EXPECT_FALSE(held.released()) << "the window waited for the project before to finish its work";
  EditorSession* opened = AppTestAccess::editor(a);
  ASSERT_TRUE(opened && opened->folder());
  EXPECT_TRUE(fsutil::same_path(*opened->folder(), take));
  EXPECT_EQ(a.screen().kind, ScreenKind::Editor);
}

// The person stops a take and quits while it is being made into a project
// (the finishing is held until the quit has begun): the quit lets the
// finishing end, the project is on disk and the settings saved last list it.
TEST_F(AppTest, ATakeBeingFinishedAsTheProgramQuitsIsKeptAsAProject) {
  test::ScopedEnv held("PALVORO_TEST_HELD_TO_QUIT", "finish-project");
  write_settings(onboarded_for_screen_takes());
  App& a = make_app();
  frame();
  post(actions::ShortcutPressed{0});
  ASSERT_TRUE(test::eventually([&] {
    frame();
    const auto* r = std::get_if<rec::Recording>(&a.recording());
    return r && !r->clock_waits;
  }, 60s)) << "the take never recorded";
  a.run_global_shortcut(0);
  frame();
  ASSERT_TRUE(std::holds_alternative<rec::Finishing>(a.recording()));
  EXPECT_TRUE(a.settings().recent.empty()) << "the finishing went on before the quit";

  // The program's quit, in the order the program runs it.
  window_jobs::begin_quit();
  app->on_exit();
  window_jobs::finish_kept_work();

  const settings::Settings saved = settings::load_from(dir() / "data" / "Palvoro" / "settings.json");
  ASSERT_EQ(saved.recent.size(), 1u) << "the project made at the quit is not among the recent projects";
  EXPECT_EQ(saved.recent.front().extension(), ".palvoro");
  EXPECT_TRUE(fs::exists(saved.recent.front() / "project.json"));
}

}  // namespace
}  // namespace palvoro::app
