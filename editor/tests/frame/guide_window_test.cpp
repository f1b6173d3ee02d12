// The shortcuts guide in a window of its own on a private X display with a
// window manager: it opens beside the editor with the guide inside, and
// closing it the way a person does (the window manager's close) turns the
// guide off.

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "compositor/testing/export_fixture.h"
#include "editor/src/frame/guide_window.h"
#include "editor/tests/frame/frame_fixture.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro::test {
namespace {

class GuideWindowTest : public FrameFixture {};

TEST_F(GuideWindowTest, OpensInASecondWindowAndClosesWithIt) {
  platform::testing::XvfbOptions options;
  options.window_manager = true;
  auto server = platform::testing::XvfbServer::start(options);
  if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();

  open_project();
  editor.shortcuts_guide = true;
  frame();
  ASSERT_TRUE(editor.guide_window);
  // The guide is in its own window, not over the editor.
  EXPECT_TRUE(host.find_access("Close") == nullptr);
  ASSERT_TRUE((*server)->run({"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--name", "Keyboard shortcuts"}));
  for (int i = 0; i < 3; ++i) frame();

  // The screen as a picture to look at (the guide window beside the editor).
  const std::string shot = (dir.path() / "guide-window.xwd").string();
  const std::string png = (gallery() / "guide-window.png").string();
  ASSERT_TRUE((*server)->run({"xwd", "-root", "-silent", "-out", shot}));
  EXPECT_EQ(run_command("ffmpeg -v error -y -i '" + shot + "' '" + png + "' 2>&1"), "");
  EXPECT_TRUE(std::filesystem::exists(png));

  // Alt+F4 through the window manager asks the window to close.
  ASSERT_TRUE((*server)->run({"xdotool", "search", "--name", "Keyboard shortcuts", "windowactivate", "--sync", "key",
                              "--clearmodifiers", "alt+F4"}));
  // On a busy machine the key can reach the window manager before the
  // window is active: it is pressed again every few seconds until the guide
  // has closed.
  const auto start = std::chrono::steady_clock::now();
  auto last_press = start;
  while (editor.shortcuts_guide && std::chrono::steady_clock::now() - start < std::chrono::seconds(40)) {
    frame();
    if (!editor.shortcuts_guide) break;
    (void)(*server)->run({"xdotool", "search", "--name", "Keyboard shortcuts", "getwindowname"});
    if (std::chrono::steady_clock::now() - last_press > std::chrono::seconds(5)) {
      (void)(*server)->run({"xdotool", "search", "--name", "Keyboard shortcuts", "windowactivate", "--sync", "key",
                            "--clearmodifiers", "alt+F4"});
      last_press = std::chrono::steady_clock::now();
    }
  }
  EXPECT_FALSE(editor.shortcuts_guide);
  EXPECT_FALSE(editor.guide_window);
}

}  // namespace
}  // namespace palvoro::test
