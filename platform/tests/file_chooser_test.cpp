// The desktop's choosers: what is asked of zenity, which answers are
// refused, and a real zenity dialog under a private Xvfb answered and
// cancelled with xdotool keys.

#include "platform/src/shell/file_chooser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "base/testing/testing.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro::platform::shell {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

class ChooserAnswers : public test::TempDirTest {
 protected:
  void SetUp() override {
    fs::create_directories(path("clips"));
    test::write_text(path("clips/a.mp4"), "a");
    test::write_text(path("clips/b.mov"), "b");
  }
};

TEST_F(ChooserAnswers, EveryPathIsCheckedAndOneBadPathRefusesTheAnswer) {
  const fs::path a = path("clips/a.mp4"), b = path("clips/b.mov"), clips = path("clips");
  struct Case {
    const char* name;
    ChooserKind kind;
    Paths paths;
    bool taken;
  } cases[] = {
      {"one file", ChooserKind::OpenFile, {a}, true},
      {"two files for one", ChooserKind::OpenFile, {a, b}, false},
      {"several in order", ChooserKind::OpenFiles, {b, a}, true},
      {"nothing", ChooserKind::OpenFiles, {}, false},
      {"missing file", ChooserKind::OpenFile, {path("clips/gone.mp4")}, false},
      {"folder for a file", ChooserKind::OpenFile, {clips}, false},
      {"file for a folder", ChooserKind::Folder, {a}, false},
      {"folder", ChooserKind::Folder, {clips}, true},
      {"relative", ChooserKind::OpenFile, {"clips/a.mp4"}, false},
      {"save beside", ChooserKind::SaveFile, {path("clips/new.palvoro")}, true},
      {"save into a missing folder", ChooserKind::SaveFile, {path("nowhere/new.palvoro")}, false},
      {"save over a folder", ChooserKind::SaveFile, {clips}, false},
      {"line break", ChooserKind::SaveFile, {path("clips/new\nname")}, false},
      {"not UTF-8", ChooserKind::SaveFile, {path("clips/caf\xe9")}, false},
      {"one bad among good", ChooserKind::OpenFiles, {a, "b.mov"}, false},
  };
  test::for_each_case(cases, [](const Case& c) {
    auto got = checked_answer(c.kind, c.paths);
    EXPECT_EQ(got.has_value(), c.taken);
    if (got) {
      EXPECT_EQ(*got, c.paths);
    }
  });
}

TEST_F(ChooserAnswers, ZenitysLinesAreSplitOnlyWhereAPathEnds) {
  const std::string a = path("clips/a.mp4").string(), b = path("clips/b.mov").string();
  EXPECT_EQ(paths_from_zenity(ChooserKind::OpenFile, a + "\n"), (Paths{a}));
  EXPECT_EQ(paths_from_zenity(ChooserKind::OpenFiles, b + "\n" + a + "\n"), (Paths{b, a}));
  // A single answer that holds a line break is one name, not two.
  EXPECT_FALSE(paths_from_zenity(ChooserKind::OpenFile, a + "\n" + b + "\n"));
  // Several files come from one folder: lines from two folders were one
  // name with a break inside.
  fs::create_directories(path("other"));
  test::write_text(path("other/c.mp4"), "c");
  EXPECT_FALSE(paths_from_zenity(ChooserKind::OpenFiles, a + "\n" + path("other/c.mp4").string() + "\n"));
  EXPECT_FALSE(paths_from_zenity(ChooserKind::OpenFile, ""));
}

TEST(ZenityArguments, EachKindAsksItsOwnDialog) {
  ChooserRequest open{ChooserKind::OpenFiles, "Choose PDFs", {{"PDF", {"pdf"}}}, fs::path("/tmp"), std::nullopt};
  EXPECT_EQ(zenity_arguments(open),
            (std::vector<std::string>{"--file-selection", "--title=Choose PDFs", "--multiple", "--separator=\n",
                                      "--file-filter=PDF | *.pdf *.PDF", "--filename=/tmp/"}));
  ChooserRequest save{ChooserKind::SaveFile, "Save the project", {}, fs::path("/home/me"), "Demo.palvoro"};
  EXPECT_EQ(zenity_arguments(save),
            (std::vector<std::string>{"--file-selection", "--title=Save the project", "--save", "--confirm-overwrite",
                                      "--filename=/home/me/Demo.palvoro"}));
  ChooserRequest folder{ChooserKind::Folder, "Keep presets in…", {}, std::nullopt, std::nullopt};
  EXPECT_EQ(zenity_arguments(folder),
            (std::vector<std::string>{"--file-selection", "--title=Keep presets in…", "--directory"}));
}

