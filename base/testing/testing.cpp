/*
 * Gives tests scoped changes to the disk, the environment and the file-creation mask, each undone
 * by a destructor, along with file helpers that report trouble as test failures and a bounded end
 * for the test program. The environment and the mask belong to the whole process, so nested scopes
 * must end in reverse order to bring the first values back.
 */
#include "base/testing/testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/src/process_end.h"

namespace palvoro::test {
namespace fs = std::filesystem;

void exit_by(int status, std::chrono::steady_clock::time_point deadline) {
  if (process_end::background_ended_by(deadline)) std::exit(status);
  // `_Exit` runs no static destructors and need not flush the C streams, hence the explicit flush
  // before it.
  std::fputs("test: ending without waiting longer for work behind the window\n", stderr);
  std::fflush(nullptr);
  std::_Exit(status);
}

TempDir::TempDir(std::string_view prefix) {
  static std::atomic<unsigned> counter{0};
  const fs::path base = fs::temp_directory_path();
  for (;;) {
    // The process id keeps parallel test programs apart, the counter the folders within one:
    // prefix "palvoro" in process 4242 gives "palvoro-4242-0", then "palvoro-4242-1".
    fs::path candidate = base / (std::string(prefix) + "-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter.fetch_add(1)));
    std::error_code ec;
    // For a folder that already exists this returns false with `ec` clear, which leads to another
    // round; a real error ends the loop, since retrying could go on forever.
    if (fs::create_directory(candidate, ec)) {
      path_ = std::move(candidate);
      return;
    }
    if (ec) {
      ADD_FAILURE() << "cannot create a temporary folder " << candidate << ": " << ec.message();
      path_ = std::move(candidate);
      return;
    }
    // The name was taken by a folder a crashed run left behind: try the next.
  }
}

TempDir::~TempDir() {
  if (keep_) return;
  std::error_code ec;
  // Tests take write permission away to provoke errors; give it back so the
  // folder can be removed.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    // Links are passed over because `permissions` follows them and would change a target outside
    // this folder. A folder gets its rights back before the iterator steps into it.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

ScopedUmask::ScopedUmask(unsigned mask) : previous_(::umask(static_cast<mode_t>(mask))) {}
ScopedUmask::~ScopedUmask() { ::umask(static_cast<mode_t>(previous_)); }

int dead_pid() {
  const pid_t child = ::fork();
  // `_exit` keeps the child from running the parent's exit handlers or writing its buffered output
  // a second time.
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<int>(child);
}

unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    ADD_FAILURE() << "cannot look at " << path;
    return 0;
  }
  // The mask drops the file type and the special bits: 0100644 gives 0644.
  return static_cast<unsigned>(st.st_mode) & 0777u;
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Copied before the change below, which may invalidate the pointer; no value means the variable
  // was unset, as distinct from empty.
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    ::setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

void write_text(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  // A bare file name has no parent to create. An error here is not reported by itself, as opening
  // the file then fails.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::optional<fs::path> folder_refusing_files(const fs::path& scratch) {
  if (::geteuid() == 0) {
    std::error_code ec;
    if (fs::is_directory("/sys/kernel", ec)) return fs::path("/sys/kernel");
    return std::nullopt;
  }
  const fs::path ro = scratch / "Read only";
  fs::create_directories(ro);
  // Replaces the whole mode with 0500: the folder can be listed and entered, but takes no new
  // files. Inside a `TempDir`, its destructor adds the write permission back before removing it.
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
  return ro;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace palvoro::test
