// The home screen inside the editor window: a card's "Export the raw
// recording files to…" asks where through the editor's folder chooser and
// writes the raw files there.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "editor/src/choosers/pending_chooser.h"
#include "editor/src/session/editor.h"
#include "editor/src/frame/frame.h"
#include "editor/tests/home/home_fixture.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/toast.h"
#include "ui-kit/testing/script.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;
using choosers::ChooserRequest;
using choosers::ChosenPaths;
using ui_kit::AccessNode;
using ui_kit::Role;

// The home screen drawn through the whole editor, with one project on disk and a chooser that
// records each request and gives the test's answer. The mutex covers the wake count, the requests
// and the answer, since the callbacks may run on other threads.
class EditorHome : public HomeFixture {
 protected:
  EditorHome() {
    // The finished export shows its folder; a stand-in file manager takes it.
    write_text(dir / "bin" / "xdg-open", "#!/bin/sh\nexit 0\n");
    fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    env_path.emplace("PATH", (dir / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
    // The output folder is the one that holds Beta, so the home screen can list it as a card.
    write_settings("{\"outputDir\": \"" + (dir / "videos").string() + "\"}");
    beta = make_project(dir / "videos" / "Beta.palvoro");
    editor.wake = [this] {
      std::lock_guard lock(m);
      ++wakes;
      cv.notify_all();
    };
    ui_kit::install(script.host);
    script.in.screen = {1100, 700};
    choosers::set_backend([this](const ChooserRequest& r, const std::atomic<bool>&) -> ChosenPaths {
      std::lock_guard lock(m);
      asked.push_back(r);
      return answer;
    });
  }
  ~EditorHome() override {
    // The back end uses this fixture's mutex, requests and answer, so open choosers are closed and
    // the back end removed before those members are destroyed.
    choosers::close_all();
    choosers::set_backend({});
  }

  void frame() {
    script.frame([&](ui_kit::Ui& ui) { ui::draw_editor(editor, ui, window); });
  }
  // Frames until `done`, waiting on the editor's wake-ups between them.
  template <class F>
  bool frames_until(F done) {
    // At most 400 rounds of up to 100 ms, so about 40 seconds of waiting before giving up.
    for (int i = 0; i < 400; ++i) {
      std::uint64_t seen;
      {
        std::lock_guard lock(m);
        seen = wakes;
      }
      frame();
      // Called without the mutex held, because conditions such as the request count lock it
      // themselves.
      if (done()) return true;
      std::unique_lock lock(m);
      // Running out of time is no failure: the next round draws again, so a change that sends no
      // wake-up, such as a new file on disk, is still seen.
      cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return wakes != seen; });
    }
    return false;
  }
  const AccessNode* node(Role role, const std::string& label) {
    for (const AccessNode* n : script.nodes(role))
      if (n->label == label) return n;
    return nullptr;
  }
  // The card's menu, then its raw-export item.
  bool ask_for_raw_files() {
    if (!frames_until([&] { return node(Role::Button, "Beta") != nullptr; })) return false;
    // Moving, pressing and releasing each get a frame of their own, so the card sees the pointer
    // arrive before the right button goes down and up.
    script.in.pointer = node(Role::Button, "Beta")->rect.center();
    frame();
    script.in.secondary_down = true;
    frame();
    script.in.secondary_down = false;
    frame();
    const AccessNode* raw = node(Role::MenuItem, "Export raw recording files\u2026");
    if (!raw) return false;
    script.click(raw->rect.center(), [&](ui_kit::Ui& ui) { ui::draw_editor(editor, ui, window); });
    return true;
  }
  std::vector<std::string> toast_titles() {
    std::vector<std::string> out;
    // No queue in the host means no toast, which gives an empty list.
    if (auto* q = script.host.get<ui_kit::feedback::ToastQueue>(ui_kit::make_id("ui_kit::toasts")))
      for (const auto& e : q->entries) out.push_back(e.toast.title);
    return out;
  }
  std::size_t asked_count() {
    std::lock_guard lock(m);
    return asked.size();
  }

  std::optional<ScopedEnv> env_path;
  fs::path beta;
  Editor editor{EditorOptions{}};
  ui::WindowFrame window;
  ui_kit::testing::Script script;
  std::mutex m;
  std::condition_variable cv;
  std::uint64_t wakes = 0;
  std::vector<ChooserRequest> asked;
  ChosenPaths answer;
};

TEST_F(EditorHome, RawFilesGoWhereTheFolderChooserSays) {
  answer = std::vector<fs::path>{dir / "out"};
  fs::create_directories(dir / "out");
  ASSERT_TRUE(ask_for_raw_files());
  // Waits for the toast as well as the folder, since the folder can exist before the files in it
  // are finished.
  ASSERT_TRUE(frames_until([&] { return fs::exists(dir / "out" / "Beta \u2014 raw files") && !toast_titles().empty(); }));
  ASSERT_EQ(asked_count(), 1u);
  EXPECT_EQ(asked[0].title, "Export the raw recording files to\u2026");
  EXPECT_EQ(asked[0].start_folder, dir / "videos") << "the chooser opens beside the project";
  const auto titles = toast_titles();
  // True only when the title starts with "Exported "; the rest is left open.
  EXPECT_TRUE(titles.back().rfind("Exported ", 0) == 0) << titles.back();
  EXPECT_TRUE(fs::exists(dir / "out" / "Beta \u2014 raw files" / "Screen.mp4"));
}

TEST_F(EditorHome, ACancelledChooserWritesNothingAndCanBeAskedAgain) {
  // No value stands for a cancelled chooser, unlike a list of paths.
  answer = std::nullopt;
  ASSERT_TRUE(ask_for_raw_files());
  ASSERT_TRUE(frames_until([&] { return asked_count() == 1; }));
  // The request is counted before the back end returns its answer, so a few more frames let the
  // editor take the cancellation before the checks that nothing happened.
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_TRUE(toast_titles().empty());
  EXPECT_FALSE(fs::exists(dir / "videos" / "Beta \u2014 raw files"));
  // The ask ended, so the card's menu can ask again.
  ASSERT_TRUE(frames_until([&] { return node(Role::Button, "Beta") != nullptr; }));
  ASSERT_TRUE(ask_for_raw_files());
  // A count of 2 shows that the second ask reached the chooser and was not held back by the first.
  EXPECT_TRUE(frames_until([&] { return asked_count() == 2; }));
}

}  // namespace
}  // namespace palvoro::test
