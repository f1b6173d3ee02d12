// The client programs that connecting an agent finds, closes and starts
// again: copies of one program in two folders, and a windowed program that
// is asked to close.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "app/src/agents/client_processes.h"
#include "base/testing/testing.h"
#include "platform/src/host/desktop.h"
#include "platform/testing/accessibility_bus.h"
#include "platform/testing/gtk_form.h"
#include "platform/testing/wayland_desktop.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro::agents {
namespace {

namespace fs = std::filesystem;

// A copy of `sleep` that runs for a minute, stopped when it goes.
class Sleeper {
 public:
  explicit Sleeper(const fs::path& program) {
    pid_ = ::fork();
    if (pid_ == 0) {
      char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("60"), nullptr};
      ::execv(program.c_str(), argv);
      ::_exit(127);
    }
  }
  ~Sleeper() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

template <class F>
bool soon(F pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(AgentClientProcesses, CopiesAreToldApartByTheirFolder) {
  palvoro::test::TempDir dir;
  const fs::path sleep = "/bin/sleep";
  ASSERT_TRUE(fs::exists(sleep));
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  fs::copy_file(sleep, dir / "a" / "Client");
  fs::copy_file(sleep, dir / "b" / "Client");
  fs::copy_file(sleep, dir / "a" / "client");
  Sleeper one(dir / "a" / "Client");
  ASSERT_TRUE(soon([&] { return find_processes(dir / "a" / "Client") == std::vector<pid_t>{one.pid()}; }));
  // The same file name in another folder, or in another case, is another
  // program.
  EXPECT_TRUE(find_processes(dir / "b" / "Client").empty());
  EXPECT_FALSE(is_running(dir / "a" / "client"));
  EXPECT_TRUE(is_running(dir / "a" / "." / "Client"));
  EXPECT_TRUE(find_processes("Client").empty());
  EXPECT_TRUE(find_processes("").empty());

  // Found without windows: nothing to ask, and still true.
  EXPECT_TRUE(close_app_windows(dir / "a" / "Client"));
  EXPECT_FALSE(close_app_windows(dir / "b" / "Client"));

  EXPECT_TRUE(launch_app(dir / "b" / "Client"));  // it ends at once, without arguments
  EXPECT_FALSE(launch_app(dir / "missing"));
}

TEST(AgentClientProcesses, AWindowedClientIsAskedToClose) {
  platform::testing::AccessibilityBus bus;  // outlives the form
  if (auto why = bus.start()) GTEST_SKIP() << *why;
  platform::testing::XvfbOptions o;
  o.window_manager = true;
  auto server = platform::testing::XvfbServer::start(o);
  if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
  PV_ASSERT_OK(platform::desktop::open({}));
  auto form = platform::testing::GtkForm::start();
  PV_ASSERT_OK(form);
  const fs::path program = fs::read_symlink("/proc/" + std::to_string((*form)->pid()) + "/exe");
  ASSERT_TRUE(soon([&] {
    for (const auto& w : platform::desktop::client_windows())
      if (w.pid == static_cast<std::uint32_t>((*form)->pid())) return true;
    return false;
  }));
  EXPECT_TRUE(close_app_windows(program));
  // The form quits when its window closes (other tests' forms may run the
  // same program meanwhile, on displays of their own).
  const pid_t pid = (*form)->pid();
  EXPECT_TRUE(soon([&] {
    const auto running = find_processes(program);
    return std::find(running.begin(), running.end(), pid) == running.end();
  }));
  platform::desktop::close();
}

// On Wayland any input sent makes the desktop ask the person to allow
// remote interaction; closing a client's windows sends none, so the
// desktop's portal is never asked (the XWayland window still closes).
TEST(AgentClientProcesses, OnWaylandAClientsXWindowClosesWithoutTheDesktopAskingThePerson) {
  const auto desktop = platform::testing::WaylandDesktop::from_environment();
  if (!desktop) GTEST_SKIP() << platform::testing::WaylandDesktop::skip_message();
  const auto lock = desktop->lock();
  const auto env = desktop->enter();
  PV_ASSERT_OK(platform::desktop::open({}));
  auto form = platform::testing::GtkForm::start(false, false);
  PV_ASSERT_OK(form);
  const pid_t pid = (*form)->pid();
  const fs::path program = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe");
  ASSERT_TRUE(soon([&] {
    for (const auto& w : platform::desktop::client_windows())
      if (w.pid == static_cast<std::uint32_t>(pid)) return true;
    return false;
  }));
  const int asked = desktop->portal_asked();
  EXPECT_TRUE(close_app_windows(program));
  EXPECT_TRUE(soon([&] {
    const auto running = find_processes(program);
    return std::find(running.begin(), running.end(), pid) == running.end();
  }));
  EXPECT_EQ(desktop->portal_asked(), asked) << "the desktop was asked to allow remote interaction";
  platform::desktop::close();
}

}  // namespace
}  // namespace palvoro::agents
