#pragma once
// Local pipes between processes of one user: Unix domain stream sockets that
// stand in for named pipes. A pipe name is the socket's path. The socket file
// is made readable and writable by its owner only, the first server of a name
// holds a lock file beside it for as long as it lives (so a second server is
// refused and a socket file left by a dead server is replaced), and either
// end can learn the user of the process at the other end from the socket's
// peer credentials.
//
// Every connected end is non-blocking. Waiting is explicit (`Endpoint::wait`)
// and can be ended at once from another thread (`Endpoint::wake`), which is
// how a blocked read or write is given up.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "base/src/error.h"
#include "base/src/file.h"

namespace palvoro::platform::pipe {

using UserId = std::uint32_t;

// The user this process runs as (its effective user id).
UserId current_user();

// The folder that holds default pipe names: $XDG_RUNTIME_DIR when it names an
// absolute folder, else a folder of this user's own under the temporary
// folder, which is created with mode 0700 on first use and must stay private.
std::filesystem::path default_folder();

// Makes sure the folder of a pipe name may be used: the private fallback
// folder is created when missing and refused (PermissionDenied) when it is
// not a folder of this user's that no one else may enter. Other folders are
// taken as they are.
Status prepare_folder(const std::filesystem::path& name, bool create);

// One connected end of a pipe.
class Endpoint {
 public:
  Endpoint() = default;
  Endpoint(Endpoint&& other) noexcept = default;
  Endpoint& operator=(Endpoint&& other) noexcept = default;
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;
  ~Endpoint() = default;

  enum class Ready : std::uint8_t {
    Io,        // the socket can be read (data, end or error) or written
    Woken,     // `wake` was called
    TimedOut,  // `step` passed without either
  };

  // Waits at most `step` until the socket is ready for reading (or writing).
  Result<Ready> wait(bool writing, std::chrono::milliseconds step) const;

  // One read or write that never blocks. Nothing to move now gives an error
  // of kind WouldBlock; a read of 0 bytes from a non-empty buffer is the end
  // of the stream. Writing to a closed peer gives EPIPE, never a signal.
  Result<std::size_t> read_some(std::span<std::uint8_t> buffer) const;
  Result<std::size_t> write_some(std::span<const std::uint8_t> bytes) const;

  // Ends every present and future `wait` at once with `Ready::Woken`.
  void wake() const;

  // Shuts the connection in both directions: the peer sees the end of the
  // stream and its writes fail.
  void disconnect() const;

  // The user of the process at the other end, from the socket's credentials.
  Result<UserId> peer_user() const;
  // The process at the other end, as it was when the connection was made.
  Result<int> peer_process() const;

  bool valid() const { return fd_.is_open(); }

 private:
  friend class Listener;
  friend Result<Endpoint> open(const std::filesystem::path& name);
  static Result<Endpoint> adopt(File fd);

  File fd_;
  File wake_fd_;
};

// The server end of a pipe name.
class Listener {
 public:
  Listener() = default;
  Listener(Listener&& other) noexcept;
  Listener& operator=(Listener&& other) noexcept;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  // Closes the socket and removes its file; connections already accepted
  // live on.
  ~Listener();

  // Serves `name`. When another process serves it (or holds it) the error has
  // the kind AlreadyExists. The socket file gets mode 0600.
  static Result<Listener> create(const std::filesystem::path& name);

  // Waits without limit for the next client.
  Result<Endpoint> accept() const;
  // The same, but returns none as soon as `wake_fd` is readable (its count
  // is the caller's to read), so that the server can do its own work
  // between clients.
  Result<std::optional<Endpoint>> accept_or_wake(int wake_fd) const;

 private:
  void close_all();

  std::filesystem::path name_;
  File fd_;
  File lock_fd_;
};

// One attempt to open the client end of `name`; failures are the system's
// errors: no socket file (NotFound), nobody listening on it (ECONNREFUSED), a
// full backlog (WouldBlock), a socket this user may not open
// (PermissionDenied).
Result<Endpoint> open(const std::filesystem::path& name);

// Waits a little for a busy server to take its waiting clients, at most
// `limit`.
void wait_for_instance(const std::filesystem::path& name, std::chrono::milliseconds limit);

}  // namespace palvoro::platform::pipe
