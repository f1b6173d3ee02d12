// The window's shape as the editor opens and closes: the minimum size each
// time, the saved bounds only the first time, and a window left maximised
// maximised as it first shows.

#include "editor/src/prefs/editor_chrome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "editor/src/frame/frame.h"

namespace palvoro::test {
namespace {

struct FakeWindow : editor_chrome::WindowChrome {
  std::vector<std::string> calls;
  void set_min_inner_size(float w, float h) override { calls.push_back(fmt::format("min {}x{}", w, h)); }
  void move_outer_to(float x, float y) override { calls.push_back(fmt::format("move {},{}", x, y)); }
  void set_inner_size(float w, float h) override { calls.push_back(fmt::format("size {}x{}", w, h)); }
  void maximize() override { calls.push_back("maximize"); }
};

// The chrome over a window stand-in, with saved bounds and a count of the
// preferences' readings.
struct Chrome {
  explicit Chrome(editor::WindowBounds saved) : saved(saved) {}
  void step(editor_chrome::Showing showing) {
    editor_chrome::apply(host, window, showing, 560, 420, [this] {
      ++loads;
      editor::EditorPrefs p;
      p.window = saved;
      return editor::EditorPrefsHandle(std::nullopt, p);
    });
  }
  editor::WindowBounds saved;
  ui_kit::Host host;
  FakeWindow window;
  int loads = 0;
};

TEST(EditorChrome, TheSavedBoundsComeBackOnceAndTheMinimumFollowsTheScreen) {
  Chrome chrome(editor::WindowBounds{100, 80, 1400, 900});
  using enum editor_chrome::Showing;
  chrome.step(OtherScreen);
  EXPECT_TRUE(chrome.window.calls.empty()) << "nothing to change on the home screen";
  chrome.step(Editor);
  chrome.step(Editor);  // no change while the editor stays open
  chrome.step(OtherScreen);
  chrome.step(Editor);
  EXPECT_EQ(chrome.window.calls, (std::vector<std::string>{"min 1080x680", "move 100,80", "size 1400x900",
                                                           "min 560x420", "min 1080x680"}));
  EXPECT_EQ(chrome.loads, 1);
}

// A window left maximised opens at its restored bounds and is maximised
// after, so that restoring it later gives those bounds back.
TEST(EditorChrome, AWindowLeftMaximisedIsMaximisedAgainOverItsRestoredBounds) {
  Chrome chrome(editor::WindowBounds{100, 80, 1400, 900, true});
  chrome.step(editor_chrome::Showing::Editor);
  EXPECT_EQ(chrome.window.calls,
            (std::vector<std::string>{"min 1080x680", "move 100,80", "size 1400x900", "maximize"}));
}

// The first screen shown, the projects after a start in the background
// here, opens maximised over the editor's bounds, so that restoring it
// takes it there; the editor opening later finds them in place. The file is
// read once, as the window first shows.
TEST(EditorChrome, AWindowLeftMaximisedStartsMaximisedOnTheProjects) {
  Chrome chrome(editor::WindowBounds{100, 80, 1400, 900, true});
  using enum editor_chrome::Showing;
  chrome.step(Nothing);
  EXPECT_TRUE(chrome.window.calls.empty()) << "a hidden window is left alone";
  EXPECT_EQ(chrome.loads, 0);
  chrome.step(OtherScreen);
  const std::vector<std::string> maximised{"move 100,80", "size 1400x900", "maximize"};
  EXPECT_EQ(chrome.window.calls, maximised);
  chrome.step(OtherScreen);
  chrome.step(Nothing);
  chrome.step(OtherScreen);
  EXPECT_EQ(chrome.window.calls, maximised) << "maximised once, as the window first shows";
  chrome.step(Editor);
  chrome.step(OtherScreen);
  EXPECT_EQ(chrome.window.calls, (std::vector<std::string>{"move 100,80", "size 1400x900", "maximize",
                                                           "min 1080x680", "min 560x420"}));
  EXPECT_EQ(chrome.loads, 1);
}

TEST(EditorChrome, SavedBoundsBelowTheEditorsMinimumGrowToIt) {
  Chrome chrome(editor::WindowBounds{-30, 0, 400, 2000});
  chrome.step(editor_chrome::Showing::Editor);
  EXPECT_EQ(chrome.window.calls, (std::vector<std::string>{"min 1080x680", "move -30,0", "size 1080x2000"}));
}

TEST(EditorChrome, TheTrackedBoundsAreTheOuterCornerAndTheInnerSize) {
  ui::WindowFrame frame;
  EXPECT_EQ(ui::tracked_bounds(frame), std::nullopt);
  frame.outer = editor::WindowBounds{10, 20, 1300, 940};
  EXPECT_EQ(ui::tracked_bounds(frame), (editor::WindowBounds{10, 20, 1300, 940}));
  frame.inner = ui_kit::Vec2{1280, 900};
  EXPECT_EQ(ui::tracked_bounds(frame), (editor::WindowBounds{10, 20, 1280, 900}));
  // Maximised, the window tells the bounds it had before: they stay whole.
  frame.outer = editor::WindowBounds{10, 20, 1280, 900, true};
  frame.inner = ui_kit::Vec2{1920, 1050};
  EXPECT_EQ(ui::tracked_bounds(frame), (editor::WindowBounds{10, 20, 1280, 900, true}));
}

}  // namespace
}  // namespace palvoro::test
