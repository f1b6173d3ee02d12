#include "platform/src/random.h"

#include <cerrno>

#include <sys/random.h>

namespace palvoro::platform {

Status random_bytes(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // Large requests may come back short, and a signal may interrupt the
    // call; both just continue where they stopped.
    const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error::system(errno, "reading the system's random generator"));
    }
    done += static_cast<std::size_t>(n);
  }
  return ok();
}

}  // namespace palvoro::platform
