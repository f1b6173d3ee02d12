// The folder watch on real folders: a folder that is not there yet is
// waited for through the parents made on the way, and each change in it
// (a file written, renamed in, taken away; the folder removed and made
// again) is heard, while changes beside it are not.

#include "platform/src/files/folder_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "base/testing/testing.h"

namespace palvoro::platform::files {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Heard {
 public:
  std::function<void()> fn() {
    return [this] {
      std::lock_guard lock(mutex_);
      ++count_;
      cv_.notify_all();
    };
  }
  int count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  // Whether a call came after `seen` calls, within 10 s.
  bool after(int seen) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 10s, [&] { return count_ > seen; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
};

TEST(FolderWatch, AMissingFolderIsWaitedForAndEveryChangeInItIsHeard) {
  test::TempDir dir;
  const fs::path folder = dir / "models" / "person-matte";
  Heard heard;
  auto watch = FolderWatch::start(folder, heard.fn());
  ASSERT_TRUE(watch) << watch.error().to_string();
  EXPECT_EQ(watch->folder(), folder);

  // A file beside the folder's parent is none of its business: the folder
  // made afterwards is the first thing heard.
  test::write_text(dir / "other.txt", "x");
  fs::create_directories(dir / "models");
  int seen = heard.count();
  fs::create_directory(folder);
  ASSERT_TRUE(heard.after(seen)) << "the folder's making was not heard";
  EXPECT_EQ(seen, 0) << "heard changes outside the folder";

  struct Step {
    const char* name;
    std::function<void()> change;
  };
  const std::vector<Step> steps = {
      {"a file written", [&] { test::write_text(folder / "net.onnx", "network"); }},
      {"a file renamed in", [&] {
         test::write_text(dir / "staged.onnx", "network");
         fs::rename(dir / "staged.onnx", folder / "moved.onnx");
       }},
      {"a file taken away", [&] { fs::remove(folder / "net.onnx"); }},
      {"the folder removed", [&] { fs::remove_all(folder); }},
      {"the folder made again", [&] { fs::create_directory(folder); }},
      {"a file in the new folder", [&] { test::write_text(folder / "again.onnx", "network"); }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    seen = heard.count();
    s.change();
    EXPECT_TRUE(heard.after(seen));
  }
}

// A watch handed on keeps watching after the one it came from is gone.
TEST(FolderWatch, AMovedWatchGoesOnWatching) {
  test::TempDir dir;
  Heard heard;
  FolderWatch kept;
  {
    auto watch = FolderWatch::start(dir.path(), heard.fn());
    ASSERT_TRUE(watch) << watch.error().to_string();
    kept = std::move(*watch);
  }
  EXPECT_EQ(kept.folder(), dir.path().lexically_normal());
  test::write_text(dir / "a.onnx", "network");
  EXPECT_TRUE(heard.after(0));
}

}  // namespace
}  // namespace palvoro::platform::files
