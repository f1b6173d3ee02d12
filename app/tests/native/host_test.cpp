/*
 * Exercises the host's message handlers, the hand-over of command-line arguments, global shortcuts
 * and quit signals, judging each mainly by the actions it posts. The tests with a running loop
 * play the UI thread themselves: the callback given to start only raises a flag under a mutex, and
 * the test then calls dispatch and collects the actions from a Capture. Handlers and the Capture
 * are set up before start, so that nothing arrives ahead of them. A stop ends the background
 * threads before the locals used by the callback go away.
 */
#include "app/src/native/host.h"

#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/src/native/hotkeys.h"
#include "base/testing/testing.h"
#include "platform/src/pipe/local_pipe.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro::host {
namespace {

// Knows a single link; its two numbers reappear as the first fields of the expected actions::Link.
std::optional<std::pair<std::uint8_t, std::uint8_t>> fake_links(std::string_view s) {
  if (s == "palvoro://record") return std::make_pair(std::uint8_t(1), std::uint8_t(0));
  return std::nullopt;
}

class HandOverTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::TempDirTest::SetUp();
    set_link_parser(fake_links);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // test looks for it.
    std::ofstream(path("project.palvoro")) << "x";
    project = path("project.palvoro").string();
  }
  // The parser is set for the whole process, so the fake is taken out again after each test.
  void TearDown() override { set_link_parser({}); }
  std::string project;
};

// The main window is the fallback when nothing else can be opened, except that --background asks
// for no action at all. --after takes the argument behind it along, so 4242 is not tried as a
// path. An unknown flag beside a link or file is dropped.
TEST_F(HandOverTest, ArgumentsBecomeActions) {
  using V = std::vector<Action>;
  const std::string missing = path("gone.palvoro").string();
  struct Case {
    std::vector<std::string> args;
    V want;
  };
  const Case cases[] = {
      {{}, V{actions::ShowMainWindow{}}},
      {{"--background"}, V{}},
      {{"--at-login", "palvoro://record"}, V{actions::Link{1, 0, "palvoro://record"}}},
      {{"--after", "4242", project}, V{actions::OpenPathArg{project}}},
      {{missing}, V{actions::ShowMainWindow{}}},
      {{"palvoro://record", project, "--unknown"}, V{actions::Link{1, 0, "palvoro://record"}, actions::OpenPathArg{project}}},
      // Not UTF-8: neither a link nor a flag, and no such file.
      {{std::string("\xff\xfe")}, V{actions::ShowMainWindow{}}},
  };
  for (const Case& c : cases) EXPECT_EQ(hand_over_actions(c.args), c.want) << c.args.size();
}

TEST_F(HandOverTest, PayloadSplitsAtNulAndSkipsEmptyPieces) {
  using S = std::vector<std::string>;
  // The explicit length is needed: built from the bare literal, the string would end at the first
  // NUL.
  EXPECT_EQ(decode_hand_over(std::string("a\0\0b\0", 5)), (S{"a", "b"}));
  EXPECT_EQ(decode_hand_over(std::string("a\0tail", 6)), (S{"a", "tail"}));
  EXPECT_EQ(decode_hand_over(""), S{});
  const std::string framed = encode_hand_over({"--after", "7"});
  // The prefix is the payload's length as four little-endian bytes, not counting itself: "--after"
  // and "7" with a NUL each make 8 + 2 = 10. The decoder takes the payload without this prefix.
  EXPECT_EQ(framed.substr(0, 4), std::string("\x0a\0\0\0", 4));
  EXPECT_EQ(decode_hand_over(framed.substr(4)), (S{"--after", "7"}));
}

