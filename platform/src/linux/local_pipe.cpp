#include "platform/src/pipe/local_pipe.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace palvoro::platform::pipe {
namespace fs = std::filesystem;
namespace {

Error address_in_use() { return Error("address in use", ErrorKind::AlreadyExists); }

fs::path fallback_folder() {
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec || tmp.empty()) tmp = "/tmp";
  return tmp / ("palvoro-" + std::to_string(::geteuid()));
}

// The fallback folder lives in a folder that everyone may write to, so it is
// only used when it is a real folder (not a link) of ours that no one else
// may enter.
Status check_private(const fs::path& folder, bool create) {
  if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(Error::system(errno, "creating " + folder.string()));
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return fail(Error::system(errno, folder.string()));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    return fail(Error("the pipe folder " + folder.string() + " is not private to this user",
                      ErrorKind::PermissionDenied));
  }
  return ok();
}

Result<sockaddr_un> address_of(const fs::path& name) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& s = name.native();
  if (s.empty() || s.size() >= sizeof(addr.sun_path)) {
    return fail(Error("pipe name too long for a socket path: " + s, ErrorKind::InvalidInput));
  }
  std::memcpy(addr.sun_path, s.data(), s.size());
  return addr;
}

}  // namespace

Status prepare_folder(const fs::path& name, bool create) {
  if (name.parent_path() == fallback_folder()) return check_private(name.parent_path(), create);
  return ok();
}

UserId current_user() { return static_cast<UserId>(::geteuid()); }

fs::path default_folder() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/') return fs::path(xdg);
  return fallback_folder();
}

// ---------------------------------------------------------------------------
// Endpoint

Result<Endpoint> Endpoint::adopt(File fd) {
  Endpoint e;
  e.fd_ = std::move(fd);
  e.wake_fd_ = File(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!e.wake_fd_) return fail(Error::system(errno, "creating an event"));
  return e;
}

Result<Endpoint::Ready> Endpoint::wait(bool writing, std::chrono::milliseconds step) const {
  pollfd fds[2] = {{fd_.fd(), static_cast<short>(writing ? POLLOUT : POLLIN), 0}, {wake_fd_.fd(), POLLIN, 0}};
  const auto deadline = std::chrono::steady_clock::now() + step;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int rc = ::poll(fds, 2, static_cast<int>(std::max<std::int64_t>(0, left.count())));
    if (rc < 0) {
      if (errno == EINTR) continue;
      return fail(Error::system(errno, "waiting on a pipe"));
    }
    if (fds[1].revents != 0) return Ready::Woken;
    if (fds[0].revents != 0) return Ready::Io;
    if (rc == 0) return Ready::TimedOut;
  }
}

