#include "app/src/app/app_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/src/log.h"
#include "base/testing/output_folders.h"
#include "base/testing/testing.h"

namespace palvoro::app {
namespace {

class AppLog : public test::TempDirTest {};

TEST_F(AppLog, TrimEmptiesOnlyPastTheLimit) {
  const auto file = dir() / "palvoro.log";
  struct Case {
    std::uint64_t size;
    std::uint64_t after;
  };
  for (Case c : {Case{kLogLimit, kLogLimit}, Case{kLogLimit + 1, 0}, Case{10, 10}}) {
    test::write_text(file, std::string(c.size, 'x'));
    trim_log_at(file);
    EXPECT_EQ(std::filesystem::file_size(file), c.after) << c.size;
  }
  std::filesystem::remove(file);
  trim_log_at(file);  // no file: nothing happens
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(AppLog, LinesAreStampedInTheFile) {
  test::ScopedEnv data("APPDATA", dir().string());
  std::filesystem::create_directories(log_path().parent_path());
  log_line("app: caf\u00e9 opened");
  log_line("second");
  const std::string text = test::read_text(log_path());
  // "YYYY-MM-DD HH:MM:SS message\n" twice, UTF-8 kept as it is.
  ASSERT_EQ(text.size(), 20 + std::string("app: caf\u00e9 opened\n").size() + 20 + 7);
  EXPECT_EQ(text.substr(4, 1), "-");
  EXPECT_EQ(text.substr(13, 1), ":");
  EXPECT_EQ(text.substr(20, 17), "app: caf\u00e9 opened");
}

// What any part of the program logs is in the file once, wherever its
// standard error goes; what reads the program's words back (Report a problem,
// the tests) then finds each line once in the file alone.
TEST_F(AppLog, EveryLoggedLineIsInTheFileOnce) {
  test::ScopedEnv data("APPDATA", dir().string());
  std::filesystem::create_directories(log_path().parent_path());
  keep_logged_lines_in_file();
  log::line("editor", "the preview shows its first frame");
  log_line("app: an important line");
  log::set_hook({});
  const std::string text = test::read_text(log_path());
  const auto count = [&](const std::string& line) {
    std::size_t n = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("editor: the preview shows its first frame\n"), 1u) << text;
  EXPECT_EQ(count("app: an important line\n"), 1u) << text;
  // Standard error said the same: the program's words are read from the
  // file alone, not from both.
  const auto err = dir() / "stderr.txt";
  test::write_text(err, "editor: the preview shows its first frame\n");
  EXPECT_EQ(output_folders::program_log(dir(), err), text);
  std::filesystem::remove(log_path());
  EXPECT_EQ(output_folders::program_log(dir(), err), "editor: the preview shows its first frame\n");
}

// A log an older version made readable by others is owner-only once the
// program writes to it again; a new one is owner-only from the start.
TEST_F(AppLog, AnOldLogReadableByOthersIsNarrowed) {
  test::ScopedEnv data("APPDATA", dir().string());
  std::filesystem::create_directories(log_path().parent_path());
  for (bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "an old log" : "a new log");
    std::filesystem::remove(log_path());
    if (existed) {
      test::write_text(log_path(), "old\n");
      ASSERT_EQ(::chmod(log_path().c_str(), 0644), 0);
    }
    log_line("app: started");
    struct stat st{};
    ASSERT_EQ(::stat(log_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

TEST(AppLogStderr, NullDeviceAndClosedCountAsUnusable) {
  const int saved = ::dup(2);
  ASSERT_GE(saved, 0);
  int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 2);
  EXPECT_TRUE(stderr_unusable());
  ::close(2);
  EXPECT_TRUE(stderr_unusable());
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  ::dup2(pipefd[1], 2);
  EXPECT_FALSE(stderr_unusable());
  ::dup2(saved, 2);
  ::close(saved);
  ::close(null);
  ::close(pipefd[0]);
  ::close(pipefd[1]);
}

}  // namespace
}  // namespace palvoro::app
