#pragma once
// Test-only helpers shared by every module's tests: a temporary folder, a
// scoped environment variable, the text of a result, case tables, and a
// gate one thread opens and another waits at.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "base/src/cancel.h"
#include "base/src/error.h"

namespace palvoro::test {

// A fresh, empty folder under the system's temporary folder, removed with
// everything in it when the object goes away. `prefix` only makes the name
// easier to recognise when a test leaves it behind after a crash.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "palvoro");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

  // Leaves the folder in place when the object goes away, so that a failed
  // test's files (pictures, pages) can be looked at.
  void keep() { keep_ = true; }

 private:
  std::filesystem::path path_;
  bool keep_ = false;
};

// A test fixture with its own temporary folder.
class TempDirTest : public ::testing::Test {
 protected:
  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path path(const std::filesystem::path& name) const { return dir_.path() / name; }
  // Leaves the folder behind for a failed test's files to be looked at.
  void keep_dir() { dir_.keep(); }

 private:
  TempDir dir_;
};

// Sets (or, with no value, removes) an environment variable for as long as
// the object lives, then puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Sets the process's file-creation mask for as long as the object lives,
// then puts back the one before (the usual 022 shows what others could read).
class ScopedUmask {
 public:
  explicit ScopedUmask(unsigned mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  unsigned previous_;
};

// Ends the test program with `status` (the test programs' main does, once
// the cases have run) as the application ends: what the cases left behind
// them (a job still drawing once its editor has gone, an ending handed to
// the retiring thread, a worker) is told to stop and given until
// `deadline`, and the statics then go. Past the bound the program ends at
// once instead, so that no job runs while the statics it uses are
// destroyed.
[[noreturn]] void exit_by(int status, std::chrono::steady_clock::time_point deadline);

// A process id that no process holds any more (a child that has exited and
// been waited for), to name the writer of a temporary left by a killed run.
int dead_pid();

// The permission bits (the low nine) of what is at `path`, links not
// followed; a test failure and 0 when it cannot be looked at.
unsigned mode_of(const std::filesystem::path& path);

// The whole error text of a failed result, or "" when it succeeded.
template <class T>
std::string error_text(const Result<T>& r) {
  return r ? std::string() : r.error().to_string();
}

// "ok" for a success, the whole error text otherwise: one string to compare
// in a case table whose rows expect either.
template <class T>
std::string ok_or_error(const Result<T>& r) {
  return r ? std::string("ok") : r.error().to_string();
}

// Writes `bytes` to a file (parents created), failing the test when it cannot.
void write_text(const std::filesystem::path& path, std::string_view bytes);
// The file's bytes, or "" (and a test failure) when it cannot be read.
std::string read_text(const std::filesystem::path& path);

// A folder this user may not make files in: for an ordinary user a
// read-only folder made in `scratch`; for root, who writes anywhere a mode
// allows, one of the kernel's ("/sys/kernel"). None where there is no such
// folder (the caller skips).
std::optional<std::filesystem::path> folder_refusing_files(const std::filesystem::path& scratch);

// Runs `check` on every row of a case table, each under a trace naming the
// row by its `name` field, so a failure says which row failed.
template <class Cases, class Check>
void for_each_case(const Cases& cases, Check&& check) {
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case: " << c.name);
    check(c);
  }
}

// Polls `p` every 5 ms until it holds or `limit` has passed; the last answer.
// Waits that follow the work (a file, a frame, a reply), not a fixed sleep.
template <class Pred>
bool eventually(Pred p, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (p()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return p();
}

// A gate that one side opens, once, and the other waits at: a job held
// until the test lets it go, or a test waiting for a job's step.
class Gate {
 public:
  void release() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }
  // Waits until the gate opens, at most `limit` (bounded, so that a fault
  // fails the case instead of hanging the run); whether it opened.
  bool wait(std::chrono::milliseconds limit = std::chrono::minutes(1)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return open_; });
  }
  // Waits until the gate opens or `stop` is set, looked at every few
  // milliseconds as a job looks at its flag between steps.
  void wait_or(const CancelFlag& stop) {
    std::unique_lock lock(mutex_);
    while (!open_ && !stop.is_cancelled()) cv_.wait_for(lock, std::chrono::milliseconds(2));
  }
  bool is_open() {
    std::lock_guard lock(mutex_);
    return open_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

}  // namespace palvoro::test

// Asserts that a Result succeeded, printing its error text when not.
#define PV_ASSERT_OK(expr)                                       \
  do {                                                           \
    const auto& pv_ok_r_ = (expr);                               \
    ASSERT_TRUE(pv_ok_r_) << ::palvoro::test::error_text(pv_ok_r_); \
  } while (0)
#define PV_EXPECT_OK(expr)                                       \
  do {                                                           \
    const auto& pv_ok_r_ = (expr);                               \
    EXPECT_TRUE(pv_ok_r_) << ::palvoro::test::error_text(pv_ok_r_); \
  } while (0)