Result<std::size_t> Endpoint::read_some(std::span<std::uint8_t> buffer) const {
  for (;;) {
    const ssize_t n = ::recv(fd_.fd(), buffer.data(), buffer.size(), 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    return fail(Error::system(errno));
  }
}

Result<std::size_t> Endpoint::write_some(std::span<const std::uint8_t> bytes) const {
  for (;;) {
    const ssize_t n = ::send(fd_.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    return fail(Error::system(errno));
  }
}

void Endpoint::wake() const {
  const std::uint64_t one = 1;
  // A full counter is already signalled; nothing else can fail here.
  (void)wake_fd_.write_all(std::string_view(reinterpret_cast<const char*>(&one), sizeof one));
}

void Endpoint::disconnect() const { ::shutdown(fd_.fd(), SHUT_RDWR); }

namespace {

Result<ucred> peer_credentials(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    return fail(Error::system(errno, "reading the peer's credentials"));
  }
  return cred;
}

}  // namespace

Result<UserId> Endpoint::peer_user() const {
  PV_TRY_ASSIGN(const ucred cred, peer_credentials(fd_.fd()));
  return static_cast<UserId>(cred.uid);
}

Result<int> Endpoint::peer_process() const {
  PV_TRY_ASSIGN(const ucred cred, peer_credentials(fd_.fd()));
  return static_cast<int>(cred.pid);
}

// ---------------------------------------------------------------------------
// Listener

Listener::Listener(Listener&& other) noexcept
    : name_(std::move(other.name_)), fd_(std::move(other.fd_)), lock_fd_(std::move(other.lock_fd_)) {
  other.name_.clear();
}

Listener& Listener::operator=(Listener&& other) noexcept {
  if (this != &other) {
    close_all();
    name_ = std::move(other.name_);
    fd_ = std::move(other.fd_);
    lock_fd_ = std::move(other.lock_fd_);
    other.name_.clear();
  }
  return *this;
}

Listener::~Listener() { close_all(); }

void Listener::close_all() {
  if (fd_) {
    (void)fd_.close();
    // The name is ours while the lock is held.
    ::unlink(name_.c_str());
  }
  (void)lock_fd_.close();
}

Result<Listener> Listener::create(const fs::path& name) {
  PV_TRY_ASSIGN(const sockaddr_un addr, address_of(name));
  PV_TRY(prepare_folder(name, true));

  Listener l;
  l.name_ = name;
  // The lock file beside the socket says who owns the name: it is held for
  // the server's life and released by the system when its process ends.
  const fs::path lock_path = fs::path(name.native() + ".lock");
  auto lock = File::open(lock_path, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  if (!lock) {
    const int err = lock.error().code().value();
    if (err == EACCES || err == EPERM || err == ELOOP) return fail(address_in_use());
    return fail(std::move(lock.error()).context("opening " + lock_path.string()));
  }
  l.lock_fd_ = std::move(*lock);
  if (::flock(l.lock_fd_.fd(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return fail(address_in_use());
    return fail(Error::system(errno, "locking " + lock_path.string()));
  }

  // With the lock held, a socket file at the name was left by a server that
  // is gone. Anything else there is not ours to remove.
  struct stat st {};
  if (::lstat(name.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return fail(address_in_use());
    if (::unlink(name.c_str()) != 0) return fail(Error::system(errno, "removing " + name.string()));
  }

  // Non-blocking, so that a client that gives up between the wake and the
  // accept never leaves the server waiting in accept.
  File fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return fail(Error::system(errno, "creating a socket"));
  if (::bind(fd.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    const int err = errno;
    if (err == EADDRINUSE) return fail(address_in_use());
    return fail(Error::system(err, "binding " + name.string()));
  }
  l.fd_ = std::move(fd);  // from here on the destructor removes the socket file
  if (::chmod(name.c_str(), 0600) != 0) return fail(Error::system(errno, "securing " + name.string()));
  if (::listen(l.fd_.fd(), 255) != 0) return fail(Error::system(errno, "listening on " + name.string()));
  return l;
}

Result<Endpoint> Listener::accept() const {
  for (;;) {
    PV_TRY_ASSIGN(std::optional<Endpoint> got, accept_or_wake(-1));
    if (got) return std::move(*got);
  }
}

Result<std::optional<Endpoint>> Listener::accept_or_wake(int wake_fd) const {
  for (;;) {
    const int fd = ::accept4(fd_.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      PV_TRY_ASSIGN(Endpoint ep, Endpoint::adopt(File(fd)));
      return std::optional<Endpoint>(std::move(ep));
    }
    // A client that gave up before being taken is no reason to stop.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(Error::system(errno, "accepting a pipe client"));
    pollfd fds[2] = {{fd_.fd(), POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int n = ::poll(fds, wake_fd >= 0 ? 2 : 1, -1);
    if (n < 0 && errno != EINTR) return fail(Error::system(errno, "waiting for a pipe client"));
    if (n > 0 && wake_fd >= 0 && (fds[1].revents & POLLIN) != 0) return std::optional<Endpoint>();
  }
}

// ---------------------------------------------------------------------------
// Client

Result<Endpoint> open(const fs::path& name) {
  PV_TRY_ASSIGN(const sockaddr_un addr, address_of(name));
  PV_TRY(prepare_folder(name, false));
  File fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return fail(Error::system(errno, "creating a socket"));
  int rc;
  do {
    rc = ::connect(fd.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return fail(Error::system(errno));
  return Endpoint::adopt(std::move(fd));  // closes the socket when it fails
}

void wait_for_instance(const fs::path&, std::chrono::milliseconds limit) {
  // Sockets give no signal when a backlog frees up; a short pause lets the
  // server take its waiting clients.
  std::this_thread::sleep_for(std::min(limit, std::chrono::milliseconds(10)));
}

}  // namespace palvoro::platform::pipe
