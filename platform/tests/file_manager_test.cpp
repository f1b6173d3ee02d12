// Showing a file: the path reaches the file manager as one argument, also
// with spaces, quotes and commas in it; without a file manager on the bus
// the folder is opened instead.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/testing/testing.h"
#include "platform/src/shell/file_manager.h"

namespace palvoro::platform::shell {
namespace {

namespace fs = std::filesystem;

class FileManagerTest : public test::TempDirTest {
 protected:
  // A stand-in program that writes its arguments, one a line, to `log`.
  void fake(const std::string& name, int exit_code) {
    fs::create_directories(dir() / "bin");
    const fs::path log = dir() / (name + ".log");
    test::write_text(dir() / "bin" / name, "#!/bin/sh\nPATH=/usr/bin:/bin\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                                 log.string() + ".tmp'\nmv '" + log.string() + ".tmp' '" +
                                                 log.string() + "'\nexit " + std::to_string(exit_code) + "\n");
    fs::permissions(dir() / "bin" / name, fs::perms::owner_all);
  }
  std::string wait_log(const std::string& name) {
    const fs::path log = dir() / (name + ".log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(log) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(log) ? test::read_text(log) : std::string();
  }
};

TEST_F(FileManagerTest, AsksTheFileManagerOnTheBus) {
  fake("dbus-send", 0);
  fake("xdg-open", 0);
  test::ScopedEnv path("PATH", (dir() / "bin").string());
  const fs::path item = dir() / "My \"demo\", final.mp4";  // need not exist
  EXPECT_TRUE(show_in_file_manager(item));
  const std::string args = wait_log("dbus-send");
  EXPECT_NE(args.find("org.freedesktop.FileManager1.ShowItems\n"), std::string::npos) << args;
  EXPECT_NE(args.find("array:string:file://" + dir().string() + "/My%20%22demo%22%2C%20final.mp4\n"),
            std::string::npos)
      << args;
  EXPECT_FALSE(fs::exists(dir() / "xdg-open.log"));
}

TEST_F(FileManagerTest, OpensTheFolderWhenNoFileManagerAnswers) {
  fake("dbus-send", 1);
  fake("xdg-open", 0);
  // The desktop names a program for folders.
  test::write_text(dir() / "bin" / "xdg-mime", "#!/bin/sh\necho org.example.Files.desktop\n");
  fs::permissions(dir() / "bin" / "xdg-mime", fs::perms::owner_all);
  test::ScopedEnv path("PATH", (dir() / "bin").string());
  fs::create_directories(dir() / "a b");
  EXPECT_TRUE(show_in_file_manager(dir() / "a b" / "clip; rm -rf x.mp4"));
  EXPECT_EQ(wait_log("xdg-open"), (dir() / "a b").string() + "\n");
}

TEST_F(FileManagerTest, NoProgramForFoldersIsFalse) {
  // xdg-open would start, find nothing to open folders with and fail unseen.
  fake("dbus-send", 1);
  fake("xdg-open", 0);
  fake("xdg-mime", 0);  // answers with no program
  test::ScopedEnv path("PATH", (dir() / "bin").string());
  EXPECT_FALSE(show_in_file_manager(dir() / "x.mp4"));
  EXPECT_FALSE(fs::exists(dir() / "xdg-open.log"));
}

TEST_F(FileManagerTest, NothingToStartIsFalse) {
  test::ScopedEnv path("PATH", (dir() / "empty").string());
  EXPECT_FALSE(show_in_file_manager(dir() / "x.mp4"));
}

}  // namespace
}  // namespace palvoro::platform::shell