TEST_F(HandOverTest, StandardHandlers) {
  actions::Capture capture;
  int refreshed = 0;
  install_standard_handlers([&] { ++refreshed; });
  // The message carries only the address of this local. That works because send runs the handler
  // before it returns. --background keeps hand-over actions out of the list checked below.
  HandOver ho{{"--background"}};
  EXPECT_EQ(send(kHandOver, 0, reinterpret_cast<std::intptr_t>(&ho)), std::optional<std::intptr_t>(1));
  EXPECT_EQ(send(kHandOver, 0, 0), std::nullopt);
  EXPECT_EQ(send(kSessionEnding), std::optional<std::intptr_t>(1));
  EXPECT_EQ(send(kPower, 7), std::nullopt);
  // An empty result does not mean that nothing happened: suspending posts its action and still
  // leaves the message unanswered, while the power code 7 posts nothing.
  EXPECT_EQ(send(kPower, kSuspending), std::nullopt);
  EXPECT_EQ(send(kSettingChange, 46), std::nullopt);
  EXPECT_EQ(refreshed, 0);
  EXPECT_EQ(send(kSettingChange, kWorkArea), std::nullopt);
  EXPECT_EQ(send(kDisplayChange), std::optional<std::intptr_t>(0));
  // One call came from the work-area change and one from the display change; each also posted
  // DisplaysChanged.
  EXPECT_EQ(refreshed, 2);
  EXPECT_EQ(capture.take(), (std::vector<Action>{actions::Quit{true}, actions::SystemSuspending{},
                                                 actions::DisplaysChanged{}, actions::DisplaysChanged{}}));
}

// Shortcut ids start at 1 and their actions at 0, so id 7 is shortcut 6. The ids just outside, 0
// and 8, give nothing.
TEST(HostMessages, HotkeyIdsAndReentrantInstall) {
  EXPECT_EQ(hotkeys::action_for(1), Action(actions::ShortcutPressed{0}));
  EXPECT_EQ(hotkeys::action_for(7), Action(actions::ShortcutPressed{6}));
  EXPECT_EQ(hotkeys::action_for(100), Action(actions::EscapePressed{}));
  EXPECT_EQ(hotkeys::action_for(8), std::nullopt);
  EXPECT_EQ(hotkeys::action_for(99), std::nullopt);
  EXPECT_EQ(hotkeys::action_for(0), std::nullopt);
  // A handler may replace itself while it runs.
  int first = 0, second = 0;
  // The running handler must outlive its own replacement, or its return would execute in a
  // destroyed function object. The new one takes effect from the next send.
  on(0x9000, [&](std::uintptr_t, std::intptr_t) -> std::optional<std::intptr_t> {
    ++first;
    on(0x9000, [&](std::uintptr_t, std::intptr_t) -> std::optional<std::intptr_t> {
      ++second;
      return 2;
    });
    return 1;
  });
  EXPECT_EQ(send(0x9000), std::optional<std::intptr_t>(1));
  EXPECT_EQ(send(0x9000), std::optional<std::intptr_t>(2));
  EXPECT_EQ(first + second, 2);
  EXPECT_EQ(send(0x9001), std::nullopt);
}

// A second start hands its arguments over the local pipe; the UI thread
// handles them and the sender learns that they were taken.
TEST_F(HandOverTest, OverTheLocalPipe) {
  actions::Capture capture;
  install_standard_handlers({});
  std::mutex m;
  std::condition_variable cv;
  // The flag keeps a wake that comes before the wait begins; a bare notification would be lost.
  bool woken = false;
  start([&] {
    std::lock_guard l(m);
    woken = true;
    cv.notify_all();
  });
  const auto name = path("palvoro.sock");
  auto listener = platform::pipe::Listener::create(name);
  ASSERT_TRUE(listener) << listener.error().message();
  serve_hand_over(std::move(*listener));

  // -1 means no answer yet, which keeps a refusal (0) apart from a sender still waiting.
  std::atomic<int> answer{-1};
  // The sender needs its own thread: its answer depends on dispatch running here, so a call from
  // this thread would wait for itself.
  std::thread second([&] { answer = send_hand_over(name, {"--after", "12", project}) ? 1 : 0; });
  while (answer.load() < 0) {
    std::unique_lock l(m);
    // Storing the answer does not notify the condition variable, so the time-out lets the loop
    // look at it again.
    cv.wait_for(l, std::chrono::milliseconds(200), [&] { return woken; });
    woken = false;
    // The wake callback takes the same mutex, so it is released before dispatch runs.
    l.unlock();
    dispatch();
  }
  second.join();
  stop();
  EXPECT_EQ(answer.load(), 1);
  EXPECT_EQ(capture.take(), std::vector<Action>{actions::OpenPathArg{project}});
}

