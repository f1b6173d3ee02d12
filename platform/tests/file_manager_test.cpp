// Showing a file: the ask returns at once, a file manager on the session
// bus gets the path as an escaped file URI, also with spaces, quotes and
// commas in it, and its answer comes later; without a file manager on the
// bus the folder is opened instead, or the answer says nothing could be.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/testing.h"
#include "platform/src/shell/file_manager.h"
#include "platform/testing/fake_file_manager.h"
#include "platform/testing/private_bus.h"

namespace palvoro::platform::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

using testing::FakeFileManager;

// The answer of one ask, and when it came.
struct Answer {
  std::shared_ptr<std::promise<bool>> promise = std::make_shared<std::promise<bool>>();
  std::future<bool> future = promise->get_future();
  std::shared_ptr<std::atomic<std::int64_t>> at = std::make_shared<std::atomic<std::int64_t>>(0);
  Answered callback() {
    return [promise = promise, at = at](bool shown) {
      at->store(steady_clock::now().time_since_epoch().count());
      promise->set_value(shown);
    };
  }
  // The answer, or none within 10 s.
  std::optional<bool> get() {
    if (future.wait_for(seconds(10)) != std::future_status::ready) return std::nullopt;
    return future.get();
  }
  steady_clock::time_point time() const { return steady_clock::time_point(steady_clock::duration(at->load())); }
};

class FileManagerTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    // A bus of the test's own, with no file manager on it unless a test
    // puts one there.
    if (!bus_.start()) GTEST_SKIP() << "no dbus-daemon";
  }
  // A stand-in program that writes its arguments, one a line, to `log`.
  void fake(const std::string& name, int exit_code) {
    fs::create_directories(dir() / "bin");
    const fs::path log = dir() / (name + ".log");
    test::write_text(dir() / "bin" / name, "#!/bin/sh\nPATH=/usr/bin:/bin\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                                 log.string() + ".tmp'\nmv '" + log.string() + ".tmp' '" +
                                                 log.string() + "'\nexit " + std::to_string(exit_code) + "\n");
    fs::permissions(dir() / "bin" / name, fs::perms::owner_all);
  }
  // The desktop names a program for folders.
  void folder_opener() {
    fs::create_directories(dir() / "bin");
    test::write_text(dir() / "bin" / "xdg-mime", "#!/bin/sh\necho org.example.Files.desktop\n");
    fs::permissions(dir() / "bin" / "xdg-mime", fs::perms::owner_all);
  }
  std::string wait_log(const std::string& name) {
    const fs::path log = dir() / (name + ".log");
    const auto deadline = steady_clock::now() + seconds(10);
    while (!fs::exists(log) && steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(10));
    const std::string text = fs::exists(log) ? test::read_text(log) : std::string();
    fs::remove(log);
    return text;
  }

  testing::PrivateBus bus_;
};

TEST_F(FileManagerTest, ReturnsAtOnceWhileTheFileManagerTakesItsTime) {
  FakeFileManager fm(bus_.address(), seconds(2));
  ASSERT_TRUE(fm.owned());
  fake("xdg-open", 0);
  folder_opener();
  test::ScopedEnv path("PATH", (dir() / "bin").string());

  const fs::path item = dir() / "My \"demo\", final.mp4";  // need not exist
  Answer shown;
  const auto asked = steady_clock::now();
  show_in_file_manager(item, shown.callback());
  // The window's thread goes on drawing while the file manager starts.
  EXPECT_LT(steady_clock::now() - asked, milliseconds(500));

  ASSERT_EQ(shown.get(), std::optional<bool>(true));
  // The answer waited for the file manager's own, not for a fallback.
  EXPECT_GE(shown.time(), fm.last_answer());
  EXPECT_GE(shown.time() - asked, milliseconds(1900));
  ASSERT_EQ(fm.calls().size(), 1u);
  EXPECT_EQ(fm.calls()[0].method, "ShowItems");
  EXPECT_EQ(fm.calls()[0].uris,
            std::vector<std::string>{"file://" + dir().string() + "/My%20%22demo%22%2C%20final.mp4"});

  // A folder is shown as itself.
  Answer opened;
  open_folder(dir() / "a b", opened.callback());
  ASSERT_EQ(opened.get(), std::optional<bool>(true));
  ASSERT_EQ(fm.calls().size(), 2u);
  EXPECT_EQ(fm.calls()[1].method, "ShowFolders");
  EXPECT_EQ(fm.calls()[1].uris, std::vector<std::string>{"file://" + dir().string() + "/a%20b"});
  EXPECT_FALSE(fs::exists(dir() / "xdg-open.log"));
}

TEST_F(FileManagerTest, OpensTheFolderWhenNoFileManagerAnswers) {
  fake("xdg-open", 0);
  folder_opener();
  test::ScopedEnv path("PATH", (dir() / "bin").string());
  fs::create_directories(dir() / "a b");

  Answer shown;
  show_in_file_manager(dir() / "a b" / "clip; rm -rf x.mp4", shown.callback());
  EXPECT_EQ(shown.get(), std::optional<bool>(true));
  EXPECT_EQ(wait_log("xdg-open"), (dir() / "a b").string() + "\n");

  Answer opened;
  open_folder(dir() / "a b", opened.callback());
  EXPECT_EQ(opened.get(), std::optional<bool>(true));
  EXPECT_EQ(wait_log("xdg-open"), (dir() / "a b").string() + "\n");
}

TEST_F(FileManagerTest, NothingThatCanShowItIsFalse) {
  struct Case {
    const char* what;
    bool opener_present;
  };
  for (const Case c : {Case{"xdg-open without a program for folders", true}, Case{"nothing to start", false}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir() / "bin");
    if (c.opener_present) {
      // xdg-open would start, find nothing to open folders with and fail unseen.
      fake("xdg-open", 0);
      fake("xdg-mime", 0);  // answers with no program
    }
    test::ScopedEnv path("PATH", (dir() / "bin").string());
    Answer shown;
    show_in_file_manager(dir() / "x.mp4", shown.callback());
    EXPECT_EQ(shown.get(), std::optional<bool>(false));
    EXPECT_FALSE(fs::exists(dir() / "xdg-open.log"));
  }
}

}  // namespace
}  // namespace palvoro::platform::shell
