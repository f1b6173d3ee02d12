/*
 * Checks the owner of a file descriptor and the calls made through it, on real files and pipes.
 * Ownership passes on by move, and the last owner closes the descriptor, which the tests confirm
 * by asking the kernel about the saved number. The reading tests cover whole reads, reads at an
 * offset, a wait broken by signals and the end of a pipe.
 */
#include "base/src/file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/testing/testing.h"

namespace palvoro {
namespace {

// F_GETFD changes nothing and fails for a number that is not open, so it can ask about a
// descriptor after its owner is gone.
bool is_open_fd(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

using FileTest = test::TempDirTest;

TEST_F(FileTest, OwnsItsDescriptorAndClosesItOnce) {
  const auto path = dir() / "a";
  auto made = File::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  PV_ASSERT_OK(made);
  // The number is saved because the moved-from object no longer gives it.
  const int fd = made->fd();
  EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "every descriptor is opened close-on-exec";

  File moved = std::move(*made);
  EXPECT_FALSE(made->is_open());
  EXPECT_EQ(moved.fd(), fd);
  {
    File taken;
    taken = std::move(moved);
    EXPECT_TRUE(is_open_fd(fd));
  }
  EXPECT_FALSE(is_open_fd(fd)) << "the last owner closes it";

  auto again = File::open(path, O_RDONLY);
  PV_ASSERT_OK(again);
  PV_EXPECT_OK(again->close());
  PV_EXPECT_OK(again->close());  // a second close is nothing
  EXPECT_FALSE(again->is_open());

  auto missing = File::open(dir() / "missing", O_RDONLY);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
}

TEST_F(FileTest, ReadsAndWritesWhole) {
  const auto path = dir() / "b";
  {
    auto f = File::open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
    PV_ASSERT_OK(f);
    PV_ASSERT_OK(f->write_all(std::string_view("hello, WORLD")));
    PV_ASSERT_OK(f->sync());
    PV_ASSERT_OK(f->close());
  }
  auto f = File::open(path, O_RDONLY);
  PV_ASSERT_OK(f);
  std::uint8_t at[5];
  // Offset 7 is where WORLD starts in the 12 bytes. The full read below still begins at 0.
  PV_ASSERT_OK(f->read_exact_at(at, 7));
  EXPECT_EQ(std::string(at, at + 5), "WORLD");
  std::uint8_t all[64];
  // The buffer holds 64 bytes and the file 12. Reaching the end early is no error here; the count
  // tells how much was filled.
  auto n = f->read_full(all);
  PV_ASSERT_OK(n);
  EXPECT_EQ(std::string(all, all + *n), "hello, WORLD") << "positional reads leave the position alone";
  // Five bytes from offset 10 would need 15, and only two are left, so the exact read fails where
  // the full read would return less.
  auto past = f->read_exact_at(at, 10);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().kind(), ErrorKind::UnexpectedEof);
  auto st = f->stat();
  PV_ASSERT_OK(st);
  EXPECT_EQ(st->st_size, 12);
}

// Atomic because the handler runs in the reading thread while the test's thread watches the count.
std::atomic<int> g_signals{0};
void count_signal(int) { g_signals.fetch_add(1); }

// A signal that lands while a call waits makes the system call fail with
// EINTR (the handler is installed without SA_RESTART); the wrapper waits on.
TEST(FileInterrupted, ReadsThroughSignals) {
  struct sigaction sa {};
  sa.sa_handler = &count_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  struct sigaction old {};
  ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old), 0);

  auto pipe = open_pipe();
  PV_ASSERT_OK(pipe);
  File reader = std::move(pipe->read), writer = std::move(pipe->write);
  std::atomic<bool> started{false};
  // Written by the thread and read only after the join, so it needs no lock.
  Result<std::size_t> got = 0;
  char buffer[16] = {};
  std::thread t([&] {
    started = true;
    got = reader.read_some(std::span<char>(buffer, sizeof buffer));
  });
  while (!started) std::this_thread::yield();
  g_signals = 0;
  // Counts signals handled, not sent: several of the same kind that are pending at once may be
  // delivered as one.
  while (g_signals.load() < 20) {
    ::pthread_kill(t.native_handle(), SIGUSR1);
    std::this_thread::yield();
  }
  // The pipe stays empty until now, so a read that gave up on a signal would not have returned
  // this text.
  PV_ASSERT_OK(writer.write_all(std::string_view("late")));
  t.join();
  ::sigaction(SIGUSR1, &old, nullptr);
  PV_ASSERT_OK(got);
  EXPECT_EQ(std::string(buffer, *got), "late");
}

// Both ends are close-on-exec whatever else is asked, and each closes with
// its owner: the reader sees the end once the writer is gone.
TEST(FilePipe, EndsAreCloseOnExecAndCloseWithTheirOwners) {
  // Non-blocking also matters for the last check: an empty pipe whose writer is still open would
  // give an error, so a count of 0 can only mean the end.
  auto pipe = open_pipe(O_NONBLOCK);
  PV_ASSERT_OK(pipe);
  const int r = pipe->read.fd(), w = pipe->write.fd();
  for (int fd : {r, w}) {
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(::fcntl(fd, F_GETFL) & O_NONBLOCK);
  }
  PV_ASSERT_OK(pipe->write.write_all(std::string_view("ab")));
  { File gone = std::move(pipe->write); }
  EXPECT_FALSE(is_open_fd(w));
  char buffer[4] = {};
  auto got = pipe->read.read_some(std::span<char>(buffer, sizeof buffer));
  PV_ASSERT_OK(got);
  // Bytes written before the writer closed are still delivered; the end shows up on the read after
  // them.
  EXPECT_EQ(std::string(buffer, *got), "ab");
  got = pipe->read.read_some(std::span<char>(buffer, sizeof buffer));
  PV_ASSERT_OK(got);
  EXPECT_EQ(*got, 0u) << "the end of the pipe once the writer closed";
}

}  // namespace
}  // namespace palvoro
