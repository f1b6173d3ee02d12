#include "platform/src/file_lock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iomanip>
#include <sstream>
#include <string>
#include <thread>

#include "base/testing/testing.h"

namespace palvoro::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using FileLockTest = test::TempDirTest;

// Whether the kernel lists a lock request on `file` that is blocked, waiting
// for another lock to go ("->" in /proc/locks, with the file's device and
// inode). Unknown (false) where /proc/locks cannot be read.
bool someone_waits_on(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  std::ostringstream id;
  id << std::hex << std::setfill('0') << std::setw(2) << major(st.st_dev) << ':' << std::setw(2) << minor(st.st_dev)
     << ':' << std::dec << st.st_ino << ' ';
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    if (line.find("->") != std::string::npos && line.find(id.str()) != std::string::npos) return true;
  }
  return false;
}

TEST_F(FileLockTest, SecondOpenOfTheSameFileIsRefusedUntilReleased) {
  const fs::path file = path("instance.lock");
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
  const fs::path file = path("data");
  { std::ofstream(file) << "keep me"; }
  auto lock = FileLock::try_lock(file);
  ASSERT_TRUE(lock);
  EXPECT_EQ(fs::file_size(file), 7u);  // opened without truncating
}

TEST_F(FileLockTest, WaitingLockTakesOverAfterRelease) {
  const fs::path file = path("lock");
  auto holder = FileLock::lock(file);
  ASSERT_TRUE(holder);
  std::atomic<bool> released{false};
  std::atomic<bool> acquired{false};
  std::promise<void> started;
  std::thread waiter([&] {
    started.set_value();
    auto l = FileLock::lock(file);
    ASSERT_TRUE(l) << l.error().to_string();
    // Taken only once the holder let go, however the threads were scheduled.
    EXPECT_TRUE(released.load());
    acquired = true;
  });
  started.get_future().wait();
  // Wait until the kernel shows the waiter blocked on the lock, so that the
  // release below is what lets it through.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!someone_waits_on(file) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_FALSE(acquired.load());
  released = true;
  holder->unlock();
  waiter.join();
  EXPECT_TRUE(acquired.load());
}

TEST_F(FileLockTest, OtherFailuresAreNotAlreadyLocked) {
  for (auto* take : {&FileLock::try_lock, &FileLock::lock}) {
    auto r = take(path("missing-folder") / "instance.lock");
    ASSERT_FALSE(r);
    EXPECT_FALSE(is_already_locked(r.error()));
    EXPECT_EQ(r.error().kind(), ErrorKind::NotFound);
    EXPECT_EQ(r.error().message().rfind("opening ", 0), 0u) << r.error().to_string();
  }
}

}  // namespace
}  // namespace palvoro::platform
