#include "platform/testing/sound_server_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace palvoro::platform::testing {

namespace {

// One lock file per sound server: its runtime folder when scripts/test
// started one, else the temporary folder.
std::string lock_path() {
  const char* runtime = std::getenv("PULSE_RUNTIME_PATH");
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = runtime && *runtime ? runtime : (tmp && *tmp ? tmp : "/tmp");
  return folder + "/palvoro-sound-tests-" + std::to_string(::getuid()) + ".lock";
}

}  // namespace

SoundServerLock::SoundServerLock() {
  fd_ = ::open(lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;  // without a lock the tests still run, side by side
  while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

SoundServerLock::~SoundServerLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace palvoro::platform::testing
