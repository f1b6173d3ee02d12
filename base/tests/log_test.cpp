/*
 * Points the process's standard error at a temporary file during each test, so that what the log
 * writes can be compared byte for byte. The tests log through `line`, which is given an area and a
 * message, or through `print`, which formats text first. A hook receives area and message
 * separately, and its record is checked against the file's text. Descriptor and hook are both
 * shared by the whole process, so teardown resets them.
 */
#include "base/src/log.h"
#include "base/src/log_print.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/testing.h"

namespace palvoro::log {
namespace {

// Sends standard error into a file for the life of the fixture.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "stderr.txt";
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Duplicated before `dup2` replaces it: afterwards `saved_` would only name the file, and
    // teardown could not bring the old stream back.
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  void TearDown() override {
    // A test may end with its hook still set, holding references to locals of a test body that has
    // already returned.
    set_hook({});
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  std::string captured() const { return test::read_text(path_); }

  test::TempDir dir_{"palvoro-log-test"};
  std::filesystem::path path_;
  int saved_ = -1;
};

TEST_F(LogTest, WritesAreaColonMessageLines) {
  line("app", "starting");
  line("recorder", "");
  EXPECT_EQ(captured(), "app: starting\nrecorder: \n");
}

TEST_F(LogTest, LinesFromManyThreadsStayWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  const std::string payload(300, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) line("area" + std::to_string(t), payload);
    });
  }
  for (auto& t : threads) t.join();
  std::istringstream in(captured());
  int count = 0;
  for (std::string l; std::getline(in, l); ++count) {
    ASSERT_EQ(l.substr(0, 4), "area") << l;
    // Compares everything from the first colon on, so a line cut short or mixed with another
    // thread's fails; the count below then expects 8 * 200 = 1600 lines.
    ASSERT_EQ(l.substr(l.find(':')), ": " + payload) << l;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(LogTest, HookSeesEveryLineUntilRemoved) {
  std::mutex m;
  std::vector<std::string> seen;
  set_hook([&](std::string_view area, std::string_view message) {
    std::lock_guard lock(m);
    seen.push_back(std::string(area) + "|" + std::string(message));
  });
  line("updater", "checking");
  line("gpu", "device lost");
  set_hook({});
  line("app", "after");
  EXPECT_EQ(seen, (std::vector<std::string>{"updater|checking", "gpu|device lost"}));
  EXPECT_EQ(captured(), "updater: checking\ngpu: device lost\napp: after\n");
}

// A printf-style line reaches standard error as written and the hook as a
// logged line, its area split off when it has one.
TEST_F(LogTest, PrintedLinesReachTheHookToo) {
  std::vector<std::string> seen;
  set_hook([&](std::string_view area, std::string_view message) {
    seen.push_back(std::string(area) + "|" + std::string(message));
  });
  print("recorder: %s is back\n", "Microphone");
  // One call gives the hook two lines, the second with an empty area. No line feed is added in the
  // file, so the next print continues on the same line there.
  print("recorder: session %llu: dropped %d frames\nsecond line %s", 4ull, 3, "without a line feed");
  // The area comes from the formatted text, as the format itself holds none.
  print("%s\n", "compositor: loudness -16.0 LUFS");
  print("Error: %s\n", "no display");
  EXPECT_EQ(seen, (std::vector<std::string>{"recorder|Microphone is back", "recorder|session 4: dropped 3 frames",
                                            "|second line without a line feed", "compositor|loudness -16.0 LUFS",
                                            "|Error: no display"}));
  EXPECT_EQ(captured(),
            "recorder: Microphone is back\nrecorder: session 4: dropped 3 frames\nsecond line without a line feed"
            "compositor: loudness -16.0 LUFS\nError: no display\n");
}

}  // namespace
}  // namespace palvoro::log
