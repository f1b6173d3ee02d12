// The editor window comes back where it was left: the bounds the editor
// remembers after the window comes to rest are where the next start of the
// program puts it, the first time the editor opens; a window left maximised
// shows maximised over them from the first screen on.

#include <gtest/gtest.h>

#include "app/tests/app/app_fixture.h"
#include "app/tests/quick_export/project_fixture.h"
#include "editor/src/prefs/editor_chrome.h"
#include "editor/src/session/editor_prefs.h"
#include "editor/src/session/editor.h"

namespace palvoro::app {
namespace {

using testing::AppTest;
using namespace std::chrono_literals;

class WindowBoundsTest : public AppTest {
 protected:
  void SetUp() override {
    write_settings(onboarded());
    project_ = quick_export::testing::write_project(dir() / "Videos", "Demo", 0.5);
  }
  App& start() {
    window.reset();
    window.movable = true;
    window.size = {1280, 820};
    App& a = make_app();
    frame();
    return a;
  }
  void open_project() {
    app->open_project(project_);
    frames_until_opened();
    frame();  // the screen changed in the last frame; the window follows in this one
  }
  std::filesystem::path project_;
};

TEST_F(WindowBoundsTest, ARestartedProgramOpensTheEditorWhereTheWindowWasLeft) {
  App& a = start();
  EXPECT_EQ(window.shape.min, (ui_kit::Vec2{560, 420}));
  open_project();
  ASSERT_TRUE(a.editor());
  EXPECT_EQ(window.shape.min, (ui_kit::Vec2{1080, 680}));
  EXPECT_TRUE(window.shape.moves.empty()) << "nothing remembered yet";

  // The person moves and resizes the window; the editor remembers it once it
  // has been still for a while, and writes it shortly after.
  palvoro::Editor* editor = AppTestAccess::editor(a)->editor();
  ASSERT_TRUE(editor);
  auto now = std::chrono::steady_clock::now();
  editor->now = [&] { return now; };
  window.outer = editor::WindowBounds{212, 96, 1404, 978};
  window.size = {1400, 950};
  frame();
  now += 700ms;
  frame();
  const auto file = dir() / "data" / "Palvoro" / "editor-preferences.json";
  EXPECT_FALSE(editor::load_prefs(file).window) << "written only after the save delay";
  now += 500ms;
  frame();
  const auto saved = editor::load_prefs(file).window;
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, (editor::WindowBounds{212, 96, 1400, 950})) << "the outer corner with the inner size";

  // Leaving the editor gives the home screen its own minimum back.
  post(actions::ShowProjects{});
  frame();
  frame();
  EXPECT_EQ(window.shape.min, (ui_kit::Vec2{560, 420}));
  app.reset();
  host.forget(ui_kit::make_id(editor_chrome::kMemoryKey));  // a new process starts with an empty memory

  // The next start puts the window there as the editor opens, once.
  App& again = start();
  EXPECT_TRUE(window.shape.moves.empty()) << "the projects screen keeps the window where it is";
  open_project();
  ASSERT_TRUE(again.editor());
  EXPECT_EQ(window.shape.moves, (std::vector<ui_kit::Vec2>{{212, 96}}));
  EXPECT_EQ(window.shape.sizes, (std::vector<ui_kit::Vec2>{{1400, 950}}));
  post(actions::ShowProjects{});
  frame();
  open_project();
  EXPECT_EQ(window.shape.moves.size(), 1u) << "a return to the editor leaves the window alone";
}

// A window left maximised in the editor opens maximised on the projects
// screen of a start without a project, over the editor's bounds; the project
// opened from there finds the window as it is.
TEST_F(WindowBoundsTest, AWindowLeftMaximisedStartsMaximisedOnTheProjects) {
  editor::EditorPrefs left;
  left.window = editor::WindowBounds{212, 96, 1400, 950, true};
  ASSERT_TRUE(editor::save_prefs(dir() / "data" / "Palvoro" / "editor-preferences.json", left));
  App& a = start();
  ASSERT_EQ(AppTestAccess::screen(a).kind, ScreenKind::Projects);
  EXPECT_EQ(window.shape.maximized, 1);
  EXPECT_EQ(window.shape.moves, (std::vector<ui_kit::Vec2>{{212, 96}}));
  EXPECT_EQ(window.shape.sizes, (std::vector<ui_kit::Vec2>{{1400, 950}}));
  open_project();
  ASSERT_TRUE(a.editor());
  EXPECT_EQ(window.shape.min, (ui_kit::Vec2{1080, 680}));
  EXPECT_EQ(window.shape.moves.size(), 1u);
  EXPECT_EQ(window.shape.maximized, 1);
}

// The window maximised or restored on the projects screen and left so
// starts that way next time; the editor's bounds stay as they were.
TEST_F(WindowBoundsTest, TheProjectsScreenKeepsTheMaximisedStateForTheNextStart) {
  const auto file = dir() / "data" / "Palvoro" / "editor-preferences.json";
  struct Case {
    const char* what;
    std::optional<editor::WindowBounds> saved;
    editor::WindowBounds seen;  // what the window tells at the end
    std::optional<editor::WindowBounds> kept;
    int maximised_next;
  };
  const Case cases[] = {
      {"maximised with nothing saved", std::nullopt, {300, 120, 1280, 820, true}, editor::WindowBounds{300, 120, 1280, 820, true}, 1},
      {"maximised over the editor's bounds", editor::WindowBounds{212, 96, 1400, 950}, {300, 120, 1280, 820, true},
       editor::WindowBounds{212, 96, 1400, 950, true}, 1},
      {"restored", editor::WindowBounds{212, 96, 1400, 950, true}, {212, 96, 1404, 978, false},
       editor::WindowBounds{212, 96, 1400, 950}, 0},
      {"left as it opened", editor::WindowBounds{100, 80, 1400, 900}, {510, 255, 1282, 842, false},
       editor::WindowBounds{100, 80, 1400, 900}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(file);
    if (c.saved) {
      editor::EditorPrefs p;
      p.window = c.saved;
      ASSERT_TRUE(editor::save_prefs(file, p));
    }
    start();
    window.outer = c.seen;
    frame();
    app->on_exit();
    app.reset();
    host.forget(ui_kit::make_id(editor_chrome::kMemoryKey));
    EXPECT_EQ(editor::load_prefs(file).window, c.kept);
    start();
    EXPECT_EQ(window.shape.maximized, c.maximised_next);
    app->on_exit();
    app.reset();
    host.forget(ui_kit::make_id(editor_chrome::kMemoryKey));
  }
}

}  // namespace
}  // namespace palvoro::app