// The session's end removes the runtime folder with the hand-over socket in
// it: the stop still ends the hand-over thread, with nothing to connect to.
TEST_F(HandOverTest, TheStopEndsThoughTheSocketAndItsFolderAreGone) {
  start([] {});
  const auto folder = path("runtime");
  std::filesystem::create_directories(folder);
  auto listener = platform::pipe::Listener::create(folder / "palvoro.sock");
  ASSERT_TRUE(listener) << listener.error().message();
  serve_hand_over(std::move(*listener));
  std::filesystem::remove_all(folder);
  // Shared ownership lets a detached stopper still set the promise after this function has
  // returned.
  auto stopped = std::make_shared<std::promise<void>>();
  std::thread stopper([stopped] {
    stop();
    stopped->set_value();
  });
  if (stopped->get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // The stuck stop is left to the process's end.
    ADD_FAILURE() << "the stop did not end in 10 s";
    // Destroying a joinable std::thread terminates the program, and joining would hang along with
    // the stop.
    stopper.detach();
    return;
  }
  stopper.join();
}

// A global shortcut pressed with xdotool arrives through the ui-wake thread
// as the action of its id, Escape only while it is registered.
TEST(HostLoop, ShortcutsPressedAnywherePostTheirActions) {
  auto server = platform::testing::XvfbServer::start(640, 480);
  if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
  actions::Capture capture;
  std::mutex m;
  std::condition_variable cv;
  bool woken = false;
  start([&] {
    std::lock_guard l(m);
    woken = true;
    cv.notify_all();
  });
  // The default Shortcut is the one pressed below as ctrl+alt+shift+2.
  ASSERT_TRUE(hotkeys::register_key(1, settings::Shortcut{}));
  ASSERT_TRUE(hotkeys::register_key(hotkeys::kEscapeId, settings::Shortcut{53, false, false, false, false}));
  std::vector<Action> got;
  // The count is the total in got, not the number of new arrivals, so the second call asks for 3.
  // At the deadline it returns with what it has, and the final comparison reports the gap.
  const auto pump_until = [&](std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::unique_lock l(m);
      cv.wait_until(l, deadline, [&] { return woken; });
      woken = false;
      l.unlock();
      dispatch();
      for (Action& a : capture.take()) got.push_back(std::move(a));
    }
  };
  PV_ASSERT_OK((*server)->run({"xdotool", "key", "ctrl+alt+shift+2", "Escape"}));
  pump_until(2);
  hotkeys::unregister(hotkeys::kEscapeId);
  // Escape goes first on purpose: were it still registered, its action would come ahead of the
  // shortcut's and take third place.
  PV_ASSERT_OK((*server)->run({"xdotool", "key", "Escape", "ctrl+alt+shift+2"}));
  pump_until(3);
  stop();
  EXPECT_EQ(got, (std::vector<Action>{actions::ShortcutPressed{0}, actions::EscapePressed{},
                                      actions::ShortcutPressed{0}}));
}

// A library may start threads while it loads, before `main` blocks the quit
// signals (a maths library's worker pool does): SIGTERM reaching one of them
// is still a quit request, not the end of the program on the spot.
TEST(HostLoop, AQuitSignalReachingAThreadStartedBeforeTheBlockIsAQuitRequest) {
  auto server = platform::testing::XvfbServer::start(640, 480);
  if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
  std::mutex m;
  std::condition_variable cv;
  bool done = false, woken = false;
  // Started with the quit signals open, as such a library's threads are.
  std::thread pool_worker([&] {
    std::unique_lock l(m);
    cv.wait(l, [&] { return done; });
  });
  // A thread inherits the signal mask of its creator at creation. Blocking only now leaves the
  // worker open to SIGTERM, while threads started later from here begin with it blocked.
  block_quit_signals();
  actions::Capture capture;
  install_standard_handlers(nullptr);
  start([&] {
    std::lock_guard l(m);
    woken = true;
    cv.notify_all();
  });
  // A signal sent to the process goes to any thread that does not block it, so the worker can
  // receive it. With the default action left in place, that would end the whole test program.
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  std::vector<Action> got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (got.empty() && std::chrono::steady_clock::now() < deadline) {
    std::unique_lock l(m);
    cv.wait_until(l, deadline, [&] { return woken; });
    woken = false;
    l.unlock();
    dispatch();
    for (Action& a : capture.take()) got.push_back(std::move(a));
  }
  stop();
  {
    // Set under the mutex, so the worker cannot miss the change between testing the flag and going
    // to sleep. It shares the condition variable with the wakes, which its predicate ignores.
    std::lock_guard l(m);
    done = true;
  }
  cv.notify_all();
  pool_worker.join();
  EXPECT_EQ(got, (std::vector<Action>{actions::Quit{true}}));
}

}  // namespace
}  // namespace palvoro::host
