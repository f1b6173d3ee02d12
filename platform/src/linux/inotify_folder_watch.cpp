#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <utility>

#include "base/src/file.h"
#include "base/src/log.h"
#include "base/src/thread.h"
#include "platform/src/files/folder_watch.h"

namespace palvoro::platform::files {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kInFolder = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE | IN_ATTRIB |
                                    IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// While the folder is missing: what makes it (or a parent of it) appear,
// and the parent going away in turn.
constexpr std::uint32_t kOnParent = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

struct FolderWatch::State {
  fs::path folder;
  std::function<void()> changed;
  File inotify;
  File stop;  // an eventfd: written once to end the thread
  int watch = -1;
  bool on_folder = false;  // the watch is on the folder itself, not a parent
  Thread thread;

  // Watches the folder, or while it is missing its nearest existing parent.
  // True when the folder itself is watched.
  bool arm() {
    const int old = std::exchange(watch, -1);
    on_folder = false;
    fs::path watched;
    // A parent made between the look and the watch (a whole path made at
    // once) sends nothing: once the watch is on, the look is made again.
    for (int tries = 0; tries < 64; ++tries) {
      const int before = watch;
      for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        watch = ::inotify_add_watch(inotify.fd(), at.c_str(), at == folder ? kInFolder : kOnParent);
        if (watch >= 0) {
          watched = at;
          break;
        }
        if (at == at.parent_path()) break;
      }
      if (before >= 0 && before != watch && before != old) (void)::inotify_rm_watch(inotify.fd(), before);
      on_folder = watch >= 0 && watched == folder;
      if (watch < 0 || on_folder) break;
      // The next folder on the way down, made meanwhile or not.
      const fs::path next = watched / *folder.lexically_relative(watched).begin();
      std::error_code ec;
      if (!fs::is_directory(next, ec)) break;
    }
    // The old watch's last event (its removal) names a watch no longer
    // followed, and is passed over.
    if (old >= 0 && old != watch) (void)::inotify_rm_watch(inotify.fd(), old);
    return on_folder;
  }

  void run() {
    std::array<pollfd, 2> fds{pollfd{inotify.fd(), POLLIN, 0}, pollfd{stop.fd(), POLLIN, 0}};
    alignas(inotify_event) std::array<char, 4096> buffer;
    while (true) {
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        log::line("folder watch",
                  "waiting for " + folder.string() + " failed: " + std::generic_category().message(errno));
        return;
      }
      if (fds[1].revents) return;
      bool rearm = false, any = false;
      while (true) {
        const ssize_t n = ::read(inotify.fd(), buffer.data(), buffer.size());
        if (n <= 0) break;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
          const auto* e = reinterpret_cast<const inotify_event*>(buffer.data() + at);
          at += ssize_t(sizeof(inotify_event)) + ssize_t(e->len);
          const bool overflow = e->mask & IN_Q_OVERFLOW;
          if (e->wd != watch && !overflow) continue;
          any = true;
          // The watched folder went (or a parent while waiting), or came.
          if (overflow || !on_folder || (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))) rearm = true;
        }
      }
      if (!any) continue;
      const bool was_on_folder = on_folder;
      if (rearm) arm();
      // Waiting on a parent, nothing of the folder changed until it exists.
      if (was_on_folder || on_folder) changed();
    }
  }
};

FolderWatch::FolderWatch() = default;
FolderWatch::FolderWatch(FolderWatch&&) noexcept = default;
FolderWatch& FolderWatch::operator=(FolderWatch&& other) noexcept {
  if (this != &other) {
    FolderWatch gone(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

FolderWatch::~FolderWatch() {
  if (!state_) return;
  const std::uint64_t one = 1;
  (void)state_->stop.write_all(std::string_view(reinterpret_cast<const char*>(&one), sizeof one));
  state_->thread.join();
}

const fs::path& FolderWatch::folder() const {
  static const fs::path kNone;
  return state_ ? state_->folder : kNone;
}

Result<FolderWatch> FolderWatch::start(fs::path folder, std::function<void()> changed) {
  auto state = std::make_unique<State>();
  state->folder = std::move(folder).lexically_normal();
  state->changed = std::move(changed);
  state->inotify = File(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!state->inotify) return fail(Error::system(errno, "watching " + state->folder.string()));
  state->stop = File(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!state->stop) return fail(Error::system(errno, "watching " + state->folder.string()));
  // Armed before this returns, so that nothing done after the start is
  // missed.
  state->arm();
  State* s = state.get();
  PV_TRY_ASSIGN(state->thread, Thread::spawn("folder watch", [s] { s->run(); }));
  FolderWatch watch;
  watch.state_ = std::move(state);
  return watch;
}

}  // namespace palvoro::platform::files