// A real zenity dialog: no session bus, so no portal answers.
class ZenityChooser : public test::TempDirTest {
 protected:
  void SetUp() override {
    if (std::system("command -v zenity >/dev/null 2>&1") != 0) GTEST_SKIP() << "zenity is not installed";
    testing::XvfbOptions options;
    options.window_manager = true;
    auto server = testing::XvfbServer::start(options);
    if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
    server_ = std::move(*server);
  }
  // Shows the chooser on a thread and gives its window these keys until it
  // answers: a dialog that is still filling its list can drop the first ones.
  // Each entry of `steps` is one xdotool command after the window is found
  // (a typed text takes every argument after it, so keys follow apart).
  ChosenPaths answer_with(const ChooserRequest& request, const std::vector<std::vector<std::string>>& steps) {
    std::atomic<bool> stop{false};
    std::promise<ChosenPaths> promise;
    auto answer = promise.get_future();
    std::thread chooser([&] { promise.set_value(run_file_chooser(request, stop)); });
    // Every xdotool call is bounded: a window that answered between two
    // tries is gone, and a waiting search would then wait for ever.
    auto bounded = [](std::vector<std::string> args) {
      args.insert(args.begin(), {"timeout", "10"});
      return args;
    };
    const auto find = bounded({"xdotool", "search", "--sync", "--name", request.title, "windowactivate", "--sync"});
    auto ready = [&](std::chrono::seconds wait) {
      return answer.wait_for(wait) == std::future_status::ready;
    };
    bool answered = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!answered && std::chrono::steady_clock::now() < give_up) {
      Status typed = server_->run(find);
      for (const auto& step : steps) {
        if (!typed) break;
        std::vector<std::string> args{"xdotool"};
        args.insert(args.end(), step.begin(), step.end());
        typed = server_->run(bounded(args));
      }
      answered = ready(std::chrono::seconds(typed ? 2 : 4));
      if (!typed && !answered) ADD_FAILURE() << typed.error().to_string();
    }
    if (!answered) stop = true;
    chooser.join();
    EXPECT_TRUE(answered) << "the dialog never answered";
    return answer.get();
  }
  test::ScopedEnv no_bus_{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
  test::ScopedEnv no_runtime_{"XDG_RUNTIME_DIR", std::nullopt};
  test::ScopedEnv no_portal_{"GTK_USE_PORTAL", "0"};
  std::unique_ptr<testing::XvfbServer> server_;
};

TEST_F(ZenityChooser, TypedPathIsTheAnswerAndEscapeCancels) {
  test::write_text(path("take one.mp4"), "video");
  ChooserRequest r{ChooserKind::OpenFile, "Pick a video", {{"Video", {"mp4"}}}, dir(), std::nullopt};
  const std::string typed = path("take one.mp4").string();
  auto got = answer_with(r, {{"key", "ctrl+l", "ctrl+a"}, {"type", "--delay", "10", typed}, {"key", "Return"}});
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (Paths{path("take one.mp4")}));

  r.title = "Pick another";
  EXPECT_FALSE(answer_with(r, {{"key", "Escape"}}));
}

TEST_F(ZenityChooser, StoppingClosesTheDialog) {
  std::atomic<bool> stop{false};
  ChooserRequest r{ChooserKind::Folder, "Left open", {}, std::nullopt, std::nullopt};
  ChosenPaths got{Paths{}};
  std::thread chooser([&] { got = run_file_chooser(r, stop); });
  PV_ASSERT_OK(server_->run({"timeout", "30", "xdotool", "search", "--sync", "--name", "Left open"}));
  stop = true;
  chooser.join();
  EXPECT_FALSE(got);
}

}  // namespace
}  // namespace palvoro::platform::shell
