#include "platform/src/file_lock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace palvoro::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FileLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("palvoro-lock-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(FileLockTest, SecondOpenOfTheSameFileIsRefusedUntilReleased) {
  const fs::path file = dir_ / "instance.lock";
  auto first = FileLock::try_lock(file);
  ASSERT_TRUE(first) << first.error().to_string();
  EXPECT_TRUE(first->locked());
  EXPECT_TRUE(fs::exists(file));

  // Another open of the same file conflicts even inside this process.
  auto second = FileLock::try_lock(file);
  ASSERT_FALSE(second);
  EXPECT_TRUE(is_already_locked(second.error()));
  EXPECT_EQ(second.error().to_string(), "already locked");

  // Moving the guard keeps the lock; destroying it releases it.
  FileLock moved = std::move(*first);
  EXPECT_FALSE(FileLock::try_lock(file));
  { FileLock gone = std::move(moved); }
  auto third = FileLock::try_lock(file);
  ASSERT_TRUE(third);
  third->unlock();
  EXPECT_FALSE(third->locked());
  EXPECT_TRUE(FileLock::try_lock(file));
}

TEST_F(FileLockTest, LockingKeepsTheFileContent) {
  const fs::path file = dir_ / "data";
  { std::ofstream(file) << "keep me"; }
  auto lock = FileLock::try_lock(file);
  ASSERT_TRUE(lock);
  EXPECT_EQ(fs::file_size(file), 7u);  // opened without truncating
}

TEST_F(FileLockTest, WaitingLockTakesOverAfterRelease) {
  const fs::path file = dir_ / "lock";
  auto holder = FileLock::lock(file);
  ASSERT_TRUE(holder);
  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    auto l = FileLock::lock(file);
    ASSERT_TRUE(l) << l.error().to_string();
    acquired = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(acquired.load());
  holder->unlock();
  waiter.join();
  EXPECT_TRUE(acquired.load());
}

TEST_F(FileLockTest, OtherFailuresAreNotAlreadyLocked) {
  for (auto* take : {&FileLock::try_lock, &FileLock::lock}) {
    auto r = take(dir_ / "missing-folder" / "instance.lock");
    ASSERT_FALSE(r);
    EXPECT_FALSE(is_already_locked(r.error()));
    EXPECT_EQ(r.error().kind(), ErrorKind::NotFound);
    EXPECT_EQ(r.error().message().rfind("opening ", 0), 0u) << r.error().to_string();
  }
}

}  // namespace
}  // namespace palvoro::platform
